// Tests of the public interval index against a brute-force scan, in both
// conventions, and of every error it reports.
#include "index/random_records.h"

#include <stabbing/interval_index.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace stabbing {
namespace {

using index_testing::bothWaysBuilt;
using index_testing::bound;
using index_testing::buildWithBuilder;
using index_testing::clampToBounds;
using index_testing::contains;
using index_testing::endpointsAndNeighbours;
using index_testing::overlaps;
using index_testing::probes;
using index_testing::randomSet;
using index_testing::RandomSet;
using index_testing::Record;
using index_testing::scanOverlap;
using index_testing::scanStab;
using index_testing::sorted;

/// Asks index every query form at every position and over every interval,
/// on every sequence, and compares with the scan.
void expectScanAnswers(
    Convention c, const IntervalIndex &index, const std::vector<Record> &all,
    const std::vector<std::string> &sequences,
    const std::vector<std::int64_t> &at,
    const std::vector<std::pair<std::int64_t, std::int64_t>> &intervals) {
  // One vector serves every query without being cleared in between, so stab() and overlap() must
  // replace what it holds and not append. An ASSERT that fails here ends this function alone,
  // which is why callers wrap the call in ASSERT_NO_FATAL_FAILURE.
  std::vector<RecordId> ids;
  for (const std::string &sequence : sequences) {
    for (const std::int64_t q : at) {
      // One scan serves all three forms: the ids, their count and whether there are any. The ids
      // are sorted before comparing, since a single query promises no order here.
      const auto expected = scanStab(c, all, sequence, q);
      index.stab(sequence, q, ids);
      ASSERT_EQ(sorted(ids), expected) << sequence << " at " << q;
      ASSERT_EQ(index.countStab(sequence, q),
                static_cast<std::int64_t>(expected.size()))
          << sequence << " at " << q;
      ASSERT_EQ(index.anyStab(sequence, q), !expected.empty())
          << sequence << " at " << q;
    }
    // Each pair must have b <= e: the index throws std::invalid_argument for a reversed interval,
    // as ErrorsNameTheRecordOrQuery shows.
    for (const auto &[b, e] : intervals) {
      const auto expected = scanOverlap(c, all, sequence, b, e);
      index.overlap(sequence, b, e, ids);
      ASSERT_EQ(sorted(ids), expected)
          << sequence << " over " << b << ".." << e;
      ASSERT_EQ(index.countOverlap(sequence, b, e),
                static_cast<std::int64_t>(expected.size()))
          << sequence << " over " << b << ".." << e;
      ASSERT_EQ(index.anyOverlap(sequence, b, e), !expected.empty())
          << sequence << " over " << b << ".." << e;
    }
  }
}

// The parameter is the convention, so each TEST_P of this class runs once for closed and once for
// half-open intervals.
class IntervalIndexAgainstScan : public testing::TestWithParam<Convention> {};

TEST_P(IntervalIndexAgainstScan, EveryQueryFormOnRandomSets) {
  const Convention c = GetParam();
  // Fixed seeds make a failure repeatable, and different ones give the two conventions different
  // sets.
  std::mt19937_64 random(c == Convention::closed ? 11 : 12);
  for (int round = 0; round < 300; ++round) {
    RandomSet set = randomSet(random, c);
    // Odd rounds pass ids of their own to the builder, and even rounds let it number the records.
    const bool giveIds = round % 2 == 1;
    const IntervalIndex index = buildWithBuilder(c, set, giveIds);
    // Applies to the expected records the rule for given ids, so that record 5 is looked for as
    // 16. The set is a copy that can be changed for this reason.
    if (giveIds)
      for (Record &r : set.records)
        r.id = r.id * 3 + 1;
    // size() has to count every record added, half-open ones with begin equal to end included,
    // though those hold no position.
    ASSERT_EQ(index.size(), set.records.size());
    const IntervalIndex::HeldBytes parts = index.heldBytesByPart();
    ASSERT_EQ(parts.total(), index.heldBytes());
    // A closed record with begin 5 and end 5 holds position 5, while the half-open one holds
    // nothing. An index of such empty records alone, or of no records, must therefore spend no
    // bytes on nodes, ids or endpoints.
    const bool holdsSome = std::any_of(
        set.records.begin(), set.records.end(), [c](const Record &r) {
          return c == Convention::closed || r.begin < r.end;
        });
    ASSERT_EQ(parts.nodes + parts.ids + parts.endpoints > 0, holdsSome);
    const std::vector<std::int64_t> at = probes(random, set);
    std::vector<std::pair<std::int64_t, std::int64_t>> intervals;
    for (int k = 0; k < 200; ++k) {
      // Drawing by remainder needs at least one probe position, or the remainder would be taken by
      // zero.
      std::int64_t b = at[random() % at.size()];
      std::int64_t e = at[random() % at.size()];
      // Two independent draws come in either order, and the index rejects an interval whose end
      // lies before its begin.
      if (b > e)
        std::swap(b, e);
      if (k % 10 == 0)
        e = b; // a one-position query, or an empty one
      intervals.push_back({b, e});
    }
    // Stops at the first failing round rather than repeating the mismatch for the rest of the 300.
    ASSERT_NO_FATAL_FAILURE(
        expectScanAnswers(c, index, set.records, set.sequences, at, intervals));
    std::vector<RecordId> ids;
    // A sequence the index does not hold answers nothing.
    index.stab("chrUn", set.low, ids);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(index.countOverlap("chrUn", set.low, set.high), 0);
  }
}

/// Every interval between two of the points at.
std::vector<std::pair<std::int64_t, std::int64_t>>
everyInterval(const std::vector<std::int64_t> &at) {
  // Starting j at k includes the interval from each point to itself. Four points give 4 + 3 + 2 +
  // 1 = 10 intervals. The points must come in ascending order, or some pairs would be reversed and
  // the index would throw.
  std::vector<std::pair<std::int64_t, std::int64_t>> intervals;
  for (std::size_t k = 0; k < at.size(); ++k)
    for (std::size_t j = k; j < at.size(); ++j)
      intervals.push_back({at[k], at[j]});
  return intervals;
}

/// Records reaching both ends of the bounds: such a sequence spans 2^63 or
/// more (2^62 + 1 is a closed end at 2^62 inside), which overflowed the
/// sequence's span, got it keys of 32 bits, and answered wrong or crashed.
TEST_P(IntervalIndexAgainstScan, RecordsAtBothEndsOfTheBounds) {
  const Convention c = GetParam();
  using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;
  // Each record lies inside the one before it: k = 0 spans the bounds exactly, and k = 19 runs
  // from -bound + 361 to bound - 57. The two sides shrink at different rates, so the records share
  // no common centre.
  Spans nested;
  for (std::int64_t k = 0; k < 20; ++k)
    nested.push_back({-bound + k * k, bound - 3 * k});
  // The conventions part ways on these shapes. Of the two records touching at 0, both hold
  // position 0 when closed, but only the second does when half-open. The points at each end hold
  // one position each when closed and none when half-open.
  const struct {
    const char *name;
    Spans spans;
  } cases[] = {
      {"one record over everything", {{-bound, bound}}},
      {"over everything but the last position", {{-bound, bound - 1}}},
      {"over everything, and a short one", {{-bound, bound}, {10, 20}}},
      {"a point at each end", {{-bound, -bound}, {bound, bound}}},
      {"touching at 0", {{-bound, 0}, {0, bound}}},
      {"short ones at both ends and at 0",
       {{-bound, -bound + 1}, {-1, 1}, {bound - 1, bound}}},
      {"nested from both ends", nested},
  };
  for (const auto &[name, spans] : cases) {
    // Adds the case's name to every failure below, including those reported from inside
    // expectScanAnswers, which does not know it.
    SCOPED_TRACE(name);
    std::vector<Record> all;
    // The id is the record's place in the list: size() is read before the record is appended, so
    // the first gets 0.
    for (const auto &[b, e] : spans)
      all.push_back({"chr1", b, e, static_cast<RecordId>(all.size())});
    // The extra positions fall between the endpoints of the cases: 15, for instance, lies inside
    // the short record from 10 to 20.
    const std::vector<std::int64_t> at =
        endpointsAndNeighbours(all, {-bound, -5, 0, 15, bound});
    // The same records go through both ways of building, and each index must give the scan's
    // answers.
    for (const IntervalIndex &index : bothWaysBuilt(c, all, {"chr1"}))
      ASSERT_NO_FATAL_FAILURE(
          expectScanAnswers(c, index, all, {"chr1"}, at, everyInterval(at)));
  }
}

/// Random records whose endpoints lie near either end of the bounds or near
/// 0, on up to three sequences.
TEST_P(IntervalIndexAgainstScan, RandomRecordsNearTheBoundsAndZero) {
  const Convention c = GetParam();
  std::mt19937_64 random(c == Convention::closed ? 31 : 32);
  const std::vector<std::string> names{"chr1", "chr2", "chr3"};
  // Draws from three narrow groups: -bound to -bound + 99, -50 to 49, and bound - 99 to bound. Two
  // draws from one group make a short record, and two from different groups make one that spans a
  // half or the whole of the bounds.
  const auto coordinate = [&random] {
    const auto near = static_cast<std::int64_t>(random() % 100);
    switch (random() % 3) {
    case 0:
      return -bound + near;
    case 1:
      return near - 50;
    default:
      return bound - near;
    }
  };
  for (int round = 0; round < 60; ++round) {
    // One to three names are in play, so some rounds have the whole index on a single sequence.
    const std::size_t sequences = 1 + random() % 3;
    std::vector<Record> all;
    const int n = 1 + static_cast<int>(random() % 40);
    for (int k = 0; k < n; ++k) {
      std::int64_t b = coordinate(), e = coordinate();
      if (b > e)
        std::swap(b, e);
      all.push_back({names[random() % sequences], b, e, k});
    }
    const std::vector<std::int64_t> at =
        endpointsAndNeighbours(all, {-bound, 0, bound});
    std::vector<std::pair<std::int64_t, std::int64_t>> intervals;
    for (int k = 0; k < 300; ++k) {
      std::int64_t b = at[random() % at.size()];
      std::int64_t e = at[random() % at.size()];
      intervals.push_back({std::min(b, e), std::max(b, e)});
    }
    // Just the names that records could draw this round. One of them may still have no record, as
    // when a single record falls among three names, and then each query on it must find nothing.
    const std::vector<std::string> used(names.begin(),
                                        names.begin() + sequences);
    for (const IntervalIndex &index : bothWaysBuilt(c, all, used))
      ASSERT_NO_FATAL_FAILURE(
          expectScanAnswers(c, index, all, used, at, intervals));
  }
}

/// Hundreds of sequences in one index, of every size (no records, a few
/// without lookup tables, many with them), of both key widths and with ids
/// of both widths, their records interleaved and their codes arbitrary: all
/// share the index's arrays, each at its own offsets.
TEST(IntervalIndexTest, SequencesOfEverySizeAndWidthInOneIndex) {
  // Half-open, so that a record with begin equal to end holds nothing. The sequences of size 0
  // below rely on this.
  const Convention c = Convention::halfOpen;
  std::mt19937_64 random(41);
  struct Sequence {
    std::int64_t code;
    std::vector<Record> records;
  };
  std::vector<Sequence> sequences;
  // Refers to records by place, so they can be shuffled across sequences while each Sequence keeps
  // its own list for the scan.
  std::vector<std::pair<std::size_t, std::size_t>> order; // (sequence, record)
  for (int k = 0; k < 300; ++k) {
    Sequence s;
    // Codes run from -1000000 to 999999, so they are sparse, partly negative and in no order.
    s.code = static_cast<std::int64_t>(random() % 2000000) - 1000000;
    // A code drawn twice is skipped, leaving somewhat fewer than 300 sequences. Otherwise the
    // index would merge two sequences that the scan treats apart.
    if (std::any_of(sequences.begin(), sequences.end(),
                    [&](const Sequence &t) { return t.code == s.code; }))
      continue;
    // Size 0: one empty record, so a sequence the index names but holds
    // nothing on.
    const std::size_t sizes[] = {0, 1, 3, 8, 40, 300};
    const std::size_t size = sizes[random() % 6];
    // Size 0 still needs its one empty record, as a sequence enters the index through a record
    // that carries its code.
    const std::size_t n = std::max<std::size_t>(size, 1);
    // Past 2^32 apart, a sequence's keys are 64 bits wide.
    const std::int64_t stride =
        random() % 4 == 0 ? std::int64_t{1} << 29 : 1000;
    // Adding 2^40 pushes every id of the sequence past 32 bits. Ids stay distinct across the
    // index, since the running number beneath is far smaller than 2^40.
    const bool wideIds = random() % 4 == 0;
    for (std::size_t j = 0; j < n; ++j) {
      const std::int64_t b =
          static_cast<std::int64_t>(random() % (2 * n + 1)) * stride;
      // Lengths are 0 to 3 strides. A length of 0 gives an empty record among the others too,
      // which no query may report.
      const std::int64_t e =
          size == 0 ? b : b + static_cast<std::int64_t>(random() % 4) * stride;
      const RecordId id = static_cast<RecordId>(order.size()) +
                          (wideIds ? std::int64_t{1} << 40 : 0);
      // The record is named by its code in decimal, the name fromColumns() gives a sequence when
      // no names are passed.
      s.records.push_back({std::to_string(s.code), b, e, id});
      // s is not in sequences yet, but the current size is the place it gets when it is moved in
      // after this loop.
      order.push_back({sequences.size(), j});
    }
    sequences.push_back(std::move(s));
  }
  // Mixes the sequences' records in the columns. Each id is carried in the Record, so the expected
  // answers do not depend on the order.
  std::shuffle(order.begin(), order.end(), random);
  std::vector<std::int64_t> begins, ends, codes, ids;
  for (const auto &[k, j] : order) {
    const Record &r = sequences[k].records[j];
    begins.push_back(r.begin);
    ends.push_back(r.end);
    codes.push_back(sequences[k].code);
    ids.push_back(r.id);
  }
  const IntervalIndex index =
      IntervalIndex::fromColumns(c, begins, ends, codes, ids);
  // Collects the position queries of all sequences for one batch at the end, which has to switch
  // between sequences and key widths within a single call.
  std::vector<std::int64_t> positions, queryCodes, expectedCounts;
  for (const Sequence &s : sequences) {
    const std::string name = std::to_string(s.code);
    const std::vector<std::int64_t> at = endpointsAndNeighbours(s.records, {});
    std::vector<std::pair<std::int64_t, std::int64_t>> intervals;
    for (int k = 0; k < 50; ++k) {
      const std::int64_t b = at[random() % at.size()];
      const std::int64_t e = at[random() % at.size()];
      intervals.push_back({std::min(b, e), std::max(b, e)});
    }
    ASSERT_NO_FATAL_FAILURE(
        expectScanAnswers(c, index, s.records, {name}, at, intervals));
    for (const std::int64_t q : at) {
      positions.push_back(q);
      queryCodes.push_back(s.code);
      expectedCounts.push_back(
          static_cast<std::int64_t>(scanStab(c, s.records, name, q).size()));
    }
  }
  // The output must have exactly one entry per query, or the batch throws.
  std::vector<std::int64_t> counts(positions.size());
  index.countStabBatch(positions, queryCodes, counts, 3);
  EXPECT_EQ(counts, expectedCounts);
}

/// The batch forms give the single forms' answers, grouped by query in
/// query order, whatever the number of threads.
TEST_P(IntervalIndexAgainstScan, BatchesAgreeWithSingleQueriesOnAnyThreads) {
  const Convention c = GetParam();
  std::mt19937_64 random(c == Convention::closed ? 21 : 22);
  for (int round = 0; round < 8; ++round) {
    const RandomSet set = randomSet(random, c);
    const IntervalIndex index = buildWithBuilder(c, set, false);
    const std::vector<std::int64_t> at = probes(random, set);
    // Many queries, so that several threads get a slice; codes include one
    // the index does not hold.
    std::vector<std::int64_t> positions, begins, ends, codes;
    for (int k = 0; k < 30000; ++k) {
      positions.push_back(at[random() % at.size()]);
      std::int64_t b = at[random() % at.size()];
      std::int64_t e = at[random() % at.size()];
      if (b > e)
        std::swap(b, e);
      begins.push_back(b);
      ends.push_back(e);
      // The draw goes up to sequences.size() itself, one past the last name, which nameOf() turns
      // into "absent". Until they are replaced below, these numbers are places in set.sequences
      // and not codes of the index.
      codes.push_back(
          static_cast<std::int64_t>(random() % (set.sequences.size() + 1)));
    }
    auto nameOf = [&](std::int64_t code) {
      return static_cast<std::size_t>(code) < set.sequences.size()
                 ? set.sequences[static_cast<std::size_t>(code)]
                 : std::string("absent");
    };
    // The expected batch answer, put together from single queries: one entry per hit, with the
    // number of the query beside the id.
    Hits single;
    std::vector<std::int64_t> counts, overlapCounts;
    std::vector<RecordId> ids;
    for (std::size_t k = 0; k < positions.size(); ++k) {
      // A builder numbers the sequences in order of first appearance.
      const auto code = index.sequenceCode(nameOf(codes[k]));
      // The single queries go by name, so they need codes[k] as drawn and must come before the
      // loop's last line overwrites it.
      index.stab(nameOf(codes[k]), positions[k], ids);
      // The ids go in unsorted and are later compared as they stand, so a batch must also keep the
      // order in which a single query gives them.
      for (RecordId id : ids) {
        single.queries.push_back(static_cast<std::int64_t>(k));
        single.ids.push_back(id);
      }
      counts.push_back(static_cast<std::int64_t>(ids.size()));
      overlapCounts.push_back(
          index.countOverlap(nameOf(codes[k]), begins[k], ends[k]));
      // Replaces the drawn number by the index's own code, which the batches take. A name the
      // index does not hold becomes -1, a code it does not hold either.
      codes[k] = code ? *code : -1;
    }
    // One Hits reused batch after batch, a larger answer before and a
    // smaller one after, on one thread and on several.
    Hits reused;
    // The first 100 queries make a much smaller answer, which shows whether entries of the larger
    // one before it stay behind in the reused Hits.
    const std::vector<std::int64_t> few(positions.begin(),
                                        positions.begin() + 100);
    const std::vector<std::int64_t> fewCodes(codes.begin(),
                                             codes.begin() + 100);
    for (const unsigned threads : {1u, 3u, 0u}) {
      // Compared with the single queries' answer for each thread count, so the slices given to
      // threads must be joined in query order.
      const Hits hits = index.stabBatch(positions, codes, threads);
      EXPECT_EQ(hits.queries, single.queries) << threads << " threads";
      EXPECT_EQ(hits.ids, single.ids) << threads << " threads";
      index.stabBatch(positions, codes, reused, threads);
      EXPECT_EQ(reused.queries, single.queries) << threads << " threads";
      EXPECT_EQ(reused.ids, single.ids) << threads << " threads";
      index.stabBatch(few, fewCodes, reused, threads);
      const Hits fewHits = index.stabBatch(few, fewCodes);
      EXPECT_EQ(reused.queries, fewHits.queries) << threads << " threads";
      EXPECT_EQ(reused.ids, fewHits.ids) << threads << " threads";
      index.overlapBatch(begins, ends, codes, reused, threads);
      EXPECT_EQ(reused.ids, index.overlapBatch(begins, ends, codes).ids)
          << threads << " threads";
      std::vector<std::int64_t> batchCounts(positions.size());
      index.countStabBatch(positions, codes, batchCounts, threads);
      EXPECT_EQ(batchCounts, counts);
      std::vector<std::int64_t> batchOverlapCounts(positions.size());
      index.countOverlapBatch(begins, ends, codes, batchOverlapCounts, threads);
      EXPECT_EQ(batchOverlapCounts, overlapCounts);
      const Hits overlapHits = index.overlapBatch(begins, ends, codes, threads);
      // Overlap hits have no list of single answers to compare with, so they are tallied per query
      // and checked against the single counts. The order of the queries is checked separately
      // below.
      std::vector<std::int64_t> perQuery(positions.size(), 0);
      for (const std::int64_t q : overlapHits.queries)
        ++perQuery[static_cast<std::size_t>(q)];
      EXPECT_EQ(perQuery, overlapCounts);
      EXPECT_TRUE(std::is_sorted(overlapHits.queries.begin(),
                                 overlapHits.queries.end()));
      // A plain array, because std::vector<bool> packs its elements into bits and cannot be viewed
      // as a std::span<bool>.
      std::unique_ptr<bool[]> any(new bool[positions.size()]);
      index.anyStabBatch(positions, codes,
                         std::span<bool>(any.get(), positions.size()), threads);
      for (std::size_t k = 0; k < positions.size(); ++k)
        ASSERT_EQ(any[k], counts[k] > 0) << k;
      // Writes into the array that still holds the stab answers, so each entry must be set, to
      // false as well as to true.
      index.anyOverlapBatch(begins, ends, codes,
                            std::span<bool>(any.get(), positions.size()),
                            threads);
      for (std::size_t k = 0; k < positions.size(); ++k)
        ASSERT_EQ(any[k], overlapCounts[k] > 0) << k;
    }
  }
}

// Gives the tests the endings Closed and HalfOpen instead of numbers. googletest allows letters,
// digits and underscores in such names.
INSTANTIATE_TEST_SUITE_P(BothConventions, IntervalIndexAgainstScan,
                         testing::Values(Convention::closed,
                                         Convention::halfOpen),
                         [](const auto &info) {
                           return info.param == Convention::closed
                                      ? std::string("Closed")
                                      : std::string("HalfOpen");
                         });

/// Columns of any integer width and with a stride read as the same values;
/// codes name sequences, and names, when given, name the codes.
TEST(IntervalIndexTest, ColumnsOfAnyWidthAndStride) {
  // Begins, ends and codes have different widths, and the ends are unsigned while the others are
  // signed. The index must read each column by its own type.
  const std::vector<std::int32_t> begins{10, 20, 5, 30};
  const std::vector<std::uint64_t> ends{15, 40, 8, 31};
  const std::vector<std::int16_t> codes{7, 7, -2, 7};
  // Puts the ids 8 bytes apart although each takes 4. A reader that ignored the stride would pick
  // up the padding and report ids of 0.
  struct Strided {
    std::uint32_t id;
    std::uint32_t padding;
  };
  const std::vector<Strided> ids{{100, 0}, {101, 0}, {102, 0}, {103, 0}};
  const IntervalIndex index = IntervalIndex::fromColumns(
      Convention::halfOpen, begins, ends, codes,
      IntegerColumn(&ids[0].id, ids.size(), sizeof(Strided), 4, false));
  std::vector<RecordId> out;
  // Position 30 lies in [20, 40) and [30, 31), the records with ids 101 and 103, and not in [10,
  // 15).
  index.stab(7, 30, out);
  EXPECT_EQ(sorted(out), (std::vector<RecordId>{101, 103}));
  // Without names, a sequence answers both to its code and to the code written in decimal.
  index.stab("7", 12, out);
  EXPECT_EQ(out, std::vector<RecordId>{100});
  index.stab(-2, 8, out); // half-open: 8 lies outside [5, 8)
  EXPECT_TRUE(out.empty());
  // Sequences are listed in the order their first records come, not by code: 7 is seen before -2.
  EXPECT_EQ(index.sequenceNames(), (std::vector<std::string>{"7", "-2"}));

  // The first record has code 1 and so the name chrB, the second has code 0 and so chrA. The names
  // are therefore listed as chrB, chrA.
  const std::vector<std::int64_t> nameCodes{1, 0};
  const IntervalIndex named = IntervalIndex::fromColumns(
      Convention::closed, std::vector<std::int64_t>{1, 2},
      std::vector<std::int64_t>{1, 2}, nameCodes, {}, {"chrA", "chrB"});
  named.stab("chrB", 1, out);
  // Without an id column, a record's id is its place in the columns.
  EXPECT_EQ(out, std::vector<RecordId>{0});
  EXPECT_EQ(named.sequenceNames(), (std::vector<std::string>{"chrB", "chrA"}));
  // Names no code uses are allowed, and not listed.
  const IntervalIndex spare = IntervalIndex::fromColumns(
      Convention::closed, std::vector<std::int64_t>{1},
      std::vector<std::int64_t>{1}, std::vector<std::int64_t>{2}, {},
      {"chrA", "chrB", "chrC", "chrD"});
  EXPECT_EQ(spare.sequenceNames(), std::vector<std::string>{"chrC"});
  EXPECT_EQ(spare.countStab("chrC", 1), 1);
  // A name that was passed but that no record uses has no code in the index.
  EXPECT_EQ(spare.sequenceCode("chrA"), std::nullopt);
  // The code is the one used in the column, 0 for chrA, although chrA is the second sequence to
  // appear.
  EXPECT_EQ(named.sequenceCode("chrA"), std::optional<std::int64_t>(0));
  EXPECT_EQ(named.sequenceCode("chrC"), std::nullopt);
}

/// A batch without sequences asks the one sequence the index holds.
TEST(IntervalIndexTest, OneSequenceNeedsNoSequenceColumn) {
  const IntervalIndex index = IntervalIndex::fromColumns(
      Convention::closed, std::vector<std::int64_t>{1, 3},
      std::vector<std::int64_t>{4, 3});
  // Position 3 lies in both closed records, 1 to 4 and 3 to 3, which gives two hits for query 0.
  // Position 5 lies in neither, so query 1 leaves no entry.
  const Hits hits = index.stabBatch(std::vector<std::int64_t>{3, 5});
  EXPECT_EQ(hits.queries, (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(sorted(hits.ids), (std::vector<RecordId>{0, 1}));
  // An index made by default holds no sequence, yet a batch without a sequence column gets an
  // empty answer from it and not an error.
  const IntervalIndex empty;
  EXPECT_EQ(empty.stabBatch(std::vector<std::int64_t>{3}).size(), 0u);
  EXPECT_EQ(empty.countStab("chr1", 3), 0);
}

/// Each error names the record or query it is about.
TEST(IntervalIndexTest, ErrorsNameTheRecordOrQuery) {
  // 2^62 + 1, one past the largest coordinate allowed, which the second message below spells out
  // as 4611686018427387905.
  const std::int64_t tooFar = (std::int64_t{1} << 62) + 1;
  IntervalIndex::Builder builder(Convention::closed);
  // One good record first, so the rejected ones are numbered 1. The number stays 1 for all three,
  // since none of them is added.
  builder.add("chr1", 5, 9);
  struct Case {
    std::int64_t begin, end;
    const char *message;
  };
  for (const Case &bad :
       {Case{9, 5, "record 1 (chr1, begin 9, end 5): its end lies before"},
        Case{0, tooFar, "record 1 (chr1, begin 0, end 4611686018427387905)"},
        Case{-tooFar, 0, "outside -2^62 .. 2^62"}}) {
    try {
      builder.add("chr1", bad.begin, bad.end);
      ADD_FAILURE() << "accepted " << bad.begin << ", " << bad.end;
    } catch (const std::invalid_argument &error) {
      EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos)
          << error.what();
    }
  }
  EXPECT_EQ(builder.size(), 1u); // the rejected records were not added
  const IntervalIndex index = builder.build();
  std::vector<RecordId> ids;

  // Accepts std::invalid_argument alone: another exception would escape and fail the test. Only a
  // part of the message is compared, so its wording around that part may change.
  auto expectError = [](auto call, const char *message) {
    try {
      call();
      ADD_FAILURE() << "no error, expected: " << message;
    } catch (const std::invalid_argument &error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos)
          << error.what();
    }
  };
  expectError([&] { index.overlap("chr1", 8, 6, ids); },
              "query (begin 8, end 6): its end lies before its begin");
  expectError([&] { index.countStab("chr1", tooFar); }, "position");
  const std::vector<std::int64_t> two{1, 2}, one{1};
  expectError([&] { index.stabBatch(two, one); }, "one entry per query");
  // Query 0, from 1 to 2, is in order. The message must point at query 1, counted from 0.
  expectError(
      [&] {
        index.overlapBatch(two, std::vector<std::int64_t>{2, 1});
      },
      "query 1 (begin 2, end 1)");
  // One place for two queries. The empty sequence column is no fault here, as the index holds a
  // single sequence.
  std::vector<std::int64_t> out(1);
  expectError([&] { index.countStabBatch(two, {}, out); }, "the output has 1");
  const std::vector<std::uint64_t> huge{UINT64_MAX};
  expectError([&] { index.stabBatch(huge); },
              "positions[0] does not fit in 64 signed bits");
  expectError([&] { IntervalIndex::fromColumns(Convention::closed, two, one); },
              "one entry per record");
  const IntervalIndex twoSequences = IntervalIndex::fromColumns(
      Convention::closed, two, two, std::vector<std::int64_t>{0, 1});
  // With two sequences held, a batch without a sequence column does not say which one it asks.
  expectError([&] { twoSequences.stabBatch(two); },
              "the index holds 2 sequences");
  // A name given twice was taken, listed twice, and its queries found the
  // records of one of its codes only.
  const struct {
    // In the last row every record has code 0, yet the repeated chrB must still be rejected: names
    // have to differ even where no code uses them.
    std::vector<std::int64_t> codes;
    std::vector<std::string> names;
    const char *message;
  } badNames[] = {
      {{0, 2}, {"a", "b"}, "sequences[1] = 2 names none of the 2 names"},
      {{0, 1}, {"chr1", "chr1"}, "names[0] and names[1] are both \"chr1\""},
      {{0, 0},
       {"chrA", "chrB", "chrC", "chrB"},
       "names[1] and names[3] are both \"chrB\""},
  };
  for (const auto &[codes, names, message] : badNames)
    expectError(
        [&] {
          IntervalIndex::fromColumns(Convention::closed, two, two, codes, {},
                                     names);
        },
        message);
}

/// fromColumns reads its columns a thousand-odd records at a time and
/// checks them record by record only where a chunk holds a fault: a fault
/// deep in the columns, or two faults of different kinds close together,
/// must still get the message of the first one, and a rejected chunk must
/// not leave records behind.
TEST(IntervalIndexTest, FromColumnsNamesTheFirstFaultPastTheFirstChunk) {
  // Used in the 64-bit begins alone, as it does not fit the 32-bit column.
  const std::int64_t tooFar = (std::int64_t{1} << 62) + 1;
  const std::size_t n = 5000;
  struct Fault {
    std::size_t at;
    enum { beyondBounds, endBeforeBegin, idTooWide, codeWithoutName } kind;
  };
  // The first two cases swap the kinds of the same two faults, so a check that went through a
  // chunk one kind at a time would name the wrong one in one of them. Records 2047 and 2048 lie on
  // either side of a multiple of 1024, and 4999 is the very last record.
  const struct {
    std::vector<Fault> faults;
    const char *message;
  } cases[] = {
      {{{1500, Fault::beyondBounds}, {1505, Fault::idTooWide}},
       "record 1500 (chrB, begin 4611686018427387905"},
      {{{1500, Fault::idTooWide}, {1505, Fault::beyondBounds}},
       "ids[1500] does not fit in 64 signed bits"},
      {{{2047, Fault::endBeforeBegin}, {2048, Fault::codeWithoutName}},
       "record 2047 (chrB, begin 2059, end 2057)"},
      {{{3001, Fault::codeWithoutName}, {3002, Fault::endBeforeBegin}},
       "sequences[3001] = 5 names none of the 2 names"},
      {{{n - 1, Fault::endBeforeBegin}}, "record 4999 (chrB"},
  };
  for (const auto &[faults, message] : cases) {
    std::vector<std::int32_t> begins(n), ends(n);
    // A second copy of the begins, wide enough for the value beyond the bounds. The other cases
    // pass the 32-bit copy, so both widths meet faults.
    std::vector<std::int64_t> wideBegins(n);
    std::vector<std::uint64_t> ids(n);
    std::vector<std::int16_t> codes(n);
    for (std::size_t k = 0; k < n; ++k) {
      begins[k] = static_cast<std::int32_t>(k);
      ends[k] = static_cast<std::int32_t>(k + 10);
      ids[k] = k;
      // Records from 1250 on have code 1, which is why the messages for the later faults name
      // chrB.
      codes[k] = k < n / 4 ? 0 : 1;
    }
    wideBegins.assign(begins.begin(), begins.end());
    bool wide = false;
    for (const Fault &fault : faults) {
      switch (fault.kind) {
      case Fault::beyondBounds:
        wideBegins[fault.at] = tooFar;
        wide = true;
        break;
      case Fault::endBeforeBegin:
        // Both copies of the begins change together, whichever is passed. Record 2047 ends at
        // 2057, so its begin becomes 2059, as its message expects.
        begins[fault.at] = wideBegins[fault.at] = ends[fault.at] + 2;
        break;
      case Fault::idTooWide:
        ids[fault.at] = UINT64_MAX;
        break;
      case Fault::codeWithoutName:
        // Two names cover the codes 0 and 1, so 5 names nothing.
        codes[fault.at] = 5;
        break;
      }
    }
    try {
      IntervalIndex::fromColumns(Convention::closed,
                                 wide ? IntegerColumn(wideBegins)
                                      : IntegerColumn(begins),
                                 ends, codes, ids, {"chrA", "chrB"});
      ADD_FAILURE() << "no error, expected: " << message;
    } catch (const std::invalid_argument &error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos)
          << error.what();
    }
  }
  // Without the faults the same columns build what the Builder does.
  std::vector<std::int32_t> begins(n), ends(n);
  std::vector<std::int16_t> codes(n);
  IntervalIndex::Builder builder(Convention::closed);
  for (std::size_t k = 0; k < n; ++k) {
    // 7919 and 3000 have no common factor, so the first 3000 records take every begin from 0 to
    // 2999 once, out of order: 0, 1919, 838 and so on. The remaining 2000 repeat some of them.
    begins[k] = static_cast<std::int32_t>((k * 7919) % 3000);
    ends[k] = begins[k] + static_cast<std::int32_t>(k % 50);
    codes[k] = static_cast<std::int16_t>(k % 3 == 0 ? 1 : 0);
    // The builder meets chrB first, at k = 0, while the columns give it code 1. The two indexes
    // are therefore compared by name and not by code.
    builder.add(k % 3 == 0 ? "chrB" : "chrA", begins[k], ends[k]);
  }
  const IntervalIndex fromBuilder = builder.build();
  const IntervalIndex fromColumns = IntervalIndex::fromColumns(
      Convention::closed, begins, ends, codes, {}, {"chrA", "chrB"});
  EXPECT_EQ(fromColumns.size(), n);
  // The largest end possible is 2999 + 49 = 3048, so queries from -1 to 3050 reach past the
  // records on both sides.
  std::vector<RecordId> got, expected;
  for (const char *name : {"chrA", "chrB"})
    for (std::int64_t q = -1; q <= 3050; ++q) {
      fromColumns.stab(name, q, got);
      fromBuilder.stab(name, q, expected);
      ASSERT_EQ(sorted(got), sorted(expected)) << name << " at " << q;
    }
}

/// records() gives back every record held, and oneSequence(code) an index
/// of one sequence's that answers as the whole does there, batches without
/// a sequence column included, and outlives the index it was made of.
TEST(IntervalIndexTest, RecordsAndOneSequenceGiveBackWhatIsHeld) {
  std::mt19937_64 random(91);
  for (int round = 0; round < 40; ++round) {
    const Convention c =
        round % 2 == 0 ? Convention::closed : Convention::halfOpen;
    const RandomSet set = randomSet(random, c);
    // Held in an optional so that it can be destroyed below while the indexes made from it are
    // still in use.
    std::optional<IntervalIndex> whole = buildWithBuilder(c, set, true);
    using Row = std::tuple<std::int64_t, std::int64_t, std::int64_t, RecordId>;
    std::vector<Row> expected, got;
    // Half-open records with begin equal to end hold nothing, so records() must not give them
    // back. The ids follow the builder's rule for given ids, three times the number plus one.
    for (const Record &r : set.records)
      if (c == Convention::closed || r.begin < r.end)
        expected.emplace_back(*whole->sequenceCode(r.sequence), r.begin, r.end,
                              r.id * 3 + 1);
    const IntervalIndex::Records held = whole->records();
    for (std::size_t k = 0; k < held.ids.size(); ++k)
      got.emplace_back(held.sequences[k], held.begins[k], held.ends[k],
                       held.ids[k]);
    // records() may list the records in another order than they were added, so both sides are
    // sorted before comparing.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, expected);

    const std::vector<std::int64_t> at = probes(random, set);
    std::vector<IntervalIndex> parts;
    std::vector<std::size_t> heldOn(set.sequences.size(), 0);
    std::vector<std::vector<std::vector<RecordId>>> answers(
        set.sequences.size());
    std::vector<RecordId> ids;
    for (std::size_t s = 0; s < set.sequences.size(); ++s) {
      const auto code = whole->sequenceCode(set.sequences[s]);
      // A name without a code in the index gets an empty index, which keeps parts in step with
      // set.sequences.
      parts.push_back(code ? whole->oneSequence(*code) : IntervalIndex());
      // Counts the rows on this sequence: the comparison adds 1 or 0, and is skipped when the name
      // has no code.
      for (const Row &row : expected)
        heldOn[s] += code && std::get<0>(row) == *code;
      for (const std::int64_t q : at) {
        // The whole index's answers are taken now, as it is gone by the time the parts are asked.
        whole->stab(set.sequences[s], q, ids);
        answers[s].push_back(sorted(ids));
      }
    }
    whole.reset(); // the parts keep what they share
    for (std::size_t s = 0; s < parts.size(); ++s) {
      const Hits hits = parts[s].stabBatch(at);
      // Hits come as one flat list, so they are grouped by query number first. A query without
      // hits keeps an empty list and is compared as well.
      std::vector<std::vector<RecordId>> byQuery(at.size());
      for (std::size_t k = 0; k < hits.size(); ++k)
        byQuery[static_cast<std::size_t>(hits.queries[k])].push_back(
            hits.ids[k]);
      for (std::size_t k = 0; k < at.size(); ++k)
        ASSERT_EQ(sorted(byQuery[k]), answers[s][k])
            << set.sequences[s] << " at " << at[k];
      // The size of such an index counts the records it holds, without the empty half-open ones.
      EXPECT_EQ(parts[s].size(), heldOn[s]) << set.sequences[s];
    }
  }
  IntervalIndex::Builder builder(Convention::closed);
  builder.add("chr1", 1, 5);
  // A code the index does not hold gives an empty index and not an error.
  EXPECT_EQ(builder.build().oneSequence(7).size(), 0u);
}

/// Threads querying one index at once get one thread's answers (run under
/// ThreadSanitizer too).
TEST(IntervalIndexTest, ThreadsShareOneIndex) {
  std::mt19937_64 random(5);
  const RandomSet set = randomSet(random, Convention::halfOpen);
  const IntervalIndex index =
      buildWithBuilder(Convention::halfOpen, set, false);
  const std::vector<std::int64_t> at = probes(random, set);
  std::vector<std::vector<RecordId>> expected;
  std::vector<RecordId> ids;
  for (const std::int64_t q : at) {
    index.stab(set.sequences[0], q, ids);
    // Kept in the order the index gave them. The threads compare without sorting, so each repeated
    // query must return the same order too.
    expected.push_back(ids);
  }
  // One counter per thread, so no two threads write to the same object and the test adds no data
  // race of its own.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // The answer vector belongs to the thread, leaving the index as the one object that every
      // query shares.
      std::vector<RecordId> mine;
      for (int pass = 0; pass < 20; ++pass)
        for (std::size_t k = 0; k < at.size(); ++k) {
          index.stab(set.sequences[0], at[k], mine);
          mismatches[static_cast<std::size_t>(t)] += mine != expected[k];
        }
    });
  // The counters may be read once every thread has been joined, and a std::thread destroyed
  // without a join would end the program.
  for (std::thread &t : threads)
    t.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
} // namespace stabbing
