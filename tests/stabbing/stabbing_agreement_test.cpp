// One table of (intervals, point, expected answer), run on every structure
// of the catalog, the library's index and a brute-force scan.
#include "catalog/every_structure.h"

#include <gtest/gtest.h>

namespace tamo {
namespace {

// Compares the answers of the structures that EveryStructure runs with a brute-force scan, first
// on a table of named cases and then on random sets. A Case gives the intervals, the range, the
// query point and the sorted answer; the parameterized test takes one Case per run and repeats it
// for several density factors. EveryStructure passes each name and answer to a callback, which
// does the comparison.
struct Case {
  const char *what;
  Spans spans;
  std::int32_t range;
  std::int32_t q;
  Spans expected; // sorted
};

class StabbingAgreementTest : public ::testing::TestWithParam<Case> {};

TEST_P(StabbingAgreementTest, EveryStructureMatchesTheScan) {
  const Case &c = GetParam();
  // Checks the table row itself against the scan first, so a mistyped expected answer stops the
  // test before any structure is blamed for it.
  ASSERT_EQ(bruteForce(c.spans, c.q), c.expected);
  // The catalog's own density factors, then the extremes of the factor.
  for (const std::optional<double> delta :
       {std::optional<double>(), std::optional<double>(0.00001),
        std::optional<double>(1e300)})
    EveryStructure(c.spans, c.range, delta)
        .answers(c.q, [&](const std::string &name, const Spans &answer) {
          EXPECT_EQ(answer, c.expected)
              << name
              << (delta ? ", density factor " + std::to_string(*delta)
                        : std::string());
        });
}

/// Random sets of every size up to a few hundred, both length shapes, all
/// query points.
TEST(StabbingAgreementRandomTest, EveryStructureMatchesTheScan) {
  std::mt19937 generator(2024);
  for (int round = 0; round < 40; ++round) {
    const std::int32_t range = 1 + static_cast<std::int32_t>(generator() % 300);
    const Spans spans = randomSpans(
        generator, static_cast<std::int32_t>(generator() % 200), range, true);
    // Built once per round and asked at all points, so a structure must still answer correctly
    // after earlier queries.
    const EveryStructure every(spans, range);
    for (std::int32_t q = 0; q <= range; ++q)
      every.answers(q, [&](const std::string &name, const Spans &answer) {
        // ASSERT returns from the callback alone, so the remaining structures and points are still
        // tried after a mismatch.
        ASSERT_EQ(answer, bruteForce(spans, q)) << name << " at " << q;
      });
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
      // GoogleTest accepts only letters, digits and underscores in these names and wants them
      // unique. Other characters become underscores and the index is appended: "nested, outer
      // only" turns into nested__outer_only_5.
      std::string name = info.param.what;
      for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return name + "_" + std::to_string(info.index);
    });

} // namespace
} // namespace tamo
