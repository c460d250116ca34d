// The public interval index: what it holds, finding a sequence, and the
// single queries, checked at the edge.
#include <stabbing/interval_index.h>

#include "index/index_data.h"
#include "index/interval_checks.h"

namespace stabbing {

using index_internal::checkPosition;
using index_internal::IndexData;
using index_internal::queryInterval;
using index_internal::SequenceIndex;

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

/// How a single query is named in a message: it is the only one.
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

} // namespace stabbing
