// Test helper: random BED files over a few sequences, with every shape the
// intersect tool must get right (nested, equal, touching, zero-length).
#ifndef STABBING_TESTS_INTERSECT_RANDOM_FILES_H
#define STABBING_TESTS_INTERSECT_RANDOM_FILES_H

#include <cstdint>
#include <random>
#include <string>

namespace stabbing::testing {

/// `records` BED lines with a name column, on sequences chr1, chr2 and a
/// third named `own` (one only this file has), within [0, span).
inline std::string randomBed(std::uint64_t seed, int records, int span,
                             const std::string &own) {
  std::mt19937_64 random(seed);
  const std::string sequences[] = {"chr1", "chr2", own};
  std::string text;
  for (int k = 0; k < records; ++k) {
    const auto pick = [&](std::uint64_t n) {
      return static_cast<std::int64_t>(random() % n);
    };
    const std::int64_t begin = pick(static_cast<std::uint64_t>(span));
    const std::int64_t roll = pick(10);
    const std::int64_t length = roll == 0  ? 0
                                : roll < 8 ? 1 + pick(20)
                                           : 1 + pick(500);
    text += sequences[pick(3)] + "\t" + std::to_string(begin) + "\t" +
            std::to_string(begin + length) + "\tr" + std::to_string(k) + "\n";
  }
  return text;
}

} // namespace stabbing::testing

#endif
