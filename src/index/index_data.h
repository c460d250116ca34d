// IndexData: what an IntervalIndex holds: its sequences, where each one's
// forest lies, and the arrays the forests share.
#ifndef STABBING_INDEX_INDEX_DATA_H
#define STABBING_INDEX_INDEX_DATA_H

#include "index/forest_arrays.h"
#include "index/sequence_index.h"
#include "index/sequence_table.h"

#include <stabbing/interval_index.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace stabbing::index_internal {

/// Sequences are kept in slots 0, 1, ...; each slot has a name, a code and
/// a place in the arrays. The whole index is a dozen flat arrays, whatever
/// the number of sequences.
struct IndexData {
  Convention convention = Convention::halfOpen;
  std::size_t recordCount = 0;
  SequenceTable sequences;
  StoredArray<ForestPlace> places; ///< by slot
  ForestArrays arrays;
  /// Keeps alive what the arrays map when they are not their own: a saved
  /// file's mapping, or the caller's buffer it was read from.
  std::shared_ptr<const void> storage;
  /// The sections a tool saved beside the index, by name, where they lie.
  std::vector<std::pair<std::string, std::span<const std::byte>>> savedSections;

  /// The place of a slot; null where there is no slot or it holds no
  /// records.
  const ForestPlace *placeOf(std::optional<std::uint32_t> slot) const {
    return slot && places[*slot].segmentCount != 0 ? &places[*slot] : nullptr;
  }
  /// The sequence of a code; none where the index holds none of it.
  SequenceIndex byCode(std::int64_t code) const {
    return {&arrays, placeOf(sequences.slotOfCode(code))};
  }
};

} // namespace stabbing::index_internal

#endif
