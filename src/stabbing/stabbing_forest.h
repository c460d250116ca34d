// StabbingForest: answers stabbing queries through a containment forest
// linked inside the interval records, with a per-coordinate entry point.
#ifndef TAMO_STABBING_STABBING_FOREST_H
#define TAMO_STABBING_STABBING_FOREST_H

#include "basic/pooled_list.h"
#include "basic/range_array.h"
#include "model/interval.h"

#include <cstdint>
#include <vector>

namespace tamo {

/// Stabbing structure over closed intervals [left, right] with endpoints in
/// 1..range. Of the intervals sharing a left endpoint the first in the array
/// (the longest) is a forest interval; the others hang behind it through
/// `nextSameLeft`. Forest intervals are linked into a containment forest
/// under the sentinel `root` through `parent`, `firstChild` and `nextSibling`,
/// and tops[x] is the forest interval with the largest left endpoint that
/// contains x. A query climbs from tops[q] and reports in time proportional
/// to one plus the number of intervals reported.
///
/// The structure keeps a reference to the caller's array and writes the link
/// fields of its first n records, which it never owns. It owns its two
/// per-coordinate tables (range + 1 entries each, from the heap) and one pool
/// element per forest interval, plus a work stack its queries share, so two
/// queries on one structure must not overlap. Construction takes time
/// O(n + range).
class StabbingForest {
public:
  /// REQUIRES: intervals[0..n-1] sorted by IntervalComparerInv, each with
  /// 1 <= left <= right <= range and null link fields; range >= 0.
  /// Throws InsufficientMemoryException; what was built is released then.
  StabbingForest(RangeArray<interval> &intervals, std::int32_t n,
                 std::int32_t range);

  StabbingForest(const StabbingForest &) = delete;
  StabbingForest &operator=(const StabbingForest &) = delete;

  /// Empties results, then appends every interval that contains q, tops[q]
  /// first; with onlySearch only tops[q]. Adds the intervals looked at while
  /// walking chains and siblings to inspections: at most three per reported
  /// interval. REQUIRES: 0 <= q <= range.
  void query(const std::int32_t &q, std::vector<interval *> &results,
             bool onlySearch, std::int64_t &inspections) const;

  /// Bytes held beyond the records: the two tables and the pool elements
  /// still on the endpoint lists.
  std::int64_t heldBytes() const;

  /// Read access for tests and inspection tools.
  const RangeArray<interval *> &topsTable() const { return tops; }
  const RangeArray<PooledList<interval *>> &endpointTable() const {
    return endpointLists;
  }
  const interval &sentinel() const { return root; }

private:
  void build();
  void prefetchClosingList(std::int32_t k) const;
  void prefetchClosings(std::int64_t x) const;

  RangeArray<interval> &intervals;
  std::int32_t n;
  std::int32_t range;
  RangeArray<PooledList<interval *>> endpointLists;
  RangeArray<interval *> tops;
  interval root;
  /// The query's work list, kept between queries so that they allocate
  /// nothing once it has grown.
  mutable std::vector<interval *> workStack;
};

} // namespace tamo

#endif
