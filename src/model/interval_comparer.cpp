// The two interval orders.
#include "model/interval_comparer.h"

namespace tamo {

// Both orders test endpoints with < and > because subtracting 32-bit values could overflow, and
// give 0 only when both endpoints match.
std::int32_t IntervalComparer::compare(const interval &a,
                                       const interval &b) const {
  if (a.left < b.left)
    return -1;
  if (a.left > b.left)
    return 1;
  if (a.right < b.right)
    return -1;
  if (a.right > b.right)
    return 1;
  return 0;
}

std::int32_t IntervalComparerInv::compare(const interval &a,
                                          const interval &b) const {
  if (a.left < b.left)
    return -1;
  if (a.left > b.left)
    return 1;
  // The signs flip for right endpoints: [1, 9] against [1, 5] gives -1, so the enclosing interval
  // sorts first.
  if (a.right < b.right)
    return 1;
  if (a.right > b.right)
    return -1;
  return 0;
}

} // namespace tamo
