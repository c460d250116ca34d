// Adapter for CGAL::Interval_skip_list from libcgal-dev.
#include "peers/heap_meter.h"
#include "peers/peer_kinds.h"

#include <CGAL/Interval_skip_list.h>

namespace tamo::peers {
namespace {

/// The interval type the skip list stores: closed at both ends, carrying our
/// id. Equality includes the id so that equal intervals stay distinct.
class IdInterval {
public:
  using Value = std::int32_t;

  IdInterval() = default;
  explicit IdInterval(const ClosedInterval &interval)
      : inf_(interval.left), sup_(interval.right), id_(interval.id) {}

  const Value &inf() const { return inf_; }
  const Value &sup() const { return sup_; }
  bool inf_closed() const { return true; }
  bool sup_closed() const { return true; }
  bool contains(const Value &v) const { return inf_ <= v && v <= sup_; }
  bool contains_interval(const Value &l, const Value &r) const {
    return inf_ <= l && r <= sup_;
  }
  bool operator==(const IdInterval &) const = default;
  std::uint32_t id() const { return id_; }

private:
  Value inf_ = 0;
  Value sup_ = 0;
  std::uint32_t id_ = 0;
};

/// The output iterator find_intervals() writes to: the skip list assigns
/// each interval found to the iterator itself, which appends its id.
class IdAppender {
public:
  explicit IdAppender(std::vector<std::uint32_t> &ids) : ids_(&ids) {}
  IdAppender &operator=(const IdInterval &found) {
    ids_->push_back(found.id());
    return *this;
  }
  IdAppender &operator*() { return *this; }
  IdAppender &operator++() { return *this; }
  IdAppender operator++(int) { return *this; }

private:
  std::vector<std::uint32_t> *ids_;
};

/// The skip list takes intervals whose ends say themselves whether they are
/// closed; ours are closed at both ends, so [left, right] is stored as it is
/// in 32-bit ints and q is looked up as it is. Built by inserting every
/// interval; queries use find_intervals() with an output iterator that
/// appends the ids. The list only stabs a value: it has no interval query,
/// so the comparison leaves it out of interval queries. The list does not say
/// what it holds (nodes per distinct end, markers per interval and level):
/// measured on the heap, else estimated as one stored interval and two nodes
/// per input.
class CgalPeer final : public StabbingPeer {
  using List = CGAL::Interval_skip_list<IdInterval>;

public:
  explicit CgalPeer(const std::vector<ClosedInterval> &intervals)
      : list_(build(intervals)),
        heldBytes_(
            measuredOr(meter_.grown(),
                       static_cast<std::int64_t>(
                           intervals.size() *
                           (sizeof(CGAL::Interval_for_container<IdInterval>) +
                            2 * sizeof(CGAL::IntervalSLnode<IdInterval>))))) {}

  void query(std::int32_t q, std::vector<std::uint32_t> &ids) override {
    ids.clear();
    list_->find_intervals(q, IdAppender(ids));
  }

  std::int64_t heldBytes() const override { return heldBytes_; }

private:
  static std::unique_ptr<List>
  build(const std::vector<ClosedInterval> &intervals) {
    std::vector<IdInterval> stored(intervals.begin(), intervals.end());
    return std::make_unique<List>(stored.begin(), stored.end());
  }

  HeapMeter meter_; // first member: reads the heap before the list is built
  std::unique_ptr<List> list_;
  std::int64_t heldBytes_;
};

} // namespace

PeerKind cgalPeerKind() {
  return peerKind<CgalPeer>("cgal-skip-list", "libcgal-dev",
                            "LGPL-3.0-or-later",
                            "Interval_skip_list only stabs a value");
}

} // namespace tamo::peers
