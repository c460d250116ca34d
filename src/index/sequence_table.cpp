// The names and codes of an index's sequences and their tables.
#include "index/sequence_table.h"

#include <charconv>

namespace stabbing::index_internal {

namespace {

/// Spreads the bits of x over all 64 (MurmurHash3's finalizer), so that the
/// low bits pick a table entry well.
std::uint64_t mixed(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}

} // namespace

// The hashes are the index's own, not the standard library's, so that a
// table written out by one build is read by another.
std::uint64_t SequenceTable::hashOfName(std::string_view name) {
  std::uint64_t hash = 0xCBF29CE484222325ull; // FNV-1a
  for (const char c : name)
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return mixed(hash);
}

std::uint64_t SequenceTable::hashOfCode(std::int64_t code) {
  return mixed(static_cast<std::uint64_t>(code));
}

std::optional<std::uint32_t>
SequenceTable::slotOfName(std::string_view name) const {
  const std::uint32_t slot = byName_.find(
      hashOfName(name), [&](std::uint32_t s) { return this->name(s) == name; });
  return slot == SlotTable::none ? std::nullopt
                                 : std::optional<std::uint32_t>(slot);
}

std::uint32_t SequenceTable::add(std::string_view name, std::int64_t code) {
  names_.insert(names_.end(), name.begin(), name.end());
  return addLatest(code);
}

std::uint32_t SequenceTable::addNamedByCode(std::int64_t code) {
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, code);
  names_.insert(names_.end(), digits, written.ptr);
  return addLatest(code);
}

std::uint32_t SequenceTable::addLatest(std::int64_t code) {
  const auto slot = static_cast<std::uint32_t>(nameEnds_.size());
  nameEnds_.push_back(names_.size());
  byName_.add(slot, hashOfName(name(slot)),
              [this](std::uint32_t s) { return hashOfName(name(s)); });
  const auto hashOfSlotCode = [this](std::uint32_t s) {
    return hashOfCode(codes_[s]);
  };
  if (codesAreSlots_ && code != static_cast<std::int64_t>(slot)) {
    // The first code that is not its slot: from now on codes are kept, and
    // a table of them.
    codesAreSlots_ = false;
    for (std::uint32_t s = 0; s < slot; ++s) {
      codes_.push_back(s);
      byCode_.add(s, hashOfSlotCode(s), hashOfSlotCode);
    }
  }
  if (!codesAreSlots_) {
    codes_.push_back(code);
    byCode_.add(slot, hashOfCode(code), hashOfSlotCode);
  }
  return slot;
}

std::optional<std::pair<std::size_t, std::size_t>>
SequenceTable::firstRepeat(const std::vector<std::string> &names) {
  SlotTable seen;
  const auto hashOf = [&](std::uint32_t k) { return hashOfName(names[k]); };
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::uint64_t hash = hashOfName(names[k]);
    const std::uint32_t earlier =
        seen.find(hash, [&](std::uint32_t s) { return names[s] == names[k]; });
    if (earlier != SlotTable::none)
      return std::pair<std::size_t, std::size_t>(earlier, k);
    seen.add(static_cast<std::uint32_t>(k), hash, hashOf);
  }
  return std::nullopt;
}

void SequenceTable::finish() {
  names_.shrink_to_fit();
  nameEnds_.shrink_to_fit();
  codes_.shrink_to_fit();
}

std::int64_t SequenceTable::heldBytes() const {
  return static_cast<std::int64_t>(
             names_.capacity() + nameEnds_.capacity() * sizeof(std::uint64_t) +
             codes_.capacity() * sizeof(std::int64_t)) +
         byName_.heldBytes() + byCode_.heldBytes();
}

} // namespace stabbing::index_internal
