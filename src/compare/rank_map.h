// RankMap: maps a sequence's coordinates onto a compact rank space that
// keeps every containment between its intervals and any point.
#ifndef TAMO_COMPARE_RANK_MAP_H
#define TAMO_COMPARE_RANK_MAP_H

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tamo::compare {

/// The structures keep per-coordinate tables of range + 1 entries, far too
/// many for genome coordinates (up to 2.5e8 per sequence). A RankMap built
/// from the endpoints of one sequence's closed intervals [left, right] sorts
/// their distinct values e_0 < e_1 < ... < e_{m-1} and maps
///   e_i                  -> 2i + 2,
///   e_i < x < e_{i+1}    -> 2i + 3,
///   x < e_0              -> 1,
///   x > e_{m-1}          -> 2m + 1 = range(),
/// a strictly increasing map on endpoints that sends each point between two
/// endpoints to its own rank, so q lies in [l, r] exactly when rank(q) lies in
/// [rank(l), rank(r)]. Where the coordinates are already small (the largest
/// right below 4 × the interval count) the map is the identity and any point
/// past the largest right goes to rank 0, which no interval contains.
///
/// The map owns its sorted endpoint copy (4 bytes per distinct endpoint) and
/// a bucket table of about as many entries: the coordinates are cut into
/// power-of-two buckets, about one per endpoint, each knowing where its
/// endpoints start, so a point reads two table entries and searches the few
/// endpoints of its own bucket instead of searching them all.
class RankMap {
public:
  struct Endpoints {
    std::int32_t left, right;
  };

  /// The map of a sequence without intervals: every point goes to rank 0.
  RankMap() = default;

  /// Builds the map over the endpoints of intervals (any order). An empty set
  /// maps everything to rank 1.
  template <class Interval>
  static RankMap over(const std::vector<Interval> &intervals);

  /// The rank of a coordinate, in 0..range(). REQUIRES: x >= 1.
  std::int32_t rank(std::int32_t x) const {
    if (direct_)
      return x <= range_ ? x : 0;
    // The first endpoint >= x lies in x's bucket or starts the next one.
    const auto bucket = static_cast<std::uint32_t>(x) >> shift_;
    if (bucket + 1 >= buckets_.size())
      return range_; // past every endpoint (or none at all)
    std::size_t at = buckets_[bucket];
    const std::size_t end = buckets_[bucket + 1];
    if (end - at > 8) // a crowded bucket: clustered endpoints
      at = static_cast<std::size_t>(
          std::lower_bound(values_.begin() + static_cast<std::ptrdiff_t>(at),
                           values_.begin() + static_cast<std::ptrdiff_t>(end),
                           x) -
          values_.begin());
    else
      while (at < end && values_[at] < x)
        ++at;
    const bool hit = at < values_.size() && values_[at] == x;
    return static_cast<std::int32_t>(2 * at + (hit ? 2 : 1));
  }

  /// The largest rank any interval endpoint or point maps to.
  std::int32_t range() const { return range_; }
  bool isDirect() const { return direct_; }
  std::int64_t heldBytes() const {
    return static_cast<std::int64_t>(values_.capacity() * sizeof(std::int32_t) +
                                     buckets_.capacity() *
                                         sizeof(std::uint32_t));
  }

private:
  std::vector<std::int32_t> values_;
  /// buckets_[b]: the index of the first endpoint >= b << shift_; one more
  /// entry than buckets, holding values_.size().
  std::vector<std::uint32_t> buckets_;
  unsigned shift_ = 0;
  std::int32_t range_ = 0;
  bool direct_ = true;
};

template <class Interval>
RankMap RankMap::over(const std::vector<Interval> &intervals) {
  RankMap map;
  map.direct_ = false;
  std::int64_t largest = 0;
  for (const Interval &i : intervals)
    largest = std::max<std::int64_t>(largest, i.right);
  if (largest < 4 * static_cast<std::int64_t>(intervals.size())) {
    map.direct_ = true;
    map.range_ = static_cast<std::int32_t>(largest);
    return map;
  }
  map.values_.reserve(2 * intervals.size());
  for (const Interval &i : intervals) {
    map.values_.push_back(i.left);
    map.values_.push_back(i.right);
  }
  std::sort(map.values_.begin(), map.values_.end());
  map.values_.erase(std::unique(map.values_.begin(), map.values_.end()),
                    map.values_.end());
  map.values_.shrink_to_fit();
  map.range_ = static_cast<std::int32_t>(2 * map.values_.size() + 1);
  if (map.values_.empty())
    return map;

  const auto top = static_cast<std::uint32_t>(map.values_.back());
  while ((top >> map.shift_) >= map.values_.size())
    ++map.shift_;
  const std::size_t bucketCount = (top >> map.shift_) + std::size_t{1};
  map.buckets_.resize(bucketCount + 1);
  std::size_t at = 0;
  for (std::size_t b = 0; b <= bucketCount; ++b) {
    const std::uint64_t start = std::uint64_t{b} << map.shift_;
    while (at < map.values_.size() &&
           static_cast<std::uint64_t>(map.values_[at]) < start)
      ++at;
    map.buckets_[b] = static_cast<std::uint32_t>(at);
  }
  return map;
}

} // namespace tamo::compare

#endif
