// Building an IntervalIndex: records added one at a time or read from
// columns, checked, and grouped by sequence.
#include <stabbing/interval_index.h>

#include "index/forest_builder.h"
#include "index/index_data.h"
#include "index/interval_checks.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace stabbing {

using index_internal::describeRecord;
using index_internal::faultOf;
using index_internal::ForestBuilder;
using index_internal::halfOpen;
using index_internal::IndexData;
using index_internal::IndexRecord;
using index_internal::readChecked;
using index_internal::SequenceTable;

namespace {

/// Records in the order given, in runs of one slot each: files come grouped
/// by sequence, so a run is most often a whole slot's records.
struct SlottedRecords {
  index_internal::IndexVector<IndexRecord> records;
  /// Each run's slot and first record.
  std::vector<std::pair<std::uint32_t, std::size_t>> runs;

  void add(const IndexRecord &record, std::uint32_t slot) {
    if (runs.empty() || runs.back().first != slot) [[unlikely]]
      runs.emplace_back(slot, records.size());
    records.push_back(record);
  }
};

/// Builds the forest of every slot of data.sequences into data.arrays.
/// When each slot's records come in one run, they are read where they lie;
/// otherwise they are gathered by slot first, in their order.
void buildSlots(SlottedRecords &input, IndexData &data) {
  const std::size_t n = input.records.size();
  const std::size_t slotCount = data.sequences.size();
  std::vector<std::size_t> count(slotCount, 0), first(slotCount, n);
  bool grouped = true;
  for (std::size_t r = 0; r < input.runs.size(); ++r) {
    const auto [slot, from] = input.runs[r];
    const std::size_t to =
        r + 1 < input.runs.size() ? input.runs[r + 1].second : n;
    grouped = grouped && count[slot] == 0;
    if (count[slot] == 0)
      first[slot] = from;
    count[slot] += to - from;
  }
  for (std::size_t slot = 0; slot < slotCount; ++slot)
    if (count[slot] >= (std::size_t{1} << 31) - 1)
      throw std::invalid_argument(
          "a sequence holds more than 2147483646 non-empty records");
  index_internal::IndexVector<IndexRecord> gathered;
  std::span<const IndexRecord> records = input.records;
  if (!grouped) {
    std::size_t at = 0;
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
      first[slot] = at;
      at += count[slot];
    }
    gathered.resize(n);
    std::vector<std::size_t> next = first;
    for (std::size_t r = 0; r < input.runs.size(); ++r) {
      const auto [slot, from] = input.runs[r];
      const std::size_t to =
          r + 1 < input.runs.size() ? input.runs[r + 1].second : n;
      std::copy(input.records.begin() + static_cast<std::ptrdiff_t>(from),
                input.records.begin() + static_cast<std::ptrdiff_t>(to),
                gathered.begin() + static_cast<std::ptrdiff_t>(next[slot]));
      next[slot] += to - from;
    }
    input.records = {};
    records = gathered;
  }
  input.runs = {};
  data.places.vector().reserve(slotCount);
  const auto recordsOf = [&](std::size_t slot) {
    return records.subspan(first[slot] == n ? 0 : first[slot], count[slot]);
  };
  ForestBuilder builder(data.arrays);
  for (std::size_t slot = 0; slot < slotCount; ++slot)
    builder.expect(recordsOf(slot));
  builder.reserve();
  for (std::size_t slot = 0; slot < slotCount; ++slot)
    data.places.vector().push_back(builder.add(recordsOf(slot)));
  builder.finish(data.places.vector());
  data.places.seal();
  data.sequences.finish();
}

/// The slots are 32-bit numbers, one of them kept for "none".
void checkRoomForASequence(const SequenceTable &sequences) {
  if (sequences.size() >= UINT32_MAX - 1)
    throw std::invalid_argument("an index holds at most 4294967294 sequences");
}

[[noreturn]] void throwRepeatedName(std::size_t first, std::size_t second,
                                    const std::string &name) {
  throw std::invalid_argument("names[" + std::to_string(first) +
                              "] and names[" + std::to_string(second) +
                              "] are both \"" + name +
                              "\": a name names one sequence");
}

/// The slot of a code met in a column, added on its first appearance;
/// throws for the name of a code that another code has already.
std::uint32_t slotOfColumnCode(SequenceTable &sequences, std::int64_t code,
                               const std::vector<std::string> &names) {
  if (const std::optional<std::uint32_t> slot = sequences.slotOfCode(code))
    return *slot;
  checkRoomForASequence(sequences);
  if (names.empty())
    return sequences.addNamedByCode(code);
  const std::string &name = names[static_cast<std::size_t>(code)];
  if (const std::optional<std::uint32_t> other = sequences.slotOfName(name))
    throwRepeatedName(
        static_cast<std::size_t>(std::min(code, sequences.code(*other))),
        static_cast<std::size_t>(std::max(code, sequences.code(*other))), name);
  return sequences.add(name, code);
}

/// Up to `size` values of a column from a position on, as 64-bit integers:
/// where they lie when the column holds contiguous ones, else copied into
/// the chunk in one loop, whose branch on the column's width is the same
/// value after value.
class ColumnChunk {
public:
  static constexpr std::size_t size = 1024;

  /// The values from..from + count; null when one does not fit 64 signed
  /// bits. REQUIRES: count <= size, from + count <= column.size().
  const std::int64_t *read(const IntegerColumn &column, std::size_t from,
                           std::size_t count) {
    if (const std::int64_t *values = column.contiguousInt64())
      return values + from;
    bool fits = true;
    for (std::size_t j = 0; j < count; ++j)
      fits &= column.read(from + j, values_[j]);
    return fits ? values_.data() : nullptr;
  }

private:
  std::array<std::int64_t, size> values_;
};

} // namespace

struct IntervalIndex::Builder::State {
  Convention convention;
  std::size_t added = 0;
  SlottedRecords records;
  SequenceTable sequences; ///< a sequence's code is its slot
  std::uint32_t lastSlot = UINT32_MAX;

  std::uint32_t slotOf(std::string_view name) {
    if (lastSlot != UINT32_MAX && sequences.name(lastSlot) == name)
      return lastSlot;
    if (const std::optional<std::uint32_t> slot = sequences.slotOfName(name)) {
      lastSlot = *slot;
    } else {
      checkRoomForASequence(sequences);
      lastSlot =
          sequences.add(name, static_cast<std::int64_t>(sequences.size()));
    }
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
  if (b < e)
    state_->records.add({b, e, id}, slot);
  ++state_->added;
}

std::size_t IntervalIndex::Builder::size() const { return state_->added; }

IntervalIndex IntervalIndex::Builder::build() {
  auto data = std::make_unique<IndexData>();
  data->convention = state_->convention;
  data->recordCount = state_->added;
  data->sequences = std::move(state_->sequences);
  buildSlots(state_->records, *data);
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
  std::int64_t lastCode = 0;
  std::uint32_t lastSlot = UINT32_MAX;
  SlottedRecords records;
  records.records.reserve(n);
  // Checks record k and adds it, with every message.
  const auto addChecked = [&](std::size_t k) {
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
      lastSlot = slotOfColumnCode(data->sequences, code, names);
      lastCode = code;
    }
    if (const char *fault = faultOf(begin, end)) {
      const std::string name = names.empty()
                                   ? std::to_string(code)
                                   : names[static_cast<std::size_t>(code)];
      throw std::invalid_argument(describeRecord(k, name, begin, end) + ": " +
                                  fault);
    }
    const auto [b, e] = halfOpen(convention, begin, end);
    if (b < e)
      records.add({b, e, id}, lastSlot);
  };
  // Chunk by chunk, each column's values are read in a loop of their own
  // and the records checked without a branch each; a chunk with any fault
  // is read again record by record, which throws the message the first
  // fault gets.
  const std::int64_t closing = convention == Convention::closed ? 1 : 0;
  ColumnChunk begun, ended, coded, named;
  for (std::size_t from = 0; from < n; from += ColumnChunk::size) {
    const std::size_t count = std::min(ColumnChunk::size, n - from);
    const std::size_t kept = records.records.size();
    const std::size_t runs = records.runs.size();
    const std::int64_t *const b = begun.read(begins, from, count);
    const std::int64_t *const e = ended.read(ends, from, count);
    const std::int64_t *const c =
        sequences.empty() ? nullptr : coded.read(sequences, from, count);
    const std::int64_t *const d =
        ids.empty() ? nullptr : named.read(ids, from, count);
    bool faulty = b == nullptr || e == nullptr ||
                  (!sequences.empty() && c == nullptr) ||
                  (!ids.empty() && d == nullptr);
    for (std::size_t j = 0; j < count && !faulty; ++j) {
      const std::int64_t code = c != nullptr ? c[j] : 0;
      if (lastSlot == UINT32_MAX || code != lastCode) [[unlikely]] {
        if (!names.empty() &&
            (code < 0 || static_cast<std::uint64_t>(code) >= names.size())) {
          faulty = true;
          break;
        }
        lastSlot = slotOfColumnCode(data->sequences, code, names);
        lastCode = code;
      }
      if (!index_internal::inBounds(b[j]) || !index_internal::inBounds(e[j]) ||
          e[j] < b[j]) [[unlikely]] {
        faulty = true;
        break;
      }
      const std::int64_t end = e[j] + closing;
      if (b[j] < end)
        records.add(
            {b[j], end, d != nullptr ? d[j] : static_cast<RecordId>(from + j)},
            lastSlot);
    }
    if (faulty) [[unlikely]] {
      records.records.resize(kept);
      records.runs.resize(runs);
      for (std::size_t k = from; k < from + count; ++k)
        addChecked(k);
    }
  }
  // Names no code uses are not held, but may not repeat either.
  if (data->sequences.size() < names.size())
    if (const auto repeat = SequenceTable::firstRepeat(names))
      throwRepeatedName(repeat->first, repeat->second, names[repeat->second]);
  buildSlots(records, *data);
  return IntervalIndex(std::move(data));
}

} // namespace stabbing
