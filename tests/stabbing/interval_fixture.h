// Test helpers: interval sets built from endpoint lists, and a brute-force
// stabbing scan to compare the structures with.
#ifndef TAMO_TESTS_STABBING_INTERVAL_FIXTURE_H
#define TAMO_TESTS_STABBING_INTERVAL_FIXTURE_H

#include "basic/range_array.h"
#include "model/interval.h"
#include "workload/workload.h"

#include <algorithm>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

namespace tamo {

/// A closed interval [left, right] by its endpoints.
struct Span {
  std::int32_t left;
  std::int32_t right;
  friend bool operator==(const Span &, const Span &) = default;
  friend auto operator<=>(const Span &, const Span &) = default;
  friend std::ostream &operator<<(std::ostream &out, const Span &s) {
    return out << '[' << s.left << ',' << s.right << ']';
  }
};

using Spans = std::vector<Span>;

/// The driver's interval array for a given set: sorted the way the chosen
/// structure needs, link fields null, exactly as a benchmark run leaves it.
struct IntervalSet {
  IntervalSet(const Spans &spans, bool forStabbingForest)
      : n(static_cast<std::int32_t>(spans.size())),
        array(0, static_cast<std::int32_t>(spans.size()) - 1) {
    for (std::int32_t k = 0; k < n; ++k) {
      array[k] = interval{};
      array[k].left = spans[static_cast<std::size_t>(k)].left;
      array[k].right = spans[static_cast<std::size_t>(k)].right;
    }
    sortIntervals(array, n, forStabbingForest);
  }

  /// The first record (in sorted order) with these endpoints.
  interval *find(Span s) {
    for (std::int32_t k = 0; k < n; ++k)
      if (array[k].left == s.left && array[k].right == s.right)
        return &array[k];
    return nullptr;
  }

  std::int32_t n;
  RangeArray<interval> array;
};

inline Span spanOf(const interval *i) {
  return i == nullptr ? Span{-1, -1} : Span{i->left, i->right};
}

inline Spans spansOf(const std::vector<interval *> &results) {
  Spans spans;
  for (const interval *i : results)
    spans.push_back(spanOf(i));
  return spans;
}

/// Every span of the set that contains q, sorted.
inline Spans bruteForce(const Spans &spans, std::int32_t q) {
  Spans hits;
  for (const Span &s : spans)
    if (s.left <= q && q <= s.right)
      hits.push_back(s);
  std::sort(hits.begin(), hits.end());
  return hits;
}

inline Spans sortedCopy(Spans spans) {
  std::sort(spans.begin(), spans.end());
  return spans;
}

/// A random set in 1..range mixing nested, crossing, point and (when asked)
/// equal intervals.
inline Spans randomSpans(std::mt19937 &generator, std::int32_t count,
                         std::int32_t range, bool allowEqual) {
  Spans spans;
  std::uniform_int_distribution<std::int32_t> coordinate(1, range);
  while (static_cast<std::int32_t>(spans.size()) < count) {
    std::int32_t a = coordinate(generator);
    std::int32_t b = generator() % 4 == 0 ? a : coordinate(generator);
    if (a > b)
      std::swap(a, b);
    const Span s{a, b};
    const bool seen = std::find(spans.begin(), spans.end(), s) != spans.end();
    if (seen && !allowEqual)
      continue;
    spans.push_back(s);
    if (allowEqual && generator() % 8 == 0)
      spans.push_back(s);
  }
  spans.resize(static_cast<std::size_t>(count));
  return spans;
}

/// True when every interval's `parent` is null.
inline bool noParentSet(IntervalSet &set) {
  for (std::int32_t k = 0; k < set.n; ++k)
    if (set.array[k].parent != nullptr)
      return false;
  return true;
}

} // namespace tamo

#endif
