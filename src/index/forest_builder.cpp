// Building one sequence's forest after another into the shared arrays.
#include "index/forest_builder.h"

#include "index/cumulative_counts.h"

#include <algorithm>
#include <limits>

namespace stabbing::index_internal {

namespace {

/// A sequence of at most this many endpoints has no lookup tables: a search
/// from its first segment reads a cache line or two.
constexpr std::uint32_t segmentsWithoutTables = 16;

/// How many endpoints a bucket of the counting table holds on average.
constexpr std::uint64_t endpointsPerCountBucket = 8;

/// What the sweep learns of a record as it opens, and of its children.
enum : std::uint8_t { hasChild = 1, isLastChild = 2, sameBegin = 4 };

/// Room for extra more items in vector, growing it by at least half, so that
/// sequence after sequence appends in amortized constant time.
template <class Vector> void makeRoom(Vector &vector, std::size_t extra) {
  const std::size_t wanted = vector.size() + extra;
  if (wanted > vector.capacity())
    vector.reserve(std::max(wanted, vector.capacity() + vector.capacity() / 2));
}

/// The shift that makes buckets of 2^shift coordinates, at most `buckets` of
/// them (at least one) over 0 .. last. A key shifts by less than its width:
/// a sequence that wants one bucket for all its keys may get two.
template <class Key>
unsigned shiftFor(std::uint64_t last, std::uint64_t buckets) {
  unsigned shift = 0;
  while (shift + 1 < 8 * sizeof(Key) &&
         (last >> shift) + 1 > std::max<std::uint64_t>(1, buckets))
    ++shift;
  return shift;
}

/// The lookup tables of a sequence: the shift and number of its stab
/// buckets and of its count buckets; none for a sequence of few segments.
struct TableShape {
  unsigned stabShift = 0, countShift = 0;
  std::size_t stabCount = 0, countCount = 0;

  template <class Key> static TableShape of(const ForestPlace &place) {
    const std::size_t m = place.segmentCount;
    if (m <= segmentsWithoutTables)
      return {};
    TableShape shape;
    shape.stabShift = shiftFor<Key>(place.last, m);
    shape.stabCount = (place.last >> shape.stabShift) + 1;
    shape.countShift = shiftFor<Key>(place.last, m / endpointsPerCountBucket);
    shape.countCount = (place.last >> shape.countShift) + 1;
    return shape;
  }
  std::size_t size() const { return stabCount + countCount; }
};

} // namespace

bool ForestBuilder::Survey::wideKeys() const {
  return offsetFrom(low, high) > 0xFFFFFFFFu;
}

ForestBuilder::Survey
ForestBuilder::survey(std::span<const IndexRecord> records) {
  Survey survey;
  survey.low = records[0].begin;
  survey.high = records[0].end;
  bool narrowIds = true, byBegin = true, inOrder = true, endsInOrder = true;
  for (std::size_t k = 0; k < records.size(); ++k) {
    const IndexRecord &r = records[k];
    survey.low = std::min(survey.low, r.begin);
    survey.high = std::max(survey.high, r.end);
    narrowIds &= r.id >= 0 && r.id <= 0xFFFFFFFFll;
    if (k > 0) {
      const IndexRecord &before = records[k - 1];
      byBegin &= before.begin <= r.begin;
      endsInOrder &= before.end <= r.end;
      inOrder &= before.begin < r.begin ||
                 (before.begin == r.begin && before.end >= r.end);
    }
  }
  survey.wideIds = !narrowIds;
  survey.byBegin = byBegin;
  survey.inOrder = inOrder;
  survey.endsInOrder = endsInOrder;
  return survey;
}

void ForestBuilder::expect(std::span<const IndexRecord> records) {
  if (records.empty()) {
    surveys_.emplace_back();
    return;
  }
  const Survey &survey = surveys_.emplace_back(ForestBuilder::survey(records));
  const bool wideKeys = survey.wideKeys();
  const std::size_t n = records.size(), m = 2 * n;
  room_.nodes[wideKeys] += n; // and as many entries of byEnd
  room_.segments[wideKeys] += m;
  // Counts of the usual width, one byte a difference; wider ones grow them.
  room_.counts += 2 * ((m + 31) / 32) + (2 * m + 3) / 4;
  if (survey.wideIds)
    room_.wideIds += n;
}

void ForestBuilder::reserve() {
  arrays_.narrow.nodes.vector().reserve(room_.nodes[0]);
  arrays_.wide.nodes.vector().reserve(room_.nodes[1]);
  arrays_.narrow.byEnd.vector().reserve(room_.nodes[0]);
  arrays_.wide.byEnd.vector().reserve(room_.nodes[1]);
  arrays_.narrow.segments.vector().reserve(room_.segments[0]);
  arrays_.wide.segments.vector().reserve(room_.segments[1]);
  arrays_.counts.vector().reserve(room_.counts);
  arrays_.wideIds.vector().reserve(room_.wideIds);
}

ForestPlace ForestBuilder::add(std::span<const IndexRecord> records) {
  ForestPlace place;
  const std::size_t sequence = added_++;
  if (records.empty())
    return place;
  const Survey survey = sequence < surveys_.size()
                            ? surveys_[sequence]
                            : ForestBuilder::survey(records);
  place.base = survey.low;
  if (survey.wideKeys()) {
    place.wideKeys = 1;
    build<std::uint64_t>(records, survey, place);
  } else {
    build<std::uint32_t>(records, survey, place);
  }
  return place;
}

void ForestBuilder::finish(std::span<ForestPlace> places) {
  std::size_t buckets = arrays_.buckets.vector().size();
  for (const ForestPlace &place : places)
    buckets += place.wideKeys != 0
                   ? TableShape::of<std::uint64_t>(place).size()
                   : TableShape::of<std::uint32_t>(place).size();
  arrays_.buckets.vector().reserve(buckets);
  for (ForestPlace &place : places) {
    if (place.segmentCount == 0)
      continue; // no records: no tables, and its buckets' offset stays 0
    if (place.wideKeys != 0)
      fillLookupTables<std::uint64_t>(place);
    else
      fillLookupTables<std::uint32_t>(place);
  }
  arrays_.narrow.nodes.vector().shrink_to_fit();
  arrays_.narrow.segments.vector().shrink_to_fit();
  arrays_.wide.nodes.vector().shrink_to_fit();
  arrays_.wide.segments.vector().shrink_to_fit();
  arrays_.narrow.byEnd.vector().shrink_to_fit();
  arrays_.wide.byEnd.vector().shrink_to_fit();
  arrays_.buckets.vector().shrink_to_fit();
  arrays_.counts.vector().shrink_to_fit();
  arrays_.wideIds.vector().shrink_to_fit();
  arrays_.seal();
}

template <class Key>
void ForestBuilder::build(std::span<const IndexRecord> records,
                          const Survey &survey, ForestPlace &place) {
  const std::span<const IndexRecord> opening =
      openingOrder<Key>(records, survey, place.base);
  // Records read where they lie whose ends come in order need no order of
  // ends apart: it is theirs.
  const bool endsInOrder = survey.inOrder && survey.endsInOrder;
  if (endsInOrder)
    sweep<Key, true>(opening, survey.wideIds, place);
  else
    sweep<Key, false>(opening, survey.wideIds, place);
  numberTopsAndEnds<Key>(place, endsInOrder);
}

template <class Key>
std::span<ForestSegment<Key>>
ForestBuilder::segmentsOf(const ForestPlace &place) {
  return {arrays_.keyed<Key>().segments.vector().data() + place.segments,
          place.segmentCount};
}

/// The records in the order they open: begin ascending, of equal begins the
/// longer first. Records that come in that order are read where they lie;
/// records sorted by begin need only their runs of equal begins put in order
/// (in opening_); any others are radix-sorted on (begin, reversed end).
template <class Key>
std::span<const IndexRecord>
ForestBuilder::openingOrder(std::span<const IndexRecord> records,
                            const Survey &survey, std::int64_t base) {
  const std::size_t n = records.size();
  IndexVector<IndexRecord> &opening = opening_;
  const auto opensBefore = [](const IndexRecord &x, const IndexRecord &y) {
    return x.begin != y.begin ? x.begin < y.begin : x.end > y.end;
  };
  if (survey.inOrder)
    return records;
  if (survey.byBegin) {
    opening.assign(records.begin(), records.end());
    for (std::size_t k = 1; k < n; ++k) {
      // Insertion within a run of equal begins: runs are short.
      const IndexRecord record = opening[k];
      std::size_t at = k;
      while (at > 0 && opensBefore(record, opening[at - 1])) {
        opening[at] = opening[at - 1];
        --at;
      }
      opening[at] = record;
    }
    return opening;
  }
  opening.resize(n);
  if constexpr (sizeof(Key) == 4) {
    // (begin << 32 | ~end) ascending is begin ascending, end descending.
    IndexVector<KeyedIndex> &keyed = endOrder_;
    keyed.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint64_t b = offsetFrom(base, records[k].begin);
      const std::uint64_t e = offsetFrom(base, records[k].end);
      keyed[k] = {(b << 32) | (0xFFFFFFFFu - e), static_cast<std::uint32_t>(k)};
    }
    radixSort(keyed, endOrderBuffer_);
    for (std::size_t k = 0; k < n; ++k)
      opening[k] = records[keyed[k].index];
  } else {
    opening.assign(records.begin(), records.end());
    std::stable_sort(opening.begin(), opening.end(), opensBefore);
  }
  return opening;
}

/// The records' ends, less the base, in ascending order, each with the
/// record's place in the opening order; equal ends keep that order.
const IndexVector<KeyedIndex> &
ForestBuilder::sortedEnds(std::span<const IndexRecord> opening,
                          std::int64_t base) {
  endOrder_.resize(opening.size());
  for (std::size_t f = 0; f < opening.size(); ++f)
    endOrder_[f] = {offsetFrom(base, opening[f].end),
                    static_cast<std::uint32_t>(f)};
  sortNearlySorted(endOrder_, endOrderBuffer_);
  return endOrder_;
}

template <class Key, bool endsInOrder>
void ForestBuilder::sweep(std::span<const IndexRecord> opening, bool wideIds,
                          ForestPlace &place) {
  // The distinct endpoints, merged from the begins (in opening order) and
  // the sorted ends, become the segments, each with the number of records
  // beginning and ending there. The same sweep keeps the open records by
  // opening time. A record's parent is the latest-opened one still open
  // that ends at or after it; one that ends before an opening record can be
  // neither a parent nor a top any more, and is closed. A segment's top is
  // the stack's top once the records that end at or before the segment's
  // start are closed; it holds the place in the opening order until the
  // nodes' numbers are known. Children open in opening order, so a
  // parent's first child to open is its last in child order.
  //
  // Nodes are numbered in pre-order with children from the largest begin
  // down. A record closes after all its descendants opened, and those are
  // the records opened since it, so its subtree's size is known then; and
  // its number, depth + (n - 1) - (the records opened before its subtree
  // ended), since the nodes after its subtree in pre-order are those
  // opened after it that are not its descendants, less those of its
  // ancestors. The node is written as it closes; its children, closed
  // before it, get their parent's number then.
  const std::size_t n = opening.size();
  const std::int64_t base = place.base;
  const KeyedIndex *const ends =
      endsInOrder ? nullptr : sortedEnds(opening, base).data();
  const auto endKey = [&](std::size_t g) {
    if constexpr (endsInOrder)
      return offsetFrom(base, opening[g].end);
    else
      return ends[g].key;
  };
  KeyedArrays<Key> &keyed = arrays_.keyed<Key>();
  IndexVector<ForestSegment<Key>> &allSegments = keyed.segments.vector();
  place.segments = allSegments.size();
  makeRoom(allSegments, 2 * n);
  allSegments.resize(place.segments + 2 * n);
  ForestSegment<Key> *const segments = allSegments.data() + place.segments;
  IndexVector<ForestNode<Key>> &allNodes = keyed.nodes.vector();
  place.nodes = allNodes.size();
  makeRoom(allNodes, n);
  allNodes.resize(place.nodes + n);
  ForestNode<Key> *const nodes = allNodes.data() + place.nodes;
  RecordId *wide = nullptr;
  if (wideIds) {
    IndexVector<RecordId> &allWideIds = arrays_.wideIds.vector();
    place.wideIds = allWideIds.size();
    makeRoom(allWideIds, n);
    allWideIds.resize(place.wideIds + n);
    wide = allWideIds.data() + place.wideIds;
  }
  beginsAt_.resize(2 * n);
  endsAt_.resize(2 * n);
  pre_.resize(n);
  std::uint32_t *const beginsAt = beginsAt_.data();
  std::uint32_t *const endsAt = endsAt_.data();
  std::uint32_t *const pre = pre_.data();
  if (stack_.size() < n)
    stack_.resize(n);
  Open *const stack = stack_.data();
  std::size_t depth = 0; // records open
  bool rootHasChild = false;
  std::size_t f = 0;
  // Closes the record on top of the stack.
  const auto close = [&] {
    const Open open = stack[--depth];
    const auto node = static_cast<std::uint32_t>(n + depth - f);
    const auto extent = static_cast<std::uint32_t>(f - open.place);
    pre[open.place] = node;
    const RecordId id = opening[open.place].id;
    nodes[node] = ForestNode<Key>{
        static_cast<Key>(open.end),
        extent | ((open.flags & isLastChild) != 0 ? highBit : 0u),
        (depth == 0 ? noNode : 0u) |
            ((open.flags & sameBegin) != 0 ? highBit : 0u),
        wide != nullptr ? 0u : static_cast<std::uint32_t>(id)};
    if (wide != nullptr)
      wide[node] = id;
    if ((open.flags & hasChild) != 0)
      for (std::uint32_t c = node + 1; c < node + extent;
           c += nodes[c].extent & lowBits)
        nodes[c].parent = (nodes[c].parent & highBit) | node;
  };
  constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
  std::size_t g = 0, s = 0;
  std::uint64_t nextBegin = offsetFrom(base, opening[0].begin);
  while (f < n || g < n) {
    const std::uint64_t key =
        std::min<std::uint64_t>(nextBegin, g < n ? endKey(g) : none);
    std::uint32_t begun = 0, ended = 0;
    for (; nextBegin == key; ++begun) {
      const std::uint64_t end = offsetFrom(base, opening[f].end);
      while (depth > 0 && stack[depth - 1].end < end)
        close();
      std::uint8_t flags = 0;
      if (depth == 0) {
        flags = rootHasChild ? 0 : isLastChild;
        rootHasChild = true;
      } else {
        Open &parent = stack[depth - 1];
        flags = (parent.flags & hasChild) != 0 ? 0 : isLastChild;
        parent.flags |= hasChild;
        if (opening[parent.place].begin == opening[f].begin)
          flags |= sameBegin;
      }
      stack[depth++] = {end, static_cast<std::uint32_t>(f), flags};
      nextBegin = ++f < n ? offsetFrom(base, opening[f].begin) : none;
    }
    for (; g < n && endKey(g) == key; ++g)
      ++ended;
    while (depth > 0 && stack[depth - 1].end <= key)
      close();
    segments[s] = {static_cast<Key>(key),
                   (begun > 0 ? highBit : 0u) |
                       (depth == 0 ? noNode : stack[depth - 1].place)};
    beginsAt[s] = begun;
    endsAt[s] = ended;
    ++s;
  }
  allSegments.resize(place.segments + s);
  place.segmentCount = static_cast<std::uint32_t>(s);
  place.last = segments[s - 1].key;
  place.counts = arrays_.counts.vector().size();
  place.countWidth = static_cast<std::uint8_t>(CumulativeCounts::append(
      {beginsAt, s}, {endsAt, s}, arrays_.counts.vector()));
}

/// The segments' tops, and the nodes in order of their ends, by their nodes'
/// numbers.
template <class Key>
void ForestBuilder::numberTopsAndEnds(const ForestPlace &place,
                                      bool endsInOrder) {
  const std::uint32_t *const pre = pre_.data();
  for (ForestSegment<Key> &segment : segmentsOf<Key>(place)) {
    // Without a branch: uncovered segments come and go at random.
    const std::uint32_t top = segment.top & lowBits;
    const bool covered = top != noNode;
    const std::uint32_t node = pre[covered ? top : 0];
    segment.top = (segment.top & highBit) | (covered ? node : noNode);
  }
  IndexVector<std::uint32_t> &byEnd = arrays_.keyed<Key>().byEnd.vector();
  const std::size_t first = byEnd.size(), n = pre_.size();
  makeRoom(byEnd, n);
  byEnd.resize(first + n);
  std::uint32_t *const out = byEnd.data() + first;
  if (endsInOrder) {
    std::copy(pre, pre + n, out);
    return;
  }
  const KeyedIndex *const ends = endOrder_.data();
  for (std::size_t k = 0; k < n; ++k)
    out[k] = pre[ends[k].index];
}

template <class Key> void ForestBuilder::fillLookupTables(ForestPlace &place) {
  const std::span<const ForestSegment<Key>> segments = segmentsOf<Key>(place);
  const std::size_t m = segments.size();
  IndexVector<std::uint32_t> &allBuckets = arrays_.buckets.vector();
  place.buckets = allBuckets.size();
  if (m <= segmentsWithoutTables)
    return; // stabShift stays noTables
  const TableShape shape = TableShape::of<Key>(place);
  const unsigned stabShift = shape.stabShift, countShift = shape.countShift;
  const std::size_t stabCount = shape.stabCount, countCount = shape.countCount;
  place.stabShift = static_cast<std::uint8_t>(stabShift);
  place.countShift = static_cast<std::uint8_t>(countShift);
  makeRoom(allBuckets, stabCount + countCount);
  allBuckets.resize(place.buckets + stabCount + countCount, 0u);
  std::uint32_t *const buckets = allBuckets.data() + place.buckets;
  // About one stab bucket per endpoint: clustered endpoints leave most
  // buckets empty, and a point in one of those needs no search at all.
  // Segment s owns the buckets starting inside it and the one its end falls
  // inside, which no earlier segment owns; of those, the one its end falls
  // inside past its start is searched from s, the others hold its top.
  // Where each segment's owned buckets start is marked with it first
  // (buckets are zeroed as resized, as segment 0 starts at 0), then the
  // running largest mark is each bucket's owner: without a branch on how many
  // buckets a segment owns, which random records make unpredictable.
  const std::uint64_t width = std::uint64_t{1} << stabShift;
  const auto bucketsUpTo = [&](std::size_t s) {
    const std::uint64_t next = segments[s + 1].key;
    // Rounded up without overflowing near 2^64.
    return (next >> stabShift) + ((next & (width - 1)) != 0 ? 1 : 0);
  };
  for (std::size_t s = 0; s + 2 < m; ++s) {
    const std::size_t from = bucketsUpTo(s);
    if (from < stabCount)
      buckets[from] = static_cast<std::uint32_t>(s + 1);
  }
  const std::size_t owned = bucketsUpTo(m - 2);
  for (std::size_t b = 0, owner = 0; b < owned; ++b) {
    owner = std::max<std::size_t>(owner, buckets[b]);
    const std::uint64_t next = segments[owner + 1].key;
    const auto searched = static_cast<std::uint32_t>(
        ((next & (width - 1)) != 0) & ((next >> stabShift) == b));
    const std::uint32_t direct = (segments[owner].top & lowBits) | highBit;
    buckets[b] = direct ^ ((direct ^ static_cast<std::uint32_t>(owner)) &
                           (0u - searched));
  }
  std::fill(buckets + owned, buckets + stabCount, noNode | highBit);
  // Per count bucket, the segment of its start: the last segment starting
  // at or before it, marked where its buckets start as above.
  std::uint32_t *const countBuckets = buckets + stabCount;
  const std::uint64_t countSpan = std::uint64_t{1} << countShift;
  for (std::size_t s = 1; s < m; ++s) {
    const std::uint64_t key = segments[s].key;
    const std::size_t from =
        (key >> countShift) + ((key & (countSpan - 1)) != 0 ? 1 : 0);
    if (from < countCount)
      countBuckets[from] = static_cast<std::uint32_t>(s);
  }
  for (std::size_t b = 0, s = 0; b < countCount; ++b) {
    s = std::max<std::size_t>(s, countBuckets[b]);
    countBuckets[b] = static_cast<std::uint32_t>(s);
  }
}

} // namespace stabbing::index_internal
