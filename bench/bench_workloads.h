// Workloads of the benchmark suite, drawn with the driver's generator and
// drawing rules and cached for the whole run.
#ifndef TAMO_BENCH_BENCH_WORKLOADS_H
#define TAMO_BENCH_BENCH_WORKLOADS_H

#include "basic/range_array.h"
#include "catalog/structure_catalog.h"
#include "model/interval.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tamo::bench {

/// The driver's two length laws, and three shapes published comparisons
/// single out, all with range = 2n: `spanning` is the exponential workload
/// with 16 of its intervals replaced by nested ones spanning almost the whole
/// range; `nested` is [i, 2n + 1 - i] for i = 1..n, each inside the previous;
/// `identical` is n / 64 exponential intervals, each 64 times.
enum class Lengths { uniform, exponential, spanning, nested, identical };

/// The name used in benchmark names: "uniform", "exponential", ...
const char *nameOf(Lengths lengths);
enum class QueryOrder { random, ascending };

inline constexpr std::int32_t queryBatch = 10000;

/// One workload with range = 2n, drawn with the driver's generator as a run
/// would draw it: the intervals sorted by IntervalComparerInv, then the query
/// points in drawing order.
struct Workload {
  std::int32_t n;
  std::int32_t range;
  std::vector<interval> intervals; // link fields null
  std::vector<std::int32_t> queries;
};

/// Generated on first use and kept; the same (lengths, n) always gives the
/// same workload.
const Workload &workloadFor(Lengths lengths, std::int32_t n);

/// A working copy for one structure, sorted in the order it needs, link
/// fields null.
std::unique_ptr<RangeArray<interval>> copyFor(const Workload &workload,
                                              RecordOrder order);

/// The points one measured batch asks, in the given order: the first
/// batchSize(lengths, n) points of the drawing order, sorted for `ascending`.
/// Every structure of a workload is asked the same points.
std::vector<std::int32_t> queriesIn(const Workload &workload, Lengths lengths,
                                    QueryOrder order);

/// 10^4 points, fewer where a query reports a fixed share of all intervals
/// (uniform lengths: a third; nested: a half on average): at most about
/// 10^8 / n points then, so that a batch stays near a second for the slower
/// structures.
std::int32_t batchSize(Lengths lengths, std::int32_t n);

} // namespace tamo::bench

#endif
