// The batch forms of the queries: columns read and checked, slices of the
// queries shared out over threads, hits joined in query order.
#include <stabbing/interval_index.h>

#include "index/index_data.h"
#include "index/interval_checks.h"
#include "support/parallel_for.h"

#include <algorithm>
#include <stdexcept>

namespace stabbing {

using index_internal::checkPosition;
using index_internal::faultOf;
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

/// Collects the hits of each slice apart, then joins them in slice order.
/// answerSlice(reader, from, to, hits) appends the hits of queries
/// from..to-1.
template <class AnswerSlice>
Hits collectHits(const BatchReader &reader, unsigned threads,
                 AnswerSlice answerSlice) {
  std::vector<Hits> parts(sliceCount(reader.size(), threads));
  spread(reader, threads,
         [&](BatchReader &r, std::size_t from, std::size_t to, std::size_t t) {
           Hits &hits = parts[t];
           // One hit per query is a guess that costs nothing untouched.
           hits.queries.reserve(to - from);
           hits.ids.reserve(to - from);
           answerSlice(r, from, to, hits);
         });
  if (parts.size() == 1) {
    Hits &hits = parts[0];
    if (hits.size() < hits.ids.capacity() / 2) { // give back the guess
      hits.queries.shrink_to_fit();
      hits.ids.shrink_to_fit();
    }
    return std::move(hits);
  }
  Hits all;
  std::size_t total = 0;
  for (const Hits &h : parts)
    total += h.size();
  all.queries.reserve(total);
  all.ids.reserve(total);
  for (const Hits &h : parts) {
    all.queries.insert(all.queries.end(), h.queries.begin(), h.queries.end());
    all.ids.insert(all.ids.end(), h.ids.begin(), h.ids.end());
  }
  return all;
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
  return collectHits(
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
  return collectHits(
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

} // namespace stabbing
