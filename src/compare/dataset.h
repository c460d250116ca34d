// Dataset: the loaded intervals grouped per sequence, with each sequence's
// rank map and its intervals in rank coordinates.
#ifndef TAMO_COMPARE_DATASET_H
#define TAMO_COMPARE_DATASET_H

#include "compare/rank_map.h"
#include "data/interval_file.h"
#include "peers/stabbing_peer.h"

#include <cstdint>
#include <vector>

namespace tamo::compare {

/// A closed interval [left, right] with its id, its position in the file:
/// the peers' interval, so that a sequence's intervals are handed to them as
/// they are.
using IdInterval = peers::ClosedInterval;

/// One sequence's intervals in file order, in the file's coordinates and in
/// rank coordinates (same order), and the map between the two.
struct SequenceIntervals {
  std::vector<IdInterval> original;
  std::vector<IdInterval> mapped;
  RankMap map;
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

Dataset
groupBySequence(const std::vector<stabbing::data::SequenceInterval> &intervals,
                std::size_t sequenceCount);

} // namespace tamo::compare

#endif
