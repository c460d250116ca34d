// Tests of the random source and of workload generation.
#include "workload/workload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace tamo {
namespace {

TEST(RandomSourceTest, FixedSequenceFromStateOne) {
  RandomSource random;
  std::vector<std::int32_t> draws;
  for (int i = 0; i < 5; ++i)
    draws.push_back(random.draw());
  EXPECT_EQ(draws, (std::vector<std::int32_t>{41, 18467, 6334, 26500, 19169}));

  RandomSource again;
  // Each draw supplies 15 bits, so rand30 joins two of them: 41 * 32768 + 18467 = 1361955.
  // Swapping the order of the two draws would change every value built from them.
  EXPECT_EQ(rand30(again), (41 << 15) | 18467); // first draw: high bits
}

TEST(RandomSourceTest, Rand30StaysBelowTwoToThe30) {
  RandomSource random;
  std::int32_t largest = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::int32_t value = rand30(random);
    ASSERT_GE(value, 0);
    largest = std::max(largest, value);
  }
  EXPECT_LT(largest, 1 << 30);
  // The largest value must fall in the top 1/1024 of the range. With 200000 evenly spread values
  // about 195 land there, so a miss would mean the high bits are not fully used.
  EXPECT_GT(largest, (1 << 30) - (1 << 20));
}

TEST(WorkloadTest, UniformIntervalsLieInRangeWithNullLinks) {
  RandomSource random;
  RangeArray<interval> intervals(0, 999);
  for (interval &i : intervals) { // dirty links, as a structure leaves them
    i.parent = &i;
    i.nextSibling = i.firstChild = i.nextSameLeft = &i;
  }
  // The bounds of a RangeArray are inclusive, so (0, 999) holds exactly the 1000 intervals
  // requested here.
  generateIntervals(intervals, 1000, 37, false, random);
  for (const interval &i : intervals) {
    ASSERT_GE(i.left, 1);
    ASSERT_LE(i.left, i.right);
    ASSERT_LE(i.right, 37);
    ASSERT_EQ(i.parent, nullptr);
    ASSERT_EQ(i.nextSibling, nullptr);
    ASSERT_EQ(i.firstChild, nullptr);
    ASSERT_EQ(i.nextSameLeft, nullptr);
    ASSERT_EQ(i.openEntry, nullptr);
  }
}

TEST(WorkloadTest, ExponentialLengthsAreBounded) {
  // ln(32767) is about 10.397, which makes the limit 10397 after truncation.
  const auto longest = static_cast<std::int32_t>(1000.0 * std::log(32767.0));
  RandomSource random;
  RangeArray<interval> intervals(0, 19999);
  generateIntervals(intervals, 20000, 40000, true, random);
  std::int32_t maxLength = 0, points = 0;
  for (const interval &i : intervals) {
    ASSERT_GE(i.left, 1);
    ASSERT_LE(i.left, i.right);
    ASSERT_LE(i.right, 40000);
    maxLength = std::max(maxLength, i.right - i.left);
    points += i.left == i.right;
  }
  EXPECT_LE(maxLength, longest);
  // With a mean of 1000, about exp(-3), or 5%, of the lengths exceed 3000, so 20000 intervals
  // leave a wide margin.
  EXPECT_GT(maxLength, 3000); // the law has a long tail
  EXPECT_GT(points, 0);       // u above 0.999 gives length 0
}

TEST(WorkloadTest, HugeRangeKeepsCoordinatesBelowTwoToThe30) {
  RandomSource random;
  RangeArray<interval> intervals(0, 9999);
  // 2147483647 is the largest std::int32_t, far beyond what 30 random bits can reach, so the
  // coordinates are limited by the bits and not by the range.
  generateIntervals(intervals, 10000, 2147483647, false, random);
  for (const interval &i : intervals)
    ASSERT_LE(i.right, 1 << 30);
  RangeArray<std::int32_t> points(0, 9999);
  drawQueryPoints(points, 10000, 2147483647, random);
  for (std::int32_t p : points) {
    ASSERT_GE(p, 1);
    ASSERT_LE(p, 1 << 30);
  }
}

TEST(WorkloadTest, UniformWorkloadsAreDrawnAnewUntilAllDiffer) {
  // Range 3 holds only six distinct intervals: five of them collide often.
  RandomSource random;
  RangeArray<interval> intervals(0, 4);
  int passes = 0;
  generateSortedWorkload(intervals, 5, 3, false, true, random,
                         [&] { ++passes; });
  // The source starts from a fixed state, so the number of passes is the same on every run and
  // this check cannot fail by chance.
  EXPECT_GT(passes, 1);
  EXPECT_FALSE(hasEqualNeighbours(intervals, 5));
  // Left ends ascend and ties put the longer interval first, so [1,3] comes before [1,2].
  for (std::int32_t k = 1; k < 5; ++k) // IntervalComparerInv order
    EXPECT_TRUE(intervals[k - 1].left < intervals[k].left ||
                (intervals[k - 1].left == intervals[k].left &&
                 intervals[k - 1].right > intervals[k].right));

  // The second callback counts in the same variable, so it must start from zero again.
  passes = 0;
  generateSortedWorkload(intervals, 5, 3, true, false, random,
                         [&] { ++passes; });
  EXPECT_EQ(passes, 1); // equal intervals are accepted with exponential lengths
}

// Seeded logs are meant to be rerun with later builds: the mix from (seed,
// n, iteration) to the source's first state must never change.
TEST(RandomSourceTest, SeededSourcesArePinned) {
  // The source is taken by value, so drawing advances only the lambda's own copy.
  auto firstDraws = [](RandomSource random) {
    std::vector<std::int32_t> draws;
    for (int i = 0; i < 3; ++i)
      draws.push_back(random.draw());
    return draws;
  };
  EXPECT_EQ(firstDraws(seededRandomSource(7, 40, 0)),
            firstDraws(seededRandomSource(7, 40, 0)));
  const auto pinned = firstDraws(seededRandomSource(7, 40, 0));
  EXPECT_EQ(pinned, (std::vector<std::int32_t>{20764, 17998, 22634}));
  // The first three tuples each change one input of (7, 40, 0), so an input left out of the mix
  // would reproduce the pinned draws.
  for (auto [seed, n, iteration] :
       {std::tuple{8u, 40, 0}, std::tuple{7u, 41, 0}, std::tuple{7u, 40, 1},
        std::tuple{0u, 0, 0}})
    EXPECT_NE(firstDraws(seededRandomSource(seed, n, iteration)), pinned);
  EXPECT_EQ(RandomSource(1).draw(), RandomSource().draw());
}

} // namespace
} // namespace tamo
