// radixSort: a stable least-significant-digit sort of 64-bit keys carrying a
// 32-bit index, for the index's construction.
#ifndef TAMO_INDEX_RADIX_SORT_H
#define TAMO_INDEX_RADIX_SORT_H

#include <cstdint>
#include <vector>

namespace tamo::index_internal {

/// A key and the index of what it belongs to.
struct KeyedIndex {
  std::uint64_t key;
  std::uint32_t index;
};

/// Sorts items by key, keeping the order of equal keys. Only the 11-bit
/// digits in which some keys differ take a pass, so keys that span few
/// values (coordinates of one sequence) sort in a few passes over the items;
/// each pass reads and writes every item once. Takes a second buffer as
/// large as items. Small inputs go to a comparison sort.
void radixSort(std::vector<KeyedIndex> &items);

/// The same order as radixSort. Keys that are nearly in order already (the
/// ends of records sorted by begin, where few records nest) are put in order
/// by insertion, which moves each item only past the few it is out of order
/// with; once the moves exceed twice the items, the rest goes to radixSort.
void sortNearlySorted(std::vector<KeyedIndex> &items);

} // namespace tamo::index_internal

#endif
