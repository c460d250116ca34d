// Tests of the suite's baselines and floor against a brute-force scan: a
// baseline that reported wrongly would make every ratio meaningless.
#include "baselines/baselines.h"

#include "stabbing/interval_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace tamo {
namespace {

TEST(BaselinesTest, AgreeWithTheScanOnRandomSets) {
  // A fixed seed repeats the same sets in each run, so a reported round can be reproduced.
  std::mt19937 generator(99);
  for (int round = 0; round < 2000; ++round) {
    // Up to 69 intervals over at most 40 coordinates make shared endpoints frequent, and a count
    // of 0 tries the empty set.
    const std::int32_t range = 1 + static_cast<std::int32_t>(generator() % 40);
    const std::int32_t count = static_cast<std::int32_t>(generator() % 70);
    const Spans spans = randomSpans(generator, count, range, true);
    IntervalSet set(spans, true); // left ascending, right descending
    const BruteForceScan scan(set.array, set.n);
    const BackLinkedArray backLinks(set.array, set.n);
    std::vector<std::int32_t> points;
    // Starts at 0 and ends at range + 1, so points just outside 1..range are asked too.
    for (std::int32_t q = 0; q <= range + 1; ++q)
      points.push_back(q);
    // The floor gets its answers from the scan through this callback. The SIZE_MAX budget leaves
    // room for one answer per point, as the point count confirms.
    const PrecomputedAnswers floor(
        points, SIZE_MAX,
        [&](std::int32_t q, std::vector<interval *> &r) { scan.query(q, r); });
    ASSERT_EQ(floor.pointCount(), points.size());

    // The null entry, and later the previous answer, must be replaced by a query; one that
    // appended would fail the comparison.
    std::vector<interval *> results{nullptr};
    for (std::size_t slot = 0; slot < points.size(); ++slot) {
      const std::int32_t q = points[slot];
      const Spans expected = bruteForce(spans, q);
      scan.query(q, results);
      // Both sides are compared in sorted order, so the order in which a baseline reports does not
      // matter.
      ASSERT_EQ(sortedCopy(spansOf(results)), expected) << "scan, q = " << q;
      backLinks.query(q, results);
      ASSERT_EQ(sortedCopy(spansOf(results)), expected)
          << "back links, round " << round << ", q = " << q;
      floor.query(slot, results);
      ASSERT_EQ(sortedCopy(spansOf(results)), expected) << "floor, q = " << q;
    }
  }
}

TEST(BaselinesTest, FloorStopsAtItsBudget) {
  IntervalSet set({{1, 10}, {2, 9}, {3, 8}}, true);
  const BruteForceScan scan(set.array, set.n);
  // Point 5 lies in all three intervals. Two answers take 6 of the 7 references allowed; a third
  // would bring the total to 9.
  const PrecomputedAnswers floor(
      {5, 5, 5, 5}, 7,
      [&](std::int32_t q, std::vector<interval *> &r) { scan.query(q, r); });
  EXPECT_EQ(floor.pointCount(), 2u); // three references each
}

} // namespace
} // namespace tamo
