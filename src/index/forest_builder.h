// ForestBuilder: builds the forest of one sequence's records after another
// into the arrays the sequences of an index share.
#ifndef STABBING_INDEX_FOREST_BUILDER_H
#define STABBING_INDEX_FOREST_BUILDER_H

#include "index/forest_arrays.h"
#include "index/radix_sort.h"

#include <cstdint>
#include <span>
#include <vector>

namespace stabbing::index_internal {

/// A half-open record [begin, end) with begin < end, and its id.
struct IndexRecord {
  std::int64_t begin;
  std::int64_t end;
  RecordId id;
};

/// Appends each sequence's nodes, segments, counts and lookup tables to the
/// ForestArrays it was given (which it does not own) and says where they lie.
/// Its working arrays serve every sequence in turn, so that building many
/// small sequences allocates nothing per sequence. Construction sorts the
/// records (unless they come sorted by begin) and the ends, then makes one
/// sweep that cuts the segments and numbers the nodes, and a pass each for
/// the counts, the tops and the lookup tables.
///
/// Use: expect(records) for each sequence, reserve(), add(records) for the
/// same sequences in the same order, finish(places added). Told the
/// sequences first, it sizes the arrays once for all instead of growing
/// them, copy after copy, sequence by sequence, and reads each sequence's
/// records once to learn their span and order. The lookup tables, whose
/// size the segments decide, are made last, in arrays sized to them.
class ForestBuilder {
public:
  explicit ForestBuilder(ForestArrays &arrays) : arrays_(arrays) {}

  /// Counts what a sequence's forest takes at most.
  void expect(std::span<const IndexRecord> records);
  /// Makes room in the arrays for every sequence expected.
  void reserve();

  /// Appends the forest of one sequence's records; keys are 32 bits wide
  /// where the sequence spans less than 2^32, else 64. No records: a place
  /// without segments. REQUIRES: every record has begin < end and
  /// coordinates within -2^62 .. 2^62 + 1; fewer than 2^31 records.
  ForestPlace add(std::span<const IndexRecord> records);

  /// Once every sequence is added, with the places add() gave in order:
  /// makes their lookup tables and gives the arrays' spare capacity back.
  void finish(std::span<ForestPlace> places);

private:
  /// A record still open in the sweep.
  struct Open {
    std::uint64_t end;   ///< the record's end, less the base
    std::uint32_t place; ///< its place in the opening order
    std::uint8_t flags;  ///< what the sweep learnt of it when it opened
  };

  /// What one read of a sequence's records tells: their span, whether some
  /// id needs 64 bits, how far they are in opening order, and whether their
  /// ends come in order too (records that do not nest, sorted).
  struct Survey {
    std::int64_t low = 0, high = 0;
    bool wideIds = false, byBegin = true, inOrder = true, endsInOrder = true;
    bool wideKeys() const;
  };

  /// What the sequences expected take at most: nodes and segments by key
  /// width (32, 64 bits), words of counts, wide ids.
  struct Room {
    std::size_t nodes[2] = {0, 0}, segments[2] = {0, 0};
    std::size_t counts = 0, wideIds = 0;
  };

  static Survey survey(std::span<const IndexRecord> records);

  template <class Key>
  void build(std::span<const IndexRecord> records, const Survey &survey,
             ForestPlace &place);

  // The phases of building one sequence, in order.
  template <class Key>
  std::span<const IndexRecord>
  openingOrder(std::span<const IndexRecord> records, const Survey &survey,
               std::int64_t base);
  template <class Key, bool endsInOrder>
  void sweep(std::span<const IndexRecord> opening, bool wideIds,
             ForestPlace &place);
  template <class Key>
  void numberTopsAndEnds(const ForestPlace &place, bool endsInOrder);
  template <class Key> void fillLookupTables(ForestPlace &place);

  const IndexVector<KeyedIndex> &
  sortedEnds(std::span<const IndexRecord> opening, std::int64_t base);
  template <class Key>
  std::span<ForestSegment<Key>> segmentsOf(const ForestPlace &place);

  ForestArrays &arrays_;
  Room room_;
  std::vector<Survey> surveys_;      ///< by sequence expected
  std::size_t added_ = 0;            ///< sequences added
  IndexVector<IndexRecord> opening_; ///< the records in opening order
  /// The keys of the records' opening order while it is sorted, then the
  /// order of their ends: the same memory twice, which an unsorted sequence
  /// would otherwise fault in fresh twice.
  IndexVector<KeyedIndex> endOrder_, endOrderBuffer_;
  /// Per segment the records beginning and ending there; per record in
  /// opening order its node.
  IndexVector<std::uint32_t> beginsAt_, endsAt_, pre_;
  /// The open records, room for as deep as a sequence's records may nest,
  /// left unwritten (the allocator's) past the deepest nesting.
  IndexVector<Open> stack_;
};

} // namespace stabbing::index_internal

#endif
