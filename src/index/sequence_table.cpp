// The names and codes of an index's sequences and their tables.
#include "index/sequence_table.h"

#include "index/mixed_bits.h"

#include <charconv>
#include <stdexcept>

namespace stabbing::index_internal {

// The hashes are the index's own, not the standard library's, so that a
// table written out by one build is read by another.
std::uint64_t SequenceTable::hashOfName(std::string_view name) {
  std::uint64_t hash = 0xCBF29CE484222325ull; // FNV-1a
  // The cast to unsigned char gives the same hash whether char is signed or not, which saved
  // tables need.
  for (const char c : name)
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return mixed(hash);
}

std::uint64_t SequenceTable::hashOfCode(std::int64_t code) {
  return mixed(static_cast<std::uint64_t>(code));
}

std::optional<std::uint32_t>
SequenceTable::slotOfName(std::string_view name) const {
  // The hash only says where to start looking; the full comparison decides, so names with equal
  // hashes stay apart.
  const std::uint32_t slot = byName_.find(
      hashOfName(name), [&](std::uint32_t s) { return this->name(s) == name; });
  return slot == SlotTable::none ? std::nullopt
                                 : std::optional<std::uint32_t>(slot);
}

std::uint32_t SequenceTable::add(std::string_view name, std::int64_t code) {
  // The name goes in first: addLatest takes the end of names_ as the end of the new name.
  names_.vector().insert(names_.vector().end(), name.begin(), name.end());
  return addLatest(code);
}

std::uint32_t SequenceTable::addNamedByCode(std::int64_t code) {
  // The longest code, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room.
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, code);
  names_.vector().insert(names_.vector().end(), digits, written.ptr);
  return addLatest(code);
}

std::uint32_t SequenceTable::addLatest(std::int64_t code) {
  const auto slot = static_cast<std::uint32_t>(nameEnds_.size());
  // An array changed through vector() is sealed before it is read again, here by size() and below
  // by name(slot), which also needs the new end in nameEnds_.
  names_.seal();
  nameEnds_.vector().push_back(names_.size());
  nameEnds_.seal();
  byName_.add(slot, hashOfName(name(slot)),
              [this](std::uint32_t s) { return hashOfName(name(s)); });
  const auto hashOfSlotCode = [this](std::uint32_t s) {
    return hashOfCode(codes_[s]);
  };
  // Codes 0, 1, 7 store nothing for the first two; at slot 2, 7 differs, so 0 and 1 are written
  // and placed before 7 is added. The flag is not set back by later codes.
  if (codesAreSlots_ && code != static_cast<std::int64_t>(slot)) {
    // The first code that is not its slot: from now on codes are kept, and
    // a table of them.
    codesAreSlots_ = false;
    for (std::uint32_t s = 0; s < slot; ++s) {
      // The code must be stored before byCode_.add, as hashOfSlotCode reads it from codes_.
      codes_.vector().push_back(s);
      codes_.seal();
      byCode_.add(s, hashOfSlotCode(s), hashOfSlotCode);
    }
  }
  if (!codesAreSlots_) {
    codes_.vector().push_back(code);
    codes_.seal();
    byCode_.add(slot, hashOfCode(code), hashOfSlotCode);
  }
  return slot;
}

std::optional<std::pair<std::size_t, std::size_t>>
SequenceTable::firstRepeat(const std::vector<std::string> &names) {
  // Holds positions 0 .. k - 1, all distinct, when name k is looked up, as SlotTable::add
  // requires. Names a, b, a give the pair 0, 2.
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
  names_.vector().shrink_to_fit();
  nameEnds_.vector().shrink_to_fit();
  codes_.vector().shrink_to_fit();
  names_.seal();
  nameEnds_.seal();
  codes_.seal();
}

bool SlotTable::holds(std::size_t count) const {
  const std::size_t size = entries_.size();
  if (count == 0)
    return true;
  // find wraps with a mask, which needs a power of two, and stops at an empty entry, which a table
  // at most half full has.
  if (size < 2 * count || (size & (size - 1)) != 0)
    return false;
  std::vector<bool> seen(count, false);
  for (const std::uint32_t slot : entries_.span()) {
    if (slot == none)
      continue;
    // The range test comes first, so that seen is not read past its end.
    if (slot >= count || seen[slot])
      return false;
    seen[slot] = true;
  }
  return std::find(seen.begin(), seen.end(), false) == seen.end();
}

void SequenceTable::checkAgreement(const std::string &what) const {
  const auto fail = [&](const char *why) {
    throw std::runtime_error(what + ": damaged: " + why);
  };
  // Ends that do not fall, the last equal to the size of names_, keep each name(slot) inside the
  // array. Equal ends are an empty name and pass.
  std::uint64_t end = 0;
  for (const std::uint64_t next : nameEnds_.span()) {
    if (next < end)
      fail("its sequence names overlap");
    end = next;
  }
  if (end != names_.size())
    fail("its sequence names do not fill their section");
  // Matches addLatest: no codes are kept while they equal their slots, and one for each name
  // otherwise.
  if (codesAreSlots_ ? !codes_.empty() : codes_.size() != size())
    fail("its sequence codes and names differ in number");
  if (!byName_.holds(size()) ||
      (codesAreSlots_ ? !byCode_.entries().empty() : !byCode_.holds(size())))
    fail("its tables of sequence names and codes do not hold the sequences");
}

std::int64_t SequenceTable::heldBytes() const {
  return names_.heldBytes() + nameEnds_.heldBytes() + codes_.heldBytes() +
         byName_.heldBytes() + byCode_.heldBytes();
}

} // namespace stabbing::index_internal
