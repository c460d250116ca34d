// SequenceIndex: the interval index of one sequence, on half-open 64-bit
// coordinates; the public IntervalIndex keeps one per sequence.
#ifndef TAMO_INDEX_SEQUENCE_INDEX_H
#define TAMO_INDEX_SEQUENCE_INDEX_H

#include "basic/range_array.h"
#include "model/interval.h"
#include "stabbing/compact_stabbing_forest.h"

#include <stabbing/interval_index.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tamo::index_internal {

/// A half-open record [begin, end) with begin < end, and its id.
struct IndexRecord {
  std::int64_t begin;
  std::int64_t end;
  RecordId id;
};

/// The records of one sequence in a compact stabbing forest over ranks: the
/// distinct endpoints e_0 < ... < e_{m-1} cut the line into segments, rank s
/// (1 <= s < m) standing for [e_{s-1}, e_s), and a record [b, e) becomes the
/// closed rank interval [rank(b), rank(e) - 1]. Points before e_0 or at or
/// after e_{m-1} lie in no record.
///
/// The index owns its arrays and never changes after construction, so any
/// number of threads may query it at once. Construction sorts the records:
/// O(n log n).
class SequenceIndex {
public:
  /// REQUIRES: every record has begin < end; fewer than 2^31 records.
  explicit SequenceIndex(std::vector<IndexRecord> records);
  SequenceIndex(SequenceIndex &&) noexcept;
  SequenceIndex &operator=(SequenceIndex &&) noexcept;
  ~SequenceIndex();

  /// Calls emit(id) for every record containing q.
  template <class Emit> void stab(std::int64_t q, Emit &&emit) const;
  /// Calls emit(id) for every record overlapping [begin, end).
  /// REQUIRES: begin < end.
  template <class Emit>
  void overlap(std::int64_t begin, std::int64_t end, Emit &&emit) const;

  std::int64_t countStab(std::int64_t q) const;
  std::int64_t countOverlap(std::int64_t begin, std::int64_t end) const;
  bool anyStab(std::int64_t q) const;
  bool anyOverlap(std::int64_t begin, std::int64_t end) const;

  std::int64_t heldBytes() const;

private:
  /// The number of endpoints at or before x: x's segment, 0 before the first
  /// and m at or after the last.
  std::int32_t rankOf(std::int64_t x) const;
  /// Whether rank s lies inside some segment that records can cover.
  bool coverable(std::int32_t s) const {
    return s >= 1 && static_cast<std::size_t>(s) < keys_.size();
  }
  /// Positions in the sorted records of those whose left rank lies in
  /// (low, high].
  std::pair<std::int32_t, std::int32_t> startingIn(std::int32_t low,
                                                   std::int32_t high) const;
  void forestQuery(std::int32_t s, std::vector<interval *> &results) const;

  std::vector<std::int64_t> keys_;
  std::int32_t n_ = 0;
  std::unique_ptr<RangeArray<interval>> records_; // by left, longest first
  std::vector<RecordId> ids_;                     // by record position
  std::vector<std::int32_t> sortedRights_;
  std::unique_ptr<CompactStabbingForest> forest_;
};

template <class Emit>
void SequenceIndex::stab(std::int64_t q, Emit &&emit) const {
  const std::int32_t s = rankOf(q);
  if (!coverable(s))
    return;
  thread_local std::vector<interval *> results;
  forestQuery(s, results);
  const interval *first = records_->begin();
  for (const interval *i : results)
    emit(ids_[static_cast<std::size_t>(i - first)]);
}

template <class Emit>
void SequenceIndex::overlap(std::int64_t begin, std::int64_t end,
                            Emit &&emit) const {
  stab(begin, emit);
  const auto [from, to] = startingIn(rankOf(begin), rankOf(end - 1));
  for (std::int32_t k = from; k < to; ++k)
    emit(ids_[static_cast<std::size_t>(k)]);
}

} // namespace tamo::index_internal

#endif
