// Finding the B records that count for an A record.
#include "commands/common/overlap_finder.h"

#include <algorithm>

namespace stabbing::commands {

// Picks the B records that count for an A record and turns them into covered stretches. find asks
// the index of A's sequence, then drops the ids that the strand or fraction rules refuse;
// coveredParts clips and merges such a list, and basesOf adds up the result, counting no base
// twice because merged parts are disjoint.
void OverlapFinder::find(const intersect::QueryBlock &block, std::size_t k,
                         std::vector<RecordId> &ids, bool ordered) const {
  // Cleared before the early return, so a reused vector does not keep the previous record's
  // matches.
  ids.clear();
  const std::int64_t code = block.codes[k];
  if (code < 0)
    return;
  const std::int64_t begin = block.begins[k], end = block.ends[k];
  sequenceOf(b_.records(), code).overlap(begin, end, ids);
  const char aStrand = strandOfA(block, k);
  // With no rule in force the filter is skipped, and with it the look along every B line for its
  // strand.
  if (strands_ != StrandRule::any || rule_.any()) {
    const intersect::IndexedRecords &records = b_.records();
    std::erase_if(ids, [&](RecordId id) {
      if (!strandsMatch(strands_, aStrand, b_.strand(id)))
        return true;
      const auto [bBegin, bEnd] = records.span(id);
      const std::int64_t overlap =
          std::min(end, bEnd) - std::max(begin, bBegin);
      return !rule_.enough(overlap, end - begin, bEnd - bBegin);
    });
  }
  if (ordered)
    std::sort(ids.begin(), ids.end());
}

void coveredParts(const intersect::IndexedRecords &b,
                  const std::vector<RecordId> &ids, std::int64_t begin,
                  std::int64_t end, Parts &parts) {
  parts.clear();
  for (const RecordId id : ids) {
    const auto [bBegin, bEnd] = b.span(id);
    const std::int64_t from = std::max(begin, bBegin);
    const std::int64_t to = std::min(end, bEnd);
    if (from == begin && to == end) {
      // One record covers all: nothing to sort (a file against itself).
      parts.assign(1, {begin, end});
      return;
    }
    parts.emplace_back(from, to);
  }
  std::sort(parts.begin(), parts.end());
  std::size_t kept = 0;
  // Sorted by start, a part can only meet the last one kept. Touching parts join too: [10, 20) and
  // [20, 30) become [10, 30). kept never passes the part being read, so merging in place is sound.
  for (const auto &part : parts) {
    if (kept > 0 && part.first <= parts[kept - 1].second)
      parts[kept - 1].second = std::max(parts[kept - 1].second, part.second);
    else
      parts[kept++] = part;
  }
  parts.resize(kept);
}

std::int64_t basesOf(const Parts &parts) {
  std::int64_t bases = 0;
  for (const auto &[from, to] : parts)
    bases += to - from;
  return bases;
}

void appendWithCoordinates(const intersect::QueryBlock &block, std::size_t k,
                           const RecordFormat &format, std::int64_t begin,
                           std::int64_t end, intersect::OutputBuffer &out) {
  const std::string_view line = block.line(k);
  out.append(line.substr(0, block.coordinatesFrom[k]));
  out.commit(format.writeCoordinates(out.room(41), begin, end));
  out.append(line.substr(block.coordinatesTo[k]));
}

} // namespace stabbing::commands
