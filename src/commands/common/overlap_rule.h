// OverlapRule: -f, -F and -r, which overlaps between an A and a B record
// count.
#ifndef STABBING_COMMANDS_COMMON_OVERLAP_RULE_H
#define STABBING_COMMANDS_COMMON_OVERLAP_RULE_H

#include "intersect/overlap_fraction.h"

#include <cstdint>
#include <optional>
#include <string>

namespace stabbing::commands {

/// The fractions as given on the command line.
struct FractionOptions {
  std::optional<std::string> ofA; ///< -f: of A's record
  std::optional<std::string> ofB; ///< -F: of B's record
  bool reciprocal = false;        ///< -r: -f of B's record too
  bool any() const { return ofA || ofB; }
};

/// Decides, as bedtools does, whether an overlap of o bases between records
/// of lengths aLength and bLength is enough: with no fraction any overlap
/// is; -f asks o >= f * aLength, -F o >= F * bLength, -r both with f. The
/// fractions are decided exactly (see intersect::OverlapFraction). Cheap to
/// copy; never changed once made.
class OverlapRule {
public:
  /// Throws std::invalid_argument for a fraction that is not a decimal in
  /// (0, 1], or -r without -f.
  explicit OverlapRule(const FractionOptions &options);

  /// REQUIRES: 0 <= overlap <= both lengths.
  bool enough(std::int64_t overlap, std::int64_t aLength,
              std::int64_t bLength) const {
    return enoughOfA(overlap, aLength) && enoughOfB(overlap, bLength);
  }
  /// -f alone (subtract -N tests it on the bases of A all B records cover).
  bool enoughOfA(std::int64_t overlap, std::int64_t aLength) const {
    return overlap > 0 && (!ofA_ || ofA_->enough(overlap, aLength));
  }
  /// -F, or -f with -r, alone.
  bool enoughOfB(std::int64_t overlap, std::int64_t bLength) const {
    return overlap > 0 && (!ofB_ || ofB_->enough(overlap, bLength));
  }
  /// Whether any fraction is asked (else every overlap counts).
  bool any() const { return ofA_ || ofB_; }

private:
  std::optional<intersect::OverlapFraction> ofA_, ofB_;
};

} // namespace stabbing::commands

#endif
