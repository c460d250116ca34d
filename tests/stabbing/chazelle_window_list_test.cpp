// Tests of the Chazelle window list: the windows its sweep cuts, and the
// answers, order and inspection counts of its query.
#include "stabbing/chazelle_window_list.h"

#include "interval_fixture.h"
#include "model/interval_comparer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace tamo {
namespace {

// Builds a ChazelleWindowList over small interval sets and compares its windows, its
// point-to-window table and its query answers with hand-worked tables, then with a brute-force
// scan on random sets. Built sorts the intervals, constructs the structure over them and turns its
// linked lists into plain values: WindowShape for a window, a window number for a table cell,
// Answer for a query. Queries use the parent field of the records as a mark and must leave it
// null, so ask and the random test check it after each call.
struct WindowShape {
  std::int32_t key;
  Spans list;
  friend bool operator==(const WindowShape &, const WindowShape &) = default;
  friend std::ostream &operator<<(std::ostream &out, const WindowShape &w) {
    out << "key " << w.key << " {";
    for (const Span &s : w.list)
      out << ' ' << s;
    return out << " }";
  }
};

struct Built {
  Built(const Spans &spans, std::int32_t range, double delta)
      : set(spans, false), structure(set.array, set.n, range, delta),
        range(range) {}

  // Follows the next links from the head and copies each window with its intervals in list order,
  // so a comparison covers order as well as content. A last window with an empty list is copied
  // too, which is why expected tables end in rows such as {5, {}}.
  std::vector<WindowShape> windows() const {
    std::vector<WindowShape> shapes;
    for (auto *w = structure.windowList().head(); w != nullptr; w = w->next) {
      WindowShape shape{w->value.key, {}};
      for (auto *e = w->value.list.head(); e != nullptr; e = e->next)
        shape.list.push_back(spanOf(e->value));
      shapes.push_back(shape);
    }
    return shapes;
  }

  /// windowAt[1..range] as window numbers, 1 for the first window, 0 for null.
  std::vector<int> windowAt() const {
    std::vector<int> numbers;
    for (std::int32_t x = 1; x <= range; ++x) {
      // Table cells hold window addresses, so the number comes from a walk that compares pointers.
      // A null cell equals no window in the walk and leaves number at 0.
      int number = 0, i = 1;
      for (auto *w = structure.windowList().head(); w != nullptr;
           w = w->next, ++i)
        if (w == structure.windowTable()[x])
          number = i;
      numbers.push_back(number);
    }
    return numbers;
  }

  struct Answer {
    Spans results;
    std::int64_t inspections;
  };
  Answer ask(std::int32_t q, bool onlySearch) {
    // The null entry shows whether the query empties the vector, and the start value 50 whether it
    // adds to the counter instead of resetting it. The 50 is subtracted again in the returned
    // Answer.
    std::vector<interval *> results{nullptr};
    std::int64_t inspections = 50;
    structure.query(q, results, onlySearch, inspections);
    EXPECT_TRUE(noParentSet(set)) << "a mark left behind at q = " << q;
    return {spansOf(results), inspections - 50};
  }

  // Must stay declared before structure: members are built in declaration order, and structure is
  // constructed over set.array and hands out pointers to its records.
  IntervalSet set;
  ChazelleWindowList structure;
  std::int32_t range;
};

// One expected row: the full answer with its inspections, then the onlySearch answer with its own.
// Results are compared in order, not as a set.
struct QueryRow {
  std::int32_t q;
  Spans results;
  std::int64_t inspections;
  Spans onlySearchResults;
  std::int64_t onlySearchInspections;
};

void expectQueries(Built &built, const std::vector<QueryRow> &table) {
  for (const QueryRow &row : table) {
    const auto full = built.ask(row.q, false);
    EXPECT_EQ(full.results, row.results) << "q = " << row.q;
    EXPECT_EQ(full.inspections, row.inspections) << "q = " << row.q;
    // Runs on the structure that has just answered the full query, so state left over from that
    // call would show up here.
    const auto first = built.ask(row.q, true);
    EXPECT_EQ(first.results, row.onlySearchResults)
        << "onlySearch, q = " << row.q;
    EXPECT_EQ(first.inspections, row.onlySearchInspections)
        << "onlySearch, q = " << row.q;
  }
}

TEST(ChazelleWindowListTest, DeltaOne) {
  Built built({{1, 3}, {2, 3}, {3, 5}}, 5, 1.0);
  EXPECT_EQ(built.windows(), (std::vector<WindowShape>{
                                 {1, {{1, 3}}},
                                 {2, {{1, 3}, {2, 3}}},
                                 {3, {{3, 5}}},
                                 {5, {}},
                             }));
  EXPECT_EQ(built.windowAt(), (std::vector<int>{1, 2, 3, 3, 3}));
  // At a window's key the window before it is scanned first, because intervals ending there are
  // listed only in the earlier one. At q = 3 window 2 yields [1,3] and [2,3] and window 3 yields
  // [3,5]: three entries at two inspections each make 6. At q = 2, [1,3] is met in both windows,
  // costing 6 again, but is reported once.
  expectQueries(built, {
                           {1, {{1, 3}}, 2, {{1, 3}}, 2},
                           {2, {{1, 3}, {2, 3}}, 6, {{1, 3}}, 2},
                           {3, {{1, 3}, {2, 3}, {3, 5}}, 6, {{1, 3}}, 2},
                           {4, {{3, 5}}, 2, {{3, 5}}, 2},
                           {5, {{3, 5}}, 2, {{3, 5}}, 2},
                       });
}

TEST(ChazelleWindowListTest, DeltaTwo) {
  Built built({{1, 4}, {2, 6}, {3, 5}, {5, 8}, {7, 7}}, 8, 2.0);
  EXPECT_EQ(built.windows(), (std::vector<WindowShape>{
                                 {1, {{1, 4}, {2, 6}}},
                                 {3, {{1, 4}, {2, 6}, {3, 5}}},
                                 {5, {{2, 6}, {5, 8}}},
                                 {8, {}},
                             }));
  EXPECT_EQ(built.windowAt(), (std::vector<int>{1, 1, 2, 2, 3, 3, 3, 3}));
  // Once the structure is built, the endpoint table holds point intervals alone: [7,7] sits at 7,
  // while right endpoints such as 4, 5, 6 and 8 have empty lists.
  for (std::int32_t x = 0; x <= 8; ++x) {
    const auto &list = built.structure.endpointTable()[x];
    if (x == 7) {
      ASSERT_FALSE(list.isEmpty());
      EXPECT_EQ(list.head(), list.tail());
      EXPECT_EQ(spanOf(list.head()->value), (Span{7, 7}));
    } else {
      EXPECT_TRUE(list.isEmpty()) << x;
    }
  }
  // An entry whose left endpoint lies beyond q costs one inspection, any other costs two. At q =
  // 1, [1,4] takes 2 and [2,6] takes 1, giving 3. At q = 7 the window costs 4 for [2,6] and [5,8],
  // and [7,7] comes from the endpoint table at no cost.
  expectQueries(built, {
                           {1, {{1, 4}}, 3, {{1, 4}}, 2},
                           {2, {{1, 4}, {2, 6}}, 4, {{1, 4}}, 2},
                           {3, {{1, 4}, {2, 6}, {3, 5}}, 10, {{1, 4}}, 2},
                           {4, {{1, 4}, {2, 6}, {3, 5}}, 6, {{1, 4}}, 2},
                           {5, {{2, 6}, {3, 5}, {5, 8}}, 10, {{2, 6}}, 4},
                           {6, {{2, 6}, {5, 8}}, 4, {{2, 6}}, 2},
                           {7, {{5, 8}, {7, 7}}, 4, {{5, 8}}, 4},
                           {8, {{5, 8}}, 4, {{5, 8}}, 4},
                       });
}

TEST(ChazelleWindowListTest, ActiveCountFallingToZeroLeavesAGap) {
  Built built({{1, 2}, {4, 5}}, 5, 2.0);
  EXPECT_EQ(built.windows(), (std::vector<WindowShape>{
                                 {1, {{1, 2}}},
                                 {4, {{4, 5}}},
                                 {5, {}},
                             }));
  EXPECT_EQ(built.windowAt(), (std::vector<int>{1, 1, 0, 2, 2}));
  // Point 3 lies between the two windows and its table cell is null, so the query has no list to
  // scan and counts nothing.
  const auto gap = built.ask(3, false);
  EXPECT_TRUE(gap.results.empty());
  EXPECT_EQ(gap.inspections, 0);
}

TEST(ChazelleWindowListTest, HugeDeltaStartsWindowsOnlyAtEmptiness) {
  Built built({{1, 2}, {2, 5}}, 5, 1e300);
  EXPECT_EQ(built.windows(), (std::vector<WindowShape>{
                                 {1, {{1, 2}}},
                                 {2, {{2, 5}}},
                                 {5, {}},
                             }));
  EXPECT_EQ(built.windowAt(), (std::vector<int>{1, 2, 2, 2, 2}));
  // Point 2 is the key of the second window, so both windows are scanned: [1,2] comes from the
  // first and [2,5] from the second, at two inspections each.
  const auto answer = built.ask(2, false);
  EXPECT_EQ(answer.results, (Spans{{1, 2}, {2, 5}}));
  EXPECT_EQ(answer.inspections, 4);
}

TEST(ChazelleWindowListTest, PointIntervalBeforeTheWindowScan) {
  Built built({{3, 3}, {3, 6}}, 6, 2.0);
  // The closing at 6 empties a copy, which stays the tail window.
  EXPECT_EQ(built.windows(),
            (std::vector<WindowShape>{{3, {{3, 6}}}, {6, {}}}));
  EXPECT_EQ(built.windowAt(), (std::vector<int>{0, 0, 1, 1, 1, 1}));
  // With onlySearch, a point interval that sorts before the first window hit does not end the
  // search. At q = 3 the answer is [3,3] followed by [3,6], and the 2 inspections belong to [3,6].
  expectQueries(built, {
                           {1, {}, 0, {}, 0},
                           {2, {}, 0, {}, 0},
                           {3, {{3, 3}, {3, 6}}, 2, {{3, 3}, {3, 6}}, 2},
                           {4, {{3, 6}}, 2, {{3, 6}}, 2},
                           {6, {{3, 6}}, 2, {{3, 6}}, 2},
                       });
}

TEST(ChazelleWindowListTest, NoWindowWithoutNonPointIntervals) {
  for (const Spans &spans : {Spans{}, Spans{{1, 1}}, Spans{{2, 2}, {4, 4}}}) {
    // The last span has the largest right endpoint in these lists, so it gives the range. The
    // empty list takes range 0, where cell 0 is the whole table.
    const std::int32_t range = spans.empty() ? 0 : spans.back().right;
    Built built(spans, range, 2.0);
    // Point intervals open no window, so what remains is the starting window with key -1 and an
    // empty list.
    EXPECT_EQ(built.windows(), (std::vector<WindowShape>{{-1, {}}}));
    EXPECT_EQ(built.windowAt(), std::vector<int>(static_cast<size_t>(range)));
    EXPECT_EQ(built.structure.windowTable()[0], nullptr);
    for (const Span &s : spans)
      EXPECT_EQ(built.ask(s.left, false).results, Spans{s});
  }
}

TEST(ChazelleWindowListTest, InfiniteOrNanDeltaFindsOnlyPoints) {
  for (double delta : {std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
    Built built({{1, 4}, {2, 2}, {2, 3}}, 4, delta);
    // With these factors no new window is ever started: both non-point intervals collect in the
    // starting window with key -1, which no table cell refers to. A query at 2 therefore finds
    // [2,2] through the endpoint table and inspects nothing.
    EXPECT_EQ(built.windows(),
              (std::vector<WindowShape>{{-1, {{1, 4}, {2, 3}}}}));
    EXPECT_EQ(built.windowAt(), (std::vector<int>{0, 0, 0, 0}));
    const auto answer = built.ask(2, false);
    EXPECT_EQ(answer.results, (Spans{{2, 2}}));
    EXPECT_EQ(answer.inspections, 0);
  }
}

// Several equal point intervals [q,q] are all reported, in list order, at
// the place of the first; reporting only the first lost results.
TEST(ChazelleWindowListTest, ReportsEveryEqualPointInterval) {
  Built built({{2, 5}, {3, 3}, {3, 3}, {3, 3}, {3, 4}}, 5, 2.0);
  const auto full = built.ask(3, false);
  EXPECT_EQ(full.results, (Spans{{2, 5}, {3, 3}, {3, 3}, {3, 3}, {3, 4}}));
  // [2,5] sorts before the points and is a hit, so onlySearch stops there. In the set without
  // windows below, it returns just the first of the equal points.
  const auto first = built.ask(3, true);
  EXPECT_EQ(first.results, (Spans{{2, 5}}));

  Built alone({{3, 3}, {3, 3}}, 4, 2.0); // no window serves 3
  EXPECT_EQ(alone.ask(3, false).results, (Spans{{3, 3}, {3, 3}}));
  EXPECT_EQ(alone.ask(3, true).results, (Spans{{3, 3}}));
}

// Random sets against a brute-force scan: the reported multiset, the
// IntervalComparer order, and no mark left behind.
TEST(ChazelleWindowListTest, AgreesWithBruteForceOnRandomSets) {
  std::mt19937 generator(77);
  const IntervalComparer order;
  for (double delta : {0.00001, 1.0, 1.5, 2.0, 3.0, 10.0, 1e300}) {
    for (int round = 0; round < 600; ++round) {
      const std::int32_t range =
          1 + static_cast<std::int32_t>(generator() % 30);
      const std::int32_t count = static_cast<std::int32_t>(generator() % 25);
      const Spans spans = randomSpans(generator, count, range, true);
      Built built(spans, range, delta);
      // Starts at 0, which lies outside all intervals because randomSpans draws endpoints from 1
      // upwards; the expected answer there is empty.
      for (std::int32_t q = 0; q <= range; ++q) {
        for (bool onlySearch : {false, true}) {
          std::vector<interval *> results;
          std::int64_t inspections = 0;
          built.structure.query(q, results, onlySearch, inspections);
          ASSERT_TRUE(noParentSet(built.set));
          for (std::size_t i = 1; i < results.size(); ++i)
            ASSERT_FALSE(order.isLess(*results[i], *results[i - 1]))
                << "out of order, delta " << delta << ", q = " << q;
          const Spans expected = bruteForce(spans, q);
          if (onlySearch) {
            // Two is the limit because a point interval may precede the first window hit. Which
            // hits come back is left open: each must belong to the full answer, and the result may
            // be empty only when the full answer is.
            ASSERT_LE(results.size(), 2u);
            for (const Span &s : spansOf(results))
              ASSERT_TRUE(std::count(expected.begin(), expected.end(), s));
            ASSERT_EQ(results.empty(), expected.empty());
          } else {
            ASSERT_EQ(sortedCopy(spansOf(results)), expected)
                << "delta " << delta << ", round " << round << ", q = " << q;
          }
        }
      }
    }
  }
}

} // namespace
} // namespace tamo
