// Tests of the two interval orders.
#include "model/interval_comparer.h"

#include "basic/quicksort.h"
#include "basic/range_array.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tamo {
namespace {

// Checks two interval orders that both put smaller left ends first but break ties oppositely, one
// by rising right end and the other by falling. Direct compare calls fix the signs, then one
// helper sorts the same four intervals under either order.
interval make(std::int32_t left, std::int32_t right) {
  interval i{};
  i.left = left;
  i.right = right;
  return i;
}

TEST(IntervalComparerTest, OrdersByLeftThenRight) {
  const IntervalComparer ascending;
  const IntervalComparerInv descending;
  struct Case {
    interval a, b;
    std::int32_t ascendingResult, descendingResult;
  };
  // The orders part only on equal left ends: 5 against 7 gives -1 and 1, while lefts 2 and 3 give
  // -1 in both.
  for (const Case &c : {Case{make(3, 5), make(3, 7), -1, 1},
                        Case{make(2, 9), make(3, 4), -1, -1},
                        Case{make(3, 4), make(2, 9), 1, 1},
                        Case{make(4, 4), make(4, 4), 0, 0}}) {
    EXPECT_EQ(ascending.compare(c.a, c.b), c.ascendingResult);
    EXPECT_EQ(descending.compare(c.a, c.b), c.descendingResult);
  }
}

TEST(IntervalComparerTest, LinkFieldsTakeNoPart) {
  interval a = make(4, 4);
  interval b = make(4, 4);
  // The links now differ while the ends match, so an order that read them could return nonzero.
  a.parent = &a;
  b.nextSibling = &a;
  EXPECT_EQ(IntervalComparer().compare(a, b), 0);
  EXPECT_EQ(IntervalComparerInv().compare(a, b), 0);
}

std::vector<std::pair<int, int>> sorted(const Comparer<interval> &order) {
  RangeArray<interval> values(0, 3);
  values[0] = make(5, 6);
  values[1] = make(1, 9);
  values[2] = make(1, 3);
  values[3] = make(5, 5);
  // Both bounds are inclusive: the second points at the last element, not past it.
  quicksort(&values[0], &values[3], order);
  std::vector<std::pair<int, int>> endpoints;
  for (const interval &i : values)
    endpoints.emplace_back(i.left, i.right);
  return endpoints;
}

TEST(IntervalComparerTest, SortsTheWorkedExample) {
  using P = std::vector<std::pair<int, int>>;
  EXPECT_EQ(sorted(IntervalComparer()), (P{{1, 3}, {1, 9}, {5, 5}, {5, 6}}));
  EXPECT_EQ(sorted(IntervalComparerInv()), (P{{1, 9}, {1, 3}, {5, 6}, {5, 5}}));
}

} // namespace
} // namespace tamo
