// NameCodes: the code of each distinct name, found by open addressing.
#ifndef STABBING_PYTHON_NAME_CODES_H
#define STABBING_PYTHON_NAME_CODES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace stabbing_python {

/// Names to codes in one flat table of slots (a name's hash, a view of it
/// and its code), probed linearly and doubled at half full: a name costs
/// one hash and usually one cache line, where a node-based map costs an
/// allocation and a chain. The table holds views: the characters belong to
/// the caller and must outlive it.
class NameCodes {
public:
  explicit NameCodes(std::size_t expected = 0) {
    std::size_t slots = 16;
    while (slots < 2 * expected)
      slots *= 2;
    slots_.resize(slots);
  }

  /// The code of name, or null when it has none.
  const std::int64_t *find(std::string_view name) const {
    const Slot &slot = slots_[probe(name, hashOf(name))];
    return slot.used ? &slot.code : nullptr;
  }

  /// Gives name its code. REQUIRES: find(name) is null.
  void add(std::string_view name, std::int64_t code) {
    if (2 * (size_ + 1) > slots_.size())
      grow();
    const std::uint64_t hash = hashOf(name);
    slots_[probe(name, hash)] = {hash, name, code, true};
    ++size_;
  }

private:
  struct Slot {
    std::uint64_t hash = 0;
    std::string_view name;
    std::int64_t code = 0;
    bool used = false;
  };

  static std::uint64_t hashOf(std::string_view name) {
    return std::hash<std::string_view>{}(name);
  }

  /// The slot holding name, or the empty slot where it belongs.
  std::size_t probe(std::string_view name, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot &slot = slots_[at];
      if (!slot.used || (slot.hash == hash && slot.name == name))
        return at;
    }
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot &slot : old)
      if (slot.used)
        slots_[probe(slot.name, slot.hash)] = slot;
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

} // namespace stabbing_python

#endif
