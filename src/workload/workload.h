// Workload generation: random intervals and query points, drawn in a fixed
// order from the one random source.
#ifndef TAMO_WORKLOAD_WORKLOAD_H
#define TAMO_WORKLOAD_WORKLOAD_H

#include "basic/range_array.h"
#include "model/interval.h"
#include "workload/random_source.h"

#include <cstdint>

namespace tamo {

/// Fills intervals[0..n-1] with random closed intervals in 1..range and null
/// link fields. Uniform: left, then right, each a uniform coordinate, drawn
/// anew until left <= right. Exponential: left uniform, length
/// -trunc(1000 ln u) for u uniform in (0, 1], drawn anew (left too) until
/// right <= range; lengths never exceed 10397.
/// REQUIRES: 1 <= range; n <= intervals.count().
void generateIntervals(RangeArray<interval> &intervals, std::int32_t n,
                       std::int32_t range, bool exponentialLength,
                       RandomSource &random);

/// Whether two neighbours among the sorted intervals[0..n-1] have equal
/// endpoints.
bool hasEqualNeighbours(const RangeArray<interval> &intervals, std::int32_t n);

/// queryPoints[0..count-1] = uniform coordinates in 1..range.
void drawQueryPoints(RangeArray<std::int32_t> &queryPoints, std::int32_t count,
                     std::int32_t range, RandomSource &random);

/// Generates and sorts a workload the way a benchmark run does: sorted by
/// IntervalComparerInv for the stabbing forest, by IntervalComparer for the
/// window list, drawn anew while uniform lengths produce equal intervals.
/// onPass runs after each generation pass, before its sort.
template <class OnPass>
void generateSortedWorkload(RangeArray<interval> &intervals, std::int32_t n,
                            std::int32_t range, bool exponentialLength,
                            bool forStabbingForest, RandomSource &random,
                            OnPass onPass);

/// The sort step alone.
void sortIntervals(RangeArray<interval> &intervals, std::int32_t n,
                   bool forStabbingForest);

template <class OnPass>
void generateSortedWorkload(RangeArray<interval> &intervals, std::int32_t n,
                            std::int32_t range, bool exponentialLength,
                            bool forStabbingForest, RandomSource &random,
                            OnPass onPass) {
  while (true) {
    generateIntervals(intervals, n, range, exponentialLength, random);
    onPass();
    sortIntervals(intervals, n, forStabbingForest);
    if (exponentialLength || !hasEqualNeighbours(intervals, n))
      return;
  }
}

} // namespace tamo

#endif
