// The suite's cached workloads.
#include "bench_workloads.h"

#include "driver/random_source.h"
#include "driver/workload.h"

#include <algorithm>
#include <map>
#include <utility>

namespace tamo::bench {

const Workload &workloadFor(Lengths lengths, std::int32_t n) {
  static std::map<std::pair<Lengths, std::int32_t>, Workload> cache;
  auto found = cache.find({lengths, n});
  if (found != cache.end())
    return found->second;

  Workload w{n, 2 * n, {}, {}};
  RandomSource random;
  RangeArray<interval> generated(0, n - 1);
  generateSortedWorkload(generated, n, w.range, lengths == Lengths::exponential,
                         true, random, [] {});
  RangeArray<std::int32_t> points(0, queryBatch - 1);
  drawQueryPoints(points, queryBatch, w.range, random);
  w.intervals.assign(generated.begin(), generated.end());
  w.queries.assign(points.begin(), points.end());
  return cache.emplace(std::make_pair(lengths, n), std::move(w)).first->second;
}

std::unique_ptr<RangeArray<interval>> copyFor(const Workload &workload,
                                              bool forStabbingForest) {
  auto copy = std::make_unique<RangeArray<interval>>(0, workload.n - 1);
  std::copy(workload.intervals.begin(), workload.intervals.end(),
            copy->begin());
  if (!forStabbingForest)
    sortIntervals(*copy, workload.n, false);
  return copy;
}

std::int32_t batchSize(Lengths lengths, std::int32_t n) {
  if (lengths == Lengths::exponential)
    return queryBatch;
  return std::min<std::int32_t>(queryBatch, 100000000 / n);
}

std::vector<std::int32_t> queriesIn(const Workload &workload, Lengths lengths,
                                    QueryOrder order) {
  std::vector<std::int32_t> points(workload.queries.begin(),
                                   workload.queries.begin() +
                                       batchSize(lengths, workload.n));
  if (order == QueryOrder::ascending)
    std::sort(points.begin(), points.end());
  return points;
}

} // namespace tamo::bench
