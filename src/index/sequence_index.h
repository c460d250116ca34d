// SequenceIndex: the interval index of one sequence, on half-open 64-bit
// coordinates; the public IntervalIndex keeps one per sequence.
#ifndef STABBING_INDEX_SEQUENCE_INDEX_H
#define STABBING_INDEX_SEQUENCE_INDEX_H

#include "index/forest_index.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace stabbing::index_internal {

/// A ForestIndex on 32-bit keys where the sequence spans less than 2^32
/// coordinates (every genome's sequences), on 64-bit keys otherwise; a
/// sequence without records answers nothing. Owns its index; never changes
/// after construction, so any number of threads may ask it at once.
class SequenceIndex {
public:
  /// REQUIRES: every record has begin < end and coordinates within
  /// -2^62 .. 2^62; fewer than 2^31 records.
  SequenceIndex(std::span<const IndexRecord> records, BuildScratch &scratch);

  /// Calls emit(id) for every record containing q.
  template <class Emit> void stab(std::int64_t q, Emit &&emit) const {
    if (narrow_)
      narrow_->stab(q, emit);
    else if (wide_)
      wide_->stab(q, emit);
  }
  /// Calls emit(id) for every record overlapping [begin, end).
  /// REQUIRES: begin < end.
  template <class Emit>
  void overlap(std::int64_t begin, std::int64_t end, Emit &&emit) const {
    if (narrow_)
      narrow_->overlap(begin, end, emit);
    else if (wide_)
      wide_->overlap(begin, end, emit);
  }
  std::int64_t countStab(std::int64_t q) const {
    return narrow_ ? narrow_->countStab(q) : wide_ ? wide_->countStab(q) : 0;
  }
  std::int64_t countOverlap(std::int64_t begin, std::int64_t end) const {
    return narrow_ ? narrow_->countOverlap(begin, end)
           : wide_ ? wide_->countOverlap(begin, end)
                   : 0;
  }
  bool anyStab(std::int64_t q) const {
    return narrow_ ? narrow_->anyStab(q) : wide_ && wide_->anyStab(q);
  }
  bool anyOverlap(std::int64_t begin, std::int64_t end) const {
    return narrow_ ? narrow_->anyOverlap(begin, end)
                   : wide_ && wide_->anyOverlap(begin, end);
  }
  std::int64_t heldBytes() const {
    return narrow_ ? narrow_->heldBytes() : wide_ ? wide_->heldBytes() : 0;
  }
  void addHeldBytes(IntervalIndex::HeldBytes &parts) const {
    if (narrow_)
      narrow_->addHeldBytes(parts);
    else if (wide_)
      wide_->addHeldBytes(parts);
  }

private:
  std::unique_ptr<ForestIndex<std::uint32_t>> narrow_;
  std::unique_ptr<ForestIndex<std::uint64_t>> wide_;
};

} // namespace stabbing::index_internal

#endif
