// StabbingPeer: the face through which the comparison tool asks an interval
// library from outside the project, and the registry of those it was built
// with.
#ifndef TAMO_PEERS_STABBING_PEER_H
#define TAMO_PEERS_STABBING_PEER_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tamo::peers {

/// A closed interval [left, right] of one sequence, with the caller's
/// identifier for it (its position in the caller's list). 1 <= left <= right.
struct ClosedInterval {
  std::int32_t left;
  std::int32_t right;
  std::uint32_t id;
};

/// One library's structure over the intervals of one sequence. The adapter
/// owns whatever the library builds and converts the closed intervals to the
/// library's own end convention (stated in its class comment), so that a
/// query at q reports exactly the intervals with left <= q <= right, and an
/// interval query [left, right] those with left <= right' and left' <= right
/// (touching ends overlap).
class StabbingPeer {
public:
  virtual ~StabbingPeer() = default;
  /// Empties ids, then appends the id of every interval containing q, each
  /// once, in the library's own order.
  virtual void query(std::int32_t q, std::vector<std::uint32_t> &ids) = 0;
  /// Empties ids, then appends the id of every interval overlapping the
  /// closed query [left, right] (left <= right), each once, in the library's
  /// own order. Only for a kind whose pointsOnlyBecause is empty; the others
  /// throw std::logic_error.
  virtual void overlap(std::int32_t left, std::int32_t right,
                       std::vector<std::uint32_t> &ids);
  /// The number of intervals containing q: the library's own count where it
  /// has one, else its query's.
  virtual std::int64_t count(std::int32_t q);
  /// Bytes the structure holds beyond the caller's list, as far as the
  /// library lets one know (an estimate where it does not say).
  virtual std::int64_t heldBytes() const = 0;
};

/// A library the tool was built with.
struct PeerKind {
  /// Short name used in tables ("iitii", "cgal-skip-list", ...).
  std::string name;
  /// The Debian package it comes from, and the library's licence.
  std::string package;
  std::string licence;
  /// Builds the structure over intervals (any order). The list is not kept.
  std::unique_ptr<StabbingPeer> (*build)(
      const std::vector<ClosedInterval> &intervals);
  /// Empty when the library has an interval query (StabbingPeer::overlap);
  /// else why it has none, as the comparison lists it.
  std::string pointsOnlyBecause;
  /// Whether the comparison times StabbingPeer::count instead of the query.
  bool counts = false;
};

/// The kind of the adapter class Peer, built from the intervals by its
/// constructor.
template <class Peer>
PeerKind peerKind(std::string name, std::string package, std::string licence,
                  std::string pointsOnlyBecause = "") {
  return {std::move(name), std::move(package), std::move(licence),
          [](const std::vector<ClosedInterval> &intervals)
              -> std::unique_ptr<StabbingPeer> {
            return std::make_unique<Peer>(intervals);
          },
          std::move(pointsOnlyBecause)};
}

/// Every peer found when the project was configured; empty when none was.
const std::vector<PeerKind> &availablePeers();

} // namespace tamo::peers

#endif
