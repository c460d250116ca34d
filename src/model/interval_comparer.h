// IntervalComparer and IntervalComparerInv: the two orders the intervals are
// sorted in before a structure is built.
#ifndef TAMO_MODEL_INTERVAL_COMPARER_H
#define TAMO_MODEL_INTERVAL_COMPARER_H

#include "basic/comparer.h"
#include "model/interval.h"

namespace tamo {

/// Left endpoint ascending, then right endpoint ascending: the order of the
/// Chazelle window list. Only the endpoints take part.
class IntervalComparer final : public Comparer<interval> {
public:
  std::int32_t compare(const interval &a, const interval &b) const override;
};

/// Left endpoint ascending, then right endpoint descending, so that of the
/// intervals sharing a left endpoint the longest comes first: the order of
/// the stabbing forest.
class IntervalComparerInv final : public Comparer<interval> {
public:
  std::int32_t compare(const interval &a, const interval &b) const override;
};

} // namespace tamo

#endif
