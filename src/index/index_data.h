// IndexData: what an IntervalIndex holds: one SequenceIndex per sequence and
// the ways to find it by name and by code.
#ifndef STABBING_INDEX_INDEX_DATA_H
#define STABBING_INDEX_INDEX_DATA_H

#include "index/sequence_index.h"

#include <stabbing/interval_index.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace stabbing::index_internal {

/// Sequences are kept in slots 0, 1, ...; each slot has a name and a code.
class IndexData {
public:
  Convention convention = Convention::halfOpen;
  std::size_t recordCount = 0;
  std::vector<SequenceIndex> sequences;
  std::vector<std::string> names;
  std::vector<std::int64_t> codes;

  /// Fills the two lookups from names and codes.
  void indexSlots();
  std::optional<std::size_t> slotOfName(std::string_view name) const;
  /// The sequence of a name or code, or null.
  const SequenceIndex *byName(std::string_view name) const;
  const SequenceIndex *byCode(std::int64_t code) const;

private:
  std::unordered_map<std::string, std::size_t> slotByName_;
  std::unordered_map<std::int64_t, std::size_t> slotByCode_;
};

} // namespace stabbing::index_internal

#endif
