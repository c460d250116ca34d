// The cost of a sequence to the library's index: the same million records
// built and stabbed on one sequence, on a thousand and on a million.
#include "index_builds.h"

#include <stabbing/interval_index.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace tamo::bench {
namespace {

constexpr std::size_t records = 1000000;

/// A million records sorted by begin on `sequences` sequences, in runs of
/// one sequence (as files come), and positions to stab on each.
struct SequenceColumns {
  std::vector<std::int64_t> begins, ends, codes, positions, positionCodes;
};

const SequenceColumns &columnsFor(std::size_t sequences) {
  static std::vector<std::pair<std::size_t, SequenceColumns>> made;
  for (const auto &[count, columns] : made)
    if (count == sequences)
      return columns;
  SequenceColumns c;
  std::mt19937_64 random(7);
  c.begins.resize(records);
  for (std::int64_t &b : c.begins)
    b = static_cast<std::int64_t>(random() % 100000000);
  std::sort(c.begins.begin(), c.begins.end());
  for (std::size_t k = 0; k < records; ++k) {
    c.ends.push_back(c.begins[k] + 1 +
                     static_cast<std::int64_t>(random() % 2000));
    c.codes.push_back(static_cast<std::int64_t>(k * sequences / records));
  }
  // Each position lies where a record of its sequence lies, so that every
  // stab walks the forest.
  for (std::size_t k = 0; k < records; ++k) {
    const std::size_t of = random() % records;
    c.positions.push_back(c.begins[of]);
    c.positionCodes.push_back(c.codes[of]);
  }
  made.emplace_back(sequences, std::move(c));
  return made.back().second;
}

stabbing::IntervalIndex indexOver(const SequenceColumns &c) {
  return stabbing::IntervalIndex::fromColumns(stabbing::Convention::halfOpen,
                                              c.begins, c.ends, c.codes);
}

void buildOnSequences(benchmark::State &state) {
  const SequenceColumns &c =
      columnsFor(static_cast<std::size_t>(state.range(0)));
  const std::int64_t bytes =
      timeIndexBuilds(state, [&c] { return indexOver(c); });
  state.counters["time_per_record"] =
      benchmark::Counter(static_cast<double>(records),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
  state.counters["bytes_per_record"] =
      static_cast<double>(bytes) / static_cast<double>(records);
}

void stabOnSequences(benchmark::State &state) {
  const SequenceColumns &c =
      columnsFor(static_cast<std::size_t>(state.range(0)));
  const stabbing::IntervalIndex index = indexOver(c);
  std::vector<stabbing::RecordId> ids;
  std::size_t k = 0, reported = 0;
  for (auto _ : state) {
    index.stab(c.positionCodes[k], c.positions[k], ids);
    reported += ids.size();
    k = k + 1 == records ? 0 : k + 1;
  }
  benchmark::DoNotOptimize(reported);
  state.counters["time_per_query"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate |
                                benchmark::Counter::kInvert);
}

BENCHMARK(buildOnSequences)
    ->Name("sequences/build")
    ->Arg(1)
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(stabOnSequences)
    ->Name("sequences/stab")
    ->Arg(1)
    ->Arg(1000)
    ->Arg(1000000);

} // namespace
} // namespace tamo::bench
