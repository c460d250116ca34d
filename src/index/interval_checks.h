// The checks every record, query and column value passes at the edge of the
// index, and the one-line messages they throw.
#ifndef STABBING_INDEX_INTERVAL_CHECKS_H
#define STABBING_INDEX_INTERVAL_CHECKS_H

#include <stabbing/integer_column.h>
#include <stabbing/interval_index.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace stabbing::index_internal {

/// The largest magnitude a coordinate may have: far from the ends of 64 bits,
/// so that a closed end + 1 and every difference the index forms fit.
inline constexpr std::int64_t coordinateBound = std::int64_t{1} << 62;

inline bool inBounds(std::int64_t x) {
  return x >= -coordinateBound && x <= coordinateBound;
}

/// The reason (begin, end) is not an interval the index takes, or null.
const char *faultOf(std::int64_t begin, std::int64_t end);

/// [begin, end) of an interval given in convention; empty when begin == end.
inline std::pair<std::int64_t, std::int64_t>
halfOpen(Convention convention, std::int64_t begin, std::int64_t end) {
  return {begin, convention == Convention::closed ? end + 1 : end};
}

std::string describeRecord(std::size_t position, std::string_view sequence,
                           std::int64_t begin, std::int64_t end);

[[noreturn, gnu::noinline]] void throwColumnValueFault(const char *column,
                                                       std::size_t k);

/// Value k of column, whose name the message gives when it does not fit.
[[gnu::always_inline]] inline std::int64_t
readChecked(const IntegerColumn &column, std::size_t k, const char *name) {
  std::int64_t value = 0;
  if (!column.read(k, value)) [[unlikely]]
    throwColumnValueFault(name, k);
  return value;
}

/// The positions strictly between a query and a record's endpoint on side:
/// before, the query's first position less the record's half-open end;
/// after, the record's begin less the query's half-open end. Within the
/// bounds that fits 63 bits, though the difference plus one may not.
inline std::int64_t gapBetween(Side side, std::int64_t from,
                               std::int64_t endpoint) {
  const auto [low, high] = side == Side::before ? std::pair(endpoint, from)
                                                : std::pair(from, endpoint);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(high) -
                                   static_cast<std::uint64_t>(low));
}

/// Throws for a position outside the bounds; what names the query.
void checkPosition(std::int64_t position, std::string_view what);

/// The half-open form of a query interval; throws for a bad one.
std::pair<std::int64_t, std::int64_t> queryInterval(Convention convention,
                                                    std::int64_t begin,
                                                    std::int64_t end,
                                                    std::string_view what);

} // namespace stabbing::index_internal

#endif
