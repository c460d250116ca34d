// Finding a sequence of an IndexData by name and by code.
#include "index/index_data.h"

namespace stabbing::index_internal {

// Builds both lookup maps afresh from names and codes, so it must run again after either changes;
// codes needs an entry for each name.
void IndexData::indexSlots() {
  slotByName_.clear();
  slotByCode_.clear();
  for (std::size_t k = 0; k < names.size(); ++k) {
    slotByName_.emplace(names[k], k);
    slotByCode_.emplace(codes[k], k);
  }
}

std::optional<std::size_t> IndexData::slotOfName(std::string_view name) const {
  const auto found = slotByName_.find(std::string(name));
  if (found == slotByName_.end())
    return std::nullopt;
  return found->second;
}

// The pointer leads into sequences and stays good only while that container keeps its elements in
// place; null means the name is not held.
const SequenceIndex *IndexData::byName(std::string_view name) const {
  const std::optional<std::size_t> slot = slotOfName(name);
  return slot ? &sequences[*slot] : nullptr;
}

const SequenceIndex *IndexData::byCode(std::int64_t code) const {
  const auto found = slotByCode_.find(code);
  return found == slotByCode_.end() ? nullptr : &sequences[found->second];
}

} // namespace stabbing::index_internal
