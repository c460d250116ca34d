// Tests of the nearest queries: every gap out on both sides against a scan,
// in both conventions, the single, cursor and batch forms, and the cases at
// the edges written out.
#include "index/random_records.h"

#include <stabbing/interval_index.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace stabbing {
namespace {

using index_testing::bound;
using index_testing::buildWithBuilder;
using index_testing::probes;
using index_testing::randomSet;
using index_testing::RandomSet;
using index_testing::Record;
using index_testing::sorted;

/// The records at one gap from a query, their ids sorted.
struct Group {
  // The gap counts the positions between record and query once both are half-open, so 0 means that
  // they touch. For a record ending at 10 and a query starting at 15 it is 5.
  std::int64_t gap;
  std::vector<RecordId> ids;
  // Member-wise equality compares ids in order, so both sides of a comparison must hold them
  // sorted. The helpers below sort them for that reason.
  bool operator==(const Group &) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and uses it to print the groups of a
// failed comparison in readable form.
std::ostream &operator<<(std::ostream &out, const Group &group) {
  out << "gap " << group.gap << ":";
  for (const RecordId id : group.ids)
    out << " " << id;
  return out;
}

/// Every record on side of the half-open query [b, e), grouped by gap,
/// nearest first: the definitions written the plain way.
std::vector<Group> scanNearest(Convention c, const std::vector<Record> &all,
                               const std::string &sequence, Side side,
                               std::int64_t b, std::int64_t e) {
  // The map's ascending keys give the nearest-first order, and records at equal gaps collect under
  // one key. Subtracting as unsigned is defined for every pair of values, whereas a signed
  // overflow would not be.
  std::map<std::uint64_t, std::vector<RecordId>> byGap;
  for (const Record &r : all) {
    const std::int64_t rb = r.begin;
    // A closed end is the last position covered, so adding 1 makes it half-open and one set of
    // comparisons serves both conventions. The closed record 5..5 becomes [5, 6), which lies 1
    // before position 7.
    const std::int64_t re = c == Convention::closed ? r.end + 1 : r.end;
    // An empty record covers no position and is on no side. Without this check the half-open
    // record 5..5 would count as lying 2 before position 7.
    if (r.sequence != sequence || rb >= re)
      continue;
    // The comparison includes equality, so a record that ends exactly where the query begins is
    // before it at gap 0. A record that overlaps the query passes neither this test nor the next.
    if (side == Side::before && re <= b)
      byGap[static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(re)]
          .push_back(r.id);
    if (side == Side::after && rb >= e)
      byGap[static_cast<std::uint64_t>(rb) - static_cast<std::uint64_t>(e)]
          .push_back(r.id);
  }
  // The cast back to signed keeps the value as long as coordinates stay within bound. The widest
  // case is 2 * bound - 1, which is exactly INT64_MAX.
  std::vector<Group> groups;
  for (auto &[gap, ids] : byGap)
    groups.push_back({static_cast<std::int64_t>(gap), sorted(ids)});
  return groups;
}

/// Every group a cursor gives, until it gives none.
std::vector<Group> drain(IntervalIndex::NearestCursor cursor) {
  std::vector<Group> groups;
  std::vector<RecordId> ids;
  // The condition tests whether the optional holds a value, not the value itself, so a group at
  // gap 0 does not end the walk.
  while (const std::optional<std::int64_t> gap = cursor.next(ids)) {
    // A gap is reported only with at least one record at it. An empty group here would mean that
    // the cursor had stopped at a distance where nothing lies.
    EXPECT_FALSE(ids.empty());
    groups.push_back({*gap, sorted(ids)});
  }
  // The call that finds nothing must also clear the vector, or the ids of the last group would
  // pass for an answer.
  EXPECT_TRUE(ids.empty());
  return groups;
}

/// The first groups of each query of a batch, rebuilt from its hits.
std::vector<std::vector<Group>> groupsOf(const NearestHits &hits,
                                         std::size_t queries) {
  // There is one list for each query, made up front, so a query without hits keeps an empty list
  // and the positions still match the expected results.
  std::vector<std::vector<Group>> all(queries);
  for (std::size_t k = 0; k < hits.size(); ++k) {
    std::vector<Group> &groups = all[static_cast<std::size_t>(hits.queries[k])];
    // A new group starts when the gap differs from the last one seen for the same query. Gaps 4,
    // 4, 6 make two groups, of two ids and one. If equal gaps were not adjacent, a gap would
    // appear twice and the comparison would fail.
    if (groups.empty() || groups.back().gap != hits.gaps[k])
      groups.push_back({hits.gaps[k], {}});
    groups.back().ids.push_back(hits.ids[k]);
  }
  // Ids are sorted only after all hits are placed, so their order within one gap is not part of
  // what is compared.
  for (std::vector<Group> &groups : all)
    for (Group &group : groups)
      group.ids = sorted(group.ids);
  return all;
}

std::vector<Group> firstOf(std::vector<Group> groups, std::size_t count) {
  // The minimum keeps resize from growing the list. Asking for 3 groups of a list of 1 would
  // otherwise append two default groups without ids.
  groups.resize(std::min(groups.size(), count));
  return groups;
}

class NearestAgainstScan : public ::testing::TestWithParam<Convention> {};

/// Every gap on both sides of positions and intervals, as cursors walk
/// them out to the last record, and the first of them as the single forms
/// answer.
TEST_P(NearestAgainstScan, CursorsWalkEveryGapOnRandomSets) {
  const Convention c = GetParam();
  // Fixed seeds make the draws repeat from run to run, and each convention gets its own sequence
  // of them.
  std::mt19937_64 random(c == Convention::closed ? 51 : 52);
  std::vector<RecordId> ids;
  for (int round = 0; round < 200; ++round) {
    const RandomSet set = randomSet(random, c);
    const IntervalIndex index = buildWithBuilder(c, set, false);
    const std::vector<std::int64_t> at = probes(random, set);
    for (const std::string &name : set.sequences) {
      const IntervalIndex::Sequence sequence = index.sequence(name);
      for (std::size_t k = 0; k < at.size(); k += 3) {
        // The first end steps through every third probe and the other is drawn at random from the
        // same probes. The swap puts them in order, because an interval whose end lies before its
        // begin is refused with an exception.
        std::int64_t b = at[k], e = at[random() % at.size()];
        if (b > e)
          std::swap(b, e);
        // Only the scan needs this conversion; the index takes e in its own convention. With b ==
        // e the closed query covers one position and the half-open one is empty.
        const std::int64_t halfOpenEnd = c == Convention::closed ? e + 1 : e;
        for (const Side side : {Side::before, Side::after}) {
          SCOPED_TRACE(name + (side == Side::before ? " before " : " after ") +
                       std::to_string(b) + ".." + std::to_string(e));
          // A position covers [b, b + 1) in both conventions. For b = 100, records ending at 100
          // are at gap 0 before, and records beginning at 101 are at gap 0 after.
          const std::vector<Group> atPoint =
              scanNearest(c, set.records, name, side, b, b + 1);
          ASSERT_EQ(drain(sequence.nearestCursor(side, b)), atPoint);
          const std::vector<Group> overInterval =
              scanNearest(c, set.records, name, side, b, halfOpenEnd);
          ASSERT_EQ(drain(sequence.nearestCursor(side, b, e)), overInterval);

          // The same ids vector serves call after call, so an answer that appended to old contents
          // instead of replacing them would fail the comparison below.
          const std::optional<std::int64_t> gap =
              index.nearest(name, side, b, ids);
          // This has to be an assertion that stops the test: once it holds, a returned gap
          // guarantees that atPoint[0] exists.
          ASSERT_EQ(gap.has_value(), !atPoint.empty());
          if (gap) {
            // The extra parentheses keep the preprocessor from splitting the braced Group at its
            // comma into two macro arguments.
            ASSERT_EQ((Group{*gap, sorted(ids)}), atPoint[0]);
          }
          const std::optional<std::int64_t> intervalGap =
              index.nearestToInterval(name, side, b, e, ids);
          ASSERT_EQ(intervalGap.has_value(), !overInterval.empty());
          if (intervalGap) {
            ASSERT_EQ((Group{*intervalGap, sorted(ids)}), overInterval[0]);
          }
        }
      }
    }
    // A sequence the index does not hold has nothing on either side.
    EXPECT_EQ(index.nearest("chrUn", Side::before, set.high, ids),
              std::nullopt);
    // The vector may still hold ids from the last query of the loop, so this also checks that an
    // unknown name clears it.
    EXPECT_TRUE(ids.empty());
  }
}

/// The batches give each query's first gaps as its cursor does, grouped by
/// query in query order, on any number of threads.
TEST_P(NearestAgainstScan, BatchesAgreeWithCursorsOnAnyThreads) {
  const Convention c = GetParam();
  std::mt19937_64 random(c == Convention::closed ? 61 : 62);
  for (int round = 0; round < 6; ++round) {
    const RandomSet set = randomSet(random, c);
    const IntervalIndex index = buildWithBuilder(c, set, true);
    const std::vector<std::int64_t> at = probes(random, set);
    std::vector<std::int64_t> positions, begins, ends, codes;
    for (int k = 0; k < 20000; ++k) {
      positions.push_back(at[random() % at.size()]);
      std::int64_t b = at[random() % at.size()];
      std::int64_t e = at[random() % at.size()];
      begins.push_back(std::min(b, e));
      ends.push_back(std::max(b, e));
      // A builder numbers the sequences in order of first appearance; one
      // code past them names none.
      codes.push_back(
          static_cast<std::int64_t>(random() % (set.sequences.size() + 1)));
    }
    for (const Side side : {Side::before, Side::after})
      for (const std::int64_t distances : {1, 3}) {
        // The expected groups are worked out once per side and distance count, outside the thread
        // loop, so each thread count is held to the same answers.
        std::vector<std::vector<Group>> atPoints, overIntervals;
        for (std::size_t k = 0; k < positions.size(); ++k) {
          const IntervalIndex::Sequence sequence = index.sequence(codes[k]);
          // The cursor is walked to its end and then cut to the first gaps. A query with fewer
          // gaps than asked for keeps the ones it has.
          atPoints.push_back(
              firstOf(drain(sequence.nearestCursor(side, positions[k])),
                      static_cast<std::size_t>(distances)));
          overIntervals.push_back(
              firstOf(drain(sequence.nearestCursor(side, begins[k], ends[k])),
                      static_cast<std::size_t>(distances)));
        }
        for (const unsigned threads : {1u, 3u}) {
          SCOPED_TRACE(std::to_string(threads) + " threads, " +
                       std::to_string(distances) + " distances");
          const NearestHits hits =
              index.nearestBatch(side, positions, codes, threads, distances);
          // The regrouping below places hits by their query number and would hide hits given out
          // of query order, so the order is checked on its own.
          EXPECT_TRUE(std::is_sorted(hits.queries.begin(), hits.queries.end()));
          EXPECT_EQ(groupsOf(hits, positions.size()), atPoints);
          const NearestHits intervalHits = index.nearestToIntervalBatch(
              side, begins, ends, codes, threads, distances);
          // The number of positions is also the number of intervals, as the columns are filled
          // together in one loop.
          EXPECT_EQ(groupsOf(intervalHits, positions.size()), overIntervals);
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(BothConventions, NearestAgainstScan,
                         ::testing::Values(Convention::closed,
                                           Convention::halfOpen),
                         [](const auto &info) {
                           // The returned text becomes part of the test name, so it must be unique
                           // for each value and hold only letters, digits or underscores.
                           return info.param == Convention::closed
                                      ? std::string("Closed")
                                      : std::string("HalfOpen");
                         });

/// The cases at the edges, each with the groups a cursor must give.
TEST(NearestTest, CasesAtTheEdges) {
  using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;
  const struct {
    const char *name;
    Convention convention;
    // Ids follow the order in which the builder is given the records, so the expected groups name
    // records by their place in this list.
    Spans records; // ids 0, 1, ...
    Side side;
    std::int64_t begin, end; // a position where begin == end, closed
    // This picks the cursor form, which matters when begin == end. Half-open at 10, a position
    // covers [10, 11) and overlaps a record 10..20, while the empty interval leaves that record
    // after it at gap 0.
    bool interval;
    // Groups are listed nearest first with ids ascending, as drain returns them. In the ties after
    // 15, the position ends at 16, so records beginning at 20 are at gap 4 and the one at 22 is at
    // gap 6.
    std::vector<Group> expected;
  } cases[] = {
      {"nothing before",
       Convention::halfOpen,
       {{10, 20}},
       Side::before,
       5,
       5,
       false,
       {}},
      {"nothing after",
       Convention::halfOpen,
       {{10, 20}},
       Side::after,
       25,
       25,
       false,
       {}},
      {"inside the only record: nothing either side",
       Convention::halfOpen,
       {{10, 20}},
       Side::after,
       15,
       15,
       false,
       {}},
      {"ties before, then further out",
       Convention::halfOpen,
       {{0, 10}, {5, 10}, {2, 8}, {20, 30}},
       Side::before,
       15,
       15,
       false,
       {{5, {0, 1}}, {7, {2}}}},
      {"ties after, then further out",
       Convention::halfOpen,
       {{0, 10}, {20, 30}, {20, 25}, {22, 23}},
       Side::after,
       15,
       15,
       false,
       {{4, {1, 2}}, {6, {3}}}},
      {"a nested record ends before; its container overlaps",
       Convention::halfOpen,
       {{0, 100}, {10, 20}},
       Side::before,
       50,
       50,
       false,
       {{30, {1}}}},
      // bedtools closest -d: [50, 100) and A [100, 200) are 1 apart.
      {"book-ended before: gap 0",
       Convention::halfOpen,
       {{50, 100}},
       Side::before,
       100,
       200,
       true,
       {{0, {0}}}},
      {"book-ended after: gap 0",
       Convention::halfOpen,
       {{200, 300}},
       Side::after,
       100,
       200,
       true,
       {{0, {0}}}},
      {"closed book-ended before",
       Convention::closed,
       {{50, 99}},
       Side::before,
       100,
       200,
       true,
       {{0, {0}}}},
      {"closed book-ended after",
       Convention::closed,
       {{201, 300}},
       Side::after,
       100,
       200,
       true,
       {{0, {0}}}},
      {"a closed point record",
       Convention::closed,
       {{5, 5}},
       Side::before,
       7,
       7,
       false,
       {{1, {0}}}},
      {"an empty half-open record is on no side",
       Convention::halfOpen,
       {{5, 5}, {1, 2}},
       Side::before,
       7,
       7,
       false,
       {{5, {1}}}},
      {"an empty query: records ending at it are before",
       Convention::halfOpen,
       {{0, 10}, {10, 20}, {5, 15}},
       Side::before,
       10,
       10,
       true,
       {{0, {0}}}},
      {"an empty query: records beginning at it are after",
       Convention::halfOpen,
       {{0, 10}, {10, 20}, {5, 15}},
       Side::after,
       10,
       10,
       true,
       {{0, {1}}}},
      {"the bounds: the largest gap before",
       Convention::closed,
       {{-bound, -bound}},
       Side::before,
       bound,
       bound,
       false,
       {{INT64_MAX, {0}}}},
      {"the bounds: the largest gap after",
       Convention::closed,
       {{bound, bound}},
       Side::after,
       -bound,
       -bound,
       false,
       {{INT64_MAX, {0}}}},
      {"the bounds, half-open: an empty query at the lowest bound",
       Convention::halfOpen,
       {{bound - 1, bound}, {-bound, bound}},
       Side::after,
       -bound,
       -bound,
       true,
       {{0, {1}}, {INT64_MAX, {0}}}},
  };
  for (const auto &test : cases) {
    SCOPED_TRACE(test.name);
    // Each case has a builder of its own, so ids start at 0 again and no record carries over.
    IntervalIndex::Builder builder(test.convention);
    for (const auto &[b, e] : test.records)
      builder.add("chr1", b, e);
    const IntervalIndex index = builder.build();
    const IntervalIndex::Sequence sequence = index.sequence("chr1");
    // A failed expectation lets the remaining cases run, and the trace above names the one that
    // failed.
    EXPECT_EQ(
        test.interval
            ? drain(sequence.nearestCursor(test.side, test.begin, test.end))
            : drain(sequence.nearestCursor(test.side, test.begin)),
        test.expected);
  }
}

/// Hundreds of sequences in one index, each with its records at its own
/// offsets: a walk never strays into a neighbour's records.
TEST(NearestTest, ManySequencesKeepTheirOwnRecords) {
  std::mt19937_64 random(71);
  std::vector<Record> all;
  std::vector<std::int64_t> begins, ends, codes;
  for (std::int64_t code = 0; code < 400; ++code) {
    // The count can be 0, so some codes may have no records at all and must then give no groups.
    const std::size_t n = random() % 30;
    // Every fourth sequence spans past 2^32: its keys are 64 bits wide.
    const std::int64_t stride = code % 4 == 0 ? std::int64_t{1} << 30 : 7;
    for (std::size_t j = 0; j < n; ++j) {
      const auto b = static_cast<std::int64_t>(random() % 50) * stride;
      // Lengths run from 0 to 4 strides. A record of length 0 is empty: it takes up an id but must
      // never appear in a group.
      const std::int64_t e =
          b + static_cast<std::int64_t>(random() % 5) * stride;
      // The id is the record's row in the columns, which is what the ids from the index are
      // compared with. Each record must therefore go into the list and the columns in the same
      // step.
      all.push_back(
          {std::to_string(code), b, e, static_cast<RecordId>(all.size())});
      begins.push_back(b);
      ends.push_back(e);
      codes.push_back(code);
    }
  }
  const IntervalIndex index =
      IntervalIndex::fromColumns(Convention::halfOpen, begins, ends, codes);
  for (std::int64_t code = 0; code < 400; ++code) {
    const std::string name = std::to_string(code);
    // This must stay the same formula as the one that placed the records, or the queries would no
    // longer line up with their ends.
    const std::int64_t stride = code % 4 == 0 ? std::int64_t{1} << 30 : 7;
    // Records lie between 0 and 53 strides, so the queries start below all of them and finish
    // beyond all. Being whole strides, they can fall exactly on a record's end, which gives gap 0
    // before.
    for (std::int64_t q = -1; q <= 56; q += 3)
      for (const Side side : {Side::before, Side::after})
        ASSERT_EQ(drain(index.sequence(code).nearestCursor(side, q * stride)),
                  scanNearest(Convention::halfOpen, all, name, side, q * stride,
                              q * stride + 1))
            << name << " at " << q * stride;
  }
}

TEST(NearestTest, ErrorsNameTheQuery) {
  IntervalIndex::Builder builder(Convention::halfOpen);
  builder.add("chr1", 1, 5);
  const IntervalIndex index = builder.build();
  std::vector<RecordId> ids;
  // The call must throw std::invalid_argument with the given text somewhere in its message. An
  // exception of another type is not caught here and fails the test.
  const auto expectError = [](auto call, const char *message) {
    try {
      call();
      ADD_FAILURE() << "no error, expected: " << message;
    } catch (const std::invalid_argument &error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos)
          << error.what();
    }
  };
  // The position is one past bound, and the message must repeat the number that was passed.
  expectError([&] { index.nearest("chr1", Side::before, bound + 1, ids); },
              "query (position 4611686018427387905)");
  // An end one below the begin is refused, although a half-open query with equal ends is accepted
  // as empty.
  expectError([&] { index.nearestToInterval("chr1", Side::after, 5, 4, ids); },
              "query (begin 5, end 4): its end lies before its begin");
  const std::vector<std::int64_t> positions{1, 2};
  // Asking for 0 distances is an error rather than a request that yields no hits.
  expectError([&] { index.nearestBatch(Side::before, positions, {}, 1, 0); },
              "at least 1 distance, not 0");
  expectError(
      [&] {
        // Query 0 is 1..2 and valid, while query 1 is 2..1. The message must give the zero-based
        // index of the bad query within the batch.
        index.nearestToIntervalBatch(Side::after, positions,
                                     std::vector<std::int64_t>{2, 1});
      },
      "query 1 (begin 2, end 1)");
}

} // namespace
} // namespace stabbing
