// Tests of the query points: read from files, and drawn (where they fall,
// how they are shared out, and that a seed gives the same points
// everywhere).
#include "compare/point_set.h"

#include "data/data_error.h"
#include "support/data_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tamo::compare {
namespace {

using namespace stabbing::data;
using namespace stabbing::testing;

// Draws are checked against the span from a sequence's smallest left to its largest right. A gap
// inside it is allowed: position 55 of sequence 2 lies between [1, 50] and [60, 100] and would
// pass.
TEST(PointSetTest, DrawsStayInsideEachSequencesCoveredSpan) {
  // Spans: sequence 0 covers 101..400 (300), sequence 2 covers 1..100 (100),
  // sequence 1 has no intervals.
  const std::vector<SequenceInterval> intervals{
      {0, 200, 400}, {2, 1, 50}, {0, 101, 150}, {2, 60, 100}};
  // 1001 is not a multiple of 4, so the shares 3/4 and 1/4 cannot both be whole and the rule for
  // the leftover point is put to use.
  const auto points = drawPoints(intervals, 3, 1001, 42);
  ASSERT_EQ(points.size(), 1001u);
  std::map<std::uint32_t, std::int64_t> perSequence;
  for (const QueryPoint &p : points) {
    ++perSequence[p.sequence];
    if (p.sequence == 0) {
      EXPECT_GE(p.position, 101);
      EXPECT_LE(p.position, 400);
    } else {
      // Sequence 1 has no span to draw from, so whatever is not on sequence 0 must be on sequence
      // 2.
      EXPECT_EQ(p.sequence, 2u);
      EXPECT_GE(p.position, 1);
      EXPECT_LE(p.position, 100);
    }
  }
  // 1001 × 3/4 = 750.75 and 1001 × 1/4 = 250.25: the larger remainder
  // takes the point left over.
  EXPECT_EQ(perSequence[0], 751);
  EXPECT_EQ(perSequence[2], 250);
  // Sequence by sequence, in index order.
  EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                             [](const QueryPoint &a, const QueryPoint &b) {
                               // Compares sequences alone; positions within one sequence may come
                               // in any order.
                               return a.sequence < b.sequence;
                             }));
  // Both ends of a span are drawn.
  EXPECT_EQ(std::count_if(points.begin(), points.end(),
                          [](const QueryPoint &p) {
                            // Counts a draw at either end, so one at 1 or at 100 is enough. With
                            // 250 draws over 100 positions, missing both has a chance of about 0.6
                            // percent, and the fixed seed makes the outcome repeat.
                            return p.sequence == 2 &&
                                   (p.position == 1 || p.position == 100);
                          }) > 0,
            true);
}

// Runs a and b share seed 7 and must agree point by point, order included; c has seed 8 and must
// differ.
TEST(PointSetTest, TheSameSeedGivesTheSamePointsOnEveryLibrary) {
  const std::vector<SequenceInterval> intervals{{0, 1, 2000000000}};
  const auto a = drawPoints(intervals, 1, 5, 7);
  const auto b = drawPoints(intervals, 1, 5, 7);
  const auto c = drawPoints(intervals, 1, 5, 8);
  std::vector<std::int32_t> positions, again, other;
  for (std::size_t k = 0; k < 5; ++k) {
    positions.push_back(a[k].position);
    again.push_back(b[k].position);
    other.push_back(c[k].position);
  }
  EXPECT_EQ(positions, again);
  EXPECT_NE(positions, other);
  // std::mt19937_64 is fixed by the standard and the reduction is our own,
  // so these values hold for every compiler and library.
  EXPECT_EQ(positions,
            (std::vector<std::int32_t>{675311016, 625233251, 842364879,
                                       784333047, 1313139422}));
}

// Each of the 7 values is expected 70000 / 7 = 10000 times with a standard deviation of about 93,
// so the tolerance of 500 is more than five deviations wide.
TEST(PointSetTest, UniformDrawsCoverTheirRangeEvenly) {
  std::mt19937_64 generator(3);
  std::vector<int> seen(7);
  for (int k = 0; k < 70000; ++k) {
    // Both bounds belong to the range, and it crosses zero, so signed bounds are covered too.
    const std::int64_t x = drawUniform(generator, -3, 3);
    ASSERT_GE(x, -3);
    ASSERT_LE(x, 3);
    // Shifts -3..3 to the indices 0..6. The two assertions before it keep a value out of range
    // from indexing outside the vector.
    ++seen[static_cast<std::size_t>(x + 3)];
  }
  for (int count : seen)
    EXPECT_NEAR(count, 10000, 500);
  // A range of one value has to give that value.
  EXPECT_EQ(drawUniform(generator, 5, 5), 5);
}

// Positions 1..1000 are all different, so sorting by position restores one definite order. The
// sequence k % 3 is tied to its position, so a shuffle that moved the two fields apart would show:
// position 5 must still be on sequence 2.
TEST(PointSetTest, ShuffleIsAPermutation) {
  std::vector<QueryPoint> points;
  for (std::int32_t k = 1; k <= 1000; ++k)
    points.push_back({static_cast<std::uint32_t>(k % 3), k});
  std::vector<QueryPoint> shuffled = points;
  std::mt19937_64 generator(9);
  shufflePoints(shuffled, generator);
  auto byPosition = [](const QueryPoint &a, const QueryPoint &b) {
    return a.position < b.position;
  };
  // Guards against a shuffle that does nothing, which the comparison after sorting could not tell.
  EXPECT_FALSE(std::is_sorted(shuffled.begin(), shuffled.end(), byPosition));
  std::sort(shuffled.begin(), shuffled.end(), byPosition);
  for (std::size_t k = 0; k < points.size(); ++k) {
    EXPECT_EQ(shuffled[k].position, points[k].position);
    EXPECT_EQ(shuffled[k].sequence, points[k].sequence);
  }
}

// Without intervals there is no span to share the points out over, so the ten asked for become
// none, without an error.
TEST(PointSetTest, NothingToDrawOver) {
  EXPECT_TRUE(drawPoints({}, 2, 10, 1).empty());
  EXPECT_TRUE(startsOf({}).empty());
}

TEST(PointSetTest, PointFilesGiveTheFirstBaseOfEachRecord) {
  ScratchFolder folder;
  struct Row {
    const char *name;
    std::string content;
    std::vector<std::pair<std::string, std::int32_t>> expected;
  };
  // BED starts count from 0, so 0 becomes 1 and 99 becomes 100, while GTF and TSV starts stay as
  // written. The zero-length record chr1 7 7 gives no point, which is why the first row expects
  // two points from three lines.
  const Row table[] = {
      {"p.bed",
       "chr1\t0\t10\nchr1\t7\t7\nchr2\t99\t200\n",
       {{"chr1", 1}, {"chr2", 100}}},
      {"p.gtf", "1\ts\texon\t500\t900\t.\t+\t.\tx\n", {{"1", 500}}},
      {"p.tsv", "s1\t42\ns2\t5\t9\n", {{"s1", 42}, {"s2", 5}}},
  };
  for (const Row &row : table) {
    // A new dictionary for each row, so that names from one file cannot help or disturb the next.
    SequenceDictionary dictionary;
    const std::string path = folder.write(row.name, row.content);
    // The format is dereferenced unchecked, so a new row in the table needs a file name whose
    // ending is known.
    const PointFile file = readPointFile(path, *formatOfPath(path), dictionary);
    std::vector<std::pair<std::string, std::int32_t>> got;
    for (const QueryPoint &p : file.points)
      got.emplace_back(dictionary.name(p.sequence), p.position);
    EXPECT_EQ(got, row.expected) << row.name;
  }
  // A two-column line is a point only; an interval file needs three.
  SequenceDictionary dictionary;
  EXPECT_THROW(readIntervalFile(folder.write("two.tsv", "s1\t42\n"),
                                FileFormat::tsv, dictionary),
               DataError);
}

// Indices follow first appearance, and the intervals are read first: chrB is 0 and chrA is 1. The
// points then find both again in another order and add chrZ as 2.
TEST(PointSetTest, OneDictionaryNamesIntervalsAndPoints) {
  ScratchFolder folder;
  SequenceDictionary dictionary;
  readIntervalFile(folder.write("a.tsv", "chrB\t1\t2\nchrA\t1\t2\n"),
                   FileFormat::tsv, dictionary);
  const PointFile points =
      readPointFile(folder.write("b.tsv", "chrA\t1\nchrZ\t1\nchrB\t1\n"),
                    FileFormat::tsv, dictionary);
  ASSERT_EQ(points.points.size(), 3u);
  EXPECT_EQ(points.points[0].sequence, 1u);
  EXPECT_EQ(points.points[1].sequence, 2u); // known to the points only
  EXPECT_EQ(points.points[2].sequence, 0u);
  EXPECT_EQ(dictionary.size(), 3u);
}

} // namespace
} // namespace tamo::compare
