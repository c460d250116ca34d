// The batch forms of the queries: columns read and checked, runs of one
// sequence looked up once, slices of the queries shared out over threads,
// hits written in query order.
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

/// A column read by position: straight from memory where it holds
/// contiguous 64-bit integers (no value can fail to fit), else through the
/// column's checked read, whose message names the column.
class ColumnReader {
public:
  ColumnReader(IntegerColumn column, const char *name)
      : column_(column), values_(column.contiguousInt64()), name_(name) {}
  // Inlined, as IntegerColumn::read is: the columns of a batch differ in
  // width, and one branch on the width shared by all would be mispredicted
  // query after query.
  [[gnu::always_inline]] std::int64_t operator()(std::size_t k) const {
    return values_ != nullptr ? values_[k] : readChecked(column_, k, name_);
  }
  /// The value at k without a message: false where it does not fit.
  [[gnu::always_inline]] bool tryRead(std::size_t k,
                                      std::int64_t &value) const {
    if (values_ != nullptr) {
      value = values_[k];
      return true;
    }
    return column_.read(k, value);
  }
  std::size_t size() const { return column_.size(); }
  bool empty() const { return column_.empty(); }

private:
  IntegerColumn column_;
  const std::int64_t *values_;
  const char *name_;
};

/// The queries of one batch: columns checked for length, each query read
/// and checked, and the runs of queries on one sequence (batches usually
/// come grouped by sequence), each sequence looked up once a run.
class BatchReader {
public:
  BatchReader(const IndexData &data, IntegerColumn first,
              const IntegerColumn *second, IntegerColumn sequences)
      : data_(data), first_(first, second != nullptr ? "begins" : "positions"),
        second_(second != nullptr ? *second : IntegerColumn(), "ends"),
        sequences_(sequences, "sequences") {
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
    // Where codes are slots, a table of the sequences finds each query's
    // in one read, as a caller's own Sequence handles would; worth making
    // when there are no more sequences than queries.
    if (!sequences.empty() && data.sequences.size() <= n &&
        data.sequences.codesAreSlots()) {
      bySlot_.reserve(data.sequences.size());
      for (std::uint32_t slot = 0; slot < data.sequences.size(); ++slot)
        bySlot_.emplace_back(&data.arrays, data.placeOf(slot));
    }
  }

  std::size_t size() const { return first_.size(); }

  // The message naming query k is made only when the query is at fault.
  std::int64_t position(std::size_t k) const {
    const std::int64_t q = first_(k);
    if (!inBounds(q)) [[unlikely]]
      checkPosition(q, "query " + std::to_string(k));
    return q;
  }

  /// Query k's interval, half-open.
  std::pair<std::int64_t, std::int64_t> interval(std::size_t k) const {
    const std::int64_t begin = first_(k);
    const std::int64_t end = second_(k);
    if (faultOf(begin, end) != nullptr) [[unlikely]]
      queryInterval(data_.convention, begin, end, "query " + std::to_string(k));
    return halfOpen(data_.convention, begin, end);
  }

  /// The sequence of query k, none where the index does not hold it.
  SequenceIndex sequenceOf(std::size_t k) const {
    if (sequences_.empty())
      return {&data_.arrays,
              data_.sequences.size() == 1 ? data_.placeOf(0) : nullptr};
    const std::int64_t code = sequences_(k);
    if (bySlot_.empty())
      return data_.byCode(code);
    return code >= 0 && static_cast<std::uint64_t>(code) < bySlot_.size()
               ? bySlot_[static_cast<std::size_t>(code)]
               : SequenceIndex();
  }

  /// Whether the queries of from..to-1 come in long runs of one sequence
  /// (as when they are sorted), counted from the sequences column alone.
  bool runsAreLong(std::size_t from, std::size_t to) const {
    if (sequences_.empty())
      return true;
    std::size_t changes = 0;
    std::int64_t last = 0, code = 0;
    for (std::size_t k = from; k < to; ++k) {
      if (!sequences_.tryRead(k, code))
        return false; // the careful path reports it
      changes += k > from && code != last;
      last = code;
    }
    return (to - from) >= 32 * (changes + 1);
  }

  /// Calls run(sequence, from, to) for each run of queries of
  /// first..last-1 on one sequence, in order; the sequence answers nothing
  /// where the index does not hold it.
  template <class Run>
  void eachRun(std::size_t first, std::size_t last, Run run) const {
    if (sequences_.empty()) {
      // The one sequence, or none.
      if (first < last)
        run(SequenceIndex(&data_.arrays, data_.sequences.size() == 1
                                             ? data_.placeOf(0)
                                             : nullptr),
            first, last);
      return;
    }
    for (std::size_t from = first; from < last;) {
      const std::int64_t code = sequences_(from);
      std::size_t to = from + 1;
      while (to < last && sequences_(to) == code)
        ++to;
      run(data_.byCode(code), from, to);
      from = to;
    }
  }

private:
  const IndexData &data_;
  ColumnReader first_, second_, sequences_;
  std::vector<SequenceIndex> bySlot_; ///< by code, when codes are slots
};

/// How many slices a batch of n queries is cut into: several per thread, so
/// that threads that finish early take more, but none below a few thousand
/// queries, which would cost more to start than they save.
std::size_t sliceCount(std::size_t n, unsigned threads) {
  const unsigned t = support::threadsFor(threads);
  const std::size_t wanted = t <= 1 ? 1 : 4 * std::size_t{t};
  return std::max<std::size_t>(
      1, std::min<std::size_t>(wanted, std::max<std::size_t>(1, n / 4096)));
}

/// Runs work(from, to, slice) on `slices` contiguous slices of n queries,
/// shared out over the threads; rethrows the failure of the earliest slice
/// that failed.
template <class Work>
void spread(std::size_t n, std::size_t slices, unsigned threads, Work work) {
  support::parallelFor(threads, slices, [&](std::size_t t) {
    work(n * t / slices, n * (t + 1) / slices, t);
  });
}

/// Writes hits into two vectors of columns (a Hits, or a slice's part)
/// through pointers, growing both together: one test per hit, and no copy
/// of a vector's memory between calls that reuse it.
template <class Columns> class HitWriter {
public:
  explicit HitWriter(Columns &hits, std::size_t expected) : hits_(hits) {
    hits.queries.clear();
    hits.ids.clear();
    // Grown as the hits come: what is made room for is zeroed first in a
    // Hits, left unwritten in a slice's part.
    grow(std::max<std::size_t>(expected / 8, 1024));
  }
  HitWriter(const HitWriter &) = delete;
  HitWriter &operator=(const HitWriter &) = delete;
  ~HitWriter() {
    hits_.queries.resize(size_);
    hits_.ids.resize(size_);
  }

  void add(std::int64_t query, RecordId id) {
    if (size_ == limit_) [[unlikely]]
      grow(2 * limit_);
    queries_[size_] = query;
    ids_[size_] = id;
    ++size_;
  }

private:
  void grow(std::size_t limit) {
    hits_.queries.resize(limit);
    hits_.ids.resize(limit);
    queries_ = hits_.queries.data();
    ids_ = hits_.ids.data();
    limit_ = limit;
  }

  Columns &hits_;
  std::int64_t *queries_ = nullptr;
  RecordId *ids_ = nullptr;
  std::size_t size_ = 0, limit_ = 0;
};

/// The hits of one slice, found apart from the others'.
struct SliceHits {
  index_internal::IndexVector<std::int64_t> queries;
  index_internal::IndexVector<RecordId> ids;
};

/// The hits of a batch into hits: answer(from, to, writer) writes those of
/// queries from..to-1. On one thread they are written as found; on several,
/// each slice writes its own part as it finds them, and the parts are then
/// copied side by side into hits, sized once, slice by slice on the threads
/// too: no query is asked twice, and no thread waits for a join.
template <class Answer>
void writeHits(std::size_t n, unsigned threads, Hits &hits, Answer answer) {
  const std::size_t slices = sliceCount(n, threads);
  if (slices == 1) {
    HitWriter<Hits> writer(hits, n);
    answer(std::size_t{0}, n, writer);
    return;
  }
  std::vector<SliceHits> parts(slices);
  spread(n, slices, threads,
         [&](std::size_t from, std::size_t to, std::size_t t) {
           HitWriter<SliceHits> writer(parts[t], to - from);
           answer(from, to, writer);
         });
  std::vector<std::size_t> starts(slices + 1, 0);
  for (std::size_t t = 0; t < slices; ++t)
    starts[t + 1] = starts[t] + parts[t].ids.size();
  hits.queries.clear();
  hits.ids.clear();
  hits.queries.resize(starts[slices]);
  hits.ids.resize(starts[slices]);
  support::parallelFor(threads, slices, [&](std::size_t t) {
    std::copy(parts[t].queries.begin(), parts[t].queries.end(),
              hits.queries.begin() + static_cast<std::ptrdiff_t>(starts[t]));
    std::copy(parts[t].ids.begin(), parts[t].ids.end(),
              hits.ids.begin() + static_cast<std::ptrdiff_t>(starts[t]));
    parts[t] = SliceHits(); // its memory given back as soon as copied
  });
}

/// A batch's hits returned by value: the memory a guess left over is given
/// back when the answers took less than half of it.
template <class Fill> Hits freshHits(Fill fill) {
  Hits hits;
  fill(hits);
  if (hits.size() < hits.ids.capacity() / 2) {
    hits.queries.shrink_to_fit();
    hits.ids.shrink_to_fit();
  }
  return hits;
}

/// The columns of a batch's nearest hits, in one tuple of references.
auto columnsOf(NearestHits &hits) {
  return std::tie(hits.queries, hits.ids, hits.gaps);
}

/// Calls f(column) for every column of hits.
template <class F> void eachColumn(NearestHits &hits, F f) {
  std::apply([&](auto &...column) { (f(column), ...); }, columnsOf(hits));
}

/// Collects the nearest hits of each slice apart, then joins them in slice
/// order. answerSlice(from, to, hits) appends the hits of queries
/// from..to-1.
template <class AnswerSlice>
NearestHits collectNearest(std::size_t n, unsigned threads,
                           AnswerSlice answerSlice) {
  const std::size_t slices = sliceCount(n, threads);
  std::vector<NearestHits> parts(slices);
  spread(n, slices, threads,
         [&](std::size_t from, std::size_t to, std::size_t t) {
           answerSlice(from, to, parts[t]);
         });
  if (slices == 1)
    return std::move(parts[0]);
  NearestHits all;
  std::size_t total = 0;
  for (const NearestHits &h : parts)
    total += h.size();
  eachColumn(all, [&](auto &column) { column.reserve(total); });
  for (NearestHits &h : parts) {
    all.queries.insert(all.queries.end(), h.queries.begin(), h.queries.end());
    all.ids.insert(all.ids.end(), h.ids.begin(), h.ids.end());
    all.gaps.insert(all.gaps.end(), h.gaps.begin(), h.gaps.end());
  }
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

/// out[k] = answer(view, k) for every query, the view that of the query's
/// sequence; queries on sequences the index does not hold are checked and
/// answered `none`.
template <class T, class Check, class Answer>
void answerEach(const BatchReader &reader, unsigned threads, std::span<T> out,
                T none, Check check, Answer answer) {
  const std::size_t n = reader.size();
  checkOut(out, n);
  spread(n, sliceCount(n, threads), threads,
         [&](std::size_t from, std::size_t to, std::size_t) {
           reader.eachRun(from, to,
                          [&](const SequenceIndex &sequence, std::size_t first,
                              std::size_t last) {
                            if (!sequence.holdsRecords()) {
                              for (std::size_t k = first; k < last; ++k) {
                                check(k);
                                out[k] = none;
                              }
                              return;
                            }
                            sequence.visit([&](const auto &view) {
                              for (std::size_t k = first; k < last; ++k)
                                out[k] = answer(view, k);
                            });
                          });
         });
}

/// Calls each(sequence, position, k) for every point query of from..to-1
/// in order: in long runs of one sequence, with its view made once a run;
/// else query by query, each sequence found in the reader's table.
template <class Each>
void eachPoint(const BatchReader &reader, std::size_t from, std::size_t to,
               Each each) {
  if (reader.runsAreLong(from, to)) {
    // Long runs of one sequence: its view made once a run; queries in a
    // run are usually in order, so that what each reads is in the cache.
    reader.eachRun(from, to,
                   [&](const SequenceIndex &sequence, std::size_t first,
                       std::size_t last) {
                     if (!sequence.holdsRecords()) {
                       for (std::size_t k = first; k < last; ++k)
                         each(sequence, reader.position(k), k);
                       return;
                     }
                     sequence.visit([&](const auto &view) {
                       for (std::size_t k = first; k < last; ++k)
                         each(view, reader.position(k), k);
                     });
                   });
    return;
  }
  for (std::size_t k = from; k < to; ++k)
    each(reader.sequenceOf(k), reader.position(k), k);
}

/// out[k] = answer(sequence, position) for every point query, in
/// eachPoint's order.
template <class T, class Answer>
void answerEachPoint(const BatchReader &reader, unsigned threads,
                     std::span<T> out, Answer answer) {
  const std::size_t n = reader.size();
  checkOut(out, n);
  spread(n, sliceCount(n, threads), threads,
         [&](std::size_t from, std::size_t to, std::size_t) {
           eachPoint(reader, from, to,
                     [&](const auto &sequence, std::int64_t q, std::size_t k) {
                       out[k] = answer(sequence, q);
                     });
         });
}

/// Calls each(view, k) for every query of from..to-1 on a sequence the
/// index holds, and check(k) for the others.
template <class Check, class Each>
void eachQuery(const BatchReader &reader, std::size_t from, std::size_t to,
               Check check, Each each) {
  reader.eachRun(
      from, to,
      [&](const SequenceIndex &sequence, std::size_t first, std::size_t last) {
        if (!sequence.holdsRecords()) {
          for (std::size_t k = first; k < last; ++k)
            check(k);
          return;
        }
        sequence.visit([&](const auto &view) {
          for (std::size_t k = first; k < last; ++k)
            each(view, k);
        });
      });
}

} // namespace

void IntervalIndex::stabBatch(IntegerColumn positions, IntegerColumn sequences,
                              Hits &hits, unsigned threads) const {
  const BatchReader reader(*data_, positions, nullptr, sequences);
  writeHits(reader.size(), threads, hits,
            [&](std::size_t from, std::size_t to, auto &writer) {
              eachPoint(
                  reader, from, to,
                  [&](const auto &sequence, std::int64_t q, std::size_t k) {
                    const auto query = static_cast<std::int64_t>(k);
                    sequence.stab(q,
                                  [&](RecordId id) { writer.add(query, id); });
                  });
            });
}

void IntervalIndex::overlapBatch(IntegerColumn begins, IntegerColumn ends,
                                 IntegerColumn sequences, Hits &hits,
                                 unsigned threads) const {
  const BatchReader reader(*data_, begins, &ends, sequences);
  const auto check = [&](std::size_t k) { reader.interval(k); };
  writeHits(reader.size(), threads, hits,
            [&](std::size_t from, std::size_t to, auto &writer) {
              eachQuery(reader, from, to, check,
                        [&](const auto &view, std::size_t k) {
                          const auto [b, e] = reader.interval(k);
                          const auto query = static_cast<std::int64_t>(k);
                          if (b < e)
                            view.overlap(b, e, [&](RecordId id) {
                              writer.add(query, id);
                            });
                        });
            });
}

Hits IntervalIndex::stabBatch(IntegerColumn positions, IntegerColumn sequences,
                              unsigned threads) const {
  return freshHits(
      [&](Hits &hits) { stabBatch(positions, sequences, hits, threads); });
}

Hits IntervalIndex::overlapBatch(IntegerColumn begins, IntegerColumn ends,
                                 IntegerColumn sequences,
                                 unsigned threads) const {
  return freshHits([&](Hits &hits) {
    overlapBatch(begins, ends, sequences, hits, threads);
  });
}

void IntervalIndex::countStabBatch(IntegerColumn positions,
                                   IntegerColumn sequences,
                                   std::span<std::int64_t> out,
                                   unsigned threads) const {
  answerEachPoint(BatchReader(*data_, positions, nullptr, sequences), threads,
                  out, [](const auto &sequence, std::int64_t q) {
                    return sequence.countStab(q);
                  });
}

void IntervalIndex::countOverlapBatch(IntegerColumn begins, IntegerColumn ends,
                                      IntegerColumn sequences,
                                      std::span<std::int64_t> out,
                                      unsigned threads) const {
  const BatchReader reader(*data_, begins, &ends, sequences);
  answerEach(
      reader, threads, out, std::int64_t{0},
      [&](std::size_t k) { reader.interval(k); },
      [&](const auto &view, std::size_t k) -> std::int64_t {
        const auto [b, e] = reader.interval(k);
        return b < e ? view.countOverlap(b, e) : 0;
      });
}

void IntervalIndex::anyStabBatch(IntegerColumn positions,
                                 IntegerColumn sequences, std::span<bool> out,
                                 unsigned threads) const {
  answerEachPoint(
      BatchReader(*data_, positions, nullptr, sequences), threads, out,
      [](const auto &sequence, std::int64_t q) { return sequence.anyStab(q); });
}

void IntervalIndex::anyOverlapBatch(IntegerColumn begins, IntegerColumn ends,
                                    IntegerColumn sequences,
                                    std::span<bool> out,
                                    unsigned threads) const {
  const BatchReader reader(*data_, begins, &ends, sequences);
  answerEach(
      reader, threads, out, false, [&](std::size_t k) { reader.interval(k); },
      [&](const auto &view, std::size_t k) {
        const auto [b, e] = reader.interval(k);
        return b < e && view.anyOverlap(b, e);
      });
}

NearestHits IntervalIndex::nearestBatch(Side side, IntegerColumn positions,
                                        IntegerColumn sequences,
                                        unsigned threads,
                                        std::int64_t distances) const {
  checkDistances(distances);
  const BatchReader reader(*data_, positions, nullptr, sequences);
  return collectNearest(
      reader.size(), threads,
      [&](std::size_t from, std::size_t to, NearestHits &hits) {
        reader.eachRun(from, to,
                       [&](const SequenceIndex &sequence, std::size_t first,
                           std::size_t last) {
                         for (std::size_t k = first; k < last; ++k) {
                           const std::int64_t q = reader.position(k);
                           appendNearest(sequence, side, k, q, q + 1, distances,
                                         hits);
                         }
                       });
      });
}

NearestHits IntervalIndex::nearestToIntervalBatch(
    Side side, IntegerColumn begins, IntegerColumn ends,
    IntegerColumn sequences, unsigned threads, std::int64_t distances) const {
  checkDistances(distances);
  const BatchReader reader(*data_, begins, &ends, sequences);
  return collectNearest(
      reader.size(), threads,
      [&](std::size_t from, std::size_t to, NearestHits &hits) {
        reader.eachRun(from, to,
                       [&](const SequenceIndex &sequence, std::size_t first,
                           std::size_t last) {
                         for (std::size_t k = first; k < last; ++k) {
                           const auto [b, e] = reader.interval(k);
                           appendNearest(sequence, side, k, b, e, distances,
                                         hits);
                         }
                       });
      });
}

} // namespace stabbing
