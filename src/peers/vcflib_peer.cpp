// Adapter for the centred interval tree IntervalTree.h shipped in
// libvcflib-dev.
#include "peers/heap_meter.h"
#include "peers/peer_kinds.h"

#include <intervaltree/IntervalTree.h>

#include <algorithm>

namespace tamo::peers {
namespace {

/// IntervalTree<Scalar, Value> takes closed intervals [start, stop] and
/// reports those overlapping a closed query [start, stop] (stop >= start'
/// and start <= stop'), so [left, right] is stored as it is, a point q asked
/// as [q, q] and a closed query as it is (its left raised to 1 first). The
/// scalar is unsigned 32-bit because
/// the tree takes the centre of a node as (start + stop) / 2, which would
/// overflow a signed 32-bit int near 2^31 - 1. Built with the library's
/// default depth and bucket sizes; queries use visit_overlapping() with a
/// callback, which needs no result vector of the library's own. The tree
/// does not say what it holds: measured on the heap, else estimated as one
/// stored interval per input.
class VcflibPeer final : public StabbingPeer {
  using Tree = IntervalTree<std::uint32_t, std::uint32_t>;

public:
  explicit VcflibPeer(const std::vector<ClosedInterval> &intervals)
      : tree_(build(intervals)),
        heldBytes_(measuredOr(meter_.grown(),
                              static_cast<std::int64_t>(
                                  intervals.size() * sizeof(Tree::interval)))) {
  }

  void query(std::int32_t q, std::vector<std::uint32_t> &ids) override {
    ids.clear();
    if (q < 1) {
      return; // no interval starts before 1; unsigned positions
    }
    tree_.visit_overlapping(static_cast<std::uint32_t>(q),
                            [&ids](const Tree::interval &interval) {
                              ids.push_back(interval.value);
                            });
  }

  void overlap(std::int32_t left, std::int32_t right,
               std::vector<std::uint32_t> &ids) override {
    ids.clear();
    if (right < 1) {
      return; // no interval starts before 1; unsigned positions
    }
    tree_.visit_overlapping(static_cast<std::uint32_t>(std::max(left, 1)),
                            static_cast<std::uint32_t>(right),
                            [&ids](const Tree::interval &interval) {
                              ids.push_back(interval.value);
                            });
  }

  std::int64_t heldBytes() const override { return heldBytes_; }

private:
  static Tree build(const std::vector<ClosedInterval> &intervals) {
    if (intervals.empty()) {
      return Tree(); // the library leaves the centre unset on an empty list
    }
    Tree::interval_vector stored;
    stored.reserve(intervals.size());
    for (const ClosedInterval &interval : intervals) {
      stored.emplace_back(static_cast<std::uint32_t>(interval.left),
                          static_cast<std::uint32_t>(interval.right),
                          interval.id);
    }
    return Tree(std::move(stored));
  }

  HeapMeter meter_; // first member: reads the heap before the tree is built
  Tree tree_;
  std::int64_t heldBytes_;
};

} // namespace

PeerKind vcflibPeerKind() {
  return peerKind<VcflibPeer>("vcflib-interval-tree", "libvcflib-dev", "MIT");
}

} // namespace tamo::peers
