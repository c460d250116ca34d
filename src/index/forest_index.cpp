// Construction of one sequence's forest index.
#include "index/forest_index.h"

#include "index/radix_sort.h"

#include <bit>
#include <limits>

namespace stabbing::index_internal {

namespace {

/// The records in the order they open: begin ascending, of equal begins the
/// longer first. Records that come in that order are read where they lie;
/// records sorted by begin need only their runs of equal begins put in order
/// (in scratch.opening); any others are radix-sorted on (begin, reversed
/// end).
template <class Key>
std::span<const IndexRecord> openingOrder(std::span<const IndexRecord> records,
                                          std::int64_t base,
                                          BuildScratch &scratch) {
  const std::size_t n = records.size();
  std::vector<IndexRecord> &opening = scratch.opening;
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
    std::vector<KeyedIndex> &keyed = scratch.keyed;
    keyed.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      const auto b = offsetFrom(base, records[k].begin);
      const auto e = offsetFrom(base, records[k].end);
      keyed[k] = {(b << 32) | (0xFFFFFFFFu - e), static_cast<std::uint32_t>(k)};
    }
    radixSort(keyed, scratch.keyedBuffer);
    for (std::size_t k = 0; k < n; ++k)
      opening[k] = records[keyed[k].index];
  } else {
    opening.assign(records.begin(), records.end());
    std::stable_sort(opening.begin(), opening.end(), opensBefore);
  }
  return opening;
}

/// The ends of the records, less the base, in ascending order.
template <class Key>
const std::vector<Key> &sortedEnds(std::span<const IndexRecord> opening,
                                   std::int64_t base, BuildScratch &scratch) {
  std::vector<Key> *ends, *buffer;
  if constexpr (sizeof(Key) == 4) {
    ends = &scratch.ends32;
    buffer = &scratch.ends32Buffer;
  } else {
    ends = &scratch.ends64;
    buffer = &scratch.ends64Buffer;
  }
  ends->resize(opening.size());
  for (std::size_t f = 0; f < opening.size(); ++f)
    (*ends)[f] = static_cast<Key>(offsetFrom(base, opening[f].end));
  sortNearlySorted(*ends, *buffer);
  return *ends;
}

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

} // namespace

template <class Key>
ForestIndex<Key>::ForestIndex(std::span<const IndexRecord> records,
                              BuildScratch &scratch) {
  base_ = records[0].begin;
  for (const IndexRecord &r : records)
    base_ = std::min(base_, r.begin);
  const std::span<const IndexRecord> opening =
      openingOrder<Key>(records, base_, scratch);
  cutSegments(opening, scratch);
  sweepForParentsAndTops(opening, scratch);
  numberNodes(opening, scratch);
  fillStabBuckets();
  fillCountBuckets();
}

template <class Key>
void ForestIndex<Key>::cutSegments(std::span<const IndexRecord> opening,
                                   BuildScratch &scratch) {
  // The distinct endpoints, merged from the begins (in opening order) and
  // the sorted ends, become the segments, each with the number of records
  // beginning and ending there.
  const std::size_t n = opening.size();
  const std::vector<Key> &ends = sortedEnds<Key>(opening, base_, scratch);
  std::vector<std::uint32_t> &beginsAt = scratch.beginsAt;
  std::vector<std::uint32_t> &endsAt = scratch.endsAt;
  beginsAt.clear();
  endsAt.clear();
  segments_.reserve(2 * n);
  constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
  std::size_t f = 0, g = 0;
  std::uint64_t nextBegin = beginOf(opening, 0);
  while (f < n || g < n) {
    const std::uint64_t key = std::min<std::uint64_t>(
        nextBegin, g < n ? static_cast<std::uint64_t>(ends[g]) : none);
    std::uint32_t begun = 0, ended = 0;
    for (; nextBegin == key; ++begun)
      nextBegin = ++f < n ? beginOf(opening, f) : none;
    for (; g < n && ends[g] == key; ++g)
      ++ended;
    segments_.push_back({static_cast<Key>(key), begun > 0 ? highBit : 0u});
    beginsAt.push_back(begun);
    endsAt.push_back(ended);
  }
  segments_.shrink_to_fit();
  last_ = segments_.back().key;
  counts_ = CumulativeCounts(beginsAt, endsAt);
}

template <class Key>
void ForestIndex<Key>::sweepForParentsAndTops(
    std::span<const IndexRecord> opening, BuildScratch &scratch) {
  // One sweep over the segments keeps the open records by opening time. A
  // record's parent is the latest-opened one still open that ends at or
  // after it; one that ends before an opening record can be neither a parent
  // nor a top any more. A segment's top is the stack's top once the records
  // that end at or before the segment's start are gone; it holds the place
  // in the opening order until the nodes are numbered. Children open in
  // opening order, so a parent's first child to open is its last in child
  // order.
  const std::size_t n = opening.size(), m = segments_.size();
  const auto root = static_cast<std::uint32_t>(n);
  std::vector<std::uint32_t> &parent = refill(scratch.parent, n, 0u);
  std::vector<std::uint8_t> &flags =
      refill(scratch.flags, n + 1, std::uint8_t{0});
  std::vector<BuildScratch::Open> &stack = scratch.stack;
  stack.clear();
  std::size_t f = 0;
  for (std::size_t s = 0; s + 1 < m; ++s) {
    const std::uint64_t start = segments_[s].key;
    for (; f < n && beginOf(opening, f) == start; ++f) {
      const std::uint64_t end = endOf(opening, f);
      while (!stack.empty() && stack.back().end < end)
        stack.pop_back();
      const std::uint32_t p = stack.empty() ? root : stack.back().place;
      parent[f] = p;
      if ((flags[p] & hasChild) == 0)
        flags[f] |= isLastChild;
      flags[p] |= hasChild;
      if (p != root && beginOf(opening, p) == start)
        flags[f] |= sameBegin;
      stack.push_back({end, static_cast<std::uint32_t>(f)});
    }
    while (!stack.empty() && stack.back().end <= start)
      stack.pop_back();
    segments_[s].top |= stack.empty() ? noNode : stack.back().place;
  }
  segments_[m - 1].top |= noNode;
}

template <class Key>
void ForestIndex<Key>::numberNodes(std::span<const IndexRecord> opening,
                                   BuildScratch &scratch) {
  // Pre-order numbers with children from the largest begin down: backwards
  // through the opening order every child comes before its parent and
  // siblings come in child order, so a node's offset inside its parent's
  // subtree is the size of the siblings before it. Forwards, parents are
  // numbered before their children.
  const std::size_t n = opening.size();
  const auto root = static_cast<std::uint32_t>(n);
  const std::vector<std::uint32_t> &parent = scratch.parent;
  const std::vector<std::uint8_t> &flags = scratch.flags;
  std::vector<std::uint32_t> &below = refill(scratch.below, n + 1, 0u);
  std::vector<std::uint32_t> &pre = refill(scratch.pre, n, 0u);
  for (std::size_t f = n; f-- > 0;) {
    const std::uint32_t p = parent[f];
    pre[f] = below[p];
    below[p] += 1 + below[f];
  }
  bool narrowIds = true;
  for (const IndexRecord &r : opening)
    narrowIds = narrowIds && r.id >= 0 && r.id <= 0xFFFFFFFFll;
  nodes_.resize(n);
  if (!narrowIds)
    wideIds_.resize(n);
  for (std::size_t f = 0; f < n; ++f) {
    const std::uint32_t p = parent[f];
    const std::uint32_t parentNode = p == root ? noNode : pre[p];
    pre[f] += p == root ? 0 : parentNode + 1;
    const RecordId id = opening[f].id;
    nodes_[pre[f]] =
        Node{static_cast<Key>(endOf(opening, f)),
             (1 + below[f]) | ((flags[f] & isLastChild) != 0 ? highBit : 0u),
             parentNode | ((flags[f] & sameBegin) != 0 ? highBit : 0u),
             narrowIds ? static_cast<std::uint32_t>(id) : 0u};
    if (!narrowIds)
      wideIds_[pre[f]] = id;
  }
  for (Segment &segment : segments_) {
    const std::uint32_t top = segment.top & lowBits;
    if (top != noNode)
      segment.top = (segment.top & highBit) | pre[top];
  }
}

template <class Key> void ForestIndex<Key>::fillCountBuckets() {
  const std::size_t m = segments_.size();
  countShift_ = shiftFor(m / endpointsPerCountBucket);
  countBuckets_.resize((last_ >> countShift_) + 1);
  for (std::size_t b = 0, s = 0; b < countBuckets_.size(); ++b) {
    const std::uint64_t start = static_cast<std::uint64_t>(b) << countShift_;
    while (s + 1 < m && segments_[s + 1].key <= start)
      ++s;
    countBuckets_[b] = static_cast<std::uint32_t>(s);
  }
}

template <class Key>
unsigned ForestIndex<Key>::shiftFor(std::uint64_t buckets) const {
  // A key shifts by less than its width: a sequence that wants one bucket
  // for all its keys gets at most two.
  unsigned shift = 0;
  while (shift + 1 < 8 * sizeof(Key) &&
         (last_ >> shift) + 1 > std::max<std::uint64_t>(1, buckets))
    ++shift;
  return shift;
}

template <class Key> void ForestIndex<Key>::fillStabBuckets() {
  // About one bucket per endpoint: clustered endpoints leave most buckets
  // empty, and a point in one of those needs no search at all. Segment s
  // holds the buckets starting inside it; of those, the one the next
  // endpoint falls inside is searched from s.
  const std::size_t m = segments_.size();
  stabShift_ = shiftFor(m);
  const std::size_t count = (last_ >> stabShift_) + 1;
  const std::uint64_t width = std::uint64_t{1} << stabShift_;
  stabBuckets_.reserve(count);
  for (std::size_t s = 0; s + 1 < m; ++s) {
    const std::uint64_t next = segments_[s + 1].key;
    // The buckets up to the one next lies in, rounded up without
    // overflowing near 2^64.
    const std::size_t end =
        (next >> stabShift_) + ((next & (width - 1)) != 0 ? 1 : 0);
    if (stabBuckets_.size() >= end)
      continue; // next lies in a bucket already searched from an earlier one
    const std::uint32_t direct = (segments_[s].top & lowBits) | highBit;
    while (stabBuckets_.size() < end)
      stabBuckets_.push_back(direct);
    if ((next & (width - 1)) != 0)
      stabBuckets_.back() = static_cast<std::uint32_t>(s);
  }
  while (stabBuckets_.size() < count)
    stabBuckets_.push_back(noNode | highBit);
}

template <class Key> std::int64_t ForestIndex<Key>::heldBytes() const {
  IntervalIndex::HeldBytes parts;
  addHeldBytes(parts);
  return parts.total();
}

template <class Key>
void ForestIndex<Key>::addHeldBytes(IntervalIndex::HeldBytes &parts) const {
  const auto bytes = [](const auto &vector) {
    return static_cast<std::int64_t>(vector.capacity() *
                                     sizeof(*vector.data()));
  };
  // A node's id field is the ids' part; ids that need 64 bits add their
  // own array.
  const std::int64_t nodeBytes = bytes(nodes_);
  const auto idField =
      static_cast<std::int64_t>(nodes_.capacity() * sizeof(std::uint32_t));
  parts.nodes += nodeBytes - idField;
  parts.ids += idField + bytes(wideIds_);
  const auto keyField =
      static_cast<std::int64_t>(segments_.capacity() * sizeof(Key));
  parts.endpoints += keyField;
  parts.tops += bytes(segments_) - keyField;
  parts.lookup += bytes(stabBuckets_) + bytes(countBuckets_);
  parts.counts += counts_.heldBytes();
}

template class ForestIndex<std::uint32_t>;
template class ForestIndex<std::uint64_t>;

} // namespace stabbing::index_internal
