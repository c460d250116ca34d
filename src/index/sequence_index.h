// SequenceIndex: one sequence of an index as its queries see it, on
// half-open 64-bit coordinates.
#ifndef STABBING_INDEX_SEQUENCE_INDEX_H
#define STABBING_INDEX_SEQUENCE_INDEX_H

#include "index/forest_view.h"

#include <cstdint>

namespace stabbing::index_internal {

/// The queries of one sequence's forest, on the key width it was built
/// with; the index of no sequence (a null place) and empty intervals answer
/// nothing. Two pointers into an index's data, valid while it lives; cheap
/// to copy, and any number of threads may ask at once.
class SequenceIndex {
  /// Asks the view of the forest on its keys' width; defined before the
  /// queries, which deduce their answers' type from it.
  template <class Question> decltype(auto) ask(Question &&question) const {
    if (place_->wideKeys != 0)
      return question(ForestView<std::uint64_t>(*arrays_, *place_));
    return question(ForestView<std::uint32_t>(*arrays_, *place_));
  }

public:
  SequenceIndex() = default;
  /// REQUIRES: arrays non-null where place is.
  SequenceIndex(const ForestArrays *arrays, const ForestPlace *place)
      : arrays_(arrays), place_(place) {}

  /// Calls body(view) with the forest's view on its keys' width, once, for
  /// a run of queries on the sequence; nothing for a null place.
  template <class Body> void visit(Body &&body) const {
    if (place_ != nullptr)
      ask([&](const auto &forest) { body(forest); });
  }
  bool holdsRecords() const { return place_ != nullptr; }
  /// Whether q lies a few buckets past p on the same sequence: then what a
  /// query at q reads is likely in the cache already, a query at p having
  /// just read it.
  bool near(const SequenceIndex &other, std::int64_t p, std::int64_t q) const {
    return place_ == other.place_ && place_ != nullptr &&
           place_->stabShift != ForestPlace::noTables && p <= q &&
           offsetFrom(p, q) < (std::uint64_t{8} << place_->stabShift);
  }

  /// Starts loading what a query at q reads first, so that the loads of
  /// queries asked one after another overlap: stage 0 its lookup bucket;
  /// stage 1, a few queries later when the bucket has arrived, the segment
  /// or the node the bucket leads to. A hint only: it changes nothing.
  void prefetch(std::int64_t q, int stage) const {
    const std::uint32_t *bucket = bucketOf(q);
    if (bucket == nullptr)
      return;
    if (stage == 0) {
      __builtin_prefetch(bucket);
      return;
    }
    const std::uint32_t entry = *bucket;
    const bool wide = place_->wideKeys != 0;
    if ((entry & highBit) == 0) {
      __builtin_prefetch(
          wide ? static_cast<const void *>(arrays_->wide.segments.data() +
                                           place_->segments + entry)
               : static_cast<const void *>(arrays_->narrow.segments.data() +
                                           place_->segments + entry));
    } else if ((entry & lowBits) != noNode) {
      const std::uint32_t top = entry & lowBits;
      __builtin_prefetch(
          wide ? static_cast<const void *>(arrays_->wide.nodes.data() +
                                           place_->nodes + top)
               : static_cast<const void *>(arrays_->narrow.nodes.data() +
                                           place_->nodes + top));
    }
  }

  /// Calls emit(id) for every record containing q.
  template <class Emit> void stab(std::int64_t q, Emit &&emit) const {
    if (place_ != nullptr)
      ask([&](const auto &forest) { forest.stab(q, emit); });
  }
  /// Calls emit(id) for every record overlapping [begin, end).
  template <class Emit>
  void overlap(std::int64_t begin, std::int64_t end, Emit &&emit) const {
    if (place_ != nullptr && begin < end)
      ask([&](const auto &forest) { forest.overlap(begin, end, emit); });
  }
  std::int64_t countStab(std::int64_t q) const {
    return place_ == nullptr
               ? 0
               : ask([&](const auto &forest) { return forest.countStab(q); });
  }
  std::int64_t countOverlap(std::int64_t begin, std::int64_t end) const {
    return place_ == nullptr || begin >= end ? 0 : ask([&](const auto &forest) {
      return forest.countOverlap(begin, end);
    });
  }
  bool anyStab(std::int64_t q) const {
    return place_ != nullptr &&
           ask([&](const auto &forest) { return forest.anyStab(q); });
  }
  bool anyOverlap(std::int64_t begin, std::int64_t end) const {
    return place_ != nullptr && begin < end && ask([&](const auto &forest) {
             return forest.anyOverlap(begin, end);
           });
  }

  /// Calls emit(begin, end, id) for every record, half-open, by begin.
  template <class Emit> void forEachRecord(Emit &&emit) const {
    if (place_ != nullptr)
      ask([&](const auto &forest) { forest.forEachRecord(emit); });
  }

  /// The walks outward from [begin, end): over the records ending at or
  /// before begin, and over those beginning at or after end.
  NearestWalk walkBefore(std::int64_t begin) const {
    return place_ == nullptr ? NearestWalk{} : ask([&](const auto &forest) {
      return forest.walkBefore(begin);
    });
  }
  NearestWalk walkAfter(std::int64_t end) const {
    return place_ == nullptr
               ? NearestWalk{}
               : ask([&](const auto &forest) { return forest.walkAfter(end); });
  }
  /// Calls emit(id) for each record at the walk's next endpoint out, and
  /// moves past them; gives that endpoint, the records' end (before) or
  /// begin (after). False when the walk is over: a null place walks nothing.
  template <class Emit>
  bool stepBefore(NearestWalk &walk, std::int64_t &end, Emit &&emit) const {
    return place_ != nullptr && ask([&](const auto &forest) {
             return forest.stepBefore(walk, end, emit);
           });
  }
  template <class Emit>
  bool stepAfter(NearestWalk &walk, std::int64_t &begin, Emit &&emit) const {
    return place_ != nullptr && ask([&](const auto &forest) {
             return forest.stepAfter(walk, begin, emit);
           });
  }

private:
  /// The stab bucket of q, or null where q lies outside the records or the
  /// sequence has no tables.
  const std::uint32_t *bucketOf(std::int64_t q) const {
    if (place_ == nullptr || place_->stabShift == ForestPlace::noTables ||
        q < place_->base)
      return nullptr;
    const std::uint64_t d = offsetFrom(place_->base, q);
    if (d >= place_->last)
      return nullptr;
    return arrays_->buckets.data() + place_->buckets + (d >> place_->stabShift);
  }

  const ForestArrays *arrays_ = nullptr;
  const ForestPlace *place_ = nullptr;
};

} // namespace stabbing::index_internal

#endif
