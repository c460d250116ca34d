// A flat table of sequence names.
#include "intersect/sequence_codes.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace stabbing::intersect {

namespace {

std::uint64_t hashOf(std::string_view name) {
  return std::hash<std::string_view>()(name);
}

// A slot keeps 16 bits of its name's hash beside the offset, so that a
// probe seldom reads a name that is not the one looked for.
constexpr unsigned tagShift = 48;
constexpr std::uint64_t fromMask = (std::uint64_t{1} << tagShift) - 1;

} // namespace

std::int64_t SequenceCodes::add(std::string_view name) {
  // A run of records on one sequence is answered here, without hashing.
  if (last_ >= 0 && this->name(last_) == name)
    return last_;
  // Growing comes before the search, because slotOf() needs a table that is not empty and has a
  // free slot to stop at. With 64 slots the 33rd name triggers it: 2 * 33 > 64. It also keeps the
  // slot reference below valid, as nothing resizes slots_ after it.
  if (2 * (ends_.size() + 1) > slots_.size())
    grow();
  const std::uint64_t hash = hashOf(name);
  Slot &slot = slots_[slotOf(name, hash)];
  if (slot.codePlusOne == 0) {
    // Checked before the slot is written, so a throw leaves no half-made entry.
    if (ends_.size() >= UINT32_MAX - 1 || text_.size() + name.size() > fromMask)
      throw std::length_error("more sequence names than can be coded");
    // The shifts clear the hash's low 48 bits, leaving room for the offset, which the check above
    // keeps within them.
    slot.fromAndTag = text_.size() | (hash >> tagShift << tagShift);
    slot.length = static_cast<std::uint32_t>(name.size());
    text_.append(name);
    ends_.push_back(text_.size());
    slot.codePlusOne = static_cast<std::uint32_t>(ends_.size());
  }
  last_ = static_cast<std::int64_t>(slot.codePlusOne) - 1;
  return last_;
}

std::int64_t SequenceCodes::find(std::string_view name) const {
  // With no slots the mask in slotOf() would wrap around, so an empty table is answered here.
  // Otherwise an absent name ends at an empty slot, whose 0 becomes -1.
  if (slots_.empty())
    return -1;
  return static_cast<std::int64_t>(
             slots_[slotOf(name, hashOf(name))].codePlusOne) -
         1;
}

std::size_t SequenceCodes::slotOf(std::string_view name,
                                  std::uint64_t hash) const {
  // The low bits of the hash pick the first slot; linear probing on.
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = hash >> tagShift;
  // The mask works as a modulus because the slot count is a power of two, 64 doubled.
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot &slot = slots_[at];
    if (slot.codePlusOne == 0 ||
        ((slot.fromAndTag >> tagShift) == tag && slot.length == name.size() &&
         std::memcmp(text_.data() + (slot.fromAndTag & fromMask), name.data(),
                     name.size()) == 0))
      return at;
  }
}

void SequenceCodes::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, 2 * old.size()), Slot());
  const std::size_t mask = slots_.size() - 1;
  for (const Slot &slot : old) {
    if (slot.codePlusOne == 0)
      continue;
    // The name is hashed again because its slot keeps only the top 16 bits, not the low ones that
    // pick a place.
    std::size_t at =
        hashOf(name(static_cast<std::int64_t>(slot.codePlusOne) - 1)) & mask;
    // The names are distinct, so the first empty slot will do without comparing. Codes and offsets
    // stay as they were.
    while (slots_[at].codePlusOne != 0)
      at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

std::vector<std::string> SequenceCodes::names() const {
  std::vector<std::string> all;
  all.reserve(size());
  for (std::size_t code = 0; code < size(); ++code)
    all.emplace_back(name(static_cast<std::int64_t>(code)));
  return all;
}

} // namespace stabbing::intersect
