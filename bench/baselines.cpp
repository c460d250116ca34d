// The baseline stabbing structures.
#include "baselines.h"

#include <algorithm>

namespace tamo::bench {

// Finds the closed intervals that contain q in three ways, each query clearing results before it
// collects pointers. The scan tests every record, the implicit tree skips stretches by their
// largest right endpoint, and the back-linked array jumps over records that end too early. The
// last two need records in ascending order of left, and what they derive at construction goes
// stale if the records change later.
BruteForceScan::BruteForceScan(RangeArray<interval> &intervals, std::int32_t n)
    : begin_(intervals.begin()), end_(intervals.begin() + n) {}

void BruteForceScan::query(std::int32_t q,
                           std::vector<interval *> &results) const {
  results.clear();
  for (interval *i = begin_; i != end_; ++i)
    if (i->left <= q && q <= i->right)
      results.push_back(i);
}

ImplicitIntervalTree::ImplicitIntervalTree(RangeArray<interval> &array,
                                           std::int32_t count)
    : intervals(array), n(count), subtreeMax(static_cast<std::size_t>(count)) {
  buildMax(0, n);
}

// Nodes of the stretch [low, high): its middle, then both halves.
std::int32_t ImplicitIntervalTree::buildMax(std::int32_t low,
                                            std::int32_t high) {
  // INT32_MIN never beats a real endpoint, so an empty half leaves the maximum to the node and its
  // other half.
  if (low >= high)
    return INT32_MIN;
  const std::int32_t middle = low + (high - low) / 2;
  const std::int32_t largest =
      std::max({intervals[middle].right, buildMax(low, middle),
                buildMax(middle + 1, high)});
  subtreeMax[static_cast<std::size_t>(middle)] = largest;
  return largest;
}

void ImplicitIntervalTree::query(std::int32_t q,
                                 std::vector<interval *> &results) const {
  results.clear();
  struct Stretch {
    std::int32_t low, high;
  };
  // A pop pushes at most two halves, so the depth grows by at most one per halving and 32-bit
  // bounds cannot fill 64 slots.
  Stretch stack[64];
  int depth = 0;
  stack[depth++] = {0, n};
  while (depth > 0) {
    const Stretch s = stack[--depth];
    if (s.low >= s.high)
      continue;
    const std::int32_t middle = s.low + (s.high - s.low) / 2;
    if (subtreeMax[static_cast<std::size_t>(middle)] < q)
      continue;
    interval &node = intervals[middle];
    // Lefts ascend, so if this one is beyond q, the whole right half is too.
    if (node.left <= q) {
      if (node.right >= q)
        results.push_back(&node);
      stack[depth++] = {middle + 1, s.high};
    }
    stack[depth++] = {s.low, middle};
  }
}

std::int64_t ImplicitIntervalTree::heldBytes() const {
  return static_cast<std::int64_t>(subtreeMax.size() * sizeof(std::int32_t));
}

BackLinkedArray::BackLinkedArray(RangeArray<interval> &array,
                                 std::int32_t count)
    : intervals(array) {
  const auto size = static_cast<std::size_t>(count);
  lefts.resize(size);
  rights.resize(size);
  backLinks.resize(size);
  std::vector<std::int32_t> open; // indices, right endpoints non-increasing
  for (std::int32_t i = 0; i < count; ++i) {
    lefts[static_cast<std::size_t>(i)] = intervals[i].left;
    const std::int32_t right = intervals[i].right;
    rights[static_cast<std::size_t>(i)] = right;
    // Leaves on top the nearest earlier record that ends no sooner than this one: rights 9, 3, 5
    // give links -1, 0, 0.
    while (!open.empty() &&
           rights[static_cast<std::size_t>(open.back())] < right)
      open.pop_back();
    backLinks[static_cast<std::size_t>(i)] = open.empty() ? -1 : open.back();
    open.push_back(i);
  }
}

void BackLinkedArray::query(std::int32_t q,
                            std::vector<interval *> &results) const {
  results.clear();
  // The last record with left <= q, or -1 if there is none.
  auto i =
      static_cast<std::int32_t>(
          std::upper_bound(lefts.begin(), lefts.end(), q) - lefts.begin()) -
      1;
  while (i >= 0) {
    const auto at = static_cast<std::size_t>(i);
    if (rights[at] >= q) {
      results.push_back(&intervals[i]);
      --i;
    } else {
      // Records between the link and i end before record i does, hence before q. With rights 9, 3,
      // 5 and q = 7, the miss at 2 jumps to 0.
      i = backLinks[at];
    }
  }
}

std::int64_t BackLinkedArray::heldBytes() const {
  return static_cast<std::int64_t>(3 * lefts.size() * sizeof(std::int32_t));
}

} // namespace tamo::bench
