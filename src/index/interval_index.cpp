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

// Serves an interval index whose whole state sits behind data_. A name or code is resolved once
// into a Sequence, which keeps a pointer to the arrays and the sequence's place; its queries check
// their coordinates, turn intervals half-open and run on a SequenceIndex made on the spot from
// those two. Nearest queries go through a NearestCursor, which stores the state of a walk between
// calls. Sequences and cursors own nothing, so the index's data must outlive them.
IntervalIndex::IntervalIndex() : data_(std::make_unique<IndexData>()) {}
IntervalIndex::IntervalIndex(std::unique_ptr<IndexData> data)
    : data_(std::move(data)) {}
IntervalIndex::~IntervalIndex() = default;
// Moving passes on the data_ pointer and leaves the arrays where they are, so a Sequence taken
// earlier stays usable through the new owner. The moved-from index has no data left to query.
IntervalIndex::IntervalIndex(IntervalIndex &&) noexcept = default;
IntervalIndex &IntervalIndex::operator=(IntervalIndex &&) noexcept = default;

Convention IntervalIndex::convention() const { return data_->convention; }
std::size_t IntervalIndex::size() const { return data_->recordCount; }
// Names come in slot order, the order sequenceCodes uses too, so entry k of both describes the
// same sequence. They are copies and do not depend on the index's lifetime.
std::vector<std::string> IntervalIndex::sequenceNames() const {
  std::vector<std::string> names;
  names.reserve(data_->sequences.size());
  for (std::size_t slot = 0; slot < data_->sequences.size(); ++slot)
    names.emplace_back(data_->sequences.name(slot));
  return names;
}

std::size_t IntervalIndex::sequenceCount() const {
  return data_->sequences.size();
}

std::vector<std::int64_t> IntervalIndex::sequenceCodes() const {
  std::vector<std::int64_t> codes(data_->sequences.size());
  for (std::size_t slot = 0; slot < codes.size(); ++slot)
    codes[slot] = data_->sequences.code(static_cast<std::uint32_t>(slot));
  return codes;
}

std::optional<std::int64_t>
IntervalIndex::sequenceCode(std::string_view name) const {
  const std::optional<std::uint32_t> slot = data_->sequences.slotOfName(name);
  if (!slot)
    return std::nullopt;
  return data_->sequences.code(*slot);
}

// Fills four parallel vectors, where entry k of each belongs to one record. Records come grouped
// by sequence, in slot order.
IntervalIndex::Records IntervalIndex::records() const {
  Records all;
  const bool closed = data_->convention == Convention::closed;
  for (std::uint32_t slot = 0; slot < data_->sequences.size(); ++slot) {
    const std::int64_t code = data_->sequences.code(slot);
    SequenceIndex(&data_->arrays, data_->placeOf(slot))
        .forEachRecord([&](std::int64_t begin, std::int64_t end, RecordId id) {
          all.sequences.push_back(code);
          all.begins.push_back(begin);
          // Ends are stored half-open, so a closed index takes the added one off again: a record
          // given as 5, 9 is held as [5, 10) and comes back as 5, 9.
          all.ends.push_back(closed ? end - 1 : end);
          all.ids.push_back(id);
        });
  }
  return all;
}

// Builds an index of one sequence over this index's arrays, keeping its code and convention. An
// unknown code gives an empty index, not an error. The record count comes from a query reaching to
// 2^62 + 2, because a closed record at the upper bound has the half-open end 2^62 + 1 and must
// still fall inside.
IntervalIndex IntervalIndex::oneSequence(std::int64_t sequenceCode) const {
  auto view = std::make_unique<IndexData>();
  view->convention = data_->convention;
  const std::optional<std::uint32_t> slot =
      data_->sequences.slotOfCode(sequenceCode);
  if (!slot)
    return IntervalIndex(std::move(view));
  view->sequences.add(data_->sequences.name(*slot), sequenceCode);
  view->sequences.finish();
  // The view holds a single sequence, so its table of places is cut down to that one entry.
  view->places.map(data_->places.span().subspan(*slot, 1));
  view->arrays.mapFrom(data_->arrays);
  // Every record overlaps the whole line.
  view->recordCount = static_cast<std::size_t>(
      SequenceIndex(&data_->arrays, data_->placeOf(*slot))
          .countOverlap(-index_internal::coordinateBound,
                        index_internal::coordinateBound + 2));
  // Sharing ownership of data_ keeps the mapped places and arrays alive even when the index this
  // was taken from is destroyed first.
  view->storage = data_;
  return IntervalIndex(std::move(view));
}

std::int64_t IntervalIndex::heldBytes() const {
  return heldBytesByPart().total();
}

namespace {

template <class T>
std::int64_t bytesOf(const index_internal::StoredArray<T> &array) {
  return array.heldBytes();
}

/// A node's id field is the ids' part, a segment's key the endpoints'.
template <class Key>
void addHeldBytes(const index_internal::KeyedArrays<Key> &keyed,
                  IntervalIndex::HeldBytes &parts) {
  // Dividing by the node size recovers the node count, from which the ids' share follows. Were a
  // node 16 bytes, 1600 bytes would mean 100 nodes: 400 bytes go to ids and the other 1200 to
  // nodes, so the sum is unchanged.
  const std::int64_t nodeCount =
      bytesOf(keyed.nodes) /
      static_cast<std::int64_t>(sizeof(index_internal::ForestNode<Key>));
  const std::int64_t idField =
      nodeCount * static_cast<std::int64_t>(sizeof(std::uint32_t));
  parts.nodes += bytesOf(keyed.nodes) - idField;
  parts.ids += idField;
  // Segments are split the same way: one key per segment counts as endpoints, and what remains of
  // the block goes to tops.
  const std::int64_t keyField =
      bytesOf(keyed.segments) /
      static_cast<std::int64_t>(sizeof(index_internal::ForestSegment<Key>)) *
      static_cast<std::int64_t>(sizeof(Key));
  parts.endpoints += keyField;
  parts.tops += bytesOf(keyed.segments) - keyField;
}

} // namespace

IntervalIndex::HeldBytes IntervalIndex::heldBytesByPart() const {
  HeldBytes parts;
  const index_internal::ForestArrays &arrays = data_->arrays;
  addHeldBytes(arrays.narrow, parts);
  addHeldBytes(arrays.wide, parts);
  parts.ids += bytesOf(arrays.wideIds);
  parts.byEnd += bytesOf(arrays.narrow.byEnd) + bytesOf(arrays.wide.byEnd);
  parts.lookup += bytesOf(arrays.buckets);
  parts.counts += bytesOf(arrays.counts);
  // The fixed size of IndexData is counted here, so even an index without records reports some
  // bytes.
  parts.sequences += static_cast<std::int64_t>(sizeof(IndexData)) +
                     bytesOf(data_->places) + data_->sequences.heldBytes();
  return parts;
}

namespace {

/// How a single query is named in a message: it is the only one.
constexpr std::string_view singleQuery = "query";

} // namespace

// An unknown name raises no error here: the empty slot is handed to placeOf, which settles what
// place the Sequence gets.
IntervalIndex::Sequence IntervalIndex::sequence(std::string_view name) const {
  Sequence handle;
  handle.arrays_ = &data_->arrays;
  handle.place_ = data_->placeOf(data_->sequences.slotOfName(name));
  handle.convention_ = data_->convention;
  return handle;
}

IntervalIndex::Sequence IntervalIndex::sequence(std::int64_t code) const {
  Sequence handle;
  handle.arrays_ = &data_->arrays;
  handle.place_ = data_->placeOf(data_->sequences.slotOfCode(code));
  handle.convention_ = data_->convention;
  return handle;
}

// ids is emptied before the check, so a position out of bounds throws with ids empty rather than
// holding an earlier answer.
void IntervalIndex::Sequence::stab(std::int64_t position,
                                   std::vector<RecordId> &ids) const {
  ids.clear();
  checkPosition(position, singleQuery);
  SequenceIndex(arrays_, place_).stab(position, [&ids](RecordId id) {
    ids.push_back(id);
  });
}

void IntervalIndex::Sequence::overlap(std::int64_t begin, std::int64_t end,
                                      std::vector<RecordId> &ids) const {
  ids.clear();
  // The ends are read in the index's own convention: 5, 9 searches [5, 10) when it is closed and
  // [5, 9) otherwise.
  const auto [b, e] = queryInterval(convention_, begin, end, singleQuery);
  SequenceIndex(arrays_, place_).overlap(b, e, [&ids](RecordId id) {
    ids.push_back(id);
  });
}

std::int64_t IntervalIndex::Sequence::countStab(std::int64_t position) const {
  checkPosition(position, singleQuery);
  return SequenceIndex(arrays_, place_).countStab(position);
}

std::int64_t IntervalIndex::Sequence::countOverlap(std::int64_t begin,
                                                   std::int64_t end) const {
  const auto [b, e] = queryInterval(convention_, begin, end, singleQuery);
  return SequenceIndex(arrays_, place_).countOverlap(b, e);
}

bool IntervalIndex::Sequence::anyStab(std::int64_t position) const {
  checkPosition(position, singleQuery);
  return SequenceIndex(arrays_, place_).anyStab(position);
}

bool IntervalIndex::Sequence::anyOverlap(std::int64_t begin,
                                         std::int64_t end) const {
  const auto [b, e] = queryInterval(convention_, begin, end, singleQuery);
  return SequenceIndex(arrays_, place_).anyOverlap(b, e);
}

IntervalIndex::NearestCursor
IntervalIndex::Sequence::nearestCursor(Side side, std::int64_t position) const {
  checkPosition(position, singleQuery);
  // A position p is the half-open [p, p + 1) in either convention, so it does not pass through
  // queryInterval. The check above keeps p + 1 from overflowing.
  return nearestFrom(side, position, position + 1);
}

IntervalIndex::NearestCursor
IntervalIndex::Sequence::nearestCursor(Side side, std::int64_t begin,
                                       std::int64_t end) const {
  const auto [b, e] = queryInterval(convention_, begin, end, singleQuery);
  return nearestFrom(side, b, e);
}

// Expects half-open ends that are already checked. A walk before starts at begin and a walk after
// at end; from_ keeps that same value, since next measures the gap from it.
IntervalIndex::NearestCursor
IntervalIndex::Sequence::nearestFrom(Side side, std::int64_t begin,
                                     std::int64_t end) const {
  const SequenceIndex sequence(arrays_, place_);
  const index_internal::NearestWalk walk = side == Side::before
                                               ? sequence.walkBefore(begin)
                                               : sequence.walkAfter(end);
  NearestCursor cursor;
  cursor.arrays_ = arrays_;
  cursor.place_ = place_;
  cursor.from_ = side == Side::before ? begin : end;
  cursor.at_ = walk.at;
  cursor.begun_ = walk.begun;
  cursor.side_ = side;
  return cursor;
}

std::optional<std::int64_t>
IntervalIndex::NearestCursor::next(std::vector<RecordId> &ids) {
  ids.clear();
  const SequenceIndex sequence(arrays_, place_);
  // The step works on a copy of the walk, written back only when something is found. A cursor that
  // has run out therefore keeps its state.
  index_internal::NearestWalk walk{at_, begun_};
  const auto emit = [&ids](RecordId id) { ids.push_back(id); };
  std::int64_t endpoint = 0;
  const bool found = side_ == Side::before
                         ? sequence.stepBefore(walk, endpoint, emit)
                         : sequence.stepAfter(walk, endpoint, emit);
  if (!found)
    return std::nullopt;
  at_ = walk.at;
  begun_ = walk.begun;
  // For position 10, a walk after has from_ 11, and a record beginning at 15 gives 4, the
  // positions 11 to 14. A record beginning at 11 touches the query and gives 0.
  return index_internal::gapBetween(side_, from_, endpoint);
}

// Takes the first step of a fresh cursor. The position is checked before next empties ids, so a
// throw here leaves the old contents in place.
std::optional<std::int64_t>
IntervalIndex::Sequence::nearest(Side side, std::int64_t position,
                                 std::vector<RecordId> &ids) const {
  return nearestCursor(side, position).next(ids);
}

std::optional<std::int64_t>
IntervalIndex::Sequence::nearestToInterval(Side side, std::int64_t begin,
                                           std::int64_t end,
                                           std::vector<RecordId> &ids) const {
  return nearestCursor(side, begin, end).next(ids);
}

} // namespace stabbing
