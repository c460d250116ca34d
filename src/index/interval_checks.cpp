// The checks at the edge of the index and their messages.
#include "index/interval_checks.h"

#include <stdexcept>

namespace stabbing::index_internal {

// Screens coordinates for range and order, and words the errors. queryInterval sends a query's two
// ends through faultOf and converts them to half-open form only when null comes back; a lone
// position needs just the range check. Range is tested before order, so (2^62 + 1, 0) is reported
// as out of bounds.
const char *faultOf(std::int64_t begin, std::int64_t end) {
  if (!inBounds(begin) || !inBounds(end))
    return "a coordinate lies outside -2^62 .. 2^62";
  // Equal ends pass: 5, 5 becomes [5, 6) in the closed convention and stays the empty [5, 5)
  // otherwise.
  if (end < begin)
    return "its end lies before its begin";
  return nullptr;
}

std::string describeRecord(std::size_t position, std::string_view sequence,
                           std::int64_t begin, std::int64_t end) {
  return "record " + std::to_string(position) + " (" + std::string(sequence) +
         ", begin " + std::to_string(begin) + ", end " + std::to_string(end) +
         ")";
}

void throwColumnValueFault(const char *column, std::size_t k) {
  throw std::invalid_argument(std::string(column) + "[" + std::to_string(k) +
                              "] does not fit in 64 signed bits");
}

void checkPosition(std::int64_t position, std::string_view what) {
  if (!inBounds(position))
    throw std::invalid_argument(std::string(what) + " (position " +
                                std::to_string(position) +
                                "): it lies outside -2^62 .. 2^62");
}

std::pair<std::int64_t, std::int64_t> queryInterval(Convention convention,
                                                    std::int64_t begin,
                                                    std::int64_t end,
                                                    std::string_view what) {
  if (const char *fault = faultOf(begin, end))
    throw std::invalid_argument(std::string(what) + " (begin " +
                                std::to_string(begin) + ", end " +
                                std::to_string(end) + "): " + fault);
  // The bounds are already checked, so a closed end of 2^62 becomes 2^62 + 1 without overflow.
  return halfOpen(convention, begin, end);
}

} // namespace stabbing::index_internal
