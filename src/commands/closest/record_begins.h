// RecordBegins: each B record's begin, found by its id in about one read.
#ifndef STABBING_COMMANDS_CLOSEST_RECORD_BEGINS_H
#define STABBING_COMMANDS_CLOSEST_RECORD_BEGINS_H

#include "intersect/indexed_records.h"
#include "support/split_mix.h"

#include <cstdint>
#include <vector>

namespace stabbing::commands {

/// The begins of a database's records as its indexes hold them, in an
/// open-addressing table by id: closest orders the records that tie by
/// their begins, often many a record on nested annotations, and B keeps
/// no coordinates of its own (reading one again costs a parse of its line).
/// About 32 bytes a record; read-only once built.
class RecordBegins {
public:
  explicit RecordBegins(const intersect::IndexedRecords &records);

  /// REQUIRES: id is one of the records'.
  std::int64_t of(RecordId id) const {
    for (std::size_t slot = slotOf(id);; slot = (slot + 1) & mask_)
      if (ids_[slot] == id)
        return begins_[slot];
  }

private:
  static constexpr RecordId empty = -1;
  std::size_t slotOf(RecordId id) const {
    return static_cast<std::size_t>(
               support::splitMix64(static_cast<std::uint64_t>(id))) &
           mask_;
  }

  std::vector<RecordId> ids_;
  std::vector<std::int64_t> begins_;
  std::size_t mask_ = 0;
};

} // namespace stabbing::commands

#endif
