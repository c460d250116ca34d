// BAM's part of intersect in a build without htslib: none. The options
// refuse BAM files there, so that nothing below is reached.
#include "intersect/bam_intersect.h"

#include <stdexcept>

namespace stabbing::intersect {

bool bamSupported() { return false; }

int runBamIntersect(const IntersectOptions &, int, std::FILE *, const char *) {
  throw std::logic_error("BAM is not supported in this build");
}

std::string bamAsBedLines(const std::string &, unsigned) {
  throw std::logic_error("BAM is not supported in this build");
}

} // namespace stabbing::intersect
