// ForestIndex: one sequence's records as a containment forest over the
// segments their endpoints cut the line into, laid out so that a query walks
// forward through memory and writes ids without a second lookup.
#ifndef TAMO_INDEX_FOREST_INDEX_H
#define TAMO_INDEX_FOREST_INDEX_H

#include <stabbing/interval_index.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace tamo::index_internal {

/// A half-open record [begin, end) with begin < end, and its id.
struct IndexRecord {
  std::int64_t begin;
  std::int64_t end;
  RecordId id;
};

inline constexpr std::uint32_t highBit = 0x80000000u;
inline constexpr std::uint32_t lowBits = 0x7FFFFFFFu;
/// No node: the top of a segment no record covers, the parent of a root.
inline constexpr std::uint32_t noNode = lowBits;

/// The distinct endpoints k_0 < ... < k_{m-1} of a sequence's records cut
/// the line into segments, segment s being [k_s, k_{s+1}); a record [b, e)
/// covers the segments from that of b to the one before that of e, so
/// containment is exact in segment numbers, which fit 32 bits whatever the
/// coordinates. Key holds a coordinate less the smallest begin: 32 bits when
/// the sequence spans less than 2^32, else 64.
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
/// The point's segment is found through a table of power-of-two buckets of
/// coordinates, a few endpoints per bucket: a bucket without an endpoint
/// inside knows its segment and top at once, one with endpoints points to
/// the first of them. Cumulative counts of begins and ends per segment make
/// counts and "any" constant-time.
///
/// Held per record: a 16-byte node (segment of its end, subtree size,
/// parent, id); per endpoint: its key and top (8 or 16 bytes), 8 bytes of
/// counts and a share of the bucket table. Construction sorts the records
/// and the ends, then makes a few linear passes.
template <class Key> class ForestIndex {
public:
  /// REQUIRES: records non-empty, every begin < end, end - smallest begin
  /// fits in Key, fewer than 2^31 records.
  explicit ForestIndex(std::span<const IndexRecord> records);

  template <class Emit> void stab(std::int64_t q, Emit &&emit) const {
    const Found found = find(q);
    if (found.top != noNode)
      walk(found.top, found.segment, emit);
  }

  /// REQUIRES: begin < end.
  template <class Emit>
  void overlap(std::int64_t begin, std::int64_t end, Emit &&emit) const {
    const Found first = find(begin);
    if (first.top != noNode)
      walk(first.top, first.segment, emit);
    // The records starting inside (begin, end): at each segment where
    // records start, its top is the last of them, and its same-begin
    // ancestors the others. Every endpoint inside the query belongs to a
    // record that overlaps it, so the segments passed over are no more than
    // twice the answers.
    const std::int64_t from = first.segment + 1;
    const std::int64_t to = segmentOf(end - 1);
    for (std::int64_t s = from; s <= to; ++s) {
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
    return s < 0 ? 0 : startsUpTo(s) - endsBefore(s);
  }
  std::int64_t countOverlap(std::int64_t begin, std::int64_t end) const {
    const std::int64_t first = segmentOf(begin);
    const std::int64_t last = segmentOf(end - 1);
    if (last < 0)
      return 0;
    if (first < 0)
      return startsUpTo(last);
    return startsUpTo(last) - endsBefore(first);
  }
  bool anyStab(std::int64_t q) const { return find(q).top != noNode; }
  bool anyOverlap(std::int64_t begin, std::int64_t end) const {
    return countOverlap(begin, end) > 0;
  }

  std::int64_t heldBytes() const;

  struct Node {
    std::uint32_t right;  ///< the segment of the record's end, less one
    std::uint32_t extent; ///< subtree size; highBit: last child
    std::uint32_t parent; ///< node or noNode; highBit: same begin as it
    std::uint32_t id;     ///< the id, when every id fits 32 bits
  };
  struct Segment {
    Key key;           ///< its first coordinate, less the base
    std::uint32_t top; ///< node or noNode; highBit: records start here
  };
  struct Bucket {
    std::uint32_t segment; ///< the segment of the bucket's first coordinate
    std::uint32_t top;     ///< highBit: no endpoint inside, top is its top
  };

private:
  struct Found {
    std::int64_t segment; ///< -1 before the first endpoint
    std::uint32_t top;
  };

  /// The segment of q and its top: one bucket read for a point in a bucket
  /// without endpoints inside, else a short search among its endpoints.
  Found find(std::int64_t q) const {
    if (q < base_)
      return {-1, noNode};
    const auto d = static_cast<std::uint64_t>(q - base_);
    if (d >= last_)
      return {lastSegment(), noNode};
    const Bucket &bucket = buckets_[d >> shift_];
    if ((bucket.top & highBit) != 0)
      return {bucket.segment, bucket.top & lowBits};
    const std::uint32_t s = searchFrom(bucket, d);
    return {s, segments_[s].top & lowBits};
  }

  /// The segment of q, -1 before the first endpoint.
  std::int64_t segmentOf(std::int64_t q) const {
    if (q < base_)
      return -1;
    const auto d = static_cast<std::uint64_t>(q - base_);
    if (d >= last_)
      return lastSegment();
    const Bucket &bucket = buckets_[d >> shift_];
    if ((bucket.top & highBit) != 0)
      return bucket.segment;
    return searchFrom(bucket, d);
  }

  /// The last segment starting at or before d, among those starting inside
  /// the bucket (up to the next bucket's segment).
  std::uint32_t searchFrom(const Bucket &bucket, std::uint64_t d) const {
    std::uint32_t s = bucket.segment;
    const std::uint32_t limit = (&bucket)[1].segment;
    if (limit - s > 8) {
      const auto first = segments_.begin() + s + 1;
      const auto end = segments_.begin() + limit + 1;
      return s + static_cast<std::uint32_t>(
                     std::upper_bound(first, end, d,
                                      [](std::uint64_t x, const Segment &g) {
                                        return x < g.key;
                                      }) -
                     first);
    }
    while (s < limit && segments_[s + 1].key <= d)
      ++s;
    return s;
  }

  std::int64_t lastSegment() const {
    return static_cast<std::int64_t>(segments_.size()) - 1;
  }

  std::int64_t startsUpTo(std::int64_t s) const {
    return starts_[static_cast<std::size_t>(s)];
  }
  std::int64_t endsBefore(std::int64_t s) const {
    return ends_[static_cast<std::size_t>(s)];
  }

  RecordId idOf(std::uint32_t v, const Node &node) const {
    return wideIds_.empty() ? static_cast<RecordId>(node.id) : wideIds_[v];
  }

  /// Emits every record containing segment s, starting from its top.
  template <class Emit>
  void walk(std::uint32_t v, std::int64_t segment, Emit &emit) const {
    const auto s = static_cast<std::uint32_t>(segment);
    while (true) {
      const Node &node = nodes_[v];
      emit(idOf(v, node));
      // Ends never grow along a next sibling or a first child, so each walk
      // stops at the first node ending before s.
      std::uint32_t deepest = noNode;
      if ((node.extent & highBit) == 0) {
        std::uint32_t k = v + node.extent;
        while (true) {
          const Node &candidate = nodes_[k];
          if (candidate.right < s)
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

  std::int64_t base_ = 0;
  std::uint64_t last_ = 0; ///< the largest end, less the base
  unsigned shift_ = 0;
  /// Per bucket of 2^shift_ coordinates; one more entry than buckets, for
  /// the limit of the last.
  std::vector<Bucket> buckets_;
  std::vector<Segment> segments_;
  std::vector<Node> nodes_;
  std::vector<RecordId> wideIds_;     ///< by node, when some id needs 64 bits
  std::vector<std::uint32_t> starts_; ///< records beginning in segments <= s
  std::vector<std::uint32_t> ends_;   ///< records ending before segment s
};

extern template class ForestIndex<std::uint32_t>;
extern template class ForestIndex<std::uint64_t>;

} // namespace tamo::index_internal

#endif
