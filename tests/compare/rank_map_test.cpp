// Tests of the rank map: order and containment kept exactly, and every
// structure of the comparison answering on rank coordinates as a scan does on
// the file's own coordinates.
#include "compare/rank_map.h"

#include "compare/built_structure.h"
#include "compare/dataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace tamo::compare {
namespace {

using stabbing::data::SequenceInterval;

// 2147483647, the largest position a 32-bit interval can have; adding 1 to it needs 64 bits.
constexpr std::int32_t maxCoordinate = std::numeric_limits<std::int32_t>::max();

/// Coordinates from a few clusters spread over 1..2^31 - 1, both ends
/// included, so that neighbours, equal endpoints and huge gaps all occur.
std::int32_t drawCoordinate(std::mt19937_64 &generator) {
  static const std::int32_t centres[] = {1, 1000, 150000000, maxCoordinate};
  // The sum is formed in 64 bits because the largest centre plus an offset of up to 10 does not
  // fit in 32. Clamping piles draws up at the ends: centre 1 with offset -10 gives -9 and becomes
  // 1.
  const std::int64_t centre = centres[generator() % 4];
  const std::int64_t offset = static_cast<std::int64_t>(generator() % 21) - 10;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(centre + offset, 1, maxCoordinate));
}

std::vector<SequenceInterval> randomIntervals(std::mt19937_64 &generator,
                                              std::uint32_t sequences,
                                              bool small) {
  std::vector<SequenceInterval> intervals;
  // Between 0 and 39 draws, so a set may be empty and the structures are also built over nothing.
  const auto count = static_cast<int>(generator() % 40);
  for (int k = 0; k < count; ++k) {
    std::int32_t a, b;
    // Rights reach at most 30 + 2 = 32, so nine or more intervals on one sequence are certain to
    // meet the bound, as 4 * 9 = 36.
    if (small) { // kept in direct coordinates: largest right < 4n
      a = 1 + static_cast<std::int32_t>(generator() % 30);
      b = a + static_cast<std::int32_t>(generator() % 3);
    } else {
      a = drawCoordinate(generator);
      // About one interval in five is made a single position on purpose.
      b = generator() % 5 == 0 ? a : drawCoordinate(generator);
    }
    // The ends are drawn independently and may come in the wrong order; min and max restore left
    // <= right.
    intervals.push_back({static_cast<std::uint32_t>(generator() % sequences),
                         std::min(a, b), std::max(a, b)});
    // The copy has a position in the list, and so an id, of its own: answers must name both.
    if (generator() % 6 == 0)
      intervals.push_back(intervals.back()); // an equal interval
  }
  return intervals;
}

/// Every endpoint, its neighbours and a point between each pair, plus both
/// ends of the coordinates; on every sequence and one without intervals.
std::vector<QueryPoint> probePoints(const std::vector<SequenceInterval> &set,
                                    std::uint32_t sequences) {
  // Kept in 64 bits because the neighbours of the largest coordinate go one past the 32-bit range.
  std::vector<std::int64_t> at{1, 2, maxCoordinate - 1, maxCoordinate};
  for (const SequenceInterval &i : set)
    for (const std::int64_t e : {i.left, i.right})
      for (const std::int64_t d : {-1, 0, 1})
        at.push_back(e + d);
  // Written as k + 1 < size so that an empty set gives no step; size - 1 would wrap around.
  for (std::size_t k = 0; k + 1 < set.size(); ++k)
    at.push_back((std::int64_t{set[k].left} + set[k + 1].right) / 2);
  std::vector<QueryPoint> points;
  // The bound is inclusive, which adds the sequence without intervals. Neighbours that fell to 0
  // or beyond the largest coordinate are dropped here, before the cast to 32 bits.
  for (std::uint32_t s = 0; s <= sequences; ++s)
    for (const std::int64_t x : at)
      if (x >= 1 && x <= maxCoordinate)
        points.push_back({s, static_cast<std::int32_t>(x)});
  return points;
}

TEST(RankMapTest, KeepsOrderAndContainment) {
  std::mt19937_64 generator(11);
  for (int round = 0; round < 300; ++round) {
    // Every third round uses small coordinates, so maps that keep them as they are and maps that
    // rank them both occur.
    const auto set = randomIntervals(generator, 1, round % 3 == 0);
    const RankMap map = RankMap::over(set);
    // With 0 as the last sequence the probes stay on the one sequence this map was made for.
    const auto points = probePoints(set, 0);
    for (const QueryPoint &p : points) {
      const std::int32_t rank = map.rank(p.position);
      ASSERT_GE(rank, 0);
      ASSERT_LE(rank, map.range());
      // The two sides must be equal, not merely imply each other one way: ranking may neither lose
      // an interval that holds the point nor add one that does not.
      for (const SequenceInterval &i : set)
        ASSERT_EQ(i.left <= p.position && p.position <= i.right,
                  map.rank(i.left) <= rank && rank <= map.rank(i.right))
            << "round " << round << ", point " << p.position << ", [" << i.left
            << "," << i.right << "]";
    }
    // Rank 0 stays free for positions that no interval can hold, so no left end may be given it.
    for (const SequenceInterval &i : set)
      ASSERT_GE(map.rank(i.left), 1);
  }
}

// Many endpoints, uniform and clustered, so that buckets of every fill occur:
// every rank is the one a plain search of the sorted endpoints gives.
TEST(RankMapTest, BucketsAgreeWithASearchOfAllEndpoints) {
  std::mt19937_64 generator(5);
  std::vector<SequenceInterval> set;
  for (int k = 0; k < 20000; ++k) {
    // Even k draw near the four centres, odd k anywhere in 1..2147483647: the remainder is at most
    // 2147483646 before 1 is added, so the sum still fits.
    const bool clustered = k % 2 == 0;
    const std::int32_t a =
        clustered ? drawCoordinate(generator)
                  : 1 + static_cast<std::int32_t>(generator() % maxCoordinate);
    // Adds up to 999 in 64 bits and cuts the result at the largest coordinate, where a 32-bit sum
    // could overflow.
    const std::int32_t b = static_cast<std::int32_t>(std::min<std::int64_t>(
        maxCoordinate,
        std::int64_t{a} + static_cast<std::int64_t>(generator() % 1000)));
    set.push_back({0, a, b});
  }
  const RankMap map = RankMap::over(set);
  std::vector<std::int32_t> sorted;
  for (const SequenceInterval &i : set)
    sorted.insert(sorted.end(), {i.left, i.right});
  std::sort(sorted.begin(), sorted.end());
  // Ranks count distinct endpoints, so repeats are removed; unique needs the sorted order to find
  // them.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<std::int64_t> probes{1, maxCoordinate};
  for (const std::int32_t e : sorted)
    for (const std::int64_t d : {-1, 0, 1})
      probes.push_back(e + d);
  for (int k = 0; k < 20000; ++k)
    probes.push_back(1 +
                     static_cast<std::int64_t>(generator() % maxCoordinate));
  for (const std::int64_t wide : probes) {
    if (wide < 1 || wide > maxCoordinate)
      continue;
    const auto x = static_cast<std::int32_t>(wide);
    // The index found is the number of distinct endpoints below x.
    const auto at = static_cast<std::int32_t>(
        std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin());
    const bool hit = at < static_cast<std::int32_t>(sorted.size()) &&
                     sorted[static_cast<std::size_t>(at)] == x;
    // Endpoint number at, counted from 0, has rank 2 * at + 2 and the gap before it 2 * at + 1.
    // With endpoints 100 and 300, x = 100 gives at = 0 and a hit, so 2; x = 200 gives at = 1
    // without a hit, so 3.
    ASSERT_EQ(map.rank(x), 2 * at + (hit ? 2 : 1)) << x;
  }
}

TEST(RankMapTest, RanksOfEndpointsAndGaps) {
  const std::vector<SequenceInterval> set{{0, 100, 5000000}, {0, 300, 300}};
  const RankMap map = RankMap::over(set);
  EXPECT_FALSE(map.isDirect());
  // Each endpoint takes a rank and so does each gap around them: 2 * 3 + 1 = 7 for 100, 300 and
  // 5000000.
  EXPECT_EQ(map.range(), 7); // three distinct endpoints
  const std::pair<std::int32_t, std::int32_t> table[] = {
      {1, 1},   {99, 1},  {100, 2},     {101, 3},     {299, 3},
      {300, 4}, {301, 5}, {5000000, 6}, {5000001, 7}, {maxCoordinate, 7},
  };
  for (const auto &[x, rank] : table)
    EXPECT_EQ(map.rank(x), rank) << x;

  // Small coordinates stay as they are; past the largest right is rank 0.
  const RankMap direct =
      RankMap::over(std::vector<SequenceInterval>{{0, 2, 5}, {0, 1, 3}});
  // The largest right, 5, is below 4n = 8 for two intervals, so the coordinates are kept and the
  // range is 5 itself instead of a count of endpoints.
  EXPECT_TRUE(direct.isDirect());
  EXPECT_EQ(direct.range(), 5);
  EXPECT_EQ(direct.rank(4), 4);
  EXPECT_EQ(direct.rank(6), 0);
  // A map made over nothing sends a position to rank 0, the rank that lies in no interval.
  EXPECT_EQ(RankMap().rank(12), 0);
}

TEST(RankMapTest, EveryStructureAnswersAsAScanOnTheFileCoordinates) {
  const auto entries = compare::structureEntries();
  std::mt19937_64 generator(5);
  std::vector<std::uint32_t> ids;
  for (int round = 0; round < 200; ++round) {
    const std::uint32_t sequences = 1 + static_cast<std::uint32_t>(round % 3);
    const auto set = randomIntervals(generator, sequences, round % 4 == 0);
    // One sequence more than the intervals use, to match the extra one that probePoints asks
    // about.
    const compare::Dataset dataset =
        compare::groupBySequence(set, sequences + 1);
    const auto points = probePoints(set, sequences);
    for (const compare::StructureEntry &entry : entries) {
      const auto built = entry.build(dataset);
      for (const QueryPoint &p : points) {
        // Collected in file order, so the ids are ascending already and just the structure's
        // answer needs sorting.
        std::vector<std::uint32_t> expected;
        for (std::size_t k = 0; k < set.size(); ++k)
          if (set[k].sequence == p.sequence && set[k].left <= p.position &&
              p.position <= set[k].right)
            expected.push_back(static_cast<std::uint32_t>(k));
        built->answer(p, ids);
        std::sort(ids.begin(), ids.end());
        ASSERT_EQ(ids, expected)
            << entry.name << ", round " << round << ", sequence " << p.sequence
            << ", point " << p.position;
      }
    }
  }
}

} // namespace
} // namespace tamo::compare
