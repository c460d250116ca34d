// Adapters for superintervals' IntervalMap (kcleal/superintervals, MIT), a
// header given to the build from outside: one that lists, one that counts.
#include "peers/heap_meter.h"
#include "peers/peer_kinds.h"

#include <superintervals.hpp>

namespace tamo::peers {
namespace {

/// IntervalMap<S, T> takes end-inclusive intervals, so [left, right] is
/// added as it is, with the id as its value, and build() called once; a
/// point q is asked with search_point(q), a closed query [left, right] with
/// search_values(left, right), and a count with count(q, q), as its
/// documentation shows. The map does not say what it holds: measured on the
/// heap, else estimated as its start, end and value per input (and the
/// branch index it keeps, one size_t).
class SuperintervalsPeer final : public StabbingPeer {
public:
  explicit SuperintervalsPeer(const std::vector<ClosedInterval> &intervals) {
    HeapMeter meter;
    map_.reserve(intervals.size());
    for (const ClosedInterval &interval : intervals)
      map_.add(interval.left, interval.right, interval.id);
    map_.build();
    heldBytes_ = measuredOr(
        meter.grown(),
        static_cast<std::int64_t>(intervals.size() *
                                  (2 * sizeof(std::int32_t) +
                                   sizeof(std::uint32_t) + sizeof(size_t))));
  }

  void query(std::int32_t q, std::vector<std::uint32_t> &ids) override {
    ids.clear();
    map_.search_point(q, ids);
  }

  void overlap(std::int32_t left, std::int32_t right,
               std::vector<std::uint32_t> &ids) override {
    ids.clear();
    map_.search_values(left, right, ids);
  }

  std::int64_t count(std::int32_t q) override {
    return static_cast<std::int64_t>(map_.count(q, q));
  }

  std::int64_t heldBytes() const override { return heldBytes_; }

private:
  si::IntervalMap<std::int32_t, std::uint32_t> map_;
  std::int64_t heldBytes_ = 0;
};

} // namespace

PeerKind superintervalsPeerKind() {
  return peerKind<SuperintervalsPeer>("superintervals", "superintervals",
                                      "MIT");
}

PeerKind superintervalsCountPeerKind() {
  PeerKind kind = peerKind<SuperintervalsPeer>("superintervals-count",
                                               "superintervals", "MIT");
  kind.counts = true;
  return kind;
}

} // namespace tamo::peers
