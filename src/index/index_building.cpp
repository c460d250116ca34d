// Building an IntervalIndex: records added one at a time or read from
// columns, checked, and grouped by sequence.
#include <stabbing/interval_index.h>

#include "index/forest_builder.h"
#include "index/index_data.h"
#include "index/interval_checks.h"

#include <algorithm>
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

/// Records with the slot of each, in the order given.
struct SlottedRecords {
  std::vector<IndexRecord> records;
  std::vector<std::uint32_t> slots;
};

/// Builds the forest of every slot of data.sequences into data.arrays.
/// Records usually come grouped by sequence (files are sorted by it); then
/// each slot's records are read where they lie, otherwise they are gathered
/// by slot first, in their order.
void buildSlots(SlottedRecords &input, IndexData &data) {
  const std::size_t n = input.records.size();
  const std::size_t slotCount = data.sequences.size();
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
  data.places.seal();
  builder.finish();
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
    if (b < e) {
      records.records.push_back({b, e, id});
      records.slots.push_back(lastSlot);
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
