// The public interval index: checking and converting at the edge, grouping
// records by sequence, and spreading batches over threads.
#include <stabbing/interval_index.h>

#include "index/index_data.h"
#include "support/parallel_for.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace stabbing {

using index_internal::coordinateBound;
using index_internal::IndexData;
using index_internal::IndexRecord;
using index_internal::SequenceIndex;

// ------------------------------------------------------------ IntegerColumn

IntegerColumn::IntegerColumn(const void *data, std::size_t size,
                             std::ptrdiff_t strideBytes, unsigned width,
                             bool isSigned)
    : data_(static_cast<const unsigned char *>(data)), size_(size),
      stride_(strideBytes), width_(width), signed_(isSigned) {
  if (width != 1 && width != 2 && width != 4 && width != 8)
    throw std::invalid_argument("an integer column's values must be 1, 2, 4 "
                                "or 8 bytes wide, not " +
                                std::to_string(width));
}

// ------------------------------------------------------------ checking

namespace {

std::string describeRecord(std::size_t position, std::string_view sequence,
                           std::int64_t begin, std::int64_t end) {
  return "record " + std::to_string(position) + " (" + std::string(sequence) +
         ", begin " + std::to_string(begin) + ", end " + std::to_string(end) +
         ")";
}

bool inBounds(std::int64_t x) {
  return x >= -coordinateBound && x <= coordinateBound;
}

/// The reason (begin, end) is not an interval the index takes, or null.
const char *faultOf(std::int64_t begin, std::int64_t end) {
  if (!inBounds(begin) || !inBounds(end))
    return "a coordinate lies outside -2^62 .. 2^62";
  if (end < begin)
    return "its end lies before its begin";
  return nullptr;
}

/// [begin, end) of an interval given in convention; empty when begin == end.
std::pair<std::int64_t, std::int64_t>
halfOpen(Convention convention, std::int64_t begin, std::int64_t end) {
  return {begin, convention == Convention::closed ? end + 1 : end};
}

std::string columnValueFault(const char *column, std::size_t k) {
  return std::string(column) + "[" + std::to_string(k) +
         "] does not fit in 64 signed bits";
}

[[noreturn, gnu::noinline]] void throwColumnValueFault(const char *column,
                                                       std::size_t k) {
  throw std::invalid_argument(columnValueFault(column, k));
}

inline std::int64_t readChecked(const IntegerColumn &column, std::size_t k,
                                const char *name) {
  std::int64_t value = 0;
  if (!column.read(k, value)) [[unlikely]]
    throwColumnValueFault(name, k);
  return value;
}

} // namespace

// ------------------------------------------------------------ IndexData

namespace index_internal {

void IndexData::indexSlots() {
  slotByName_.clear();
  slotByCode_.clear();
  for (std::size_t k = 0; k < names.size(); ++k) {
    slotByName_.emplace(names[k], k);
    slotByCode_.emplace(codes[k], k);
  }
}

std::optional<std::size_t> IndexData::slotOfName(std::string_view name) const {
  const auto found = slotByName_.find(std::string(name));
  if (found == slotByName_.end())
    return std::nullopt;
  return found->second;
}

const SequenceIndex *IndexData::byName(std::string_view name) const {
  const std::optional<std::size_t> slot = slotOfName(name);
  return slot ? &sequences[*slot] : nullptr;
}

const SequenceIndex *IndexData::byCode(std::int64_t code) const {
  const auto found = slotByCode_.find(code);
  return found == slotByCode_.end() ? nullptr : &sequences[found->second];
}

} // namespace index_internal

// ------------------------------------------------------------ building

namespace {

/// Records with the slot of each, in the order given.
struct SlottedRecords {
  std::vector<IndexRecord> records;
  std::vector<std::uint32_t> slots;
};

/// Builds one SequenceIndex per slot. Records usually come grouped by
/// sequence (files are sorted by it); then each slot's records are read where
/// they lie, otherwise they are gathered by slot first, in their order.
std::vector<SequenceIndex> buildSlots(SlottedRecords &input,
                                      std::size_t slotCount) {
  const std::size_t n = input.records.size();
  std::vector<std::size_t> count(slotCount, 0), first(slotCount, n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t slot = input.slots[k];
    ++count[slot];
    first[slot] = std::min(first[slot], k);
  }
  bool grouped = true;
  for (std::size_t slot = 0; slot < slotCount; ++slot) {
    if (count[slot] >= (std::size_t{1} << 31) - 1)
      throw std::invalid_argument(
          "a sequence holds more than 2147483646 non-empty records");
    for (std::size_t k = first[slot]; grouped && k < first[slot] + count[slot];
         ++k)
      grouped = input.slots[k] == slot;
  }
  std::vector<IndexRecord> gathered;
  std::span<const IndexRecord> records = input.records;
  if (!grouped) {
    std::size_t at = 0;
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
      first[slot] = at;
      at += count[slot];
    }
    gathered.resize(n);
    std::vector<std::size_t> next = first;
    for (std::size_t k = 0; k < n; ++k)
      gathered[next[input.slots[k]]++] = input.records[k];
    input.records = {};
    records = gathered;
  }
  input.slots = {};
  std::vector<SequenceIndex> built;
  built.reserve(slotCount);
  index_internal::BuildScratch scratch;
  for (std::size_t slot = 0; slot < slotCount; ++slot)
    built.emplace_back(
        records.subspan(first[slot] == n ? 0 : first[slot], count[slot]),
        scratch);
  return built;
}

} // namespace

struct IntervalIndex::Builder::State {
  Convention convention;
  std::size_t added = 0;
  SlottedRecords records;
  std::vector<std::string> names;
  std::unordered_map<std::string, std::uint32_t> slots;
  std::uint32_t lastSlot = 0;

  std::uint32_t slotOf(std::string_view name) {
    if (lastSlot < names.size() && names[lastSlot] == name)
      return lastSlot;
    auto [at, added] = slots.try_emplace(
        std::string(name), static_cast<std::uint32_t>(names.size()));
    if (added)
      names.emplace_back(name);
    lastSlot = at->second;
    return lastSlot;
  }
};

IntervalIndex::Builder::Builder(Convention convention)
    : state_(std::make_unique<State>()) {
  state_->convention = convention;
}
IntervalIndex::Builder::~Builder() = default;
IntervalIndex::Builder::Builder(Builder &&) noexcept = default;
IntervalIndex::Builder &
IntervalIndex::Builder::operator=(Builder &&) noexcept = default;

void IntervalIndex::Builder::add(std::string_view sequence, std::int64_t begin,
                                 std::int64_t end) {
  add(sequence, begin, end, static_cast<RecordId>(state_->added));
}

void IntervalIndex::Builder::add(std::string_view sequence, std::int64_t begin,
                                 std::int64_t end, RecordId id) {
  if (const char *fault = faultOf(begin, end))
    throw std::invalid_argument(
        describeRecord(state_->added, sequence, begin, end) + ": " + fault);
  const auto [b, e] = halfOpen(state_->convention, begin, end);
  const std::uint32_t slot = state_->slotOf(sequence);
  if (b < e) {
    state_->records.records.push_back({b, e, id});
    state_->records.slots.push_back(slot);
  }
  ++state_->added;
}

std::size_t IntervalIndex::Builder::size() const { return state_->added; }

IntervalIndex IntervalIndex::Builder::build() {
  auto data = std::make_unique<IndexData>();
  data->convention = state_->convention;
  data->recordCount = state_->added;
  data->sequences = buildSlots(state_->records, state_->names.size());
  data->names = std::move(state_->names);
  for (std::size_t k = 0; k < data->names.size(); ++k)
    data->codes.push_back(static_cast<std::int64_t>(k));
  data->indexSlots();
  const Convention convention = state_->convention;
  state_ = std::make_unique<State>();
  state_->convention = convention;
  return IntervalIndex(std::move(data));
}

IntervalIndex
IntervalIndex::fromColumns(Convention convention, IntegerColumn begins,
                           IntegerColumn ends, IntegerColumn sequences,
                           IntegerColumn ids, std::vector<std::string> names) {
  const std::size_t n = begins.size();
  if (ends.size() != n || (!sequences.empty() && sequences.size() != n) ||
      (!ids.empty() && ids.size() != n))
    throw std::invalid_argument(
        "begins, ends, sequences and ids must have one entry per record (" +
        std::to_string(n) + " begins, " + std::to_string(ends.size()) +
        " ends, " + std::to_string(sequences.size()) + " sequences, " +
        std::to_string(ids.size()) + " ids)");
  auto data = std::make_unique<IndexData>();
  data->convention = convention;
  data->recordCount = n;
  std::unordered_map<std::int64_t, std::uint32_t> slotOfCode;
  std::int64_t lastCode = 0;
  std::uint32_t lastSlot = UINT32_MAX;
  SlottedRecords records;
  records.records.reserve(n);
  records.slots.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::int64_t begin = readChecked(begins, k, "begins");
    const std::int64_t end = readChecked(ends, k, "ends");
    const std::int64_t code =
        sequences.empty() ? 0 : readChecked(sequences, k, "sequences");
    const RecordId id =
        ids.empty() ? static_cast<RecordId>(k) : readChecked(ids, k, "ids");
    if (!names.empty() &&
        (code < 0 || static_cast<std::uint64_t>(code) >= names.size()))
      throw std::invalid_argument(
          "sequences[" + std::to_string(k) + "] = " + std::to_string(code) +
          " names none of the " + std::to_string(names.size()) + " names");
    if (lastSlot == UINT32_MAX || code != lastCode) {
      const auto [at, added] = slotOfCode.try_emplace(
          code, static_cast<std::uint32_t>(data->codes.size()));
      if (added)
        data->codes.push_back(code);
      lastCode = code;
      lastSlot = at->second;
    }
    if (const char *fault = faultOf(begin, end)) {
      const std::string name = names.empty()
                                   ? std::to_string(code)
                                   : names[static_cast<std::size_t>(code)];
      throw std::invalid_argument(describeRecord(k, name, begin, end) + ": " +
                                  fault);
    }
    const auto [b, e] = halfOpen(convention, begin, end);
    if (b < e) {
      records.records.push_back({b, e, id});
      records.slots.push_back(lastSlot);
    }
  }
  for (const std::int64_t code : data->codes)
    data->names.push_back(names.empty()
                              ? std::to_string(code)
                              : names[static_cast<std::size_t>(code)]);
  data->sequences = buildSlots(records, data->codes.size());
  data->indexSlots();
  return IntervalIndex(std::move(data));
}

// ------------------------------------------------------------ the index

IntervalIndex::IntervalIndex() : data_(std::make_unique<IndexData>()) {}
IntervalIndex::IntervalIndex(std::unique_ptr<IndexData> data)
    : data_(std::move(data)) {}
IntervalIndex::~IntervalIndex() = default;
IntervalIndex::IntervalIndex(IntervalIndex &&) noexcept = default;
IntervalIndex &IntervalIndex::operator=(IntervalIndex &&) noexcept = default;

Convention IntervalIndex::convention() const { return data_->convention; }
std::size_t IntervalIndex::size() const { return data_->recordCount; }
std::vector<std::string> IntervalIndex::sequenceNames() const {
  return data_->names;
}

std::optional<std::int64_t>
IntervalIndex::sequenceCode(std::string_view name) const {
  const std::optional<std::size_t> slot = data_->slotOfName(name);
  if (!slot)
    return std::nullopt;
  return data_->codes[*slot];
}

std::int64_t IntervalIndex::heldBytes() const {
  return heldBytesByPart().total();
}

IntervalIndex::HeldBytes IntervalIndex::heldBytesByPart() const {
  HeldBytes parts;
  for (const SequenceIndex &s : data_->sequences)
    s.addHeldBytes(parts);
  for (const std::string &name : data_->names)
    parts.sequences += static_cast<std::int64_t>(
        sizeof(std::string) + name.capacity() + 2 * sizeof(std::int64_t));
  return parts;
}

namespace {

std::string describeQuery(std::string_view what, std::int64_t begin,
                          std::int64_t end) {
  return std::string(what) + " (begin " + std::to_string(begin) + ", end " +
         std::to_string(end) + ")";
}

void checkPosition(std::int64_t position, std::string_view what) {
  if (!inBounds(position))
    throw std::invalid_argument(std::string(what) + " (position " +
                                std::to_string(position) +
                                "): it lies outside -2^62 .. 2^62");
}

/// The half-open form of a query interval; throws for a bad one.
std::pair<std::int64_t, std::int64_t> queryInterval(Convention convention,
                                                    std::int64_t begin,
                                                    std::int64_t end,
                                                    std::string_view what) {
  if (const char *fault = faultOf(begin, end))
    throw std::invalid_argument(describeQuery(what, begin, end) + ": " + fault);
  return halfOpen(convention, begin, end);
}

constexpr std::string_view singleQuery = "query";

} // namespace

IntervalIndex::Sequence IntervalIndex::sequence(std::string_view name) const {
  Sequence handle;
  handle.index_ = data_->byName(name);
  handle.convention_ = data_->convention;
  return handle;
}

IntervalIndex::Sequence IntervalIndex::sequence(std::int64_t code) const {
  Sequence handle;
  handle.index_ = data_->byCode(code);
  handle.convention_ = data_->convention;
  return handle;
}

void IntervalIndex::Sequence::stab(std::int64_t position,
                                   std::vector<RecordId> &ids) const {
  ids.clear();
  checkPosition(position, singleQuery);
  if (index_ != nullptr)
    index_->stab(position, [&ids](RecordId id) { ids.push_back(id); });
}

void IntervalIndex::Sequence::overlap(std::int64_t begin, std::int64_t end,
                                      std::vector<RecordId> &ids) const {
  ids.clear();
  const auto [b, e] = queryInterval(convention_, begin, end, singleQuery);
  if (index_ != nullptr && b < e)
    index_->overlap(b, e, [&ids](RecordId id) { ids.push_back(id); });
}

std::int64_t IntervalIndex::Sequence::countStab(std::int64_t position) const {
  checkPosition(position, singleQuery);
  return index_ == nullptr ? 0 : index_->countStab(position);
}

std::int64_t IntervalIndex::Sequence::countOverlap(std::int64_t begin,
                                                   std::int64_t end) const {
  const auto [b, e] = queryInterval(convention_, begin, end, singleQuery);
  return index_ == nullptr || b == e ? 0 : index_->countOverlap(b, e);
}

bool IntervalIndex::Sequence::anyStab(std::int64_t position) const {
  checkPosition(position, singleQuery);
  return index_ != nullptr && index_->anyStab(position);
}

bool IntervalIndex::Sequence::anyOverlap(std::int64_t begin,
                                         std::int64_t end) const {
  const auto [b, e] = queryInterval(convention_, begin, end, singleQuery);
  return index_ != nullptr && b < e && index_->anyOverlap(b, e);
}

// ------------------------------------------------------------ batches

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
  }

  std::size_t size() const { return first_.size(); }

  /// The sequence of query k, or null.
  const SequenceIndex *sequenceOf(std::size_t k) {
    if (sequences_.empty())
      return data_.sequences.empty() ? nullptr : &data_.sequences[0];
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
  const SequenceIndex *last_ = nullptr;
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
          if (const SequenceIndex *s = r.sequenceOf(k))
            s->stab(q, [&hits, k](RecordId id) {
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
          const SequenceIndex *s = r.sequenceOf(k);
          if (s != nullptr && b < e)
            s->overlap(b, e, [&hits, k](RecordId id) {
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
               const SequenceIndex *s = r.sequenceOf(k);
               return s == nullptr ? 0 : s->countStab(q);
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
               const SequenceIndex *s = r.sequenceOf(k);
               return s == nullptr || b == e ? 0 : s->countOverlap(b, e);
             });
}

void IntervalIndex::anyStabBatch(IntegerColumn positions,
                                 IntegerColumn sequences, std::span<bool> out,
                                 unsigned threads) const {
  const BatchReader reader(*data_, positions, nullptr, sequences);
  answerEach(reader, threads, out, [](BatchReader &r, std::size_t k) {
    const std::int64_t q = r.position(k);
    const SequenceIndex *s = r.sequenceOf(k);
    return s != nullptr && s->anyStab(q);
  });
}

void IntervalIndex::anyOverlapBatch(IntegerColumn begins, IntegerColumn ends,
                                    IntegerColumn sequences,
                                    std::span<bool> out,
                                    unsigned threads) const {
  const BatchReader reader(*data_, begins, &ends, sequences);
  answerEach(reader, threads, out, [](BatchReader &r, std::size_t k) {
    const auto [b, e] = r.interval(k);
    const SequenceIndex *s = r.sequenceOf(k);
    return s != nullptr && b < e && s->anyOverlap(b, e);
  });
}

} // namespace stabbing
