// The sweep and the prefix digests that compute the reference digests.
#include "compare/reference.h"

#include "support/split_mix.h"

#include <algorithm>
#include <numeric>

namespace tamo::compare {

namespace {
// Spreads each id over 64 bits before it is summed: raw ids would let {1, 6} pass for {2, 5},
// since both have count 2, sum 7 and xor 7.
std::uint64_t mix(std::uint32_t id) {
  return stabbing::support::splitMix64(id);
}
} // namespace

// The sum wraps modulo 2^64, so the result depends neither on order nor on overflow. An id added
// twice cancels out of exclusive but still shows in count and sum.
void Digest::add(std::uint32_t id) {
  ++count;
  sum += mix(id);
  exclusive ^= mix(id);
}

// Undoes add exactly, as unsigned subtraction and xor invert it. Nothing checks that the id was
// added, so the caller must ensure it.
void Digest::remove(std::uint32_t id) {
  --count;
  sum -= mix(id);
  exclusive ^= mix(id);
}

Digest operator-(Digest whole, const Digest &part) {
  whole.count -= part.count;
  whole.sum -= part.sum;
  whole.exclusive ^= part.exclusive;
  return whole;
}

Digest digestOf(const std::vector<std::uint32_t> &ids) {
  Digest d;
  for (std::uint32_t id : ids)
    d.add(id);
  return d;
}

std::vector<Digest>
referenceDigests(const Dataset &dataset,
                 const std::vector<compare::QueryPoint> &points) {
  std::vector<Digest> digests(points.size());
  // Point positions grouped by sequence, each group by coordinate.
  std::vector<std::size_t> order(points.size());
  // Sorting indices instead of points lets the digests be written back in the caller's order.
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto &p = points[a], &q = points[b];
    return p.sequence != q.sequence ? p.sequence < q.sequence
                                    : p.position < q.position;
  });

  struct Event {
    std::int64_t at; // the first coordinate the change holds for
    std::uint32_t id;
    bool enters;
  };
  std::vector<Event> events;
  for (std::size_t next = 0; next < order.size();) {
    const std::uint32_t sequence = points[order[next]].sequence;
    std::size_t stop = next;
    while (stop < order.size() && points[order[stop]].sequence == sequence)
      ++stop;
    events.clear();
    // A sequence the dataset does not hold yields no events, so its points keep the empty digest.
    if (sequence < dataset.sequences.size())
      for (const IdInterval &i : dataset.sequences[sequence].original) {
        events.push_back({i.left, i.id, true});
        // Ends are inclusive: [3, 7] leaves at 8, so a point at 7 still counts. Widening before
        // the + 1 avoids overflow at the largest 32-bit right end.
        events.push_back({std::int64_t{i.right} + 1, i.id, false});
      }
    // Ties need no order: all events up to q are applied before the digest is read, and adding and
    // removing commute.
    std::sort(events.begin(), events.end(),
              [](const Event &a, const Event &b) { return a.at < b.at; });
    Digest open;
    std::size_t e = 0;
    for (; next < stop; ++next) {
      const std::int32_t q = points[order[next]].position;
      // e never moves back within a sequence, because its points come in ascending position; each
      // event is applied at most once.
      for (; e < events.size() && events[e].at <= q; ++e) {
        if (events[e].enters)
          open.add(events[e].id);
        else
          open.remove(events[e].id);
      }
      digests[order[next]] = open;
    }
  }
  return digests;
}

std::vector<Digest>
overlapDigests(const Dataset &dataset,
               const std::vector<stabbing::data::SequenceInterval> &queries) {
  std::vector<Digest> digests(queries.size());
  // Query positions grouped by sequence.
  std::vector<std::size_t> order(queries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return queries[a].sequence < queries[b].sequence;
  });
  std::vector<IdInterval> byLeft, byRight;
  // prefix[k]: the digest of the first k intervals in that order.
  std::vector<Digest> prefixLeft, prefixRight;
  const auto prefixesOf = [](const std::vector<IdInterval> &sorted,
                             std::vector<Digest> &prefix) {
    // Entry 0 is the empty digest, so n intervals give n + 1 entries and an iterator's offset, end
    // included, indexes them directly.
    prefix.assign(1, Digest{});
    for (const IdInterval &i : sorted) {
      prefix.push_back(prefix.back());
      prefix.back().add(i.id);
    }
  };
  for (std::size_t next = 0; next < order.size();) {
    const std::uint32_t sequence = queries[order[next]].sequence;
    // Cleared first, or a sequence outside the dataset would be answered from the preceding
    // group's intervals.
    byLeft.clear();
    if (sequence < dataset.sequences.size())
      byLeft = dataset.sequences[sequence].original;
    byRight = byLeft;
    std::sort(byLeft.begin(), byLeft.end(),
              [](const IdInterval &a, const IdInterval &b) {
                return a.left < b.left;
              });
    std::sort(byRight.begin(), byRight.end(),
              [](const IdInterval &a, const IdInterval &b) {
                return a.right < b.right;
              });
    prefixesOf(byLeft, prefixLeft);
    prefixesOf(byRight, prefixRight);
    for (; next < order.size() && queries[order[next]].sequence == sequence;
         ++next) {
      const stabbing::data::SequenceInterval &q = queries[order[next]];
      // Intervals starting at or before the query's right end...
      const auto startedBy = std::upper_bound(
          byLeft.begin(), byLeft.end(), q.right,
          [](std::int32_t at, const IdInterval &i) { return at < i.left; });
      // ... less those ending before its left end.
      const auto endedBefore = std::lower_bound(
          byRight.begin(), byRight.end(), q.left,
          [](const IdInterval &i, std::int32_t at) { return i.right < at; });
      // With [1, 3], [5, 9], [12, 15] and query [4, 12], three start by 12 and one ends before 4,
      // leaving the digest of the last two. The subtraction needs left <= right in intervals and
      // query alike, so that everything ended has also started.
      digests[order[next]] =
          prefixLeft[static_cast<std::size_t>(startedBy - byLeft.begin())] -
          prefixRight[static_cast<std::size_t>(endedBefore - byRight.begin())];
    }
  }
  return digests;
}

std::vector<std::uint32_t> scanAnswer(const Dataset &dataset,
                                      const compare::QueryPoint &point) {
  std::vector<std::uint32_t> ids;
  if (point.sequence >= dataset.sequences.size())
    return ids;
  for (const IdInterval &i : dataset.sequences[point.sequence].original)
    if (i.left <= point.position && point.position <= i.right)
      ids.push_back(i.id);
  return ids;
}

std::vector<std::uint32_t>
scanOverlaps(const Dataset &dataset,
             const stabbing::data::SequenceInterval &query) {
  std::vector<std::uint32_t> ids;
  if (query.sequence >= dataset.sequences.size())
    return ids;
  // Closed intervals meet when each starts no later than the other ends, so touching at one
  // coordinate counts: [1, 5] overlaps [5, 9].
  for (const IdInterval &i : dataset.sequences[query.sequence].original)
    if (i.left <= query.right && query.left <= i.right)
      ids.push_back(i.id);
  return ids;
}

} // namespace tamo::compare
