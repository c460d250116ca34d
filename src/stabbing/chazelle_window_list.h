// ChazelleWindowList: answers stabbing queries by scanning the interval list
// of the window that serves the query point.
#ifndef TAMO_STABBING_CHAZELLE_WINDOW_LIST_H
#define TAMO_STABBING_CHAZELLE_WINDOW_LIST_H

#include "basic/pooled_list.h"
#include "basic/pooled_slist.h"
#include "basic/range_array.h"
#include "basic/window.h"
#include "model/interval.h"

#include <cstdint>
#include <vector>

namespace tamo {

/// Stabbing structure over closed intervals [left, right] with endpoints in
/// 1..range. A sweep cuts the axis into windows; each window holds its own
/// copy of the references charged to it, and windowAt[x] names the window that
/// serves x. A window starts whenever the references charged to the current
/// one exceed delta times the fewest intervals open at once since it started,
/// so delta trades memory (copies) against query work (list length). Point
/// intervals [x,x] stay in endpointLists[x].
///
/// The structure keeps a reference to the caller's array and never owns an
/// interval; construction reads only endpoints, a query marks the intervals
/// it reports through `parent` and clears every mark before it returns. It
/// owns both per-coordinate tables (range + 1 entries each, from the heap),
/// the windows and their list elements (from the pool).
class ChazelleWindowList {
public:
  using WindowElement = PooledSListElement<Window>;

  /// REQUIRES: intervals[0..n-1] sorted by IntervalComparer, each with
  /// 1 <= left <= right <= range; range >= 0. Throws
  /// InsufficientMemoryException; what was built is released then.
  ChazelleWindowList(RangeArray<interval> &intervals, std::int32_t n,
                     std::int32_t range, double delta);

  ChazelleWindowList(const ChazelleWindowList &) = delete;
  ChazelleWindowList &operator=(const ChazelleWindowList &) = delete;

  /// Empties results, then appends, in IntervalComparer order, every
  /// interval that contains q (for a finite delta). With onlySearch it stops
  /// after the first interval a window scan reports. Adds one inspection per
  /// window-list element looked at and one more per such element starting at
  /// or before q. REQUIRES: 0 <= q <= range; no other query runs on the same
  /// intervals at the same time.
  void query(const std::int32_t &q, std::vector<interval *> &results,
             bool onlySearch, std::int64_t &inspections) const;

  /// Bytes held beyond the records: the two tables, the windows with their
  /// lists, and the pool elements still on the endpoint lists.
  std::int64_t heldBytes() const;

  /// Read access for tests and inspection tools.
  const PooledSList<Window> &windowList() const { return windows; }
  const RangeArray<WindowElement *> &windowTable() const { return windowAt; }
  const RangeArray<PooledList<interval *>> &endpointTable() const {
    return endpointLists;
  }

private:
  void build();

  RangeArray<interval> &intervals;
  std::int32_t n;
  std::int32_t range;
  double delta;
  RangeArray<PooledList<interval *>> endpointLists;
  PooledSList<Window> windows;
  RangeArray<WindowElement *> windowAt;
};

} // namespace tamo

#endif
