// The index against the compact forest and a brute-force scan on the shapes
// real data takes: many small sequences, one interval over everything, deep
// nesting, disjoint records, identical records.
#include "catalog/structure_catalog.h"
#include "stabbing/interval_fixture.h"

#include <stabbing/interval_index.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace tamo {
namespace {

struct Shape {
  const char *name;
  Spans spans;
  std::int32_t range;
};

std::vector<Shape> shapes() {
  std::mt19937 random(3);
  std::vector<Shape> all;
  Shape nested{"deep nesting", {}, 4001};
  for (std::int32_t i = 1; i <= 2000; ++i)
    nested.spans.push_back({i, 4001 - i});
  all.push_back(nested);
  Shape disjoint{"disjoint records", {}, 60000};
  for (std::int32_t i = 0; i < 5000; ++i)
    disjoint.spans.push_back({12 * i + 1, 12 * i + 6});
  all.push_back(disjoint);
  Shape spanning{"one interval over everything",
                 randomSpans(random, 3000, 20000, true), 20000};
  spanning.spans.push_back({1, 20000});
  all.push_back(spanning);
  Shape identical{"identical records", Spans(500, Span{40, 90}), 100};
  identical.spans.push_back({90, 90});
  all.push_back(identical);
  all.push_back({"mixed", randomSpans(random, 4000, 3000, true), 3000});
  // As a file sorted by start and end gives them: equal begins come
  // shortest first, the reverse of the order the forest opens them in.
  Shape sorted{"sorted by begin, then end",
               randomSpans(random, 4000, 1500, true), 1500};
  std::sort(sorted.spans.begin(), sorted.spans.end());
  all.push_back(sorted);
  return all;
}

/// The answers at q as a sorted list of spans, the index's by its ids.
Spans indexAnswer(const stabbing::IntervalIndex &index, const Spans &spans,
                  std::int32_t q) {
  std::vector<stabbing::RecordId> ids;
  index.stab(0, q, ids);
  Spans found;
  for (const stabbing::RecordId id : ids)
    found.push_back(spans[static_cast<std::size_t>(id)]);
  return sortedCopy(found);
}

TEST(IndexShapesTest, SameAnswersAsTheCompactForestAndTheScan) {
  for (const Shape &shape : shapes()) {
    stabbing::IntervalIndex::Builder builder(stabbing::Convention::closed);
    for (const Span &s : shape.spans)
      builder.add("chr1", s.left, s.right);
    const stabbing::IntervalIndex index = builder.build();
    IntervalSet set(shape.spans, true);
    const CompactStabbingForest compact(set.array, set.n, shape.range);
    std::vector<interval *> results;
    std::int64_t inspections = 0;
    for (std::int32_t q = 0; q <= shape.range; ++q) {
      compact.query(q, results, false, inspections);
      const Spans expected = sortedCopy(spansOf(results));
      ASSERT_EQ(expected, bruteForce(shape.spans, q)) << shape.name << " " << q;
      ASSERT_EQ(indexAnswer(index, shape.spans, q), expected)
          << shape.name << " at " << q;
      ASSERT_EQ(index.countStab(0, q),
                static_cast<std::int64_t>(expected.size()));
    }
  }
}

/// Thousands of sequences of one to a few records each, as scaffold-level
/// assemblies have, with points on every sequence and on none.
TEST(IndexShapesTest, ManySmallSequences) {
  std::mt19937 random(11);
  constexpr int sequences = 3000;
  std::vector<Spans> perSequence(sequences);
  stabbing::IntervalIndex::Builder builder(stabbing::Convention::closed);
  std::vector<std::pair<int, Span>> order;
  for (int k = 0; k < sequences; ++k) {
    perSequence[k] =
        randomSpans(random, 1 + static_cast<int>(random() % 5), 50, true);
    for (const Span &s : perSequence[k])
      order.push_back({k, s});
  }
  // Records of one sequence need not come together.
  std::shuffle(order.begin(), order.end(), random);
  std::vector<std::pair<int, Span>> byId;
  for (const auto &[k, s] : order) {
    builder.add("scaffold" + std::to_string(k), s.left, s.right);
    byId.push_back({k, s});
  }
  const stabbing::IntervalIndex index = builder.build();
  EXPECT_EQ(index.sequenceNames().size(), static_cast<std::size_t>(sequences));
  std::vector<stabbing::RecordId> ids;
  for (int k = 0; k < sequences; ++k)
    for (std::int32_t q = 0; q <= 51; ++q) {
      index.stab("scaffold" + std::to_string(k), q, ids);
      Spans found;
      for (const stabbing::RecordId id : ids) {
        ASSERT_EQ(byId[static_cast<std::size_t>(id)].first, k);
        found.push_back(byId[static_cast<std::size_t>(id)].second);
      }
      ASSERT_EQ(sortedCopy(found), bruteForce(perSequence[k], q))
          << "scaffold" << k << " at " << q;
    }
  index.stab("scaffold" + std::to_string(sequences), 10, ids);
  EXPECT_TRUE(ids.empty());
}

} // namespace
} // namespace tamo
