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
  const ForestArrays *arrays_ = nullptr;
  const ForestPlace *place_ = nullptr;
};

} // namespace stabbing::index_internal

#endif
