// Choosing the width of a sequence's keys.
#include "index/sequence_index.h"

#include <algorithm>

namespace stabbing::index_internal {

// Builds one sequence's forest on 32-bit keys when the distance from the lowest begin to the
// highest end is at most 0xFFFFFFFF, and on 64-bit keys otherwise. Without records it builds
// neither.
SequenceIndex::SequenceIndex(std::span<const IndexRecord> records,
                             BuildScratch &scratch) {
  if (records.empty())
    return;
  std::int64_t low = records[0].begin, high = records[0].end;
  for (const IndexRecord &r : records) {
    low = std::min(low, r.begin);
    high = std::max(high, r.end);
  }
  if (offsetFrom(low, high) <= 0xFFFFFFFFu)
    narrow_ = std::make_unique<ForestIndex<std::uint32_t>>(records, scratch);
  else
    wide_ = std::make_unique<ForestIndex<std::uint64_t>>(records, scratch);
}

} // namespace stabbing::index_internal
