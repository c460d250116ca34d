// CompactStabbingForest: the stabbing forest's links held in compact arrays of
// its own, numbered so that queries walk forward through memory.
#ifndef TAMO_STABBING_COMPACT_STABBING_FOREST_H
#define TAMO_STABBING_COMPACT_STABBING_FOREST_H

#include "basic/range_array.h"
#include "model/interval.h"
#include "stabbing/compact_forest_layout.h"

#include <cstdint>
#include <vector>

namespace tamo {

/// The same containment forest as StabbingForest over closed intervals
/// [left, right] with endpoints in 1..range — the same forest intervals,
/// parents, child order, same-left chains and tops — answering every query
/// with the same intervals in the same order and the same inspections.
///
/// Only the layout differs. Forest intervals are numbered in the depth-first
/// pre-order that visits children in the forest's child order, so a first
/// child is the next node and a next sibling lies a subtree size further on;
/// a node is 16 bytes (right endpoint, subtree size with a last-child mark,
/// parent, array position), indices are 32 bits, and the chained records'
/// right endpoints sit in one array by array position. The query keeps no work
/// list: the intervals the original query stacks form a run of first children,
/// so after a node's walks it goes on with the deepest interval that walk found
/// or else with the node's parent. It writes nothing, so any number of
/// threads may query one structure at once.
///
/// The structure reads the caller's array and never writes into it; results
/// point into it, so the array must outlive the structure and stay in place.
/// It owns its arrays: 16 bytes per forest interval, 4 per interval and 4 per
/// coordinate. Construction takes time O(n + range) with
/// a few allocations, none per interval.
class CompactStabbingForest {
public:
  /// REQUIRES: intervals[0..n-1] sorted by IntervalComparerInv, each with
  /// 1 <= left <= right <= range; range >= 0; n < 2^31. Link fields are
  /// neither read nor written. Throws std::bad_alloc or
  /// InsufficientMemoryException when memory runs out.
  CompactStabbingForest(RangeArray<interval> &intervals, std::int32_t n,
                        std::int32_t range);

  /// Empties results, then appends every interval that contains q, in the
  /// order StabbingForest::query gives, and adds the same count to
  /// inspections. REQUIRES: 0 <= q <= range.
  void query(const std::int32_t &q, std::vector<interval *> &results,
             bool onlySearch, std::int64_t &inspections) const;

  /// Bytes held by the structure's own arrays.
  std::int64_t heldBytes() const;

private:
  friend struct compact_forest_internal::Inspector;
  using Node = compact_forest_internal::Node;
  static constexpr std::uint32_t none = compact_forest_internal::none;
  static constexpr std::uint32_t lastChildBit =
      compact_forest_internal::lastChildBit;
  static constexpr std::uint32_t chainBit = compact_forest_internal::chainBit;
  static constexpr std::uint32_t lowBits = compact_forest_internal::lowBits;

  void build(std::int32_t n);

  interval *records;
  std::int32_t range;
  std::vector<Node> nodes;
  /// By array position: the right endpoint of a chained record, and
  /// endOfChain at a forest interval's position and at position n. A chain
  /// starts at its forest interval's position + 1, among the positions a
  /// query at q looks at anyway, all of whose left endpoints lie near q.
  std::vector<std::int32_t> chainRights;
  static constexpr std::int32_t endOfChain = INT32_MIN;
  RangeArray<std::uint32_t> tops;
};

} // namespace tamo

#endif
