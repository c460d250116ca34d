// The suite's cached workloads.
#include "bench_workloads.h"

#include "workload/random_source.h"
#include "workload/workload.h"

#include <algorithm>
#include <map>
#include <utility>

namespace tamo::bench {

// Draws each workload once, keeps it in a map for the process, and derives from it the record
// copies and query batches that the benchmarks use. Intervals are drawn before query points from
// one random source, so changing the number or order of draws changes the points as well. The
// copies and batches leave the cached workload untouched.
const char *nameOf(Lengths lengths) {
  switch (lengths) {
  case Lengths::uniform:
    return "uniform";
  case Lengths::exponential:
    return "exponential";
  case Lengths::spanning:
    return "spanning";
  case Lengths::nested:
    return "nested";
  case Lengths::identical:
    return "identical";
  }
  return "?";
}

namespace {

constexpr std::int32_t spanningCount = 16;
constexpr std::int32_t identicalCopies = 64;

// Resetting the whole record first clears what an earlier draw left in its other fields.
void setSpan(interval &record, std::int32_t left, std::int32_t right) {
  record = interval{};
  record.left = left;
  record.right = right;
}

/// Fills generated[0..n-1] with the intervals of a shape, unsorted.
void generateShape(RangeArray<interval> &generated, Lengths lengths,
                   std::int32_t n, std::int32_t range, RandomSource &random) {
  switch (lengths) {
  default: // the length laws are drawn as a benchmark run draws them
    return;
  case Lengths::spanning: {
    generateIntervals(generated, n, range, true, random);
    // Overwrites the last slots with nested spans: for n = 1000 and range = 2000 they run from [1,
    // 2000] to [16, 1985]. The minimum keeps the index valid when n is below 16.
    const std::int32_t spanning = std::min(spanningCount, n);
    for (std::int32_t i = 0; i < spanning; ++i)
      setSpan(generated[n - 1 - i], 1 + i, range - i);
    return;
  }
  case Lengths::nested:
    for (std::int32_t i = 1; i <= n; ++i)
      setSpan(generated[i - 1], i, range + 1 - i);
    return;
  case Lengths::identical: {
    // The division rounds down, so n = 1000 gives 15 distinct intervals, each present 66 or 67
    // times; below 64 records all are copies of one.
    const std::int32_t distinct = std::max(1, n / identicalCopies);
    generateIntervals(generated, distinct, range, true, random);
    for (std::int32_t k = distinct; k < n; ++k)
      generated[k] = generated[k % distinct];
    return;
  }
  }
}

} // namespace

const Workload &workloadFor(Lengths lengths, std::int32_t n) {
  static std::map<std::pair<Lengths, std::int32_t>, Workload> cache;
  auto found = cache.find({lengths, n});
  if (found != cache.end())
    return found->second;

  Workload w{n, 2 * n, {}, {}};
  RandomSource random;
  RangeArray<interval> generated(0, n - 1);
  if (lengths == Lengths::uniform || lengths == Lengths::exponential) {
    generateSortedWorkload(generated, n, w.range,
                           lengths == Lengths::exponential, true, random,
                           [] {});
  } else {
    generateShape(generated, lengths, n, w.range, random);
    sortIntervals(generated, n, true);
  }
  // The full batch is drawn whatever the size of n; queriesIn cuts it down later.
  RangeArray<std::int32_t> points(0, queryBatch - 1);
  drawQueryPoints(points, queryBatch, w.range, random);
  w.intervals.assign(generated.begin(), generated.end());
  w.queries.assign(points.begin(), points.end());
  // Map nodes stay in place when others are added, so references handed out earlier remain valid.
  return cache.emplace(std::make_pair(lengths, n), std::move(w)).first->second;
}

std::unique_ptr<RangeArray<interval>> copyFor(const Workload &workload,
                                              RecordOrder order) {
  auto copy = std::make_unique<RangeArray<interval>>(0, workload.n - 1);
  std::copy(workload.intervals.begin(), workload.intervals.end(),
            copy->begin());
  // The cached records already have the other order, so only this one needs a new sort.
  if (order == RecordOrder::shortestFirst)
    sortIntervals(*copy, workload.n, false);
  return copy;
}

std::int32_t batchSize(Lengths lengths, std::int32_t n) {
  if (lengths != Lengths::uniform && lengths != Lengths::nested)
    return queryBatch;
  // The cap takes effect above n = 10000: a million intervals get 100 points. n must not be zero,
  // and above 10^8 the batch is empty.
  return std::min<std::int32_t>(queryBatch, 100000000 / n);
}

std::vector<std::int32_t> queriesIn(const Workload &workload, Lengths lengths,
                                    QueryOrder order) {
  std::vector<std::int32_t> points(workload.queries.begin(),
                                   workload.queries.begin() +
                                       batchSize(lengths, workload.n));
  // Sorting comes after the cut, so both orders ask the same points; sorting the full batch first
  // would keep only its smallest ones.
  if (order == QueryOrder::ascending)
    std::sort(points.begin(), points.end());
  return points;
}

} // namespace tamo::bench
