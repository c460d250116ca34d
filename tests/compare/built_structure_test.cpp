// Tests of the structure entries: a peer adapter reached through the same
// face as the project's structures, and the timed pass agreeing with the
// checked answers.
#include "compare/built_structure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace tamo::compare {
namespace {

/// A peer that scans its list: what the real adapters must agree with.
class ScanPeer final : public peers::StabbingPeer {
public:
  // The list is copied into the peer, so it still answers after the caller's vector is gone or
  // changed.
  explicit ScanPeer(const std::vector<peers::ClosedInterval> &intervals)
      : intervals_(intervals) {}
  // Both ends count as inside: q = 100 hits [100, 200000000], q = 99 does not. The vector is
  // cleared first because the tests hand the same one to one call after another, and old ids would
  // otherwise mix with the new.
  void query(std::int32_t q, std::vector<std::uint32_t> &ids) override {
    ids.clear();
    for (const peers::ClosedInterval &i : intervals_)
      if (i.left <= q && q <= i.right)
        ids.push_back(i.id);
  }
  // Two closed intervals meet exactly when each begins no later than the other ends. [1, 100] and
  // [100, 200000000] share position 100 and are reported; with [1, 99] the test left <= right
  // fails at 100 <= 99.
  void overlap(std::int32_t left, std::int32_t right,
               std::vector<std::uint32_t> &ids) override {
    ids.clear();
    for (const peers::ClosedInterval &i : intervals_)
      if (i.left <= right && left <= i.right)
        ids.push_back(i.id);
  }
  // Counts the elements rather than the vector's capacity, so the figure is exact and a test can
  // state it in advance.
  std::int64_t heldBytes() const override {
    return static_cast<std::int64_t>(intervals_.size() *
                                     sizeof(peers::ClosedInterval));
  }

private:
  std::vector<peers::ClosedInterval> intervals_;
};

// A plain function, so that it can be put into a PeerKind as its builder.
std::unique_ptr<peers::StabbingPeer>
buildScan(const std::vector<peers::ClosedInterval> &intervals) {
  return std::make_unique<ScanPeer>(intervals);
}

// Two sequences with coordinates too large for direct tables, and a third
// sequence known only to the points.
const std::vector<stabbing::data::SequenceInterval> intervals{
    {0, 100, 200000000}, {1, 5, 5},  {0, 150000000, 150000000},
    {0, 100, 200000000}, {1, 1, 10}, {0, 199999999, 2147483647}};
// On sequence 0 the points step over the ends: 99 is one short of the left end 100, 150000000 is a
// whole interval, and 200000000 is a right end that also lies inside [199999999, 2147483647].
const std::vector<compare::QueryPoint> points{
    {0, 99},         {0, 100}, {0, 150000000}, {0, 200000000},
    {0, 2147483647}, {1, 5},   {1, 11},        {2, 5}};
// Entry k belongs to points[k] and holds positions in the list above, ascending. Point 5 on
// sequence 1 lies in [5, 5] and [1, 10], hence {1, 4}; the equal intervals 0 and 3 must both be
// reported wherever one of them is.
const std::vector<std::vector<std::uint32_t>> expected{
    {}, {0, 3}, {0, 2, 3}, {0, 3, 5}, {5}, {1, 4}, {}, {}};

TEST(BuiltStructureTest, PeersAndStructuresGiveFileIdsThroughOneFace) {
  // Three sequences are declared although the intervals use two, so that sequence 2 of the last
  // point is a valid index with nothing on it.
  const Dataset dataset = groupBySequence(intervals, 3);
  const peers::PeerKind scan{"scan", "none", "none", buildScan, ""};
  std::vector<StructureEntry> entries = structureEntries();
  entries.push_back(peerEntry(scan));
  std::vector<std::uint32_t> ids;
  for (const StructureEntry &entry : entries) {
    const auto built = entry.build(dataset);
    std::int64_t total = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
      built->answer(points[k], ids);
      // A structure may report in an order of its own, while the expected lists are ascending.
      std::sort(ids.begin(), ids.end());
      EXPECT_EQ(ids, expected[k]) << entry.name << ", point " << k;
      // The list sizes add up to 0 + 2 + 3 + 3 + 1 + 2 + 0 + 0 = 11, which askAll must return for
      // the same points.
      total += static_cast<std::int64_t>(ids.size());
    }
    EXPECT_EQ(built->askAll(points), total) << entry.name;
    EXPECT_GE(built->buildSeconds(), 0) << entry.name;
    // Brute force is let off here: an answer of 0 bytes from it does not fail the test.
    if (entry.name != "brute-force") {
      EXPECT_GT(built->heldBytes(), 0) << entry.name;
    }
  }
  // Six intervals spread over two sequences must come to exactly six records, so the entry has to
  // add up its peers' bytes without any overhead of its own.
  const auto peer = peerEntry(scan).build(dataset);
  EXPECT_EQ(peer->heldBytes(),
            static_cast<std::int64_t>(6 * sizeof(peers::ClosedInterval)));
}

// Closed queries on the same intervals: touching an end, a point, the
// whole coordinate range, and a sequence without intervals.
const std::vector<stabbing::data::SequenceInterval> queries{
    {0, 1, 99},
    {0, 1, 100},
    {0, 150000000, 150000000},
    {0, 150000001, 199999999},
    {0, 200000001, 2147483647},
    {0, 1, 2147483647},
    {1, 6, 10},
    {1, 11, 20},
    {2, 1, 100},
    {1, 5, 5}};
// Ids per query, again ascending. [150000001, 199999999] misses the point interval 150000000 by
// one and reaches [199999999, 2147483647] by its left end alone, hence {0, 3, 5}; the query over
// all coordinates gives {0, 2, 3, 5}.
const std::vector<std::vector<std::uint32_t>> overlapping{
    {}, {0, 3}, {0, 2, 3}, {0, 3, 5}, {5}, {0, 2, 3, 5}, {4}, {}, {}, {1, 4}};

TEST(BuiltStructureTest, IntervalQueriesWhereTheStructureHasThem) {
  const Dataset dataset = groupBySequence(intervals, 3);
  const peers::PeerKind scan{"scan", "none", "none", buildScan, ""};
  std::vector<StructureEntry> entries = structureEntries();
  entries.push_back(peerEntry(scan));
  std::vector<std::uint32_t> ids;
  std::vector<std::string> answering;
  for (const StructureEntry &entry : entries) {
    if (entry.catalog != nullptr) {
      EXPECT_EQ(entry.pointsOnlyBecause, "answers points only") << entry.name;
    }
    // A peer's entry must pass on the reason of its own PeerKind unchanged.
    if (entry.peer != nullptr) {
      EXPECT_EQ(entry.pointsOnlyBecause, entry.peer->pointsOnlyBecause);
    }
    const auto built = entry.build(dataset);
    // A reason that is not empty marks an entry without interval queries: it must throw instead of
    // returning an empty list, which would read as no overlap, and it must not claim to count
    // either.
    if (!entry.pointsOnlyBecause.empty()) {
      EXPECT_THROW(built->overlap(queries[0], ids), std::logic_error)
          << entry.name;
      EXPECT_FALSE(built->countsOverlaps()) << entry.name;
      continue;
    }
    answering.push_back(entry.name);
    // The expected lists hold 16 ids together, which both overlapAll and, where offered,
    // countOverlapAll must return.
    std::int64_t total = 0;
    for (std::size_t k = 0; k < queries.size(); ++k) {
      built->overlap(queries[k], ids);
      std::sort(ids.begin(), ids.end());
      EXPECT_EQ(ids, overlapping[k]) << entry.name << ", query " << k;
      total += static_cast<std::int64_t>(ids.size());
      // The count comes by another way than the list, so it is compared with the expected size for
      // each query and not just in the sum.
      if (built->countsOverlaps()) {
        EXPECT_EQ(built->countOverlap(queries[k]),
                  static_cast<std::int64_t>(overlapping[k].size()))
            << entry.name << ", query " << k;
      }
    }
    EXPECT_EQ(built->overlapAll(queries), total) << entry.name;
    if (built->countsOverlaps()) {
      EXPECT_EQ(built->countOverlapAll(queries), total) << entry.name;
    }
    // Of the structures, only the index (asked any way) counts without
    // listing.
    EXPECT_EQ(built->countsOverlaps(), entry.name.starts_with(indexName))
        << entry.name;
  }
  // Entries keep their order, so the index leads those that answer and the peer appended above
  // closes them. This also shows that the loop got past the continue for both.
  EXPECT_EQ(answering.front(), indexName);
  EXPECT_EQ(answering.back(), "scan");
}

TEST(BuiltStructureTest, NamesAreUniqueAndTheStructuresAllThere) {
  std::vector<std::string> names;
  for (const StructureEntry &entry : structureEntries())
    names.push_back(entry.name);
  for (const char *name : {"forest", "compact-forest", "window-2", "window-16",
                           "back-links", "brute-force"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  // adjacent_find sees equal neighbours only, so the names are sorted first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

} // namespace
} // namespace tamo::compare
