// SequenceCodes: sequence names numbered in order of first appearance.
#ifndef STABBING_INTERSECT_SEQUENCE_CODES_H
#define STABBING_INTERSECT_SEQUENCE_CODES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stabbing::intersect {

/// Sequence names and their codes 0, 1, ... in order of first appearance,
/// looked up without building a std::string. Owns a copy of each name, the
/// names end to end; an open-addressing table of 16 bytes a slot (half
/// full at most) finds them: a million names cost about 50 bytes each, and
/// a lookup two cache misses, its slot and the name's text.
class SequenceCodes {
public:
  /// The code of name, added when new.
  std::int64_t add(std::string_view name);
  /// The code of name, or -1 when no record lies on it.
  std::int64_t find(std::string_view name) const;
  /// The name of a code (0 <= code < size()).
  std::string_view name(std::int64_t code) const {
    const auto k = static_cast<std::size_t>(code);
    const std::size_t from = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(text_).substr(from, ends_[k] - from);
  }
  std::size_t size() const { return ends_.size(); }
  /// Every name, by code.
  std::vector<std::string> names() const;

private:
  struct Slot {
    std::uint64_t fromAndTag = 0; // the name's offset in text_, 16 hash bits
    std::uint32_t length = 0;
    std::uint32_t codePlusOne = 0; // 0: an empty slot
  };
  /// The slot holding name, or the empty one where it would go.
  std::size_t slotOf(std::string_view name, std::uint64_t hash) const;
  void grow();

  std::string text_;
  std::vector<std::size_t> ends_; // where each code's name ends in text_
  std::vector<Slot> slots_;
  std::int64_t last_ = -1; // files come grouped by sequence
};

} // namespace stabbing::intersect

#endif
