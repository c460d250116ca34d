// Tests of the compact stabbing forest: its layout on the worked example, and
// answers, order and inspections identical to the stabbing forest's.
#include "stabbing/compact_stabbing_forest.h"

#include "interval_fixture.h"
#include "stabbing/stabbing_forest.h"
#include "worked_example.h"
#include "workload/random_source.h"
#include "workload/workload.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace tamo {
namespace {

using compact_forest_internal::Inspector;
using Node = compact_forest_internal::Node;

// Checks the compact stabbing forest in three ways: its node array and tops against a hand-worked
// layout, its answers and inspection counts against StabbingForest over the same records, and its
// queries from several threads at once. Inspector opens the internal nodes to the layout test.
// expectSameAsStabbingForest does the comparison for the random, workload and extreme sets. The
// compact forest must be built first there, since the other forest writes links into the shared
// records.
TEST(CompactStabbingForestTest, WorkedExampleQueries) {
  IntervalSet set(workedExample, true);
  const CompactStabbingForest forest(set.array, set.n, workedExampleRange);
  for (const WorkedQuery &row : workedExampleQueries) {
    for (bool onlySearch : {false, true}) {
      std::vector<interval *> results{nullptr}; // the query must empty it
      std::int64_t inspections = 100;
      forest.query(row.q, results, onlySearch, inspections);
      // With onlySearch a non-empty answer shrinks to its first interval, which the query gets
      // without any inspection. The test for emptiness keeps front() away from an empty vector.
      const Spans expected = !onlySearch || row.results.empty()
                                 ? row.results
                                 : Spans{row.results.front()};
      EXPECT_EQ(spansOf(results), expected)
          << "q = " << row.q << ", onlySearch " << onlySearch;
      EXPECT_EQ(inspections - 100, onlySearch ? 0 : row.inspections)
          << "q = " << row.q << ", onlySearch " << onlySearch;
    }
  }
}

// Pre-order with children in the forest's child order (largest left first):
// [1,12], [11,11], [2,10], [5,9], [3,7], [4,6]; [2,4] is [2,10]'s chain.
TEST(CompactStabbingForestTest, WorkedExampleLayout) {
  IntervalSet set(workedExample, true);
  const CompactStabbingForest forest(set.array, set.n, workedExampleRange);
  constexpr std::uint32_t none = compact_forest_internal::none;
  struct Row {
    Span interval;
    std::uint32_t size;
    bool lastChild;
    std::uint32_t parent;
  };
  // Six nodes stand for seven records, because the chained [2,4] gets no node. Sizes count the
  // node itself, so v plus size is the next sibling: [11,11] at 1 has size 1 and is followed by
  // [2,10] at 2, and [5,9] at 3 by [3,7] at 4. The parent column holds node numbers too.
  const Row rows[] = {
      {{1, 12}, 6, true, none}, {{11, 11}, 1, false, 0}, {{2, 10}, 4, true, 0},
      {{5, 9}, 1, false, 2},    {{3, 7}, 2, true, 2},    {{4, 6}, 1, true, 4},
  };
  ASSERT_EQ(Inspector::forestSize(forest), std::size(rows));
  for (std::uint32_t v = 0; v < std::size(rows); ++v) {
    const Node &node = Inspector::node(forest, v);
    const Row &row = rows[v];
    // The place word carries an array index in its low bits and the chain flag in a separate bit,
    // so the index has to be masked out before use.
    const auto place = static_cast<std::int32_t>(
        node.place & compact_forest_internal::lowBits);
    EXPECT_EQ(&set.array[place], set.find(row.interval)) << v;
    EXPECT_EQ((node.place & compact_forest_internal::chainBit) != 0,
              (row.interval == Span{2, 10}))
        << v;
    EXPECT_EQ(node.right, row.interval.right) << v;
    EXPECT_EQ(node.extent & ~compact_forest_internal::lastChildBit, row.size)
        << v;
    EXPECT_EQ((node.extent & compact_forest_internal::lastChildBit) != 0,
              row.lastChild)
        << v;
    EXPECT_EQ(node.parent, row.parent) << v;
  }
  // For each x, the number of the containing node with the largest left endpoint, or none. Point 7
  // lies in [1,12], [2,10], [3,7] and [5,9], so its entry is 3, the node of [5,9]. The fifteen
  // entries serve x = 0 to 14.
  const std::uint32_t tops[] = {none, 0, 2, 4, 5, 3,    3,   3,
                                3,    3, 2, 1, 0, none, none};
  for (std::int32_t x = 0; x <= workedExampleRange; ++x)
    EXPECT_EQ(Inspector::top(forest, x), tops[x]) << x;
}

/// Builds both forests over one array and asks every point of 0..range:
/// the same records in the same order, the same inspections.
void expectSameAsStabbingForest(IntervalSet &set, std::int32_t range,
                                const std::string &what) {
  const CompactStabbingForest compact(set.array, set.n, range);
  // Has to run between the two constructions: the stabbing forest built next sets parent in these
  // same records, after which a write by the compact forest could not be told apart.
  for (std::int32_t k = 0; k < set.n; ++k)
    ASSERT_EQ(set.array[k].parent, nullptr)
        << what << ": the compact forest wrote into a record";
  const StabbingForest forest(set.array, set.n, range);
  // Both vectors are reused across all points, so a query that failed to clear its results would
  // be noticed. They hold record pointers, so equal intervals must also come back in the same
  // order.
  std::vector<interval *> expected;
  std::vector<interval *> actual;
  for (std::int32_t q = 0; q <= range; ++q) {
    for (bool onlySearch : {false, true}) {
      std::int64_t expectedInspections = 0;
      std::int64_t actualInspections = 0;
      forest.query(q, expected, onlySearch, expectedInspections);
      compact.query(q, actual, onlySearch, actualInspections);
      ASSERT_EQ(actual, expected) << what << ", q = " << q;
      ASSERT_EQ(actualInspections, expectedInspections)
          << what << ", q = " << q;
    }
  }
}

IntervalSet fromWorkload(std::int32_t n, std::int32_t range, bool exponential,
                         RandomSource &random) {
  RangeArray<interval> array(0, n - 1);
  generateSortedWorkload(array, n, range, exponential, true, random, [] {});
  // Only the endpoints are carried over. IntervalSet then makes fresh records with null links and
  // sorts them for the stabbing forest.
  Spans spans;
  for (std::int32_t k = 0; k < n; ++k)
    spans.push_back({array[k].left, array[k].right});
  return IntervalSet(spans, true);
}

TEST(CompactStabbingForestTest, SameAsStabbingForestOnRandomSmallSets) {
  std::mt19937 generator(77);
  for (int round = 0; round < 3000; ++round) {
    const std::int32_t range = 1 + static_cast<std::int32_t>(generator() % 40);
    const std::int32_t count = static_cast<std::int32_t>(generator() % 40);
    IntervalSet set(randomSpans(generator, count, range, true), true);
    expectSameAsStabbingForest(set, range, "round " + std::to_string(round));
    // A failed ASSERT in the helper leaves only the helper, so the loop has to ask for the failure
    // and stop by itself.
    if (HasFatalFailure())
      return;
  }
}

TEST(CompactStabbingForestTest, SameAsStabbingForestOnWorkloads) {
  RandomSource random;
  // The sizes reach from a single interval to 30000 for the exponential shape; the uniform shape
  // takes 3000 a second time instead. The range is twice n throughout.
  for (bool exponential : {false, true})
    for (std::int32_t n : {1, 2, 50, 3000, exponential ? 30000 : 3000}) {
      IntervalSet set = fromWorkload(n, 2 * n, exponential, random);
      expectSameAsStabbingForest(
          set, 2 * n,
          (exponential ? "exponential n = " : "uniform n = ") +
              std::to_string(n));
      if (HasFatalFailure())
        return;
    }
}

// Extreme shapes: a chain of 5,000 records with one left endpoint (equal ones
// among them), a nesting 5,000 deep, a comb of 5,000 point intervals under
// one parent, and a staircase of crossing intervals.
TEST(CompactStabbingForestTest, SameAsStabbingForestOnExtremeShapes) {
  constexpr std::int32_t count = 5000;
  // Right endpoints run from 5 to 3004. The remainder starts over at i = 3000, so the first 2000
  // intervals occur twice, [5,5] among them.
  Spans chain;
  for (std::int32_t i = 0; i < count; ++i)
    chain.push_back({5, 5 + (i % 3000)});
  // Runs from [1,10000] down to [5000,5001], each interval strictly inside the one before it.
  Spans nesting;
  for (std::int32_t i = 1; i <= count; ++i)
    nesting.push_back({i, 2 * count + 1 - i});
  Spans comb{{1, 2 * count + 1}};
  for (std::int32_t i = 1; i <= count; ++i)
    comb.push_back({2 * i, 2 * i});
  // Point 600, for example, lies in the 501 intervals from [100,600] to [600,1100], none of which
  // contains another.
  Spans staircase; // each crossing the next: siblings with long walks
  for (std::int32_t i = 1; i <= count; ++i)
    staircase.push_back({i, i + 500});
  struct Shape {
    const char *what;
    const Spans &spans;
    std::int32_t range;
  };
  // Shape refers to the span lists above instead of copying them. A failure in one shape does not
  // stop the others, as the loop does not ask for it.
  for (const Shape &shape :
       {Shape{"chain", chain, 3010}, Shape{"nesting", nesting, 2 * count + 1},
        Shape{"comb", comb, 2 * count + 1},
        Shape{"staircase", staircase, count + 500}}) {
    IntervalSet set(shape.spans, true);
    expectSameAsStabbingForest(set, shape.range, shape.what);
  }
}

// Queries write nothing, so threads sharing one structure must each get the
// answers one thread gets.
TEST(CompactStabbingForestTest, ThreadsShareOneStructure) {
  RandomSource random;
  constexpr std::int32_t n = 20000;
  IntervalSet set = fromWorkload(n, 2 * n, true, random);
  const CompactStabbingForest forest(set.array, n, 2 * n);
  // One thread fills these before the others start; afterwards they are only read, so the threads
  // need no lock for them.
  std::vector<std::vector<interval *>> expected(2 * n + 1);
  std::vector<std::int64_t> expectedInspections(2 * n + 1);
  for (std::int32_t q = 0; q <= 2 * n; ++q)
    forest.query(q, expected[q], false, expectedInspections[q]);

  constexpr int threadCount = 8;
  // Each thread increments its own element, and the sums are read after the joins, so no two
  // threads touch the same counter.
  std::vector<int> mismatches(threadCount, 0);
  std::vector<std::thread> threads;
  // t is captured by value because the loop changes it while earlier threads are already running;
  // the rest is shared by reference.
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([&, t] {
      std::vector<interval *> results;
      // Thread 1 starts with the points 1, 4 and 7, thread 2 with 2, 7 and 12. The largest product
      // plus offset is 600007, well within 32 bits.
      for (std::int32_t i = 0; i <= 2 * n; ++i) {
        // Each thread its own order through the points.
        const std::int32_t q = (i * (2 * t + 1) + t) % (2 * n + 1);
        std::int64_t inspections = 0;
        forest.query(q, results, false, inspections);
        if (results != expected[q] || inspections != expectedInspections[q])
          ++mismatches[t];
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  for (int t = 0; t < threadCount; ++t)
    EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

} // namespace
} // namespace tamo
