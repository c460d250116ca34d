// Construction and query of the stabbing forest.
#include "stabbing/stabbing_forest.h"

#include <algorithm>

namespace tamo {

StabbingForest::StabbingForest(RangeArray<interval> &intervalArray,
                               std::int32_t count, std::int32_t maxCoordinate)
    : intervals(intervalArray), n(count), range(maxCoordinate),
      endpointLists(0, maxCoordinate), tops(0, maxCoordinate, nullptr), root() {
  root.parent = nullptr;
  root.firstChild = nullptr;
  root.nextSibling = nullptr;
  build();
}

// Uniform endpoints make phase 1 append to lists all over the table and the
// sweep close intervals all over the array; asking for those lines a few
// steps ahead overlaps the misses instead of taking them one by one.
namespace {
constexpr std::int32_t prefetchDistance = 16;
} // namespace

void StabbingForest::prefetchClosingList(std::int32_t k) const {
  if (k < n - prefetchDistance)
    __builtin_prefetch(&endpointLists[intervals[k + prefetchDistance].right]);
  if (k < n - prefetchDistance / 2) {
    const auto *tail =
        endpointLists[intervals[k + prefetchDistance / 2].right].tail();
    if (tail != nullptr)
      __builtin_prefetch(tail, 1);
  }
}

void StabbingForest::prefetchClosings(std::int64_t x) const {
  if (x + prefetchDistance <= range) {
    const auto &ahead =
        endpointLists[static_cast<std::int32_t>(x + prefetchDistance)];
    for (const auto *e = ahead.tail(); e != nullptr; e = e->prev)
      __builtin_prefetch(e->value, 1);
  }
  if (x + prefetchDistance / 2 <= range) {
    const auto &near =
        endpointLists[static_cast<std::int32_t>(x + prefetchDistance / 2)];
    for (const auto *e = near.tail(); e != nullptr; e = e->prev) {
      const auto *entry = e->value->openEntry;
      if (entry != nullptr && entry->prev != nullptr)
        __builtin_prefetch(entry->prev->value, 1);
    }
  }
}

void StabbingForest::build() {
  // Phase 1: chain intervals sharing a left endpoint behind the first one;
  // give each forest interval a closing entry, then an opening entry.
  std::int32_t previousLeft = -1;
  for (std::int32_t k = 0; k < n; ++k) {
    prefetchClosingList(k);
    interval &current = intervals[k];
    if (current.left == previousLeft) {
      intervals[k - 1].nextSameLeft = &current;
    } else {
      endpointLists[current.right].pushBack(&current);
      endpointLists[current.left].pushBack(&current);
    }
    previousLeft = current.left;
  }

  // Phase 2: sweep the coordinates, keeping the open forest intervals in the
  // order they opened. An interval's parent is the open one opened just
  // before it, found when it closes.
  PooledList<interval *> openList;
  for (std::int64_t wide = 1; wide <= range; ++wide) {
    const auto x = static_cast<std::int32_t>(wide);
    prefetchClosings(wide);
    PooledList<interval *> &entries = endpointLists[x];
    // At most one forest interval starts at x, and its opening entry was the
    // last one appended to this list.
    if (!entries.isEmpty() && entries.tail()->value->left == x) {
      interval *opening = entries.tail()->value;
      opening->openEntry = openList.pushBack(opening);
      entries.popBack();
    }
    if (openList.isEmpty())
      continue;
    tops[x] = openList.tail()->value;

    // Closing entries, inner intervals first.
    for (auto *e = entries.tail(); e != nullptr; e = e->prev) {
      interval *closing = e->value;
      auto *before = closing->openEntry->prev;
      interval *parent = before != nullptr ? before->value : &root;
      closing->parent = parent;
      closing->nextSibling = parent->firstChild;
      parent->firstChild = closing;
      openList.removeElement(closing->openEntry);
    }
  }
  openList.clear();
}

void StabbingForest::query(const std::int32_t &q,
                           std::vector<interval *> &results, bool onlySearch,
                           std::int64_t &inspections) const {
  results.clear();
  interval *top = tops[q];
  if (top == nullptr)
    return;
  if (onlySearch) {
    results.push_back(top);
    return;
  }

  // The path from the top-level forest interval down to tops[q]; every
  // interval on it contains q.
  std::vector<interval *> &workList = workStack;
  workList.clear();
  for (interval *current = top; current->parent != nullptr;
       current = current->parent)
    workList.push_back(current);
  std::reverse(workList.begin(), workList.end());

  while (!workList.empty()) {
    interval *reported = workList.back();
    workList.pop_back();
    results.push_back(reported);
    // Right endpoints never increase along a chain, to a next sibling or to a
    // first child, so each walk stops at the first interval that ends before q.
    for (interval *same = reported->nextSameLeft; same != nullptr;
         same = same->nextSameLeft) {
      ++inspections;
      if (same->right < q)
        break;
      results.push_back(same);
    }
    for (interval *sibling = reported->nextSibling; sibling != nullptr;
         sibling = sibling->firstChild) {
      ++inspections;
      if (sibling->right < q)
        break;
      workList.push_back(sibling);
      // Needed when this interval comes off the work list, which for the
      // last one pushed is next: start loading it now.
      if (sibling->nextSibling != nullptr)
        __builtin_prefetch(sibling->nextSibling);
    }
  }
}

std::int64_t StabbingForest::heldBytes() const {
  std::int64_t bytes =
      tops.count() * static_cast<std::int64_t>(sizeof(interval *)) +
      endpointLists.count() *
          static_cast<std::int64_t>(sizeof(PooledList<interval *>));
  for (const auto &list : endpointLists)
    bytes += pooledListBytes(list);
  return bytes;
}

} // namespace tamo
