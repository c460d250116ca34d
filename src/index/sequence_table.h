// SequenceTable: the names and codes of an index's sequences, by slot, and
// the tables that find a slot by name or by code.
#ifndef STABBING_INDEX_SEQUENCE_TABLE_H
#define STABBING_INDEX_SEQUENCE_TABLE_H

#include "index/stored_array.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stabbing::index_internal {

/// An open-addressing table of slots, found by a hash and a test of the
/// slot itself: the keys live elsewhere, so an entry costs 4 bytes. Kept at
/// most half full, so that a search reads one or two entries.
class SlotTable {
public:
  static constexpr std::uint32_t none = UINT32_MAX;

  /// The slot with this hash for which matches(slot), or none.
  template <class Matches>
  std::uint32_t find(std::uint64_t hash, Matches &&matches) const {
    if (entries_.empty())
      return none;
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t slot = entries_[at];
      if (slot == none || matches(slot))
        return slot;
    }
  }

  /// Adds slots 0 .. slot - 1 were added before it, found by hash;
  /// hashOf(s) gives the hash of an earlier slot s when the table grows.
  /// REQUIRES: no slot that matches slot's key is held.
  template <class HashOf>
  void add(std::uint32_t slot, std::uint64_t hash, HashOf &&hashOf) {
    if (2 * (std::size_t{slot} + 1) > entries_.size()) {
      // Grown, the table is placed anew from the slots' hashes.
      std::vector<std::uint32_t> grown(
          std::max<std::size_t>(16, 2 * entries_.size()), none);
      entries_.vector().swap(grown);
      for (std::uint32_t s = 0; s < slot; ++s)
        place(s, hashOf(s));
    }
    place(slot, hash);
    entries_.seal();
  }

  std::int64_t heldBytes() const { return entries_.heldBytes(); }
  /// Whether the table can find each of slots 0 .. count - 1 and stops
  /// every search: a power of two at least twice the slots, each held once.
  bool holds(std::size_t count) const;
  StoredArray<std::uint32_t> &entries() { return entries_; }
  const StoredArray<std::uint32_t> &entries() const { return entries_; }

private:
  void place(std::uint32_t slot, std::uint64_t hash) {
    std::vector<std::uint32_t> &entries = entries_.vector();
    const std::size_t mask = entries.size() - 1;
    std::size_t at = hash & mask;
    while (entries[at] != none)
      at = (at + 1) & mask;
    entries[at] = slot;
  }

  StoredArray<std::uint32_t> entries_;
};

/// The sequences of an index in slots 0, 1, ..., each with a name and a
/// code, all names distinct and all codes distinct. The names lie end to
/// end in one array, the codes in another; while every code equals its slot
/// (codes a Builder gives, or columns coded 0, 1, ... in order of first
/// appearance), neither the codes nor a table of them are kept. 16 bytes per
/// sequence beyond its name, 48 at most with codes and their table.
class SequenceTable {
public:
  std::size_t size() const { return nameEnds_.size(); }
  std::string_view name(std::size_t slot) const {
    const std::size_t from = slot == 0 ? 0 : nameEnds_[slot - 1];
    return {names_.data() + from, nameEnds_[slot] - from};
  }
  std::int64_t code(std::size_t slot) const {
    return codesAreSlots_ ? static_cast<std::int64_t>(slot) : codes_[slot];
  }

  std::optional<std::uint32_t> slotOfName(std::string_view name) const;
  std::optional<std::uint32_t> slotOfCode(std::int64_t code) const {
    if (codesAreSlots_)
      return code >= 0 && static_cast<std::uint64_t>(code) < size()
                 ? std::optional<std::uint32_t>(
                       static_cast<std::uint32_t>(code))
                 : std::nullopt;
    const std::uint32_t slot = byCode_.find(
        hashOfCode(code), [&](std::uint32_t s) { return codes_[s] == code; });
    return slot == SlotTable::none ? std::nullopt
                                   : std::optional<std::uint32_t>(slot);
  }

  /// Adds a sequence in the next slot and returns the slot. REQUIRES: no
  /// sequence of that name or code is held; fewer than 2^32 - 1 sequences.
  std::uint32_t add(std::string_view name, std::int64_t code);
  /// The same, named by its code in decimal.
  std::uint32_t addNamedByCode(std::int64_t code);

  /// The positions of the first name that repeats an earlier one, the
  /// earlier first, or none when all are distinct.
  static std::optional<std::pair<std::size_t, std::size_t>>
  firstRepeat(const std::vector<std::string> &names);

  /// Gives back spare capacity once every sequence is added.
  void finish();
  /// Throws std::runtime_error "what: damaged: ..." unless the names, codes
  /// and tables agree with each other, as they must where a saved index is
  /// read back.
  void checkAgreement(const std::string &what) const;
  std::int64_t heldBytes() const;

private:
  static std::uint64_t hashOfName(std::string_view name);
  static std::uint64_t hashOfCode(std::int64_t code);
  /// Records the latest name and code added in the tables.
  std::uint32_t addLatest(std::int64_t code);

  friend struct SavedLayout;

  StoredArray<char> names_;
  StoredArray<std::uint64_t> nameEnds_; ///< where each slot's name ends
  StoredArray<std::int64_t> codes_;     ///< empty while codesAreSlots_
  SlotTable byName_;
  SlotTable byCode_; ///< empty while codesAreSlots_
  bool codesAreSlots_ = true;
};

} // namespace stabbing::index_internal

#endif
