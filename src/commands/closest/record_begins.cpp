// The begins of B's records, gathered from their indexes.
#include "commands/closest/record_begins.h"

#include <bit>

namespace stabbing::commands {

RecordBegins::RecordBegins(const intersect::IndexedRecords &records) {
  // At most half full, so that a lookup reads one or two slots.
  const std::size_t slots = std::bit_ceil(2 * records.size() + 2);
  mask_ = slots - 1;
  ids_.assign(slots, empty);
  begins_.assign(slots, 0);
  records.forEachIndex([&](const IntervalIndex &index) {
    const IntervalIndex::Records held = index.records();
    for (std::size_t k = 0; k < held.ids.size(); ++k) {
      std::size_t slot = slotOf(held.ids[k]);
      while (ids_[slot] != empty && ids_[slot] != held.ids[k])
        slot = (slot + 1) & mask_;
      ids_[slot] = held.ids[k];
      begins_[slot] = held.begins[k];
    }
  });
}

} // namespace stabbing::commands
