// OverlapRules: which overlaps count, by strand, fraction and blocks.
#ifndef STABBING_INTERSECT_OVERLAP_RULES_H
#define STABBING_INTERSECT_OVERLAP_RULES_H

#include "intersect/intersect_options.h"
#include "intersect/overlap_fraction.h"

#include <stabbing/interval_reader.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace stabbing::intersect {

/// A record as an answer looks at it: its line, its extent as searched
/// (a zero-length record widened under --bedtools) and as read, and the
/// extras the rules ask for. Views into memory its maker owns.
struct RecordView {
  std::string_view line;
  std::int64_t begin = 0, end = 0;         // as searched
  std::int64_t readBegin = 0, readEnd = 0; // as read
  char strand = '.';
  std::span<const RecordBlock> blocks; // with -split; empty: one block
  unsigned file = 0;                   // B's: its -b file, from 0
};

/// The strand rule (-s, -S), the fractions (-f, -F, -r, -e) and -split,
/// decided for one pair of records that the search found. Holds copies of
/// what it needs from the options; no state that changes, so one serves
/// every thread.
class OverlapRules {
public:
  explicit OverlapRules(const IntersectOptions &options);

  /// Whether every pair the search finds counts, with its plain overlap:
  /// then nobody needs to look at strands or blocks.
  bool acceptsAll() const { return acceptsAll_; }
  /// The extras (RecordFormat::Extras) the rules read from the lines.
  unsigned extras() const { return extras_; }

  /// Whether the pair counts; sets overlap to the bases it shares as -wo
  /// writes them (over the blocks with -split).
  bool accepts(const RecordView &a, const RecordView &b,
               std::int64_t &overlap) const;

private:
  StrandRule strand_;
  std::optional<OverlapFraction> ofA_, ofB_;
  bool either_;
  bool split_;
  bool acceptsAll_;
  unsigned extras_ = RecordFormat::Extras::none;
};

} // namespace stabbing::intersect

#endif
