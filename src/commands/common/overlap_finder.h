// OverlapFinder: the B records an A record overlaps that the strand and
// fraction rules let count; and an A line written with other coordinates.
#ifndef STABBING_COMMANDS_COMMON_OVERLAP_FINDER_H
#define STABBING_COMMANDS_COMMON_OVERLAP_FINDER_H

#include "commands/common/database.h"
#include "commands/common/overlap_rule.h"
#include "commands/common/strand.h"
#include "intersect/output_sink.h"
#include "intersect/query_block.h"

#include <utility>
#include <vector>

namespace stabbing::commands {

/// The sequence of b with this code (0 <= code) as an index handle.
inline IntervalIndex::Sequence sequenceOf(const intersect::IndexedRecords &b,
                                          std::int64_t code) {
  return b.sequence(code);
}

/// Finds, for the records of a block of A, the B records that overlap them
/// and pass the strand rule and the fractions. Holds references to the
/// database and the rules, which must outlive it; one finder serves every
/// thread. O(log n + overlaps) a record.
class OverlapFinder {
public:
  OverlapFinder(const Database &b, StrandRule strands, const OverlapRule &rule,
                FileFormat aFormat)
      : b_(b), strands_(strands), rule_(rule), aFormat_(aFormat) {}

  /// Empties ids, then appends the B records that count for record k of
  /// block (none when its sequence holds no B record): in increasing order
  /// when ordered, else in the index's.
  void find(const intersect::QueryBlock &block, std::size_t k,
            std::vector<RecordId> &ids, bool ordered = false) const;
  /// Whether every overlap counts (no strand rule, no fraction): then
  /// counts and yes-or-no answers need not list the overlaps.
  bool everyOverlapCounts() const {
    return strands_ == StrandRule::any && !rule_.any();
  }
  /// The number of B records overlapping record k, or whether there is
  /// any: O(log n) whatever their number. REQUIRES: everyOverlapCounts().
  std::int64_t countAll(const intersect::QueryBlock &block,
                        std::size_t k) const {
    return block.codes[k] < 0
               ? 0
               : sequenceOf(b_.records(), block.codes[k])
                     .countOverlap(block.begins[k], block.ends[k]);
  }
  bool anyAll(const intersect::QueryBlock &block, std::size_t k) const {
    return block.codes[k] >= 0 &&
           sequenceOf(b_.records(), block.codes[k])
               .anyOverlap(block.begins[k], block.ends[k]);
  }
  /// A's strand as the rule reads it (noStrand when strands do not count).
  char strandOfA(const intersect::QueryBlock &block, std::size_t k) const {
    return strands_ == StrandRule::any ? noStrand
                                       : strandOf(block.line(k), aFormat_);
  }
  const Database &database() const { return b_; }

private:
  const Database &b_;
  StrandRule strands_;
  const OverlapRule &rule_;
  FileFormat aFormat_;
};

/// Stretches of a record, [first, second) each.
using Parts = std::vector<std::pair<std::int64_t, std::int64_t>>;

/// The parts of [begin, end) the records ids of b cover, merged, in order,
/// into parts.
void coveredParts(const intersect::IndexedRecords &b,
                  const std::vector<RecordId> &ids, std::int64_t begin,
                  std::int64_t end, Parts &parts);
/// The bases parts hold.
std::int64_t basesOf(const Parts &parts);

/// Appends record k's line of block with the coordinates [begin, end) in
/// its own format's convention in place of its own.
void appendWithCoordinates(const intersect::QueryBlock &block, std::size_t k,
                           const RecordFormat &format, std::int64_t begin,
                           std::int64_t end, intersect::OutputBuffer &out);

} // namespace stabbing::commands

#endif
