// Adapter for cgranges' implicit interval tree IITree.h (lh3/cgranges, MIT),
// a header given to the build from outside.
#include "peers/heap_meter.h"
#include "peers/peer_kinds.h"

#include <IITree.h>

namespace tamo::peers {
namespace {

/// IITree<S, T> keeps intervals as cgranges does, half-open [start, end),
/// so [left, right] is added as [left, right + 1) with the id as its data,
/// in 64 bits (right + 1 may pass 2^31 - 1), and index() called once; a
/// point q is asked as [q, q + 1) and a closed
/// query [left, right] as [left, right + 1) with overlap(), whose indices
/// name the intervals whose data is read. The tree does not say what it
/// holds: measured on the heap, else estimated as its start, end, subtree
/// maximum and data per input.
class CgrangesPeer final : public StabbingPeer {
public:
  explicit CgrangesPeer(const std::vector<ClosedInterval> &intervals) {
    HeapMeter meter;
    for (const ClosedInterval &interval : intervals)
      tree_.add(interval.left, std::int64_t{interval.right} + 1, interval.id);
    tree_.index();
    heldBytes_ = measuredOr(
        meter.grown(),
        static_cast<std::int64_t>(intervals.size() * (3 * sizeof(std::int64_t) +
                                                      sizeof(std::uint32_t))));
  }

  void query(std::int32_t q, std::vector<std::uint32_t> &ids) override {
    overlap(q, q, ids);
  }

  void overlap(std::int32_t left, std::int32_t right,
               std::vector<std::uint32_t> &ids) override {
    ids.clear();
    tree_.overlap(left, std::int64_t{right} + 1, found_);
    for (const std::size_t at : found_)
      ids.push_back(tree_.data(at));
  }

  std::int64_t heldBytes() const override { return heldBytes_; }

private:
  IITree<std::int64_t, std::uint32_t> tree_;
  std::vector<std::size_t> found_;
  std::int64_t heldBytes_ = 0;
};

} // namespace

PeerKind cgrangesPeerKind() {
  return peerKind<CgrangesPeer>("cgranges", "cgranges", "MIT");
}

} // namespace tamo::peers
