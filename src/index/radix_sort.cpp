// The index's radix sort.
#include "index/radix_sort.h"

#include "index/large_blocks.h"

#include <algorithm>
#include <array>

namespace stabbing::index_internal {

namespace {

// Sorts items by an unsigned key and keeps equal keys in their order. radixSort works from the
// lowest 11-bit digit to the highest, scattering items back and forth between the two vectors;
// sortNearlySorted repairs a few misplaced items by insertion and otherwise hands over to
// radixSort. The result ends in items, and buffer is scratch space.
constexpr unsigned digitBits = 11;
constexpr std::size_t radix = std::size_t{1} << digitBits;
constexpr std::uint64_t digitMask = radix - 1;

std::uint64_t keyOf(const KeyedIndex &item) { return item.key; }
std::uint64_t keyOf(std::uint64_t item) { return item; }
std::uint64_t keyOf(std::uint32_t item) { return item; }

template <class Item> constexpr unsigned keyBits() {
  return std::is_same_v<Item, std::uint32_t> ? 32 : 64;
}

} // namespace

template <class Item, class Allocator>
void radixSort(std::vector<Item, Allocator> &items,
               std::vector<Item, Allocator> &buffer) {
  const std::size_t n = items.size();
  // Short inputs skip the 2048 counters per digit. Empty input also leaves here, so items[0] below
  // exists.
  if (n < 256) {
    std::stable_sort(
        items.begin(), items.end(),
        [](const Item &a, const Item &b) { return keyOf(a) < keyOf(b); });
    return;
  }
  // Rounded up: 64-bit keys take 74 / 11 = 6 digits, 32-bit keys 42 / 11 = 3.
  constexpr unsigned digits = (keyBits<Item>() + digitBits - 1) / digitBits;
  // Every digit's histogram in one pass, and the bits in which keys differ.
  std::vector<std::array<std::uint32_t, radix>> counts(digits);
  for (auto &c : counts)
    c.fill(0);
  std::uint64_t varying = 0;
  const std::uint64_t first = keyOf(items[0]);
  for (const Item &item : items) {
    const std::uint64_t key = keyOf(item);
    varying |= key ^ first;
    for (unsigned d = 0; d < digits; ++d)
      ++counts[d][(key >> (d * digitBits)) & digitMask];
  }
  buffer.resize(n);
  std::vector<Item, Allocator> *from = &items, *to = &buffer;
  for (unsigned d = 0; d < digits; ++d) {
    // A digit on which all keys agree would move nothing. 64-bit keys below 2048 need one pass at
    // most, not six.
    if (((varying >> (d * digitBits)) & digitMask) == 0)
      continue;
    std::array<std::uint32_t, radix> &place = counts[d];
    std::uint32_t sum = 0;
    for (std::uint32_t &c : place) {
      // Turns counts into starting offsets: 2, 0, 3 becomes 0, 2, 2.
      const std::uint32_t here = c;
      c = sum;
      sum += here;
    }
    const unsigned shift = d * digitBits;
    // Reading front to back keeps items with equal digits in order, which preserves the work of
    // the lower digits.
    for (const Item &item : *from)
      (*to)[place[(keyOf(item) >> shift) & digitMask]++] = item;
    std::swap(from, to);
  }
  // After an odd number of passes the sorted items lie in buffer.
  if (from != &items)
    items.swap(buffer);
}

template <class Item, class Allocator>
void sortNearlySorted(std::vector<Item, Allocator> &items,
                      std::vector<Item, Allocator> &buffer) {
  const std::size_t n = items.size();
  std::size_t descents = 0;
  for (std::size_t k = 1; k < n; ++k)
    descents += keyOf(items[k - 1]) > keyOf(items[k]);
  // Up to one descent in 16 items is tolerated: 100 for 1600.
  if (descents > n / 16) {
    radixSort(items, buffer);
    return;
  }
  // Each item out of place moves past the few before it with larger keys;
  // should those be many after all, the moves stop and radixSort takes the
  // rest, which equal keys' order survives (insertion moves an item only
  // past larger ones).
  std::size_t budget = 4 * n;
  for (std::size_t k = 1; k < n; ++k) {
    if (keyOf(items[k - 1]) <= keyOf(items[k]))
      continue;
    const Item item = items[k];
    std::size_t at = k;
    while (at > 0 && keyOf(items[at - 1]) > keyOf(item) && budget > 0) {
      items[at] = items[at - 1];
      --at;
      --budget;
    }
    // The lifted item goes back into the gap even when the budget has run out, so radixSort
    // receives the full set.
    items[at] = item;
    if (budget == 0) {
      radixSort(items, buffer);
      return;
    }
  }
}

// For the tests' vectors and the builder's.
#define STABBING_SORTS_OF(Item, Allocator)                                     \
  template void radixSort(std::vector<Item, Allocator> &,                      \
                          std::vector<Item, Allocator> &);                     \
  template void sortNearlySorted(std::vector<Item, Allocator> &,               \
                                 std::vector<Item, Allocator> &);
STABBING_SORTS_OF(KeyedIndex, std::allocator<KeyedIndex>)
STABBING_SORTS_OF(std::uint32_t, std::allocator<std::uint32_t>)
STABBING_SORTS_OF(std::uint64_t, std::allocator<std::uint64_t>)
STABBING_SORTS_OF(KeyedIndex, LargeBlockAllocator<KeyedIndex>)
#undef STABBING_SORTS_OF

} // namespace stabbing::index_internal
