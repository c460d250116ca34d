// Adapter for htslib's region index regidx from libhts-dev.
#include "peers/heap_meter.h"
#include "peers/peer_kinds.h"

#include <htslib/regidx.h>

#include <algorithm>
#include <stdexcept>

namespace tamo::peers {
namespace {

/// regidx keeps regions per sequence name with 0-based inclusive ends, so
/// [left, right] (1-based, closed) is pushed as [left - 1, right - 1] under
/// one fixed sequence name, with the id as the region's payload; q is asked
/// as [q - 1, q - 1] and a closed query [left, right] as [left - 1, right -
/// 1] (its left raised to 1 first), regidx_overlap() reporting the regions
/// that share a position with it. regidx sorts and indexes its regions on the
/// first query; the build makes that query so that the queries measured do
/// not pay for it. Queries use regidx_overlap() then regitr_overlap() with
/// one iterator the adapter keeps, as the library's documentation shows.
/// regidx is opaque: measured on the heap, else estimated as one region
/// (two 64-bit ends and the payload) per input.
class HtslibPeer final : public StabbingPeer {
public:
  explicit HtslibPeer(const std::vector<ClosedInterval> &intervals) {
    HeapMeter meter;
    index_ =
        regidx_init(nullptr, nullptr, nullptr, sizeof(std::uint32_t), nullptr);
    iterator_ = index_ != nullptr ? regitr_init(index_) : nullptr;
    if (iterator_ == nullptr) {
      release();
      throw std::runtime_error("regidx: cannot create an index");
    }
    for (const ClosedInterval &interval : intervals) {
      std::uint32_t id = interval.id;
      if (regidx_push(index_, name_, name_, interval.left - 1,
                      interval.right - 1, &id) != 0) {
        release();
        throw std::runtime_error("regidx: cannot add a region");
      }
    }
    regidx_overlap(index_, name_, 0, 0, nullptr);
    heldBytes_ = measuredOr(
        meter.grown(),
        static_cast<std::int64_t>(intervals.size() * (2 * sizeof(hts_pos_t) +
                                                      sizeof(std::uint32_t))));
  }

  ~HtslibPeer() override { release(); }
  HtslibPeer(const HtslibPeer &) = delete;
  HtslibPeer &operator=(const HtslibPeer &) = delete;

  void query(std::int32_t q, std::vector<std::uint32_t> &ids) override {
    ids.clear();
    if (q < 1) {
      return; // no interval starts before 1; regidx positions are >= 0
    }
    if (regidx_overlap(index_, name_, q - 1, q - 1, iterator_) == 0) {
      return;
    }
    while (regitr_overlap(iterator_) != 0) {
      ids.push_back(regitr_payload(iterator_, std::uint32_t));
    }
  }

  void overlap(std::int32_t left, std::int32_t right,
               std::vector<std::uint32_t> &ids) override {
    ids.clear();
    if (right < 1) {
      return; // no interval starts before 1; regidx positions are >= 0
    }
    if (regidx_overlap(index_, name_, std::max(left, 1) - 1, right - 1,
                       iterator_) == 0) {
      return;
    }
    while (regitr_overlap(iterator_) != 0) {
      ids.push_back(regitr_payload(iterator_, std::uint32_t));
    }
  }

  std::int64_t heldBytes() const override { return heldBytes_; }

private:
  void release() {
    if (iterator_ != nullptr) {
      regitr_destroy(iterator_);
    }
    if (index_ != nullptr) {
      regidx_destroy(index_);
    }
    iterator_ = nullptr;
    index_ = nullptr;
  }

  char name_[2] = "s"; // the one sequence name; regidx wants a char *
  regidx_t *index_ = nullptr;
  regitr_t *iterator_ = nullptr;
  std::int64_t heldBytes_ = 0;
};

} // namespace

PeerKind htslibPeerKind() {
  return peerKind<HtslibPeer>("htslib-regidx", "libhts-dev", "MIT");
}

} // namespace tamo::peers
