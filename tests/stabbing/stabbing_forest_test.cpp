// Tests of the stabbing forest: the links, tops and endpoint lists it builds
// and the answers and inspection counts of its query.
#include "stabbing/stabbing_forest.h"

#include "interval_fixture.h"
#include "worked_example.h"

#include <gtest/gtest.h>

#include <random>

namespace tamo {
namespace {

// Checks the StabbingForest from the inside out: the links it writes into the records, its tops
// and endpoint tables, and the answers, order and inspection counts of its queries. The fixture
// holds one worked example for the first tests; later ones build small sets with hand-counted
// inspections and random sets compared with a brute-force scan. ask wraps a query and returns
// plain endpoints. The forest lives partly in the records of the IntervalSet, so each set must
// outlive its forest and serves one forest here.
struct Answer {
  Spans results;
  std::int64_t inspections;
};

Answer ask(const StabbingForest &forest, std::int32_t q,
           bool onlySearch = false) {
  std::vector<interval *> results{nullptr}; // the query must empty it
  // Starting at 100 shows that the query adds to the counter; the difference is what the query
  // itself counted.
  std::int64_t inspections = 100;
  forest.query(q, results, onlySearch, inspections);
  return {spansOf(results), inspections - 100};
}

class WorkedExample : public ::testing::Test {
protected:
  // Must be declared before forest, whose constructor sorts nothing itself but links the records
  // of this array. GoogleTest makes a new fixture for each test, so the links are always fresh.
  IntervalSet set{workedExample, true};
  StabbingForest forest{set.array, set.n, 14};
  interval *at(Span s) { return set.find(s); }
  const interval *root() const { return &forest.sentinel(); }
};

TEST_F(WorkedExample, LinksTheContainmentForest) {
  // [2,4] shares its left endpoint with the longer [2,10] and so hangs on that record's
  // nextSameLeft chain. It has no parent, child or sibling links of its own.
  interval *chained = at({2, 4});
  EXPECT_EQ(at({2, 10})->nextSameLeft, chained);
  EXPECT_EQ(chained->parent, nullptr);
  EXPECT_EQ(chained->firstChild, nullptr);
  EXPECT_EQ(chained->nextSibling, nullptr);

  struct Links {
    Span node;
    const interval *parent, *firstChild, *nextSibling;
  };
  // Siblings run from the largest left endpoint to the smallest: the first child of [1,12] is
  // [11,11], whose nextSibling is [2,10]. Topmost intervals have the sentinel as parent, not null.
  for (const Links &l : {
           Links{{1, 12}, root(), at({11, 11}), nullptr},
           Links{{2, 10}, at({1, 12}), at({5, 9}), nullptr},
           Links{{11, 11}, at({1, 12}), nullptr, at({2, 10})},
           Links{{3, 7}, at({2, 10}), at({4, 6}), nullptr},
           Links{{5, 9}, at({2, 10}), nullptr, at({3, 7})},
           Links{{4, 6}, at({3, 7}), nullptr, nullptr},
       }) {
    const interval *node = at(l.node);
    EXPECT_EQ(node->parent, l.parent) << l.node;
    EXPECT_EQ(node->firstChild, l.firstChild) << l.node;
    EXPECT_EQ(node->nextSibling, l.nextSibling) << l.node;
  }
  EXPECT_EQ(forest.sentinel().firstChild, at({1, 12}));
  EXPECT_EQ(forest.sentinel().parent, nullptr);
}

TEST_F(WorkedExample, TopsAndClosingEntries) {
  // The pair {-1,-1} is what spanOf returns for a null pointer, here for points no interval
  // contains. At 5 to 9 the entry is [5,9], the containing interval with the largest left
  // endpoint.
  const Spans tops{{-1, -1}, {1, 12},  {2, 10}, {3, 7},   {4, 6},
                   {5, 9},   {5, 9},   {5, 9},  {5, 9},   {5, 9},
                   {2, 10},  {11, 11}, {1, 12}, {-1, -1}, {-1, -1}};
  for (std::int32_t x = 0; x <= 14; ++x)
    EXPECT_EQ(spanOf(forest.topsTable()[x]), tops[static_cast<size_t>(x)]) << x;

  const Span noEntry{-1, -1};
  // An interval is entered at its right endpoint, as [4,6] at 6. Nothing is entered at 4, because
  // [2,4] is chained and has no entry of its own.
  const Spans closing{noEntry, noEntry,  noEntry, noEntry, noEntry,
                      noEntry, {4, 6},   {3, 7},  noEntry, {5, 9},
                      {2, 10}, {11, 11}, {1, 12}, noEntry, noEntry};
  for (std::int32_t x = 0; x <= 14; ++x) {
    const auto &list = forest.endpointTable()[x];
    const Span expected = closing[static_cast<size_t>(x)];
    if (expected == noEntry) {
      EXPECT_TRUE(list.isEmpty()) << x;
      continue;
    }
    // Has to be an ASSERT, since the lines below dereference the head. Equal head and tail then
    // mean exactly one entry.
    ASSERT_FALSE(list.isEmpty()) << x;
    EXPECT_EQ(list.head(), list.tail()) << x;
    EXPECT_EQ(spanOf(list.head()->value), expected) << x;
  }
}

TEST_F(WorkedExample, QueriesReportInOrderWithTheirInspections) {
  for (const WorkedQuery &row : workedExampleQueries) {
    const Answer answer = ask(forest, row.q);
    EXPECT_EQ(answer.results, row.results) << "q = " << row.q;
    EXPECT_EQ(answer.inspections, row.inspections) << "q = " << row.q;

    const Answer first = ask(forest, row.q, true);
    // With onlySearch the answer is the first interval of the full one, read from the tops table,
    // hence the zero inspections below.
    const Spans top = row.results.empty() ? Spans{} : Spans{row.results[0]};
    EXPECT_EQ(first.results, top) << "onlySearch, q = " << row.q;
    EXPECT_EQ(first.inspections, 0) << "onlySearch, q = " << row.q;
  }
}

TEST(StabbingForestTest, SmallSets) {
  struct Row {
    const char *what;
    Spans spans;
    std::int32_t range;
    std::int32_t q;
    Spans results;
    std::int64_t inspections;
  };
  // The top and its ancestors are reported without inspection, because a parent contains whatever
  // its child contains: [4,4] and [2,6] cost 0. Chained records and siblings are inspected. At 7,
  // [1,5] is looked at beside [3,8] and rejected, which costs 1; at 4 it is a hit for the same
  // cost.
  const Row table[] = {
      {"empty", {}, 0, 0, {}, 0},
      {"single", {{3, 5}}, 6, 4, {{3, 5}}, 0},
      {"single, outside", {{3, 5}}, 6, 6, {}, 0},
      {"range 1", {{1, 1}}, 1, 1, {{1, 1}}, 0},
      {"point among others", {{2, 6}, {4, 4}}, 6, 4, {{4, 4}, {2, 6}}, 0},
      {"equal", {{4, 6}, {4, 6}}, 6, 5, {{4, 6}, {4, 6}}, 1},
      {"same left", {{3, 9}, {3, 5}}, 9, 7, {{3, 9}}, 1},
      {"same right", {{2, 8}, {5, 8}}, 8, 8, {{5, 8}, {2, 8}}, 0},
      {"crossing", {{1, 5}, {3, 8}}, 8, 4, {{3, 8}, {1, 5}}, 1},
      {"crossing", {{1, 5}, {3, 8}}, 8, 7, {{3, 8}}, 1},
      {"crossing", {{1, 5}, {3, 8}}, 8, 2, {{1, 5}}, 0},
  };
  for (const Row &row : table) {
    IntervalSet set(row.spans, true);
    StabbingForest forest(set.array, set.n, row.range);
    const Answer answer = ask(forest, row.q);
    EXPECT_EQ(answer.results, row.results) << row.what << ", q = " << row.q;
    EXPECT_EQ(answer.inspections, row.inspections) << row.what;
  }
}

TEST(StabbingForestTest, ShapesOfTheForest) {
  // Same right endpoint: the inner interval closes first, under the outer.
  IntervalSet sameRight({{2, 8}, {5, 8}}, true);
  StabbingForest a(sameRight.array, sameRight.n, 8);
  EXPECT_EQ(sameRight.find({5, 8})->parent, sameRight.find({2, 8}));
  EXPECT_EQ(sameRight.find({2, 8})->parent, &a.sentinel());

  // Crossing: both under the root, the later one first.
  IntervalSet crossing({{1, 5}, {3, 8}}, true);
  StabbingForest b(crossing.array, crossing.n, 8);
  EXPECT_EQ(b.sentinel().firstChild, crossing.find({3, 8}));
  EXPECT_EQ(crossing.find({3, 8})->nextSibling, crossing.find({1, 5}));
  // Points 1 and 2 lie in [1,5] alone. From 3 on [3,8] is the top, also at 3 to 5 where both
  // intervals contain the point, as it has the larger left endpoint.
  for (std::int32_t x = 1; x <= 8; ++x)
    EXPECT_EQ(b.topsTable()[x],
              crossing.find(x <= 2 ? Span{1, 5} : Span{3, 8}));

  // Equal intervals: only the first has entries and a place in the forest.
  IntervalSet equal({{4, 6}, {4, 6}}, true);
  StabbingForest c(equal.array, equal.n, 6);
  EXPECT_EQ(equal.array[0].nextSameLeft, &equal.array[1]);
  EXPECT_EQ(equal.array[1].parent, nullptr);
  EXPECT_EQ(c.topsTable()[5], &equal.array[0]);
  EXPECT_EQ(c.endpointTable()[6].head(), c.endpointTable()[6].tail());

  // Nothing at all.
  IntervalSet none({}, true);
  // With no intervals and range 0 the tops table still has its cell 0, which must be null.
  StabbingForest d(none.array, 0, 0);
  EXPECT_EQ(d.topsTable()[0], nullptr);
  EXPECT_EQ(d.sentinel().firstChild, nullptr);
}

// The answers of many random sets against a brute-force scan, with the
// query's promises: tops[q] first, at most three inspections per result.
TEST(StabbingForestTest, AgreesWithBruteForceOnRandomSets) {
  std::mt19937 generator(2024);
  for (int round = 0; round < 3000; ++round) {
    const std::int32_t range = 1 + static_cast<std::int32_t>(generator() % 30);
    const std::int32_t count = static_cast<std::int32_t>(generator() % 25);
    const Spans spans = randomSpans(generator, count, range, true);
    IntervalSet set(spans, true);
    StabbingForest forest(set.array, set.n, range);
    for (std::int32_t q = 0; q <= range; ++q) {
      std::vector<interval *> results;
      std::int64_t inspections = 0;
      forest.query(q, results, false, inspections);
      ASSERT_EQ(sortedCopy(spansOf(results)), bruteForce(spans, q))
          << "round " << round << ", q = " << q;
      // The front is compared before the sort further down rearranges the vector, and only when
      // there is one to read.
      if (!results.empty()) {
        ASSERT_EQ(results.front(), forest.topsTable()[q]);
      }
      // For an empty answer this bound demands that nothing was inspected at all.
      ASSERT_LE(inspections, 3 * static_cast<std::int64_t>(results.size()));
      // Sorting the pointers brings a repeated record next to itself. The comparison of endpoints
      // cannot see this case: of two equal intervals, one reported twice and the other left out
      // would give the same list.
      std::sort(results.begin(), results.end());
      ASSERT_EQ(std::adjacent_find(results.begin(), results.end()),
                results.end())
          << "a record reported twice";
    }
  }
}

} // namespace
} // namespace tamo
