// One table of (intervals, point, expected answer), run on both structures
// and on a brute-force scan.
#include "stabbing/chazelle_window_list.h"
#include "stabbing/stabbing_forest.h"

#include "interval_fixture.h"

#include <gtest/gtest.h>

namespace tamo {
namespace {

struct Case {
  const char *what;
  Spans spans;
  std::int32_t range;
  std::int32_t q;
  Spans expected; // sorted
};

class StabbingAgreementTest : public ::testing::TestWithParam<Case> {};

TEST_P(StabbingAgreementTest, BothStructuresMatchTheScan) {
  const Case &c = GetParam();
  ASSERT_EQ(bruteForce(c.spans, c.q), c.expected);

  IntervalSet forestSet(c.spans, true);
  StabbingForest forest(forestSet.array, forestSet.n, c.range);
  std::vector<interval *> results;
  std::int64_t inspections = 0;
  forest.query(c.q, results, false, inspections);
  EXPECT_EQ(sortedCopy(spansOf(results)), c.expected) << "stabbing forest";

  for (double delta : {0.00001, 2.0, 1e300}) {
    IntervalSet windowSet(c.spans, false);
    ChazelleWindowList windows(windowSet.array, windowSet.n, c.range, delta);
    windows.query(c.q, results, false, inspections);
    EXPECT_EQ(spansOf(results), c.expected) << "window list, delta " << delta;
  }
}

//   nested:   [1,9] ⊃ [2,8] ⊃ [3,7] ⊃ [5,5]
//   crossing: [1,4] and [3,6] overlap in 3..4
INSTANTIATE_TEST_SUITE_P(
    Table, StabbingAgreementTest,
    ::testing::Values(
        Case{"nothing", {}, 3, 2, {}}, Case{"gap", {{1, 2}, {5, 6}}, 6, 3, {}},
        Case{"left endpoint", {{2, 5}}, 5, 2, {{2, 5}}},
        Case{"right endpoint", {{2, 5}}, 5, 5, {{2, 5}}},
        Case{"nested, innermost point",
             {{1, 9}, {2, 8}, {3, 7}, {5, 5}},
             9,
             5,
             {{1, 9}, {2, 8}, {3, 7}, {5, 5}}},
        Case{"nested, outer only",
             {{1, 9}, {2, 8}, {3, 7}, {5, 5}},
             9,
             8,
             {{1, 9}, {2, 8}}},
        Case{"crossing overlap", {{1, 4}, {3, 6}}, 6, 4, {{1, 4}, {3, 6}}},
        Case{"crossing one side", {{1, 4}, {3, 6}}, 6, 5, {{3, 6}}},
        Case{"equal intervals",
             {{2, 4}, {2, 4}, {2, 4}},
             4,
             3,
             {{2, 4}, {2, 4}, {2, 4}}},
        Case{"equal point intervals",
             {{3, 3}, {3, 3}, {1, 5}},
             5,
             3,
             {{1, 5}, {3, 3}, {3, 3}}},
        Case{"shared right endpoint",
             {{1, 6}, {4, 6}, {6, 6}},
             6,
             6,
             {{1, 6}, {4, 6}, {6, 6}}}),
    [](const ::testing::TestParamInfo<Case> &info) {
      std::string name = info.param.what;
      for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return name + "_" + std::to_string(info.index);
    });

} // namespace
} // namespace tamo
