// ForestArrays: the arrays every sequence's forest lies in, shared by all the
// sequences of an index, and ForestPlace, where one sequence's parts lie.
#ifndef STABBING_INDEX_FOREST_ARRAYS_H
#define STABBING_INDEX_FOREST_ARRAYS_H

#include "index/stored_array.h"

#include <stabbing/interval_index.h>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace stabbing::index_internal {

inline constexpr std::uint32_t highBit = 0x80000000u;
inline constexpr std::uint32_t lowBits = 0x7FFFFFFFu;
/// No node: the top of a segment no record covers, the parent of a root.
inline constexpr std::uint32_t noNode = lowBits;

/// How far x lies past base, as 64 unsigned bits: coordinates within the
/// bounds lie up to 2^63 + 1 apart, past the reach of 64 signed bits.
/// REQUIRES: base <= x.
inline std::uint64_t offsetFrom(std::int64_t base, std::int64_t x) {
  return static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(base);
}

/// The 4 bytes a struct of 64-bit keys and 32-bit fields has to spare, or
/// nothing beside 32-bit keys.
struct NoSpareBytes {};
template <class Key>
using SpareBytes =
    std::conditional_t<sizeof(Key) == 8, std::uint32_t, NoSpareBytes>;

/// A record of a forest, numbered in pre-order within its sequence; links
/// are node numbers within the sequence too. Key: the width of the
/// sequence's coordinates less its base.
template <class Key> struct ForestNode {
  Key end;              ///< the record's end, less the base
  std::uint32_t extent; ///< subtree size; highBit: last child
  std::uint32_t parent; ///< node or noNode; highBit: same begin as it
  std::uint32_t id;     ///< the id, when every id of the sequence fits 32 bits
  /// What 64-bit keys leave over, named so that it is zero where it is
  /// saved.
  [[no_unique_address]] SpareBytes<Key> spare{};
};
static_assert(sizeof(ForestNode<std::uint32_t>) == 16 &&
              sizeof(ForestNode<std::uint64_t>) == 24);

/// The segment from one distinct endpoint of a sequence to the next.
template <class Key> struct ForestSegment {
  Key key;           ///< its first coordinate, less the base
  std::uint32_t top; ///< node or noNode; highBit: records start here
  [[no_unique_address]] SpareBytes<Key> spare{};
};
static_assert(sizeof(ForestSegment<std::uint32_t>) == 8 &&
              sizeof(ForestSegment<std::uint64_t>) == 16);

/// The nodes and segments of the sequences whose keys are Key wide, and
/// each sequence's nodes in order of their ends (at its nodes' offset), for
/// the records nearest before a point.
template <class Key> struct KeyedArrays {
  StoredArray<ForestNode<Key>> nodes;
  StoredArray<ForestSegment<Key>> segments;
  StoredArray<std::uint32_t> byEnd;
};

/// Where one sequence's forest lies in the ForestArrays: offsets, never
/// addresses, so that the arrays may be written out and mapped back as they
/// are. 64 bytes, aligned to 8 only, so that a saved index is read in place
/// from any buffer aligned to 8; a sequence without records has no segments
/// and nothing else.
struct ForestPlace {
  static constexpr std::uint8_t noTables = 0xFF;
  static constexpr std::uint64_t noWideIds = UINT64_MAX;

  std::int64_t base = 0;      ///< the smallest begin
  std::uint64_t last = 0;     ///< the largest end, less the base
  std::uint64_t nodes = 0;    ///< its first node in its width's nodes
  std::uint64_t segments = 0; ///< its first segment in its width's segments
  /// Its first stab bucket in buckets; the count buckets follow them.
  std::uint64_t buckets = 0;
  std::uint64_t counts = 0; ///< its first word in counts
  /// Its first node's id in wideIds, when some id of the sequence needs 64
  /// bits; then the nodes' own ids are unused.
  std::uint64_t wideIds = noWideIds;
  std::uint32_t segmentCount = 0;
  std::uint8_t wideKeys = 0; ///< keys are 64 bits wide, else 32
  /// Each stab bucket spans 2^stabShift coordinates; noTables: the sequence
  /// has too few endpoints for tables, and a point is searched from its
  /// first segment.
  std::uint8_t stabShift = noTables;
  std::uint8_t countShift = 0; ///< each count bucket spans 2^countShift
  std::uint8_t countWidth = 1; ///< bytes per difference of the counts
};
static_assert(sizeof(ForestPlace) == 64);

/// The forests of all the sequences of an index, each a ForestPlace into
/// these arrays. Written by a ForestBuilder, read by ForestViews; owned by
/// the index's data.
struct ForestArrays {
  KeyedArrays<std::uint32_t> narrow;
  KeyedArrays<std::uint64_t> wide;
  /// Per sequence with tables: per bucket of 2^stabShift coordinates,
  /// highBit and the top when no endpoint lies past the bucket's start
  /// inside it, else the segment of its start; then per bucket of
  /// 2^countShift coordinates, the segment of its start.
  StoredArray<std::uint32_t> buckets;
  /// Per sequence, its CumulativeCounts.
  StoredArray<std::uint32_t> counts;
  StoredArray<RecordId> wideIds;

  /// Every array read where other's lies, owning nothing.
  void mapFrom(const ForestArrays &other) {
    narrow.nodes.map(other.narrow.nodes.span());
    narrow.segments.map(other.narrow.segments.span());
    narrow.byEnd.map(other.narrow.byEnd.span());
    wide.nodes.map(other.wide.nodes.span());
    wide.segments.map(other.wide.segments.span());
    wide.byEnd.map(other.wide.byEnd.span());
    buckets.map(other.buckets.span());
    counts.map(other.counts.span());
    wideIds.map(other.wideIds.span());
  }

  /// Points every array's reads at its vector as built.
  void seal() {
    narrow.nodes.seal();
    narrow.segments.seal();
    narrow.byEnd.seal();
    wide.nodes.seal();
    wide.segments.seal();
    wide.byEnd.seal();
    buckets.seal();
    counts.seal();
    wideIds.seal();
  }

  template <class Key> KeyedArrays<Key> &keyed() {
    if constexpr (sizeof(Key) == 4)
      return narrow;
    else
      return wide;
  }
  template <class Key> const KeyedArrays<Key> &keyed() const {
    if constexpr (sizeof(Key) == 4)
      return narrow;
    else
      return wide;
  }
};

} // namespace stabbing::index_internal

#endif
