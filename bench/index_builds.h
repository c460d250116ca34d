// timeIndexBuilds: the timed loop of every benchmark that builds the
// library's index.
#ifndef STABBING_BENCH_INDEX_BUILDS_H
#define STABBING_BENCH_INDEX_BUILDS_H

#include <stabbing/interval_index.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace tamo::bench {

/// Times build() once an iteration, leaving the index's release out of the
/// time; returns the bytes the last index held.
template <class Build>
std::int64_t timeIndexBuilds(benchmark::State &state, Build build) {
  std::int64_t bytes = 0;
  for (auto _ : state) {
    stabbing::IntervalIndex index = build();
    benchmark::DoNotOptimize(&index);
    state.PauseTiming();
    bytes = index.heldBytes();
    index = stabbing::IntervalIndex();
    state.ResumeTiming();
  }
  return bytes;
}

} // namespace tamo::bench

#endif
