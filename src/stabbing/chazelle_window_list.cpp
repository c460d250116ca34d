// Construction (the window sweep) and query of the Chazelle window list.
#include "stabbing/chazelle_window_list.h"

namespace tamo {

namespace {

using IntervalList = PooledList<interval *>;

/// The sweep's test for starting a window: more references charged to the
/// tail window than delta times the fewest intervals open since it started.
/// Fails when the product is not a number.
bool windowTestHolds(std::int32_t minActive, double delta,
                     std::int32_t windowSize) {
  return static_cast<double>(minActive) * delta <
         static_cast<double>(windowSize);
}

/// Drops from list every reference whose interval ends at or before x;
/// returns how many it dropped.
std::int32_t dropEndedBy(IntervalList &list, std::int32_t x) {
  std::int32_t dropped = 0;
  for (auto *e = list.head(); e != nullptr;) {
    auto *following = e->next;
    if (e->value->right <= x) {
      list.removeElement(e);
      ++dropped;
    }
    e = following;
  }
  return dropped;
}

} // namespace

ChazelleWindowList::ChazelleWindowList(RangeArray<interval> &intervalArray,
                                       std::int32_t count,
                                       std::int32_t maxCoordinate,
                                       double densityFactor)
    : intervals(intervalArray), n(count), range(maxCoordinate),
      delta(densityFactor), endpointLists(0, maxCoordinate), windows(),
      windowAt(0, maxCoordinate, nullptr) {
  build();
}

void ChazelleWindowList::build() {
  // Phase 1: closing then opening entry per interval, one entry per point
  // interval. In IntervalComparer order a coordinate's list then reads:
  // closings, points, openings.
  for (std::int32_t k = 0; k < n; ++k) {
    interval &current = intervals[k];
    if (current.left != current.right)
      endpointLists[current.right].pushBack(&current);
    endpointLists[current.left].pushBack(&current);
  }

  // Phase 2: the sweep.
  std::int32_t activeCount = 0;
  std::int32_t windowSize = 0;
  std::int32_t minActive = 0;
  WindowElement *currentWindow = nullptr;
  windows.pushBack(Window(-1));

  for (std::int64_t wide = 1; wide <= range; ++wide) {
    const auto x = static_cast<std::int32_t>(wide);
    windowAt[x] = currentWindow;
    IntervalList &entries = endpointLists[x];
    for (auto *e = entries.head(); e != nullptr;) {
      auto *following = e->next;
      interval *entry = e->value;
      if (entry->left == x && entry->right == x) {
        // A point entry stays where the query finds it.
      } else if (entry->left == x) {
        entries.removeElement(e);
        ++windowSize;
        ++activeCount;
        if (!windowTestHolds(minActive, delta, windowSize)) {
          windows.tail()->value.list.pushBack(entry);
        } else {
          // Reuse the tail window when it already starts here or is empty.
          if (windows.tail()->value.key < x && windowSize > 1) {
            windows.pushBack(windows.tail()->value);
            dropEndedBy(windows.tail()->value.list, x);
          }
          Window &tail = windows.tail()->value;
          tail.key = x;
          tail.list.pushBack(entry);
          windowAt[x] = windows.tail();
          currentWindow = windows.tail();
          minActive = activeCount;
          windowSize = activeCount;
        }
      } else {
        entries.removeElement(e);
        --activeCount;
        if (activeCount < minActive)
          minActive = activeCount;
        if (windowTestHolds(minActive, delta, windowSize)) {
          if (windows.tail()->value.key < x) {
            windows.pushBack(windows.tail()->value);
            windowSize -= dropEndedBy(windows.tail()->value.list, x);
          } else {
            windowSize = activeCount;
          }
          windows.tail()->value.key = x;
          minActive = windowSize;
          if (windowSize == 0) {
            currentWindow = nullptr;
          } else {
            windowAt[x] = windows.tail();
            currentWindow = windows.tail();
          }
        }
      }
      e = following;
    }
  }
}

void ChazelleWindowList::query(const std::int32_t &q,
                               std::vector<interval *> &results,
                               bool onlySearch,
                               std::int64_t &inspections) const {
  results.clear();
  // The pending point intervals [q,q]: all of them go in at the place of the
  // first, except with onlySearch, which reports the first one only.
  const IntervalList::Element *pending = endpointLists[q].head();
  auto appendPending = [&] {
    if (onlySearch) {
      results.push_back(pending->value);
    } else {
      for (auto *e = pending; e != nullptr; e = e->next)
        results.push_back(e->value);
    }
    pending = nullptr;
  };

  // One inspection for looking at an element, one more when its interval
  // starts at or before q.
  auto containsQ = [&](const interval *candidate) {
    ++inspections;
    if (candidate->left > q)
      return false;
    ++inspections;
    return candidate->right >= q;
  };

  const WindowElement *served = windowAt[q];
  if (served == nullptr) {
    if (pending != nullptr)
      appendPending();
    return;
  }

  // A window started at q by copying has dropped the intervals ending at q;
  // the window serving q - 1 still holds them. What this scan reports is
  // marked so that the main scan skips it.
  if (q > 1 && served->value.key == q && windowAt[q - 1] != nullptr) {
    for (auto *e = windowAt[q - 1]->value.list.head(); e != nullptr;
         e = e->next) {
      interval *candidate = e->value;
      if (!containsQ(candidate))
        continue;
      if (pending != nullptr && pending->value->left <= candidate->left) {
        appendPending();
        if (onlySearch)
          return;
      }
      results.push_back(candidate);
      if (onlySearch)
        return;
      candidate->parent = candidate;
    }
  }

  for (auto *e = served->value.list.head(); e != nullptr; e = e->next) {
    interval *candidate = e->value;
    if (!containsQ(candidate))
      continue;
    if (candidate->parent != nullptr)
      continue;
    if (pending != nullptr && pending->value->left <= candidate->left)
      appendPending();
    results.push_back(candidate);
    if (onlySearch)
      return;
  }
  if (pending != nullptr)
    appendPending();

  for (interval *reported : results)
    reported->parent = nullptr;
}

std::int64_t ChazelleWindowList::heldBytes() const {
  constexpr auto windowElement = static_cast<std::int64_t>(
      PoolAllocator::slotWidth(sizeof(WindowElement)));
  std::int64_t bytes =
      windowAt.count() * static_cast<std::int64_t>(sizeof(WindowElement *)) +
      endpointLists.count() *
          static_cast<std::int64_t>(sizeof(PooledList<interval *>));
  for (const auto &list : endpointLists)
    bytes += pooledListBytes(list);
  for (const auto *w = windows.head(); w != nullptr; w = w->next)
    bytes += windowElement + pooledListBytes(w->value.list);
  return bytes;
}

} // namespace tamo
