// Dataset: the loaded intervals grouped per sequence, with each sequence's
// rank map and its intervals in rank coordinates.
#ifndef TAMO_COMPARE_DATASET_H
#define TAMO_COMPARE_DATASET_H

#include "data/interval_file.h"
#include "data/rank_map.h"

#include <cstdint>
#include <vector>

namespace tamo::compare {

/// A closed interval [left, right] with its id: its position in the file.
struct IdInterval {
  std::int32_t left;
  std::int32_t right;
  std::uint32_t id;
};

/// One sequence's intervals in file order, in the file's coordinates and in
/// rank coordinates (same order), and the map between the two.
struct SequenceIntervals {
  std::vector<IdInterval> original;
  std::vector<IdInterval> mapped;
  data::RankMap map;
};

/// Every sequence of the dictionary, indexed like it; sequences seen only
/// among the points have no intervals. Owns its copies (24 bytes per
/// interval plus the rank maps).
struct Dataset {
  std::vector<SequenceIntervals> sequences;
  std::int64_t intervalCount = 0;
  /// Spent building the rank maps and mapping the intervals.
  double mapSeconds = 0;
};

Dataset groupBySequence(const std::vector<data::SequenceInterval> &intervals,
                        std::size_t sequenceCount);

} // namespace tamo::compare

#endif
