// Tests of the comparer predicates and of quicksort against std::sort.
#include "basic/quicksort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace tamo {
namespace {

// Checks quicksort, which takes pointers to the first and last elements, both included, and a
// comparer. A plain int comparer gives the order, and a subclass of it logs isLess calls, so that
// tests can tell from the log whether the sort compared anything and which pair came first. The
// last test ignores the path taken and compares results with std::sort over many sizes and value
// patterns.
class IntComparer : public Comparer<int> {
public:
  std::int32_t compare(const int &a, const int &b) const override {
    return a < b ? -7 : (a > b ? 3 : 0); // any sign, not just -1 / 1
  }
};

/// Records every isLess call, so a test can see which strategy ran.
class RecordingComparer : public IntComparer {
public:
  // Logs the pair, then returns the base class's answer, so recording leaves the order the sort
  // sees unchanged.
  bool isLess(const int &a, const int &b) const override {
    calls.emplace_back(a, b);
    return IntComparer::isLess(a, b);
  }
  // Mutable because isLess is const. Pairs stay in call order, so front() is the first comparison.
  mutable std::vector<std::pair<int, int>> calls;
};

TEST(ComparerTest, PredicatesDeriveFromCompare) {
  const IntComparer c;
  struct Case {
    int a, b;
    bool less, lessOrEqual, greater, greaterOrEqual, equal;
  };
  for (const Case &k : {Case{1, 2, true, true, false, false, false},
                        Case{2, 2, false, true, false, true, true},
                        Case{3, 2, false, false, true, true, false}}) {
    EXPECT_EQ(c.isLess(k.a, k.b), k.less) << k.a << " " << k.b;
    EXPECT_EQ(c.isLessOrEqual(k.a, k.b), k.lessOrEqual);
    EXPECT_EQ(c.isGreater(k.a, k.b), k.greater);
    EXPECT_EQ(c.isGreaterOrEqual(k.a, k.b), k.greaterOrEqual);
    EXPECT_EQ(c.isEqual(k.a, k.b), k.equal);
  }
}

TEST(QuicksortTest, OneElementOrEmptyStretchCallsNoComparer) {
  std::vector<int> values{5, 3};
  RecordingComparer c;
  quicksort(&values[0], &values[0], c);
  quicksort(&values[1], &values[0], c); // last before first: empty
  EXPECT_TRUE(c.calls.empty());
  EXPECT_EQ(values, (std::vector<int>{5, 3}));
}

TEST(QuicksortTest, InsertionUpToFortyElementsPartitionFromFortyOne) {
  for (int size : {40, 41}) {
    std::vector<int> values(size);
    for (int i = 0; i < size; ++i)
      values[i] = 1000 - i; // distinct, so each call names its elements
    RecordingComparer c;
    quicksort(&values.front(), &values.back(), c);
    // Ends the test on an empty log, since front() below needs an element.
    ASSERT_FALSE(c.calls.empty());
    if (size == 40) // insertion compares element 1 with element 0 first
      EXPECT_EQ(c.calls.front(), std::make_pair(999, 1000));
    else // partition compares element 0 with the pivot, element 20
      EXPECT_EQ(c.calls.front(), std::make_pair(1000, 980));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  }
}

TEST(QuicksortTest, MatchesStdSortOnManyShapes) {
  // The fixed seed gives one repeatable sequence of draws, shared by all sizes, so a failing size
  // and shape fail again on the next run.
  std::mt19937 generator(42);
  const IntComparer c;
  // Sizes go from 1 to 100 in steps of 1, then 137, 174, 211, 248 and 285, which covers both sides
  // of the 40-element limit.
  for (int size = 1; size <= 300; size += (size < 100 ? 1 : 37)) {
    for (int shape = 0; shape < 5; ++shape) {
      std::vector<int> values(size);
      for (int i = 0; i < size; ++i) {
        switch (shape) {
        case 0:
          values[i] = static_cast<int>(generator() % 1000);
          break;
        case 1:
          values[i] = i;
          break; // sorted
        case 2:
          values[i] = size - i;
          break; // reverse
        case 3:
          values[i] = 4;
          break; // all equal
        default:
          values[i] = static_cast<int>(generator() % 3); // many equal
        }
      }
      std::vector<int> expected = values;
      std::sort(expected.begin(), expected.end());
      quicksort(&values.front(), &values.back(), c);
      ASSERT_EQ(values, expected) << "size " << size << " shape " << shape;
    }
  }
}

} // namespace
} // namespace tamo
