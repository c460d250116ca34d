// Random records of every shape the index must get right, the plain
// definitions of its queries, and the positions worth asking, for the tests
// of the index against a scan.
#ifndef STABBING_TESTS_INDEX_RANDOM_RECORDS_H
#define STABBING_TESTS_INDEX_RANDOM_RECORDS_H

#include <stabbing/interval_index.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace stabbing::index_testing {

/// The largest magnitude of a coordinate the index takes.
inline constexpr std::int64_t bound = std::int64_t{1} << 62;

struct Record {
  std::string sequence;
  std::int64_t begin, end;
  RecordId id;
};

/// The definitions the index must agree with, written the plain way.
inline bool contains(Convention c, const Record &r, std::int64_t q) {
  return c == Convention::closed ? r.begin <= q && q <= r.end
                                 : r.begin <= q && q < r.end;
}
inline bool overlaps(Convention c, const Record &r, std::int64_t b,
                     std::int64_t e) {
  if (c == Convention::closed)
    return r.begin <= e && b <= r.end;
  return b < e && r.begin < r.end && r.begin < e && b < r.end;
}

inline std::vector<RecordId> scanStab(Convention c,
                                      const std::vector<Record> &all,
                                      const std::string &sequence,
                                      std::int64_t q) {
  std::vector<RecordId> ids;
  for (const Record &r : all)
    if (r.sequence == sequence && contains(c, r, q))
      ids.push_back(r.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

inline std::vector<RecordId> scanOverlap(Convention c,
                                         const std::vector<Record> &all,
                                         const std::string &sequence,
                                         std::int64_t b, std::int64_t e) {
  std::vector<RecordId> ids;
  for (const Record &r : all)
    if (r.sequence == sequence && overlaps(c, r, b, e))
      ids.push_back(r.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

inline std::vector<RecordId> sorted(std::vector<RecordId> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

/// Random records of every shape the index must get right, on up to three
/// sequences, around an origin that may lie past 2^32 or below zero.
struct RandomSet {
  std::vector<Record> records;
  std::vector<std::string> sequences;
  std::int64_t low, high; // every endpoint lies in low..high
};

inline RandomSet randomSet(std::mt19937_64 &random, Convention c) {
  RandomSet set;
  const std::int64_t origins[] = {0, -1000, std::int64_t{5} << 32,
                                  (std::int64_t{1} << 62) - 5000,
                                  -(std::int64_t{1} << 62) + 64};
  const std::int64_t origin = origins[random() % 5];
  const std::int64_t span = 1 + static_cast<std::int64_t>(random() % 3000);
  set.low = origin;
  set.high = origin + span;
  const int sequenceCount = 1 + static_cast<int>(random() % 3);
  for (int k = 0; k < sequenceCount; ++k)
    set.sequences.push_back("chr" + std::to_string(k + 1));
  const int n = static_cast<int>(random() % 200);
  auto coordinate = [&] {
    return origin + static_cast<std::int64_t>(random() % (span + 1));
  };
  for (int k = 0; k < n; ++k) {
    Record r;
    r.sequence = set.sequences[random() % set.sequences.size()];
    r.id = static_cast<RecordId>(k);
    std::int64_t b = coordinate(), e = coordinate();
    if (b > e)
      std::swap(b, e);
    switch (random() % 8) {
    case 0: // a point: one position, or none half-open
      e = b + (c == Convention::halfOpen && random() % 2 == 0 ? 1 : 0);
      break;
    case 1: // as long as the sequence
      b = set.low;
      e = set.high;
      break;
    case 2: // equal to an earlier record
      if (!set.records.empty()) {
        const Record &other = set.records[random() % set.records.size()];
        r.sequence = other.sequence;
        b = other.begin;
        e = other.end;
      }
      break;
    case 3: // nested inside an earlier record
      if (!set.records.empty()) {
        const Record &other = set.records[random() % set.records.size()];
        r.sequence = other.sequence;
        b = other.begin + (other.end - other.begin) / 4;
        e = other.end - (other.end - other.begin) / 4;
      }
      break;
    default: // short, the common case
      e = std::min(set.high, b + static_cast<std::int64_t>(random() % 40));
      break;
    }
    r.begin = b;
    r.end = e;
    set.records.push_back(r);
  }
  return set;
}

/// The nearest coordinate the index takes.
inline std::int64_t clampToBounds(std::int64_t x) {
  return std::clamp(x, -bound, bound);
}

/// Positions worth asking: every endpoint and its neighbours, points outside
/// all records, and random ones, all within the bounds.
inline std::vector<std::int64_t> probes(std::mt19937_64 &random,
                                        const RandomSet &set) {
  std::vector<std::int64_t> at{set.low - 7, set.low - 1, set.high + 1,
                               set.high + 9};
  for (const Record &r : set.records)
    for (const std::int64_t x : {r.begin - 1, r.begin, r.end, r.end + 1})
      at.push_back(x);
  for (int k = 0; k < 50; ++k)
    at.push_back(
        set.low - 5 +
        static_cast<std::int64_t>(
            random() % static_cast<std::uint64_t>(set.high - set.low + 11)));
  for (std::int64_t &x : at)
    x = clampToBounds(x);
  return at;
}

/// Every endpoint of records and its neighbours within the bounds, sorted,
/// with the points in `at`.
inline std::vector<std::int64_t>
endpointsAndNeighbours(const std::vector<Record> &all,
                       std::vector<std::int64_t> at) {
  for (const Record &r : all)
    for (const std::int64_t x : {r.begin, r.end})
      for (const std::int64_t near : {x - 1, x, x + 1})
        at.push_back(clampToBounds(near));
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

inline IntervalIndex buildWithBuilder(Convention c, const RandomSet &set,
                                      bool giveIds) {
  IntervalIndex::Builder builder(c);
  for (const Record &r : set.records) {
    if (giveIds)
      builder.add(r.sequence, r.begin, r.end, r.id * 3 + 1);
    else
      builder.add(r.sequence, r.begin, r.end);
  }
  return builder.build();
}

/// The index over records as the Builder and as fromColumns make it.
inline std::vector<IntervalIndex>
bothWaysBuilt(Convention c, const std::vector<Record> &all,
              const std::vector<std::string> &names) {
  IntervalIndex::Builder builder(c);
  std::vector<std::int64_t> begins, ends, codes, ids;
  for (const Record &r : all) {
    builder.add(r.sequence, r.begin, r.end, r.id);
    begins.push_back(r.begin);
    ends.push_back(r.end);
    codes.push_back(std::find(names.begin(), names.end(), r.sequence) -
                    names.begin());
    ids.push_back(r.id);
  }
  std::vector<IntervalIndex> both;
  both.push_back(builder.build());
  both.push_back(
      IntervalIndex::fromColumns(c, begins, ends, codes, ids, names));
  return both;
}

} // namespace stabbing::index_testing

#endif
