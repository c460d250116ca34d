// Random intervals and query points for one benchmark run.
#include "workload/workload.h"

#include "basic/quicksort.h"
#include "model/interval_comparer.h"

#include <cmath>

namespace tamo {

namespace {

// Both ends are redrawn after a rejection, which keeps the accepted pairs equally likely. Swapping
// the ends instead would make [3, 4] twice as likely as [3, 3].
void drawUniform(RandomSource &random, std::int32_t range, interval &target) {
  do {
    target.left = drawCoordinate(random, range);
    target.right = drawCoordinate(random, range);
  } while (target.left > target.right);
}

void drawExponential(RandomSource &random, std::int32_t range,
                     interval &target) {
  // Each attempt takes three draws, two for left and one for the length, or four calls' worth of
  // state is never reached: a changed order or count would alter the workloads of a given seed.
  while (true) {
    const std::int32_t left = drawCoordinate(random, range);
    const std::int32_t r = random.draw();
    if (r == 0)
      continue; // ln 0 gives no length
    // r is in 1..32767 here, so u is in (0, 1]. r = 32767 gives u = 1 and length 0; r = 1 gives ln
    // u = -10.397 and length 10397.
    const double u = r * (1.0 - 0.0) / 32767.0 + 0.0;
    // The logarithm is never positive, so t <= 0 and subtracting it moves right upwards; the cast
    // truncates towards zero.
    const auto t = static_cast<std::int32_t>(std::log(u) * 1000.0);
    const std::int32_t right = left - t;
    if (right <= range) {
      target.left = left;
      target.right = right;
      return;
    }
  }
}

} // namespace

void generateIntervals(RangeArray<interval> &intervals, std::int32_t n,
                       std::int32_t range, bool exponentialLength,
                       RandomSource &random) {
  for (std::int32_t k = 0; k < n; ++k) {
    interval &target = intervals[k];
    if (exponentialLength)
      drawExponential(random, range, target);
    else
      drawUniform(random, range, target);
    // Cleared on each pass, so that an array filled again carries no links from earlier use.
    target.nextSibling = nullptr;
    target.firstChild = nullptr;
    target.parent = nullptr;
    target.nextSameLeft = nullptr;
    target.openEntry = nullptr;
  }
}

// Compares adjacent records, so equal intervals are found only once sorting has brought them
// together. With n below 2 the answer is false.
bool hasEqualNeighbours(const RangeArray<interval> &intervals, std::int32_t n) {
  for (std::int32_t k = 1; k < n; ++k) {
    if (intervals[k].left == intervals[k - 1].left &&
        intervals[k].right == intervals[k - 1].right)
      return true;
  }
  return false;
}

void drawQueryPoints(RangeArray<std::int32_t> &queryPoints, std::int32_t count,
                     std::int32_t range, RandomSource &random) {
  for (std::int32_t i = 0; i < count; ++i)
    queryPoints[i] = drawCoordinate(random, range);
}

void sortIntervals(RangeArray<interval> &intervals, std::int32_t n,
                   bool forStabbingForest) {
  // An empty workload has no last element: &intervals[n - 1] would ask for index -1.
  if (n < 1)
    return;
  if (forStabbingForest)
    quicksort(&intervals[0], &intervals[n - 1], IntervalComparerInv());
  else
    quicksort(&intervals[0], &intervals[n - 1], IntervalComparer());
}

} // namespace tamo
