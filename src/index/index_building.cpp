// Building an IntervalIndex: records added one at a time or read from
// columns, checked, and grouped by sequence.
#include <stabbing/interval_index.h>

#include "index/index_data.h"
#include "index/interval_checks.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace stabbing {

using index_internal::describeRecord;
using index_internal::faultOf;
using index_internal::halfOpen;
using index_internal::IndexData;
using index_internal::IndexRecord;
using index_internal::readChecked;
using index_internal::SequenceIndex;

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

/// Throws for a name given twice: it would name two sequences.
void checkDistinct(const std::vector<std::string> &names) {
  std::unordered_map<std::string_view, std::size_t> first;
  first.reserve(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto [at, added] = first.try_emplace(names[k], k);
    if (!added)
      throw std::invalid_argument("names[" + std::to_string(at->second) +
                                  "] and names[" + std::to_string(k) +
                                  "] are both \"" + names[k] +
                                  "\": a name names one sequence");
  }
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
  checkDistinct(names);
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

} // namespace stabbing
