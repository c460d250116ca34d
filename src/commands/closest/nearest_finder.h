// NearestFinder: the B records closest reports for one A record, chosen by
// distance, ties, -k, strands and the sides to leave out.
#ifndef STABBING_COMMANDS_CLOSEST_NEAREST_FINDER_H
#define STABBING_COMMANDS_CLOSEST_NEAREST_FINDER_H

#include "commands/closest/closest.h"
#include "commands/closest/record_begins.h"
#include "commands/common/database.h"

#include <optional>
#include <vector>

namespace stabbing::commands {

/// A B record chosen, and its distance as written: 0 for an overlap, else
/// the gap plus one, signed as -D asks.
struct NearestRecord {
  RecordId id;
  std::int64_t distance;
};

/// Chooses from one database, walking outward from the A record with the
/// index's nearest cursors on both sides, one distance at a time, and
/// stopping as soon as -k is met: O(log n) plus the records it passes.
/// Holds references to the options and the database, which must outlive
/// it, and the begins of the database's records (RecordBegins); one finder
/// serves every thread.
class NearestFinder {
public:
  NearestFinder(const ClosestOptions &options, const Database &b)
      : options_(options), b_(b) {
    // Only -t first and last choose among the records that tie.
    if (options.ties != Ties::all)
      begins_.emplace(b.records());
  }

  /// Appends to found the records chosen for [begin, end) on the sequence
  /// with this code in the database (none for -1), A's strand aStrand.
  void find(std::int64_t code, std::int64_t begin, std::int64_t end,
            char aStrand, std::vector<NearestRecord> &found) const;

private:
  /// The record -t first or last keeps of a group at one distance (the
  /// group is thinned on the way).
  NearestRecord pickTie(const IntervalIndex::Sequence &sequence,
                        std::vector<NearestRecord> &group) const;
  /// The sign -D gives a record on side (before: lower positions).
  int signOf(RecordId id, Side side, char aStrand) const;
  bool counts(RecordId id, Side side, char aStrand) const;
  /// Whether -iu or -id leaves out every record on side, whatever its
  /// strand (with -D ref and a).
  bool sideLeftOut(Side side, char aStrand) const;

  const ClosestOptions &options_;
  const Database &b_;
  std::optional<RecordBegins> begins_;
};

} // namespace stabbing::commands

#endif
