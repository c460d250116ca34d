// Query points: read from an interval file, or drawn over the intervals.
#ifndef TAMO_COMPARE_POINT_SET_H
#define TAMO_COMPARE_POINT_SET_H

#include "data/interval_file.h"

#include <cstdint>
#include <random>
#include <vector>

namespace tamo::compare {

/// A query point: a coordinate (1-based) on one sequence of the dictionary.
struct QueryPoint {
  std::uint32_t sequence;
  std::int32_t position;
};

/// The points of one file in file order, and what the load counted.
struct PointFile {
  std::vector<QueryPoint> points;
  stabbing::data::LoadCounts counts;
};

/// The first base of every record of path: start + 1 for BED, the start
/// column otherwise; a tsv line may also be just "sequence<TAB>position".
/// Zero-length BED records give no point. Throws DataError as
/// readIntervalFile does.
PointFile readPointFile(const std::string &path,
                        stabbing::data::FileFormat format,
                        stabbing::data::SequenceDictionary &dictionary);

/// The left endpoint of every interval, in order.
std::vector<QueryPoint>
startsOf(const std::vector<stabbing::data::SequenceInterval> &intervals);

/// An integer drawn uniformly from low..high inclusive by rejection from
/// 64-bit draws, the same on every standard library (unlike
/// std::uniform_int_distribution). REQUIRES: low <= high.
std::int64_t drawUniform(std::mt19937_64 &generator, std::int64_t low,
                         std::int64_t high);

/// count points, uniform over each sequence's covered span (its smallest
/// left to its largest right), the count shared out over the sequences in
/// proportion to their span lengths (largest remainders get the points left
/// over, ties to the lower sequence index). Points come sequence by sequence
/// in index order, each drawn with drawUniform from std::mt19937_64(seed).
std::vector<QueryPoint>
drawPoints(const std::vector<stabbing::data::SequenceInterval> &intervals,
           std::size_t sequenceCount, std::int64_t count, std::uint64_t seed);

/// Fisher-Yates shuffle of points with drawUniform on generator.
void shufflePoints(std::vector<QueryPoint> &points, std::mt19937_64 &generator);

} // namespace tamo::compare

#endif
