// RandomSource and rand30: the benchmark's reproducible random source, and
// the per-run seeding of "-seed".
#ifndef TAMO_WORKLOAD_RANDOM_SOURCE_H
#define TAMO_WORKLOAD_RANDOM_SOURCE_H

#include "support/split_mix.h"

#include <cstdint>

namespace tamo {

/// A 15-bit linear congruential generator, the same on every platform. The
/// default one starts from state 1: every start draws the same sequence, so
/// the same command line gives the same workloads, result sums and inspection
/// counts everywhere. Each draw: state = state * 214013 + 2531011 (mod 2^32),
/// yielding (state >> 16) & 0x7FFF, a value in 0..32767.
class RandomSource {
public:
  static constexpr std::int32_t maxDraw = 32767;

  RandomSource() = default;
  explicit RandomSource(std::uint32_t initialState) : state(initialState) {}

  std::int32_t draw() {
    state = state * 214013u + 2531011u;
    return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
  }

private:
  std::uint32_t state = 1;
};

/// The source of run (n, iteration) under "-seed seed": it depends on these
/// three numbers alone, so a run draws the same workload whichever runs come
/// before it. State = the high 32 bits of
/// splitMix64(splitMix64(splitMix64(seed) ^ n) ^ iteration), with n and
/// iteration as unsigned 64-bit values.
inline RandomSource seededRandomSource(std::uint32_t seed, std::int32_t n,
                                       std::int32_t iteration) {
  std::uint64_t h = stabbing::support::splitMix64(seed);
  h = stabbing::support::splitMix64(h ^ static_cast<std::uint64_t>(n));
  h = stabbing::support::splitMix64(h ^ static_cast<std::uint64_t>(iteration));
  return RandomSource(static_cast<std::uint32_t>(h >> 32));
}

/// Two draws, a then b: (a << 15) | b, a value in 0..2^30 - 1.
inline std::int32_t rand30(RandomSource &random) {
  const std::int32_t high = random.draw() & 0xFFFF;
  const std::int32_t low = random.draw() & 0xFFFF;
  return (high << 15) | low;
}

/// A coordinate in 1..range. REQUIRES: range >= 1.
inline std::int32_t drawCoordinate(RandomSource &random, std::int32_t range) {
  return rand30(random) % range + 1;
}

} // namespace tamo

#endif
