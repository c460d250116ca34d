// Adapter for SeqAn 2's interval tree from libseqan2-dev.
#include "peers/heap_meter.h"
#include "peers/peer_kinds.h"

#include <seqan/misc/interval_tree.h>

namespace tamo::peers {
namespace {

/// seqan::IntervalTree stores half-open intervals [i1, i2) with a cargo and
/// reports for a point q those with i1 <= q < i2, and for a query [b, e)
/// those with i1 < e and b < i2, so [left, right] is stored as [left, right
/// + 1) with the id as cargo and a closed query [left, right] asked as
/// [left, right + 1), over 64-bit positions where right + 1 = 2^31 cannot
/// overflow. Built with createIntervalTree (the
/// library's default, centred on the midpoints); queries use findIntervals()
/// into a result string the adapter keeps, then copy out the ids. Measured on
/// the heap, else estimated as one stored interval per input in each of a
/// node's two sorted lists.
class SeqanPeer final : public StabbingPeer {
  using Tree = seqan::IntervalTree<std::int64_t, std::uint32_t>;
  using Stored = seqan::IntervalAndCargo<std::int64_t, std::uint32_t>;

public:
  explicit SeqanPeer(const std::vector<ClosedInterval> &intervals) {
    HeapMeter meter;
    {
      seqan::String<Stored> stored;
      seqan::reserve(stored, intervals.size(), seqan::Exact());
      for (const ClosedInterval &interval : intervals) {
        seqan::appendValue(stored,
                           Stored(interval.left,
                                  static_cast<std::int64_t>(interval.right) + 1,
                                  interval.id));
      }
      seqan::createIntervalTree(tree_, stored);
    }
    heldBytes_ = measuredOr(
        meter.grown(),
        static_cast<std::int64_t>(intervals.size() * 2 * sizeof(Stored)));
  }

  void query(std::int32_t q, std::vector<std::uint32_t> &ids) override {
    seqan::findIntervals(found_, tree_, static_cast<std::int64_t>(q));
    ids.assign(seqan::begin(found_), seqan::end(found_));
  }

  void overlap(std::int32_t left, std::int32_t right,
               std::vector<std::uint32_t> &ids) override {
    seqan::findIntervals(found_, tree_, static_cast<std::int64_t>(left),
                         static_cast<std::int64_t>(right) + 1);
    ids.assign(seqan::begin(found_), seqan::end(found_));
  }

  std::int64_t heldBytes() const override { return heldBytes_; }

private:
  Tree tree_;
  seqan::String<std::uint32_t> found_;
  std::int64_t heldBytes_ = 0;
};

} // namespace

PeerKind seqanPeerKind() {
  return peerKind<SeqanPeer>("seqan-interval-tree", "libseqan2-dev",
                             "BSD-3-Clause");
}

} // namespace tamo::peers
