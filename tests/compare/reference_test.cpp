// The reference answers against a scan written here: the point sweep and the
// prefix digests of interval queries, on random files with colliding ends.
#include "compare/reference.h"

#include <gtest/gtest.h>

#include <random>

namespace tamo::compare {
namespace {

// An id is the position in the whole list, not within its sequence, so k goes on counting over
// intervals of other sequences. A point is asked as left == right.
Digest
scanDigest(const std::vector<stabbing::data::SequenceInterval> &intervals,
           std::uint32_t sequence, std::int32_t left, std::int32_t right) {
  Digest d;
  for (std::size_t k = 0; k < intervals.size(); ++k) {
    const stabbing::data::SequenceInterval &i = intervals[k];
    if (i.sequence == sequence && i.left <= right && left <= i.right)
      d.add(static_cast<std::uint32_t>(k));
  }
  return d;
}

// A digest stands for a collection of ids with their number: an id taken twice changes it, and so
// does one id replaced by another at the same count.
TEST(ReferenceTest, DigestsKeepSetsApartWhateverTheOrder) {
  const Digest d = digestOf({3, 1, 2});
  EXPECT_EQ(d, digestOf({1, 2, 3}));
  EXPECT_EQ(d.count, 3);
  EXPECT_NE(d, digestOf({1, 2, 4}));
  EXPECT_NE(d, digestOf({1, 2, 3, 3}));
  // Taking a part away must leave the digest of the rest, which is what allows an answer to be
  // formed as the difference of two prefixes.
  EXPECT_EQ(d - digestOf({2}), digestOf({1, 3}));
  EXPECT_EQ(d - d, Digest{});
  Digest removed = d;
  removed.remove(1);
  EXPECT_EQ(removed, digestOf({2, 3}));
}

// Three sequences with intervals in 1..60 (so ends, points and nesting
// collide), a fourth only the queries name, and queries of every length.
TEST(ReferenceTest, PointsAndIntervalQueriesAgreeWithAScan) {
  // The seed repeats a failing round, though on one standard library: the numbers
  // uniform_int_distribution makes are not fixed by the standard.
  std::mt19937_64 random(77);
  const auto pick = [&random](std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(random);
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<stabbing::data::SequenceInterval> intervals;
    // n may be 0, so files without intervals are among the rounds.
    const int n = pick(0, 40);
    for (int k = 0; k < n; ++k) {
      const std::int32_t left = pick(1, 60);
      // About one interval in four is a single position. Braces evaluate their elements from left
      // to right, so the draws happen in a fixed order.
      intervals.push_back({static_cast<std::uint32_t>(pick(0, 2)), left,
                           pick(0, 3) == 0 ? left : pick(left, 64)});
    }
    std::vector<compare::QueryPoint> points;
    std::vector<stabbing::data::SequenceInterval> queries;
    for (int k = 0; k < 100; ++k) {
      const auto sequence = static_cast<std::uint32_t>(pick(0, 3));
      // Lefts go up to 66 while no interval ends beyond 64, so some queries lie past everything.
      const std::int32_t left = pick(1, 66);
      points.push_back({sequence, left});
      queries.push_back(
          {sequence, left, pick(0, 4) == 0 ? left : pick(left, 70)});
    }
    // Its right end is the largest 32-bit value, so an implementation that stepped to right + 1 in
    // 32 bits would overflow here.
    queries.push_back({0, 1, 2147483647});
    const Dataset dataset = groupBySequence(intervals, 4);
    const std::vector<Digest> atPoints = referenceDigests(dataset, points);
    const std::vector<Digest> overlaps = overlapDigests(dataset, queries);
    // Asserted before the loops, which index both results by the position of the question.
    ASSERT_EQ(atPoints.size(), points.size());
    ASSERT_EQ(overlaps.size(), queries.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
      const compare::QueryPoint &p = points[k];
      ASSERT_EQ(atPoints[k],
                scanDigest(intervals, p.sequence, p.position, p.position))
          << "round " << round << ", point " << k;
    }
    for (std::size_t k = 0; k < queries.size(); ++k) {
      const stabbing::data::SequenceInterval &q = queries[k];
      const Digest expected =
          scanDigest(intervals, q.sequence, q.left, q.right);
      ASSERT_EQ(overlaps[k], expected)
          << "round " << round << ", query [" << q.left << ", " << q.right
          << "] on " << q.sequence;
      // A third way to the same answer: scanOverlaps lists ids, and the digest makes them
      // comparable in whatever order they come.
      ASSERT_EQ(digestOf(scanOverlaps(dataset, q)), expected);
    }
  }
}

} // namespace
} // namespace tamo::compare
