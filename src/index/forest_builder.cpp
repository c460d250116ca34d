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

/// What the sweep learns of a record, for the numbering.
enum : std::uint8_t { hasChild = 1, isLastChild = 2, sameBegin = 4 };

/// vector resized to n entries, all value, its capacity kept.
template <class T>
std::vector<T> &refill(std::vector<T> &vector, std::size_t n, T value) {
  vector.assign(n, value);
  return vector;
}

/// Room for extra more items in vector, growing it by at least half, so that
/// sequence after sequence appends in amortized constant time.
template <class T> void makeRoom(std::vector<T> &vector, std::size_t extra) {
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

} // namespace

bool ForestBuilder::needsWideKeys(std::span<const IndexRecord> records,
                                  std::int64_t &base) {
  std::int64_t low = records[0].begin, high = records[0].end;
  for (const IndexRecord &r : records) {
    low = std::min(low, r.begin);
    high = std::max(high, r.end);
  }
  base = low;
  return offsetFrom(low, high) > 0xFFFFFFFFu;
}

bool ForestBuilder::needsWideIds(std::span<const IndexRecord> records) {
  return std::any_of(records.begin(), records.end(), [](const IndexRecord &r) {
    return r.id < 0 || r.id > 0xFFFFFFFFll;
  });
}

void ForestBuilder::expect(std::span<const IndexRecord> records) {
  if (records.empty())
    return;
  std::int64_t base = 0;
  const bool wideKeys = needsWideKeys(records, base);
  const std::size_t n = records.size(), m = 2 * n;
  room_.nodes[wideKeys] += n; // and as many entries of byEnd
  room_.segments[wideKeys] += m;
  if (m > segmentsWithoutTables)
    room_.buckets += m + m / endpointsPerCountBucket + 4;
  // Counts of the usual width, one byte a difference; wider ones grow them.
  room_.counts += 2 * ((m + 31) / 32) + (2 * m + 3) / 4;
  if (needsWideIds(records))
    room_.wideIds += n;
}

void ForestBuilder::reserve() {
  arrays_.narrow.nodes.vector().reserve(room_.nodes[0]);
  arrays_.wide.nodes.vector().reserve(room_.nodes[1]);
  arrays_.narrow.byEnd.vector().reserve(room_.nodes[0]);
  arrays_.wide.byEnd.vector().reserve(room_.nodes[1]);
  arrays_.narrow.segments.vector().reserve(room_.segments[0]);
  arrays_.wide.segments.vector().reserve(room_.segments[1]);
  arrays_.buckets.vector().reserve(room_.buckets);
  arrays_.counts.vector().reserve(room_.counts);
  arrays_.wideIds.vector().reserve(room_.wideIds);
}

ForestPlace ForestBuilder::add(std::span<const IndexRecord> records) {
  ForestPlace place;
  if (records.empty())
    return place;
  if (needsWideKeys(records, place.base)) {
    place.wideKeys = 1;
    build<std::uint64_t>(records, place);
  } else {
    build<std::uint32_t>(records, place);
  }
  return place;
}

void ForestBuilder::finish() {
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
                          ForestPlace &place) {
  const std::span<const IndexRecord> opening =
      openingOrder<Key>(records, place.base);
  cutSegments<Key>(opening, place);
  sweepForParentsAndTops<Key>(opening, place);
  numberNodes<Key>(opening, place);
  fillLookupTables<Key>(place);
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
                            std::int64_t base) {
  const std::size_t n = records.size();
  std::vector<IndexRecord> &opening = opening_;
  const auto opensBefore = [](const IndexRecord &x, const IndexRecord &y) {
    return x.begin != y.begin ? x.begin < y.begin : x.end > y.end;
  };
  bool inOrder = true, byBegin = true;
  for (std::size_t k = 1; k < n && byBegin; ++k) {
    byBegin = records[k - 1].begin <= records[k].begin;
    inOrder = inOrder && !opensBefore(records[k], records[k - 1]);
  }
  if (inOrder)
    return records;
  if (byBegin) {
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
    keyed_.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint64_t b = offsetFrom(base, records[k].begin);
      const std::uint64_t e = offsetFrom(base, records[k].end);
      keyed_[k] = {(b << 32) | (0xFFFFFFFFu - e),
                   static_cast<std::uint32_t>(k)};
    }
    radixSort(keyed_, keyedBuffer_);
    for (std::size_t k = 0; k < n; ++k)
      opening[k] = records[keyed_[k].index];
  } else {
    opening.assign(records.begin(), records.end());
    std::stable_sort(opening.begin(), opening.end(), opensBefore);
  }
  return opening;
}

/// The records' ends, less the base, in ascending order, each with the
/// record's place in the opening order; equal ends keep that order.
const std::vector<KeyedIndex> &
ForestBuilder::sortedEnds(std::span<const IndexRecord> opening,
                          std::int64_t base) {
  endOrder_.resize(opening.size());
  for (std::size_t f = 0; f < opening.size(); ++f)
    endOrder_[f] = {offsetFrom(base, opening[f].end),
                    static_cast<std::uint32_t>(f)};
  sortNearlySorted(endOrder_, endOrderBuffer_);
  return endOrder_;
}

template <class Key>
void ForestBuilder::cutSegments(std::span<const IndexRecord> opening,
                                ForestPlace &place) {
  // The distinct endpoints, merged from the begins (in opening order) and
  // the sorted ends, become the segments, each with the number of records
  // beginning and ending there.
  const std::size_t n = opening.size();
  const std::int64_t base = place.base;
  const std::vector<KeyedIndex> &ends = sortedEnds(opening, base);
  std::vector<ForestSegment<Key>> &segments =
      arrays_.keyed<Key>().segments.vector();
  beginsAt_.clear();
  endsAt_.clear();
  place.segments = segments.size();
  makeRoom(segments, 2 * n);
  constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
  std::size_t f = 0, g = 0;
  std::uint64_t nextBegin = offsetFrom(base, opening[0].begin);
  while (f < n || g < n) {
    const std::uint64_t key =
        std::min<std::uint64_t>(nextBegin, g < n ? ends[g].key : none);
    std::uint32_t begun = 0, ended = 0;
    for (; nextBegin == key; ++begun)
      nextBegin = ++f < n ? offsetFrom(base, opening[f].begin) : none;
    for (; g < n && ends[g].key == key; ++g)
      ++ended;
    segments.push_back({static_cast<Key>(key), begun > 0 ? highBit : 0u});
    beginsAt_.push_back(begun);
    endsAt_.push_back(ended);
  }
  place.segmentCount =
      static_cast<std::uint32_t>(segments.size() - place.segments);
  place.last = segments.back().key;
  place.counts = arrays_.counts.vector().size();
  place.countWidth = static_cast<std::uint8_t>(
      CumulativeCounts::append(beginsAt_, endsAt_, arrays_.counts.vector()));
}

template <class Key>
void ForestBuilder::sweepForParentsAndTops(std::span<const IndexRecord> opening,
                                           const ForestPlace &place) {
  // One sweep over the segments keeps the open records by opening time. A
  // record's parent is the latest-opened one still open that ends at or
  // after it; one that ends before an opening record can be neither a parent
  // nor a top any more. A segment's top is the stack's top once the records
  // that end at or before the segment's start are gone; it holds the place
  // in the opening order until the nodes are numbered. Children open in
  // opening order, so a parent's first child to open is its last in child
  // order.
  const std::size_t n = opening.size();
  const std::span<ForestSegment<Key>> segments = segmentsOf<Key>(place);
  const std::size_t m = segments.size();
  const std::int64_t base = place.base;
  const auto root = static_cast<std::uint32_t>(n);
  std::vector<std::uint32_t> &parent = refill(parent_, n, 0u);
  std::vector<std::uint8_t> &flags = refill(flags_, n + 1, std::uint8_t{0});
  stack_.clear();
  std::size_t f = 0;
  for (std::size_t s = 0; s + 1 < m; ++s) {
    const std::uint64_t start = segments[s].key;
    for (; f < n && offsetFrom(base, opening[f].begin) == start; ++f) {
      const std::uint64_t end = offsetFrom(base, opening[f].end);
      while (!stack_.empty() && stack_.back().end < end)
        stack_.pop_back();
      const std::uint32_t p = stack_.empty() ? root : stack_.back().place;
      parent[f] = p;
      if ((flags[p] & hasChild) == 0)
        flags[f] |= isLastChild;
      flags[p] |= hasChild;
      if (p != root && opening[p].begin == opening[f].begin)
        flags[f] |= sameBegin;
      stack_.push_back({end, static_cast<std::uint32_t>(f)});
    }
    while (!stack_.empty() && stack_.back().end <= start)
      stack_.pop_back();
    segments[s].top |= stack_.empty() ? noNode : stack_.back().place;
  }
  segments[m - 1].top |= noNode;
}

template <class Key>
void ForestBuilder::numberNodes(std::span<const IndexRecord> opening,
                                ForestPlace &place) {
  // Pre-order numbers with children from the largest begin down: backwards
  // through the opening order every child comes before its parent and
  // siblings come in child order, so a node's offset inside its parent's
  // subtree is the size of the siblings before it. Forwards, parents are
  // numbered before their children.
  const std::size_t n = opening.size();
  const auto root = static_cast<std::uint32_t>(n);
  const std::vector<std::uint32_t> &parent = parent_;
  const std::vector<std::uint8_t> &flags = flags_;
  std::vector<std::uint32_t> &below = refill(below_, n + 1, 0u);
  std::vector<std::uint32_t> &pre = refill(pre_, n, 0u);
  for (std::size_t f = n; f-- > 0;) {
    const std::uint32_t p = parent[f];
    pre[f] = below[p];
    below[p] += 1 + below[f];
  }
  const bool narrowIds = !needsWideIds(opening);
  std::vector<ForestNode<Key>> &allNodes = arrays_.keyed<Key>().nodes.vector();
  place.nodes = allNodes.size();
  makeRoom(allNodes, n);
  allNodes.resize(allNodes.size() + n);
  ForestNode<Key> *nodes = allNodes.data() + place.nodes;
  RecordId *wideIds = nullptr;
  if (!narrowIds) {
    place.wideIds = arrays_.wideIds.vector().size();
    makeRoom(arrays_.wideIds.vector(), n);
    arrays_.wideIds.vector().resize(arrays_.wideIds.vector().size() + n);
    wideIds = arrays_.wideIds.vector().data() + place.wideIds;
  }
  for (std::size_t f = 0; f < n; ++f) {
    const std::uint32_t p = parent[f];
    const std::uint32_t parentNode = p == root ? noNode : pre[p];
    pre[f] += p == root ? 0 : parentNode + 1;
    const RecordId id = opening[f].id;
    nodes[pre[f]] = ForestNode<Key>{
        static_cast<Key>(offsetFrom(place.base, opening[f].end)),
        (1 + below[f]) | ((flags[f] & isLastChild) != 0 ? highBit : 0u),
        parentNode | ((flags[f] & sameBegin) != 0 ? highBit : 0u),
        narrowIds ? static_cast<std::uint32_t>(id) : 0u};
    if (wideIds != nullptr)
      wideIds[pre[f]] = id;
  }
  for (ForestSegment<Key> &segment : segmentsOf<Key>(place)) {
    const std::uint32_t top = segment.top & lowBits;
    if (top != noNode)
      segment.top = (segment.top & highBit) | pre[top];
  }
  std::vector<std::uint32_t> &byEnd = arrays_.keyed<Key>().byEnd.vector();
  makeRoom(byEnd, n);
  for (const KeyedIndex &end : endOrder_)
    byEnd.push_back(pre[end.index]);
}

template <class Key> void ForestBuilder::fillLookupTables(ForestPlace &place) {
  const std::span<const ForestSegment<Key>> segments = segmentsOf<Key>(place);
  const std::size_t m = segments.size();
  std::vector<std::uint32_t> &allBuckets = arrays_.buckets.vector();
  place.buckets = allBuckets.size();
  if (m <= segmentsWithoutTables)
    return; // stabShift stays noTables
  const std::uint64_t last = place.last;
  const unsigned stabShift = shiftFor<Key>(last, m);
  const std::size_t stabCount = (last >> stabShift) + 1;
  const unsigned countShift = shiftFor<Key>(last, m / endpointsPerCountBucket);
  const std::size_t countCount = (last >> countShift) + 1;
  place.stabShift = static_cast<std::uint8_t>(stabShift);
  place.countShift = static_cast<std::uint8_t>(countShift);
  makeRoom(allBuckets, stabCount + countCount);
  allBuckets.resize(place.buckets + stabCount + countCount);
  std::uint32_t *const buckets = allBuckets.data() + place.buckets;
  // About one stab bucket per endpoint: clustered endpoints leave most
  // buckets empty, and a point in one of those needs no search at all.
  // Segment s holds the buckets starting inside it; of those, the one the
  // next endpoint falls inside is searched from s.
  const std::uint64_t width = std::uint64_t{1} << stabShift;
  std::size_t filled = 0;
  for (std::size_t s = 0; s + 1 < m; ++s) {
    const std::uint64_t next = segments[s + 1].key;
    // The buckets up to the one next lies in, rounded up without
    // overflowing near 2^64.
    const std::size_t end =
        (next >> stabShift) + ((next & (width - 1)) != 0 ? 1 : 0);
    if (filled >= end)
      continue; // next lies in a bucket already searched from an earlier one
    const std::uint32_t direct = (segments[s].top & lowBits) | highBit;
    std::fill(buckets + filled, buckets + end, direct);
    filled = end;
    if ((next & (width - 1)) != 0)
      buckets[end - 1] = static_cast<std::uint32_t>(s);
  }
  std::fill(buckets + filled, buckets + stabCount, noNode | highBit);
  // Per count bucket, the segment of its start.
  std::uint32_t *const countBuckets = buckets + stabCount;
  for (std::size_t b = 0, s = 0; b < countCount; ++b) {
    const std::uint64_t start = static_cast<std::uint64_t>(b) << countShift;
    while (s + 1 < m && segments[s + 1].key <= start)
      ++s;
    countBuckets[b] = static_cast<std::uint32_t>(s);
  }
}

} // namespace stabbing::index_internal
