// The index's radix sort.
#include "index/radix_sort.h"

#include <algorithm>
#include <array>

namespace tamo::index_internal {

namespace {
constexpr unsigned digitBits = 11;
constexpr unsigned digitCount = (64 + digitBits - 1) / digitBits;
constexpr std::size_t radix = std::size_t{1} << digitBits;
constexpr std::uint64_t digitMask = radix - 1;
} // namespace

void radixSort(std::vector<KeyedIndex> &items) {
  const std::size_t n = items.size();
  if (n < 256) {
    std::stable_sort(
        items.begin(), items.end(),
        [](const KeyedIndex &a, const KeyedIndex &b) { return a.key < b.key; });
    return;
  }
  // Every digit's histogram in one pass, and the bits in which keys differ.
  std::vector<std::array<std::uint32_t, radix>> counts(digitCount);
  for (auto &c : counts)
    c.fill(0);
  std::uint64_t varying = 0;
  const std::uint64_t first = items[0].key;
  for (const KeyedIndex &item : items) {
    varying |= item.key ^ first;
    for (unsigned d = 0; d < digitCount; ++d)
      ++counts[d][(item.key >> (d * digitBits)) & digitMask];
  }
  std::vector<KeyedIndex> buffer(n);
  std::vector<KeyedIndex> *from = &items, *to = &buffer;
  for (unsigned d = 0; d < digitCount; ++d) {
    if (((varying >> (d * digitBits)) & digitMask) == 0)
      continue;
    std::array<std::uint32_t, radix> &place = counts[d];
    std::uint32_t sum = 0;
    for (std::uint32_t &c : place) {
      const std::uint32_t here = c;
      c = sum;
      sum += here;
    }
    const unsigned shift = d * digitBits;
    for (const KeyedIndex &item : *from)
      (*to)[place[(item.key >> shift) & digitMask]++] = item;
    std::swap(from, to);
  }
  if (from != &items)
    items.swap(buffer);
}

void sortNearlySorted(std::vector<KeyedIndex> &items) {
  const std::size_t n = items.size();
  std::size_t budget = 2 * n;
  for (std::size_t k = 1; k < n; ++k) {
    if (items[k - 1].key <= items[k].key)
      continue;
    const KeyedIndex item = items[k];
    std::size_t at = k;
    while (at > 0 && items[at - 1].key > item.key && budget > 0) {
      items[at] = items[at - 1];
      --at;
      --budget;
    }
    items[at] = item;
    if (budget == 0) {
      // Too far from sorted. Items before k+1 are in order among themselves
      // only if the last insertion finished; radixSort does not care.
      radixSort(items);
      return;
    }
  }
}

} // namespace tamo::index_internal
