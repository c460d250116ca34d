// The baseline stabbing structures.
#include "baselines/baselines.h"

#include <algorithm>

namespace tamo {

// Keeps raw pointers, so the array must outlive the scan and stay in place.
BruteForceScan::BruteForceScan(RangeArray<interval> &intervals, std::int32_t n)
    : begin_(intervals.begin()), end_(intervals.begin() + n) {}

void BruteForceScan::query(std::int32_t q,
                           std::vector<interval *> &results) const {
  results.clear();
  for (interval *i = begin_; i != end_; ++i)
    if (i->left <= q && q <= i->right)
      results.push_back(i);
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
    // Equal right endpoints stay open, as a link may lead to an equal one. Rights 9, 4, 6 give
    // links -1, 0, 0: the 6 closes the 4.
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
  // Lefts 1, 3, 3, 8 with q = 3 start at index 2; q = 0 gives -1 and no answer.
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
      // Everything between the link and i ends before interval i does, hence before q, so the jump
      // loses no answer.
      i = backLinks[at];
    }
  }
}

std::int64_t BackLinkedArray::heldBytes() const {
  // Counts the three equally long arrays, not the intervals, which are only referred to.
  return static_cast<std::int64_t>(3 * lefts.size() * sizeof(std::int32_t));
}

} // namespace tamo
