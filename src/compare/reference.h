// The reference answers every structure is checked against: per point or
// query interval, the count and an order-independent checksum of the ids
// containing or overlapping it.
#ifndef TAMO_COMPARE_REFERENCE_H
#define TAMO_COMPARE_REFERENCE_H

#include "compare/dataset.h"
#include "compare/point_set.h"

#include <cstdint>
#include <vector>

namespace tamo::compare {

/// A set of ids summarised: how many, and the sum and xor of a 64-bit mix of
/// each (so that order does not matter and a swapped id shows).
struct Digest {
  std::int64_t count = 0;
  std::uint64_t sum = 0;
  std::uint64_t exclusive = 0;

  void add(std::uint32_t id);
  void remove(std::uint32_t id);
  /// The digest of a set less one of its subsets.
  friend Digest operator-(Digest whole, const Digest &part);
  friend bool operator==(const Digest &, const Digest &) = default;
};

Digest digestOf(const std::vector<std::uint32_t> &ids);

/// The digest of every point's answer, in the points' order, found by one
/// sweep per sequence over the file's own coordinates: intervals enter the
/// running digest at their left endpoint and leave after their right one,
/// and each point takes the digest in force at its position. It shares no
/// code with the structures or the rank maps.
std::vector<Digest>
referenceDigests(const Dataset &dataset,
                 const std::vector<compare::QueryPoint> &points);

/// The digest of every closed query's answer, in the queries' order: the
/// intervals of its sequence with left <= the query's right, less those
/// with right < the query's left (all of which are among the first), each
/// set read from prefix digests over the sequence's intervals sorted by left
/// and by right. It shares no code with the structures, the rank maps or
/// the point sweep.
std::vector<Digest>
overlapDigests(const Dataset &dataset,
               const std::vector<stabbing::data::SequenceInterval> &queries);

/// The ids containing one point, by scanning its sequence: for messages.
std::vector<std::uint32_t> scanAnswer(const Dataset &dataset,
                                      const compare::QueryPoint &point);
/// The ids overlapping one query, by scanning its sequence: for messages.
std::vector<std::uint32_t>
scanOverlaps(const Dataset &dataset,
             const stabbing::data::SequenceInterval &query);

} // namespace tamo::compare

#endif
