// Workloads of the benchmark suite, drawn with the driver's generator and
// drawing rules and cached for the whole run.
#ifndef TAMO_BENCH_BENCH_WORKLOADS_H
#define TAMO_BENCH_BENCH_WORKLOADS_H

#include "basic/range_array.h"
#include "model/interval.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tamo::bench {

enum class Lengths { uniform, exponential };
enum class QueryOrder { random, ascending };

inline constexpr std::int32_t queryBatch = 10000;

/// One workload as the driver would run it with range = 2n: the intervals
/// sorted by IntervalComparerInv, then the query points in drawing order.
struct Workload {
  std::int32_t n;
  std::int32_t range;
  std::vector<interval> intervals; // link fields null
  std::vector<std::int32_t> queries;
};

/// Generated on first use and kept; the same (lengths, n) always gives the
/// same workload.
const Workload &workloadFor(Lengths lengths, std::int32_t n);

/// A working copy for one structure, sorted the way it needs, link fields
/// null.
std::unique_ptr<RangeArray<interval>> copyFor(const Workload &workload,
                                              bool forStabbingForest);

/// The points one measured batch asks, in the given order: the first
/// batchSize(lengths, n) points of the drawing order, sorted for `ascending`.
/// Every structure of a workload is asked the same points.
std::vector<std::int32_t> queriesIn(const Workload &workload, Lengths lengths,
                                    QueryOrder order);

/// 10^4 points, fewer where every query reports a third of all intervals
/// (uniform lengths): at most about 10^8 / n points then, so that a batch
/// stays near a second for the slower structures.
std::int32_t batchSize(Lengths lengths, std::int32_t n);

} // namespace tamo::bench

#endif
