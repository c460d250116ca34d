// ForestView: the queries of one sequence's forest, read from the arrays the
// sequences of an index share.
#ifndef STABBING_INDEX_FOREST_VIEW_H
#define STABBING_INDEX_FOREST_VIEW_H

#include "index/cumulative_counts.h"
#include "index/forest_arrays.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace stabbing::index_internal {

/// A walk outward from a query over a sequence's records, one distinct
/// endpoint at a time. Before the query: `at` records are left, the first
/// `at` in order of their ends. After it: the next records begin at segment
/// `at` or later, and `begun` records began before it.
struct NearestWalk {
  std::uint64_t at = 0;
  std::uint64_t begun = 0;
};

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
/// segment itself: a coarser table of the same kind finds it. A sequence of
/// a few endpoints has no tables: its points are searched from its first
/// segment. Cumulative counts of begins and ends per segment make counts
/// and "any" constant-time.
///
/// Nearest walks: the records ending at or before a point are the first
/// ended(s) of the nodes in order of their ends, s the point's segment, so
/// the side before reads that order backwards. The side after finds the
/// next segment where records begin by a search of the counts of begins,
/// then reads its same-begin chain as an interval query does.
///
/// A view is a few pointers and numbers resolved from a ForestPlace, made
/// for each query; it owns nothing. REQUIRES: the place holds records.
template <class Key> class ForestView {
public:
  using Node = ForestNode<Key>;
  using Segment = ForestSegment<Key>;

  ForestView(const ForestArrays &arrays, const ForestPlace &place)
      : nodes_(arrays.keyed<Key>().nodes.data() + place.nodes),
        byEnd_(arrays.keyed<Key>().byEnd.data() + place.nodes),
        segments_(arrays.keyed<Key>().segments.data() + place.segments),
        stabBuckets_(arrays.buckets.data() + place.buckets),
        countBuckets_(stabBuckets_ +
                      (place.stabShift == ForestPlace::noTables
                           ? 0
                           : (place.last >> place.stabShift) + 1)),
        wideIds_(place.wideIds == ForestPlace::noWideIds
                     ? nullptr
                     : arrays.wideIds.data() + place.wideIds),
        counts_(arrays.counts.data() + place.counts, place.segmentCount,
                place.countWidth),
        base_(place.base), last_(place.last),
        lastSegment_(place.segmentCount - 1), stabShift_(place.stabShift),
        countShift_(place.countShift) {}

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
      const std::uint32_t top = segments_[s].top;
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
    // Most points lie in few records: counting them on the walk a stab
    // makes costs what the stab does, where the counts would cost a search
    // of the segments and two more reads. Past a few records, the counts.
    const Located at = locate(q);
    if (at.top == noNode)
      return 0;
    constexpr std::int64_t walkedAtMost = 8;
    std::int64_t walked = 0;
    walk(at.top, at.d, [&walked](RecordId) { return ++walked < walkedAtMost; });
    if (walked < walkedAtMost)
      return walked;
    const auto s = static_cast<std::size_t>(segmentOf(q));
    return std::int64_t{counts_.started(s)} - counts_.ended(s);
  }
  /// REQUIRES: begin < end.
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
  /// REQUIRES: begin < end.
  bool anyOverlap(std::int64_t begin, std::int64_t end) const {
    return countOverlap(begin, end) > 0;
  }

  using Walk = NearestWalk;

  /// Calls emit(begin, end, id) for every record, half-open, by begin.
  template <class Emit> void forEachRecord(Emit &&emit) const {
    for (std::uint32_t s = 0; s < lastSegment_; ++s) {
      if ((segments_[s].top & highBit) == 0)
        continue;
      const std::int64_t begin = coordinateOf(segments_[s].key);
      std::uint32_t v = segments_[s].top & lowBits;
      while (true) {
        const Node &node = nodes_[v];
        emit(begin, coordinateOf(node.end), idOf(v, node));
        if ((node.parent & highBit) == 0)
          break;
        v = node.parent & lowBits;
      }
    }
  }

  /// The walk over the records ending at or before `begin`.
  Walk walkBefore(std::int64_t begin) const {
    const std::int64_t s = segmentOf(begin);
    return {s < 0 ? 0 : counts_.ended(static_cast<std::size_t>(s)), 0};
  }
  /// The walk over the records beginning at or after `end`.
  Walk walkAfter(std::int64_t end) const {
    const auto n = static_cast<std::uint64_t>(
        counts_.started(static_cast<std::size_t>(lastSegment_)));
    if (end <= base_)
      return {0, 0};
    if (offsetFrom(base_, end) >= last_)
      return {lastSegment_, n}; // records begin before the last end
    const auto s = static_cast<std::uint32_t>(segmentOf(end));
    if (segments_[s].key == static_cast<Key>(offsetFrom(base_, end)))
      return {s, s == 0 ? 0 : counts_.started(s - 1)};
    return {s + 1u, counts_.started(s)};
  }

  /// Emits the records at the walk's next endpoint out, the latest end
  /// before the query, and moves past them; returns that end, or false
  /// when no record is left.
  template <class Emit>
  bool stepBefore(Walk &walk, std::int64_t &end, Emit &&emit) const {
    if (walk.at == 0)
      return false;
    const Key key = nodes_[byEnd_[walk.at - 1]].end;
    do {
      const std::uint32_t v = byEnd_[--walk.at];
      emit(idOf(v, nodes_[v]));
    } while (walk.at > 0 && nodes_[byEnd_[walk.at - 1]].end == key);
    end = coordinateOf(key);
    return true;
  }
  /// The same after the query: the records of the earliest begin; returns
  /// that begin.
  template <class Emit>
  bool stepAfter(Walk &walk, std::int64_t &begin, Emit &&emit) const {
    if (walk.begun == counts_.started(lastSegment_))
      return false;
    const std::uint32_t s =
        firstBegunPast(static_cast<std::uint32_t>(walk.at),
                       static_cast<std::uint32_t>(walk.begun));
    // The segment's top is the last record to begin there, its same-begin
    // ancestors the others.
    std::uint32_t v = segments_[s].top & lowBits;
    while (true) {
      const Node &node = nodes_[v];
      emit(idOf(v, node));
      if ((node.parent & highBit) == 0)
        break;
      v = node.parent & lowBits;
    }
    walk.at = s + 1u;
    walk.begun = counts_.started(s);
    begin = coordinateOf(segments_[s].key);
    return true;
  }

private:
  /// A point's coordinate less the base, and the top of its segment (noNode
  /// where no record covers it).
  struct Located {
    std::uint32_t top;
    Key d;
  };

  bool hasTables() const { return stabShift_ != ForestPlace::noTables; }

  Located locate(std::int64_t q) const {
    if (q < base_ || offsetFrom(base_, q) >= last_)
      return {noNode, 0};
    const auto d = static_cast<Key>(offsetFrom(base_, q));
    if (!hasTables())
      return {segments_[searchFrom(0, d)].top & lowBits, d};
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
      high = std::min<std::uint32_t>(low + step, lastSegment_);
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
      return lastSegment_;
    const auto d = static_cast<Key>(offsetFrom(base_, q));
    if (!hasTables())
      return searchFrom(0, d);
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

  /// The first segment from s on where a record begins past the first
  /// `begun`, galloped then halved over the counts. REQUIRES: fewer than
  /// all records began before s, `begun` of them.
  std::uint32_t firstBegunPast(std::uint32_t s, std::uint32_t begun) const {
    if (counts_.started(s) > begun)
      return s;
    std::uint32_t low = s, step = 1, high;
    while (true) {
      high = std::min<std::uint32_t>(low + step, lastSegment_);
      if (counts_.started(high) > begun)
        break;
      low = high;
      step *= 2;
    }
    // started(low) <= begun < started(high)
    while (high - low > 1) {
      const std::uint32_t middle = low + (high - low) / 2;
      (counts_.started(middle) <= begun ? low : high) = middle;
    }
    return high;
  }

  /// The coordinate of a key: offsets reach past 2^63, so the sum is taken
  /// in 64 unsigned bits.
  std::int64_t coordinateOf(Key key) const {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(base_) +
                                     static_cast<std::uint64_t>(key));
  }

  RecordId idOf(std::uint32_t v, const Node &node) const {
    return wideIds_ == nullptr ? static_cast<RecordId>(node.id) : wideIds_[v];
  }

  /// Emits every record containing d, starting from the top of its
  /// segment; an emit that returns false stops the walk.
  template <class Emit> void walk(std::uint32_t v, Key d, Emit &&emit) const {
    while (true) {
      const Node &node = nodes_[v];
      if constexpr (std::is_same_v<decltype(emit(RecordId{})), bool>) {
        if (!emit(idOf(v, node)))
          return;
      } else {
        emit(idOf(v, node));
      }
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

  const Node *nodes_;
  const std::uint32_t *byEnd_; ///< the nodes in order of their ends
  const Segment *segments_;
  const std::uint32_t *stabBuckets_;
  const std::uint32_t *countBuckets_;
  const RecordId *wideIds_; ///< by node, or null when every id fits 32 bits
  /// started: records beginning in segments up to s; ended: records ending
  /// before segment s.
  CumulativeCounts counts_;
  std::int64_t base_;
  std::uint64_t last_; ///< the largest end, less the base
  std::uint32_t lastSegment_;
  unsigned stabShift_;
  unsigned countShift_;
};

} // namespace stabbing::index_internal

#endif
