// radixSort: a stable least-significant-digit sort of 32- or 64-bit keys, or
// of such keys carrying a 32-bit index, for the index's construction.
#ifndef STABBING_INDEX_RADIX_SORT_H
#define STABBING_INDEX_RADIX_SORT_H

#include <cstdint>
#include <vector>

namespace stabbing::index_internal {

/// A key and the index of what it belongs to.
struct KeyedIndex {
  std::uint64_t key;
  std::uint32_t index;
};

/// Sorts items by key (the item itself for plain integers), keeping the
/// order of equal keys. Only the 11-bit digits in which some keys differ
/// take a pass, so keys that span few values (coordinates of one sequence)
/// sort in a few passes over the items; each pass reads and writes every
/// item once. Small inputs go to a comparison sort. buffer is scratch, grown
/// to the size of items and kept for the next call.
/// Item: KeyedIndex, std::uint32_t or std::uint64_t.
template <class Item, class Allocator>
void radixSort(std::vector<Item, Allocator> &items,
               std::vector<Item, Allocator> &buffer);

/// The same order as radixSort. Keys that are nearly in order already (the
/// ends of records sorted by begin, where few records nest) are put in order
/// by insertion, which moves each item only past the few it is out of order
/// with; when more than one item in 16 is out of place, radixSort does it.
template <class Item, class Allocator>
void sortNearlySorted(std::vector<Item, Allocator> &items,
                      std::vector<Item, Allocator> &buffer);

} // namespace stabbing::index_internal

#endif
