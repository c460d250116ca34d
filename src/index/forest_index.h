// ForestIndex: one sequence's records as a containment forest over the
// segments their endpoints cut the line into, laid out so that a query walks
// forward through memory and writes ids without a second lookup.
#ifndef STABBING_INDEX_FOREST_INDEX_H
#define STABBING_INDEX_FOREST_INDEX_H

#include "index/cumulative_counts.h"
#include "index/radix_sort.h"

#include <stabbing/interval_index.h>

#include <algorithm>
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

/// The working arrays of construction. One set serves the builds of every
/// sequence of an index in turn, so that their memory is touched once rather
/// than allocated anew for each sequence.
struct BuildScratch {
  struct Open {
    std::uint64_t end;   ///< the record's end, less the base
    std::uint32_t place; ///< its place in the opening order
  };
  std::vector<IndexRecord> opening; ///< the records in opening order
  std::vector<KeyedIndex> keyed, keyedBuffer;
  std::vector<std::uint32_t> ends32, ends32Buffer;
  std::vector<std::uint64_t> ends64, ends64Buffer;
  std::vector<std::uint32_t> beginsAt, endsAt, parent, below, pre;
  std::vector<std::uint8_t> flags;
  std::vector<Open> stack;
};

/// How far x lies past base, as 64 unsigned bits: coordinates within the
/// bounds lie up to 2^63 + 1 apart, past the reach of 64 signed bits.
/// REQUIRES: base <= x.
inline std::uint64_t offsetFrom(std::int64_t base, std::int64_t x) {
  return static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(base);
}

inline constexpr std::uint32_t highBit = 0x80000000u;
inline constexpr std::uint32_t lowBits = 0x7FFFFFFFu;
/// No node: the top of a segment no record covers, the parent of a root.
inline constexpr std::uint32_t noNode = lowBits;

/// The distinct endpoints k_0 < ... < k_{m-1} of a sequence's records cut
/// the line into segments, segment s being [k_s, k_{s+1}). Key holds a
/// coordinate less the smallest begin: 32 bits when the sequence spans less
/// than 2^32, else 64.
///
/// Every record is a node of the containment forest in which a record's
/// parent is the latest-starting record that contains it (of equal ones, the
/// earlier). Nodes are numbered in pre-order with children taken from the
/// largest begin down, so a first child is the next node and a next sibling
/// lies a subtree size further on; each segment keeps its top, the
/// latest-starting record covering it. A stab starts at the top of the
/// point's segment and visits exactly the records that contain the point,
/// climbing to a parent only after a node's siblings and first children ran
/// out; nothing is kept between queries, so threads may share the index.
///
/// A table of power-of-two buckets of coordinates, about one per endpoint,
/// finds the top: a bucket without an endpoint past its start holds the top
/// itself, so a point there costs one read before the nodes; another holds
/// the segment of its start, from which the bucket's endpoints are searched.
/// Counts and the records starting inside an interval query need the
/// segment itself: a coarser table of the same kind finds it. Cumulative
/// counts of begins and ends per segment make counts and "any" constant-time.
///
/// Held per record: a node of its end, subtree size, parent and id (16 bytes
/// on 32-bit keys); per endpoint: its key and top (8 bytes), about 3 bytes
/// of buckets and 2.5 of counts. Construction sorts the records (unless they
/// come sorted by begin) and the ends, then makes a few linear passes.
template <class Key> class ForestIndex {
public:
  /// REQUIRES: records non-empty, every begin < end, end - smallest begin
  /// fits in Key, fewer than 2^31 records.
  ForestIndex(std::span<const IndexRecord> records, BuildScratch &scratch);

  template <class Emit> void stab(std::int64_t q, Emit &&emit) const {
    const Located at = locate(q);
    if (at.top != noNode)
      walk(at.top, at.d, emit);
  }

  /// REQUIRES: begin < end.
  template <class Emit>
  void overlap(std::int64_t begin, std::int64_t end, Emit &&emit) const {
    stab(begin, emit);
    // The records starting inside (begin, end): at each segment where
    // records start, its top is the last of them, and its same-begin
    // ancestors the others. Every endpoint inside the query belongs to a
    // record that overlaps it, so the segments passed over are no more than
    // twice the answers.
    const std::int64_t from = segmentOf(begin);
    const std::int64_t to = segmentAfter(from, end - 1);
    for (std::int64_t s = from + 1; s <= to; ++s) {
      const std::uint32_t top = segments_[static_cast<std::size_t>(s)].top;
      if ((top & highBit) == 0)
        continue;
      std::uint32_t v = top & lowBits;
      while (true) {
        const Node &node = nodes_[v];
        emit(idOf(v, node));
        if ((node.parent & highBit) == 0)
          break;
        v = node.parent & lowBits;
      }
    }
  }

  std::int64_t countStab(std::int64_t q) const {
    const std::int64_t s = segmentOf(q);
    if (s < 0)
      return 0;
    const auto at = static_cast<std::size_t>(s);
    return std::int64_t{counts_.started(at)} - counts_.ended(at);
  }
  std::int64_t countOverlap(std::int64_t begin, std::int64_t end) const {
    // Those begun by the end of the query, less those ended before its
    // first segment.
    const std::int64_t first = segmentOf(begin);
    const std::int64_t last = segmentAfter(first, end - 1);
    if (last < 0)
      return 0;
    const std::int64_t started =
        counts_.started(static_cast<std::size_t>(last));
    return first < 0 ? started
                     : started - counts_.ended(static_cast<std::size_t>(first));
  }
  bool anyStab(std::int64_t q) const { return locate(q).top != noNode; }
  bool anyOverlap(std::int64_t begin, std::int64_t end) const {
    return countOverlap(begin, end) > 0;
  }

  std::int64_t heldBytes() const;
  /// Adds what this index holds to parts.
  void addHeldBytes(IntervalIndex::HeldBytes &parts) const;

  struct Node {
    Key end;              ///< the record's end, less the base
    std::uint32_t extent; ///< subtree size; highBit: last child
    std::uint32_t parent; ///< node or noNode; highBit: same begin as it
    std::uint32_t id;     ///< the id, when every id fits 32 bits
  };
  struct Segment {
    Key key;           ///< its first coordinate, less the base
    std::uint32_t top; ///< node or noNode; highBit: records start here
  };

private:
  /// A point's coordinate less the base, and the top of its segment (noNode
  /// where no record covers it).
  struct Located {
    std::uint32_t top;
    Key d;
  };

  Located locate(std::int64_t q) const {
    if (q < base_ || offsetFrom(base_, q) >= last_)
      return {noNode, 0};
    const auto d = static_cast<Key>(offsetFrom(base_, q));
    const std::uint32_t bucket = stabBuckets_[d >> stabShift_];
    const std::uint32_t top =
        (bucket & highBit) != 0
            ? bucket & lowBits
            : segments_[searchFrom(bucket, d)].top & lowBits;
    return {top, d};
  }

  /// The last segment starting at or before d, searched forward from s, a
  /// segment starting at or before it. REQUIRES: d < last_.
  std::uint32_t searchFrom(std::uint32_t s, Key d) const {
    // The last endpoint is past d, so every search stops before it. A few
    // endpoints are stepped over; a crowd is galloped, then halved.
    for (int k = 0; k < 4; ++k) {
      if (segments_[s + 1].key > d)
        return s;
      ++s;
    }
    std::uint32_t low = s, step = 1, high;
    while (true) {
      high = std::min<std::uint32_t>(low + step, lastSegment32());
      if (segments_[high].key > d)
        break;
      low = high;
      step *= 2;
    }
    // segments_[low].key <= d < segments_[high].key
    while (high - low > 1) {
      const std::uint32_t middle = low + (high - low) / 2;
      (segments_[middle].key <= d ? low : high) = middle;
    }
    return low;
  }

  /// The segment of q: -1 before the first endpoint, the last at or after
  /// the last.
  std::int64_t segmentOf(std::int64_t q) const {
    if (q < base_)
      return -1;
    if (offsetFrom(base_, q) >= last_)
      return lastSegment32();
    const auto d = static_cast<Key>(offsetFrom(base_, q));
    // A stab bucket with endpoints inside knows the segment of its start;
    // one without knows only its top, and the coarse table says where to
    // search from.
    const std::uint32_t bucket = stabBuckets_[d >> stabShift_];
    return searchFrom(
        (bucket & highBit) == 0 ? bucket : countBuckets_[d >> countShift_], d);
  }

  /// The segment of q, searched forward from segment `from`, that of a
  /// coordinate at or before q: the end of an interval query is found from
  /// its begin, usually a few endpoints on.
  std::int64_t segmentAfter(std::int64_t from, std::int64_t q) const {
    if (from < 0 || offsetFrom(base_, q) >= last_)
      return segmentOf(q);
    return searchFrom(static_cast<std::uint32_t>(from),
                      static_cast<Key>(offsetFrom(base_, q)));
  }

  std::uint32_t lastSegment32() const {
    return static_cast<std::uint32_t>(segments_.size() - 1);
  }

  RecordId idOf(std::uint32_t v, const Node &node) const {
    return wideIds_.empty() ? static_cast<RecordId>(node.id) : wideIds_[v];
  }

  /// Emits every record containing d, starting from the top of its
  /// segment.
  template <class Emit> void walk(std::uint32_t v, Key d, Emit &emit) const {
    while (true) {
      const Node &node = nodes_[v];
      emit(idOf(v, node));
      // Ends never grow along a next sibling or a first child, so each walk
      // stops at the first node ending at or before d.
      std::uint32_t deepest = noNode;
      if ((node.extent & highBit) == 0) {
        std::uint32_t k = v + node.extent;
        while (true) {
          const Node &candidate = nodes_[k];
          if (candidate.end <= d)
            break;
          deepest = k;
          if ((candidate.extent & lowBits) == 1)
            break; // no first child
          ++k;
        }
      }
      v = deepest != noNode ? deepest : node.parent & lowBits;
      if (v == noNode)
        return;
    }
  }

  // The phases of construction, in order.
  void cutSegments(std::span<const IndexRecord> opening, BuildScratch &scratch);
  void sweepForParentsAndTops(std::span<const IndexRecord> opening,
                              BuildScratch &scratch);
  void numberNodes(std::span<const IndexRecord> opening, BuildScratch &scratch);
  void fillStabBuckets();
  void fillCountBuckets();

  unsigned shiftFor(std::uint64_t buckets) const;
  /// A record's begin and end, less the base.
  std::uint64_t beginOf(std::span<const IndexRecord> opening,
                        std::size_t f) const {
    return offsetFrom(base_, opening[f].begin);
  }
  std::uint64_t endOf(std::span<const IndexRecord> opening,
                      std::size_t f) const {
    return offsetFrom(base_, opening[f].end);
  }

  std::int64_t base_ = 0;
  std::uint64_t last_ = 0; ///< the largest end, less the base
  /// Per bucket of 2^stabShift_ coordinates: highBit and the top when no
  /// endpoint lies past the bucket's start inside it, else the segment of
  /// its start.
  std::vector<std::uint32_t> stabBuckets_;
  unsigned stabShift_ = 0;
  /// Per bucket of 2^countShift_ coordinates, the segment of its start.
  std::vector<std::uint32_t> countBuckets_;
  unsigned countShift_ = 0;
  std::vector<Segment> segments_;
  std::vector<Node> nodes_;
  std::vector<RecordId> wideIds_; ///< by node, when some id needs 64 bits
  /// started: records beginning in segments up to s; ended: records ending
  /// before segment s.
  CumulativeCounts counts_;
};

extern template class ForestIndex<std::uint32_t>;
extern template class ForestIndex<std::uint64_t>;

} // namespace stabbing::index_internal

#endif
