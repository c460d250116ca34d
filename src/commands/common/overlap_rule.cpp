// Reading the fractions of -f, -F and -r.
#include "commands/common/overlap_rule.h"

#include <stdexcept>

namespace stabbing::commands {

OverlapRule::OverlapRule(const FractionOptions &options) {
  if (options.reciprocal && !options.ofA)
    throw std::invalid_argument("-r needs -f");
  if (options.ofA)
    ofA_.emplace(*options.ofA, false);
  // -r asks -f of B too, in place of -F, as bedtools does.
  if (options.reciprocal)
    ofB_ = ofA_;
  else if (options.ofB)
    ofB_.emplace(*options.ofB, false);
}

} // namespace stabbing::commands
