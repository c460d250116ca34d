// Adapter for boost::icl::interval_map from libboost-dev.
#include "peers/heap_meter.h"
#include "peers/peer_kinds.h"

#include <boost/icl/interval_map.hpp>

#include <algorithm>
#include <set>

namespace tamo::peers {
namespace {

/// An interval_map from positions to the set of ids covering them: adding
/// (interval, {id}) splits the map's segments at the interval's ends and
/// unites {id} into every segment it covers, so the segment holding q holds
/// exactly the ids of the intervals containing q, each once. The map's
/// intervals are half-open here: [left, right] is added as [left, right + 1)
/// over 64-bit positions, where right + 1 = 2^31 cannot overflow. The cost
/// is the aggregation: every segment keeps its whole set, so memory is the
/// sum over segments of the intervals covering them (quadratic for deeply
/// nested or chromosome-long intervals) and a build touches every covered
/// segment per interval. Queries are one find() and a copy of the set. A
/// closed query [left, right] is the half-open [left, right + 1) too:
/// equal_range() gives the segments overlapping it, and as an interval's id
/// is in every segment it covers, the ids of those segments are gathered,
/// sorted and each kept once. Measured on the heap, else estimated from the
/// segments and their sets.
class BoostIclPeer final : public StabbingPeer {
  using Map = boost::icl::interval_map<std::int64_t, std::set<std::uint32_t>>;

public:
  explicit BoostIclPeer(const std::vector<ClosedInterval> &intervals) {
    HeapMeter meter;
    for (const ClosedInterval &interval : intervals) {
      map_ += std::make_pair(
          Map::interval_type::right_open(
              interval.left, static_cast<std::int64_t>(interval.right) + 1),
          std::set<std::uint32_t>{interval.id});
    }
    // A red-black tree node holds its value and about four words.
    constexpr std::int64_t nodeOverhead = 4 * sizeof(void *);
    std::int64_t estimate = 0;
    for (const auto &segment : map_) {
      estimate += nodeOverhead + sizeof(segment) +
                  static_cast<std::int64_t>(segment.second.size()) *
                      (nodeOverhead + sizeof(std::uint32_t));
    }
    heldBytes_ = measuredOr(meter.grown(), estimate);
  }

  void query(std::int32_t q, std::vector<std::uint32_t> &ids) override {
    const auto segment = map_.find(q);
    if (segment == map_.end()) {
      ids.clear();
      return;
    }
    ids.assign(segment->second.begin(), segment->second.end());
  }

  void overlap(std::int32_t left, std::int32_t right,
               std::vector<std::uint32_t> &ids) override {
    ids.clear();
    const auto [first, last] = map_.equal_range(Map::interval_type::right_open(
        left, static_cast<std::int64_t>(right) + 1));
    for (auto segment = first; segment != last; ++segment) {
      ids.insert(ids.end(), segment->second.begin(), segment->second.end());
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  }

  std::int64_t heldBytes() const override { return heldBytes_; }

private:
  Map map_;
  std::int64_t heldBytes_ = 0;
};

} // namespace

PeerKind boostIclPeerKind() {
  return peerKind<BoostIclPeer>("boost-icl-interval-map", "libboost-dev",
                                "BSL-1.0");
}

} // namespace tamo::peers
