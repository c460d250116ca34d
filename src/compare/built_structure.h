// BuiltStructure and StructureEntry: one structure built over every sequence
// of a data set, and the recipe that builds it.
#ifndef TAMO_COMPARE_BUILT_STRUCTURE_H
#define TAMO_COMPARE_BUILT_STRUCTURE_H

#include "catalog/structure_catalog.h"
#include "compare/dataset.h"
#include "compare/point_set.h"
#include "peers/stabbing_peer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tamo::compare {

/// One structure per sequence, behind one face. The object owns its
/// per-sequence structures and whatever records they need; the dataset it
/// was built from must outlive it.
class BuiltStructure {
public:
  virtual ~BuiltStructure() = default;
  /// Empties ids, then appends the id of every interval containing the point
  /// (nothing for a sequence without intervals), in the structure's order.
  virtual void answer(const compare::QueryPoint &point,
                      std::vector<std::uint32_t> &ids) = 0;
  /// Asks every point in turn the way a user of the structure would (the
  /// point mapped to its rank where the structure needs it, the answer left
  /// in the structure's own form); returns the number of intervals reported.
  virtual std::int64_t
  askAll(const std::vector<compare::QueryPoint> &points) = 0;

  /// Interval queries, for a structure whose entry's pointsOnlyBecause is
  /// empty (the others throw std::logic_error). Empties ids, then appends
  /// the id of every interval overlapping the closed query [left, right] on
  /// its sequence (left <= right' and left' <= right; nothing for a
  /// sequence without intervals), in the structure's order.
  virtual void overlap(const stabbing::data::SequenceInterval &query,
                       std::vector<std::uint32_t> &ids);
  /// Asks every query in turn as askAll asks points; returns the number of
  /// intervals reported.
  virtual std::int64_t
  overlapAll(const std::vector<stabbing::data::SequenceInterval> &queries);
  /// Whether it counts the intervals overlapping a query without listing
  /// them; only then do the two below answer (else they throw
  /// std::logic_error).
  virtual bool countsOverlaps() const { return false; }
  virtual std::int64_t
  countOverlap(const stabbing::data::SequenceInterval &query);
  /// The counts of every query in turn, summed.
  virtual std::int64_t
  countOverlapAll(const std::vector<stabbing::data::SequenceInterval> &queries);

  /// Bytes held: tables, records, nodes and the rank maps it queries through.
  virtual std::int64_t heldBytes() const = 0;
  /// heldBytes() part by part, where the structure tells (the index does);
  /// else empty.
  virtual std::vector<std::pair<std::string, std::int64_t>>
  heldBytesByPart() const {
    return {};
  }
  /// Seconds spent building, sorting included; the rank maps not included.
  virtual double buildSeconds() const = 0;
};

/// A structure the comparison can run: one of the catalog, the library's
/// index, or a peer.
struct StructureEntry {
  std::string name;
  /// The catalog's entry; null for the index and the peers.
  const CatalogEntry *catalog = nullptr;
  /// An interval library from outside the project: its kind, else null.
  const peers::PeerKind *peer = nullptr;
  /// Whether it works on rank coordinates (then the rank maps' build time is
  /// charged to it too).
  bool mapped = false;
  /// Work per query grows with the sequence's intervals: run only on small
  /// sets unless asked for by name.
  bool scansEverything = false;
  /// Empty when it answers interval queries; else why it does not, as the
  /// comparison lists it.
  std::string pointsOnlyBecause;
  std::function<std::unique_ptr<BuiltStructure>(const Dataset &)> build;
};

/// The library's index, every peer this build found, then the catalog's
/// structures (those use the pool last, so that the blocks the pool keeps do
/// not weigh on the peak resident size of the others).
std::vector<StructureEntry> structureEntries();

/// The entry of one peer: a structure of that library per sequence, over the
/// file's own coordinates. kind must outlive the entry and what it builds.
StructureEntry peerEntry(const peers::PeerKind &kind);

} // namespace tamo::compare

#endif
