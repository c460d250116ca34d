// The batch forms of the queries: columns read and checked, slices of the
// queries shared out over threads, hits joined in query order.
#include <stabbing/interval_index.h>

#include "index/index_data.h"
#include "index/interval_checks.h"
#include "support/parallel_for.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace stabbing {

using index_internal::checkPosition;
using index_internal::faultOf;
using index_internal::gapBetween;
using index_internal::halfOpen;
using index_internal::inBounds;
using index_internal::IndexData;
using index_internal::queryInterval;
using index_internal::readChecked;
using index_internal::SequenceIndex;

namespace {

/// The queries of one batch: columns checked for length, each query read and
/// its sequence found, with the last sequence remembered (batches usually
/// come grouped by sequence).
class BatchReader {
public:
  BatchReader(const IndexData &data, IntegerColumn first,
              const IntegerColumn *second, IntegerColumn sequences)
      : data_(data), first_(first), second_(second), sequences_(sequences) {
    const std::size_t n = first.size();
    if ((second != nullptr && second->size() != n) ||
        (!sequences.empty() && sequences.size() != n))
      throw std::invalid_argument(
          "a batch needs one entry per query in every column (" +
          std::to_string(n) + (second != nullptr ? " begins, " : " positions") +
          (second != nullptr ? std::to_string(second->size()) + " ends" : "") +
          ", " + std::to_string(sequences.size()) + " sequences)");
    if (sequences.empty() && data.sequences.size() > 1)
      throw std::invalid_argument(
          "the index holds " + std::to_string(data.sequences.size()) +
          " sequences: a batch must say each query's sequence");
    if (sequences.empty() && data.sequences.size() == 1)
      last_ = {&data.arrays, data.placeOf(0)};
  }

  std::size_t size() const { return first_.size(); }

  /// The sequence of query k, or none.
  SequenceIndex sequenceOf(std::size_t k) {
    if (sequences_.empty())
      return last_; // the one sequence, or none
    const std::int64_t code = readChecked(sequences_, k, "sequences");
    if (!haveLast_ || code != lastCode_) {
      last_ = data_.byCode(code);
      lastCode_ = code;
      haveLast_ = true;
    }
    return last_;
  }

  // The message naming query k is made only when the query is at fault.
  std::int64_t position(std::size_t k) const {
    const std::int64_t q = readChecked(first_, k, "positions");
    if (!inBounds(q))
      checkPosition(q, "query " + std::to_string(k));
    return q;
  }

  /// Query k's interval, half-open.
  std::pair<std::int64_t, std::int64_t> interval(std::size_t k) const {
    const std::int64_t begin = readChecked(first_, k, "begins");
    const std::int64_t end = readChecked(*second_, k, "ends");
    if (faultOf(begin, end) != nullptr)
      queryInterval(data_.convention, begin, end, "query " + std::to_string(k));
    return halfOpen(data_.convention, begin, end);
  }

private:
  const IndexData &data_;
  IntegerColumn first_;
  const IntegerColumn *second_;
  IntegerColumn sequences_;
  SequenceIndex last_;
  std::int64_t lastCode_ = 0;
  bool haveLast_ = false;
};

/// How many slices a batch of n queries is cut into: one per thread, but a
/// slice below a few thousand queries costs more to start than it saves.
std::size_t sliceCount(std::size_t n, unsigned threads) {
  return std::max<std::size_t>(
      1, std::min<std::size_t>(support::threadsFor(threads),
                               std::max<std::size_t>(1, n / 4096)));
}

/// Runs work(reader, from, to, slice) on contiguous slices of the queries,
/// shared out over the threads, and rethrows the failure of the earliest
/// slice that failed.
template <class Work>
void spread(const BatchReader &prototype, unsigned threads, Work work) {
  const std::size_t n = prototype.size();
  const std::size_t slices = sliceCount(n, threads);
  support::parallelFor(static_cast<unsigned>(slices), slices,
                       [&](std::size_t t) {
                         BatchReader reader = prototype;
                         work(reader, n * t / slices, n * (t + 1) / slices, t);
                       });
}

/// The columns of a batch's hits, in one tuple of references.
auto columnsOf(Hits &hits) { return std::tie(hits.queries, hits.ids); }
auto columnsOf(NearestHits &hits) {
  return std::tie(hits.queries, hits.ids, hits.gaps);
}

/// Calls f(column) for every column of hits.
template <class HitsType, class F> void eachColumn(HitsType &hits, F f) {
  std::apply([&](auto &...column) { (f(column), ...); }, columnsOf(hits));
}

/// Appends the hits of from to those of to, column by column.
template <class HitsType> void appendHits(HitsType &to, HitsType &from) {
  auto into = columnsOf(to);
  auto source = columnsOf(from);
  [&]<std::size_t... k>(std::index_sequence<k...>) {
    (std::get<k>(into).insert(std::get<k>(into).end(),
                              std::get<k>(source).begin(),
                              std::get<k>(source).end()),
     ...);
  }
  (std::make_index_sequence<std::tuple_size_v<decltype(into)>>{});
}

/// Collects the hits of each slice apart, then joins them in slice order.
/// answerSlice(reader, from, to, hits) appends the hits of queries
/// from..to-1.
template <class HitsType, class AnswerSlice>
HitsType collectHits(const BatchReader &reader, unsigned threads,
                     AnswerSlice answerSlice) {
  std::vector<HitsType> parts(sliceCount(reader.size(), threads));
  spread(reader, threads,
         [&](BatchReader &r, std::size_t from, std::size_t to, std::size_t t) {
           HitsType &hits = parts[t];
           // One hit per query is a guess that costs nothing untouched.
           eachColumn(hits, [&](auto &column) { column.reserve(to - from); });
           answerSlice(r, from, to, hits);
         });
  if (parts.size() == 1) {
    HitsType &hits = parts[0];
    if (hits.size() < hits.ids.capacity() / 2) // give back the guess
      eachColumn(hits, [](auto &column) { column.shrink_to_fit(); });
    return std::move(hits);
  }
  HitsType all;
  std::size_t total = 0;
  for (const HitsType &h : parts)
    total += h.size();
  eachColumn(all, [&](auto &column) { column.reserve(total); });
  for (HitsType &h : parts)
    appendHits(all, h);
  return all;
}

/// Appends to hits the records nearest query k, [begin, end) half-open, on
/// side, out to `distances` gaps.
void appendNearest(const SequenceIndex &sequence, Side side, std::size_t k,
                   std::int64_t begin, std::int64_t end, std::int64_t distances,
                   NearestHits &hits) {
  index_internal::NearestWalk walk = side == Side::before
                                         ? sequence.walkBefore(begin)
                                         : sequence.walkAfter(end);
  const std::int64_t from = side == Side::before ? begin : end;
  const auto emit = [&hits, k](RecordId id) {
    hits.queries.push_back(static_cast<std::int64_t>(k));
    hits.ids.push_back(id);
  };
  for (std::int64_t d = 0; d < distances; ++d) {
    std::int64_t endpoint = 0;
    const bool found = side == Side::before
                           ? sequence.stepBefore(walk, endpoint, emit)
                           : sequence.stepAfter(walk, endpoint, emit);
    if (!found)
      return;
    hits.gaps.resize(hits.ids.size(), gapBetween(side, from, endpoint));
  }
}

void checkDistances(std::int64_t distances) {
  if (distances < 1)
    throw std::invalid_argument("a nearest batch asks at least 1 distance, "
                                "not " +
                                std::to_string(distances));
}

template <class T> void checkOut(std::span<T> out, std::size_t n) {
  if (out.size() != n)
    throw std::invalid_argument("the output has " + std::to_string(out.size()) +
                                " entries for " + std::to_string(n) +
                                " queries");
}

template <class T, class Answer>
void answerEach(const BatchReader &reader, unsigned threads, std::span<T> out,
                Answer answer) {
  checkOut(out, reader.size());
  spread(reader, threads,
         [&](BatchReader &r, std::size_t from, std::size_t to, std::size_t) {
           for (std::size_t k = from; k < to; ++k)
             out[k] = answer(r, k);
         });
}

} // namespace

Hits IntervalIndex::stabBatch(IntegerColumn positions, IntegerColumn sequences,
                              unsigned threads) const {
  const BatchReader reader(*data_, positions, nullptr, sequences);
  return collectHits<Hits>(
      reader, threads,
      [](BatchReader &r, std::size_t from, std::size_t to, Hits &hits) {
        for (std::size_t k = from; k < to; ++k) {
          const std::int64_t q = r.position(k);
          r.sequenceOf(k).stab(q, [&hits, k](RecordId id) {
            hits.queries.push_back(static_cast<std::int64_t>(k));
            hits.ids.push_back(id);
          });
        }
      });
}

Hits IntervalIndex::overlapBatch(IntegerColumn begins, IntegerColumn ends,
                                 IntegerColumn sequences,
                                 unsigned threads) const {
  const BatchReader reader(*data_, begins, &ends, sequences);
  return collectHits<Hits>(
      reader, threads,
      [](BatchReader &r, std::size_t from, std::size_t to, Hits &hits) {
        for (std::size_t k = from; k < to; ++k) {
          const auto [b, e] = r.interval(k);
          r.sequenceOf(k).overlap(b, e, [&hits, k](RecordId id) {
            hits.queries.push_back(static_cast<std::int64_t>(k));
            hits.ids.push_back(id);
          });
        }
      });
}

void IntervalIndex::countStabBatch(IntegerColumn positions,
                                   IntegerColumn sequences,
                                   std::span<std::int64_t> out,
                                   unsigned threads) const {
  const BatchReader reader(*data_, positions, nullptr, sequences);
  answerEach(reader, threads, out,
             [](BatchReader &r, std::size_t k) -> std::int64_t {
               const std::int64_t q = r.position(k);
               return r.sequenceOf(k).countStab(q);
             });
}

void IntervalIndex::countOverlapBatch(IntegerColumn begins, IntegerColumn ends,
                                      IntegerColumn sequences,
                                      std::span<std::int64_t> out,
                                      unsigned threads) const {
  const BatchReader reader(*data_, begins, &ends, sequences);
  answerEach(reader, threads, out,
             [](BatchReader &r, std::size_t k) -> std::int64_t {
               const auto [b, e] = r.interval(k);
               return r.sequenceOf(k).countOverlap(b, e);
             });
}

void IntervalIndex::anyStabBatch(IntegerColumn positions,
                                 IntegerColumn sequences, std::span<bool> out,
                                 unsigned threads) const {
  const BatchReader reader(*data_, positions, nullptr, sequences);
  answerEach(reader, threads, out, [](BatchReader &r, std::size_t k) {
    const std::int64_t q = r.position(k);
    return r.sequenceOf(k).anyStab(q);
  });
}

void IntervalIndex::anyOverlapBatch(IntegerColumn begins, IntegerColumn ends,
                                    IntegerColumn sequences,
                                    std::span<bool> out,
                                    unsigned threads) const {
  const BatchReader reader(*data_, begins, &ends, sequences);
  answerEach(reader, threads, out, [](BatchReader &r, std::size_t k) {
    const auto [b, e] = r.interval(k);
    return r.sequenceOf(k).anyOverlap(b, e);
  });
}

NearestHits IntervalIndex::nearestBatch(Side side, IntegerColumn positions,
                                        IntegerColumn sequences,
                                        unsigned threads,
                                        std::int64_t distances) const {
  checkDistances(distances);
  const BatchReader reader(*data_, positions, nullptr, sequences);
  return collectHits<NearestHits>(
      reader, threads,
      [&](BatchReader &r, std::size_t from, std::size_t to, NearestHits &hits) {
        for (std::size_t k = from; k < to; ++k) {
          const std::int64_t q = r.position(k);
          appendNearest(r.sequenceOf(k), side, k, q, q + 1, distances, hits);
        }
      });
}

NearestHits IntervalIndex::nearestToIntervalBatch(
    Side side, IntegerColumn begins, IntegerColumn ends,
    IntegerColumn sequences, unsigned threads, std::int64_t distances) const {
  checkDistances(distances);
  const BatchReader reader(*data_, begins, &ends, sequences);
  return collectHits<NearestHits>(
      reader, threads,
      [&](BatchReader &r, std::size_t from, std::size_t to, NearestHits &hits) {
        for (std::size_t k = from; k < to; ++k) {
          const auto [b, e] = r.interval(k);
          appendNearest(r.sequenceOf(k), side, k, b, e, distances, hits);
        }
      });
}

} // namespace stabbing
