// Tests of the index's radix sort and its nearly-sorted path against
// std::stable_sort, on the keys construction makes: equal begins, equal ends,
// and the extremes of 32 and 64 bits.
#include "index/radix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace stabbing::index_internal {
namespace {

// Each key carries its input position, so a later comparison can tell equal keys apart: {5, 3, 5}
// becomes (5,0), (3,1), (5,2), and only a stable sort ends with 0 before 2.
std::vector<KeyedIndex> withIndices(const std::vector<std::uint64_t> &keys) {
  std::vector<KeyedIndex> items;
  for (std::size_t k = 0; k < keys.size(); ++k)
    items.push_back({keys[k], static_cast<std::uint32_t>(k)});
  return items;
}

void expectSortedLikeStableSort(const std::vector<std::uint64_t> &keys,
                                const char *what) {
  std::vector<KeyedIndex> expected = withIndices(keys);
  std::stable_sort(
      expected.begin(), expected.end(),
      [](const KeyedIndex &a, const KeyedIndex &b) { return a.key < b.key; });
  // Items and buffer are made afresh for each path, so the second never receives what the first
  // has already sorted.
  for (const bool nearly : {false, true}) {
    std::vector<KeyedIndex> items = withIndices(keys), buffer;
    if (nearly)
      sortNearlySorted(items, buffer);
    else
      radixSort(items, buffer);
    // The sizes must agree first, because the loop indexes expected by positions of items.
    ASSERT_EQ(items.size(), expected.size()) << what;
    for (std::size_t k = 0; k < items.size(); ++k) {
      ASSERT_EQ(items[k].key, expected[k].key) << what << " at " << k;
      ASSERT_EQ(items[k].index, expected[k].index)
          << what << ": equal keys out of their order at " << k;
    }
  }
}

/// The opening-order key: begin in the high half, the end reversed in the
/// low half.
std::uint64_t openingKey(std::uint32_t begin, std::uint32_t end) {
  // Begin is widened before the shift, since shifting a 32-bit value by 32 is undefined. At equal
  // begins the later end gives the smaller key: end 20 gives a low half of 0xFFFFFFEB, end 10
  // gives 0xFFFFFFF5, so the longer record sorts first.
  return (std::uint64_t{begin} << 32) | (0xFFFFFFFFu - end);
}

TEST(RadixSortTest, AgreesWithStableSortOnEveryKindOfKey) {
  std::mt19937_64 random(7);
  // The sizes cover no items, one item, both sides of 256, and more than 65,536.
  for (const std::size_t n : {0, 1, 2, 255, 256, 257, 5000, 70000}) {
    std::vector<std::uint64_t> uniform, equalBegins, equalEnds, extremes,
        fewValues, nearlySorted, reversed;
    for (std::size_t k = 0; k < n; ++k) {
      uniform.push_back(random());
      // The high halves are all alike, so only the low 32 bits decide the order.
      equalBegins.push_back(
          openingKey(12345, static_cast<std::uint32_t>(random())));
      // At most 1000 different keys arise, so the larger sizes must repeat some and test
      // stability.
      equalEnds.push_back(
          openingKey(static_cast<std::uint32_t>(random() % 1000), 77));
      // openingKey(0, 0) equals 0xFFFFFFFF, so that value is drawn twice as often as the others.
      const std::uint64_t edges[] = {0,
                                     1,
                                     0xFFFFFFFFu,
                                     0x100000000u,
                                     std::uint64_t{1} << 63,
                                     UINT64_MAX,
                                     UINT64_MAX - 1,
                                     openingKey(0xFFFFFFFFu, 0xFFFFFFFFu),
                                     openingKey(0, 0)};
      extremes.push_back(edges[random() % 9]);
      fewValues.push_back(random() % 3);
      // Keys rise by 10 with a jitter of 0 to 24, so a key can exceed the ones one or two places
      // later (24 against 20) but not the third (24 against 30).
      nearlySorted.push_back(k * 10 + random() % 25);
      reversed.push_back(n - k);
    }
    expectSortedLikeStableSort(uniform, "uniform");
    expectSortedLikeStableSort(equalBegins, "equal begins");
    expectSortedLikeStableSort(equalEnds, "equal ends");
    expectSortedLikeStableSort(extremes, "32- and 64-bit extremes");
    expectSortedLikeStableSort(fewValues, "few values");
    expectSortedLikeStableSort(nearlySorted, "nearly sorted");
    expectSortedLikeStableSort(reversed, "reversed");
  }
}

} // namespace
} // namespace stabbing::index_internal
