// Construction of one sequence's forest index.
#include "index/forest_index.h"

#include "index/radix_sort.h"

#include <bit>
#include <limits>

namespace tamo::index_internal {

namespace {

/// The records in the order they open: begin ascending, of equal begins the
/// longer first. A file sorted by begin needs only its runs of equal begins
/// put in order; anything else is radix-sorted on (begin, reversed end).
template <class Key>
std::vector<std::uint32_t> openingOrder(std::span<const IndexRecord> records,
                                        std::int64_t base) {
  const std::size_t n = records.size();
  std::vector<std::uint32_t> order(n);
  bool byBegin = true;
  for (std::size_t k = 1; k < n && byBegin; ++k)
    byBegin = records[k - 1].begin <= records[k].begin;
  auto before = [&](std::uint32_t a, std::uint32_t b) {
    const IndexRecord &x = records[a], &y = records[b];
    return x.begin != y.begin ? x.begin < y.begin : x.end > y.end;
  };
  if (byBegin) {
    for (std::size_t k = 0; k < n; ++k)
      order[k] = static_cast<std::uint32_t>(k);
    for (std::size_t from = 0; from < n;) {
      std::size_t to = from + 1;
      while (to < n && records[to].begin == records[from].begin)
        ++to;
      if (to - from > 1)
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(from),
                         order.begin() + static_cast<std::ptrdiff_t>(to),
                         before);
      from = to;
    }
    return order;
  }
  if constexpr (sizeof(Key) == 4) {
    // (begin << 32 | ~end) ascending is begin ascending, end descending.
    std::vector<KeyedIndex> keyed(n);
    for (std::size_t k = 0; k < n; ++k) {
      const auto b = static_cast<std::uint64_t>(records[k].begin - base);
      const auto e = static_cast<std::uint64_t>(records[k].end - base);
      keyed[k] = {(b << 32) | (0xFFFFFFFFu - e), static_cast<std::uint32_t>(k)};
    }
    radixSort(keyed);
    for (std::size_t k = 0; k < n; ++k)
      order[k] = keyed[k].index;
  } else {
    for (std::size_t k = 0; k < n; ++k)
      order[k] = static_cast<std::uint32_t>(k);
    std::stable_sort(order.begin(), order.end(), before);
  }
  return order;
}

/// The ends in ascending order, each with its record's place in the opening
/// order.
std::vector<KeyedIndex> sortedEnds(std::span<const IndexRecord> records,
                                   const std::vector<std::uint32_t> &order,
                                   std::int64_t base) {
  std::vector<KeyedIndex> ends(order.size());
  for (std::size_t f = 0; f < order.size(); ++f)
    ends[f] = {static_cast<std::uint64_t>(records[order[f]].end - base),
               static_cast<std::uint32_t>(f)};
  radixSort(ends);
  return ends;
}

/// How many endpoints a bucket holds on average.
constexpr std::uint64_t endpointsPerBucket = 1;

/// A record on the construction sweep's stack: its last segment beside its
/// place in the opening order.
struct Open {
  std::uint32_t right;
  std::uint32_t place;
};

} // namespace

template <class Key>
ForestIndex<Key>::ForestIndex(std::span<const IndexRecord> records) {
  const std::size_t n = records.size();
  base_ = records[0].begin;
  for (const IndexRecord &r : records)
    base_ = std::min(base_, r.begin);
  const std::vector<std::uint32_t> order = openingOrder<Key>(records, base_);

  // The distinct endpoints, merged from the begins (in opening order) and
  // the sorted ends; each record's first and last segment; per segment the
  // records beginning and ending there.
  const std::vector<KeyedIndex> ends = sortedEnds(records, order, base_);
  std::vector<std::uint32_t> left(n), right(n);
  std::vector<Key> keys;
  keys.reserve(2 * n);
  std::vector<std::uint32_t> beginsAt, endsAt;
  beginsAt.reserve(2 * n);
  endsAt.reserve(2 * n);
  {
    std::size_t f = 0, g = 0;
    while (f < n || g < n) {
      const std::uint64_t nextBegin =
          f < n ? static_cast<std::uint64_t>(records[order[f]].begin - base_)
                : std::numeric_limits<std::uint64_t>::max();
      const std::uint64_t nextEnd =
          g < n ? ends[g].key : std::numeric_limits<std::uint64_t>::max();
      const std::uint64_t key = std::min(nextBegin, nextEnd);
      const auto s = static_cast<std::uint32_t>(keys.size());
      keys.push_back(static_cast<Key>(key));
      beginsAt.push_back(0);
      endsAt.push_back(0);
      for (; f < n &&
             static_cast<std::uint64_t>(records[order[f]].begin - base_) == key;
           ++f) {
        left[f] = s;
        ++beginsAt.back();
      }
      for (; g < n && ends[g].key == key; ++g) {
        right[ends[g].index] = s - 1;
        ++endsAt.back();
      }
    }
  }
  const std::size_t m = keys.size();
  last_ = keys.back();

  // One sweep over the segments keeps the open records by opening time. A
  // record's parent is the latest-opened one still open that ends at or
  // after it; one that ends before an opening record can be neither a parent
  // nor a top any more. A segment's top is the stack's top once the records
  // that ended before it are gone. Children open in opening order, so a
  // parent's first child to open is its last in child order.
  const auto root = static_cast<std::uint32_t>(n);
  std::vector<std::uint32_t> parent(n);
  std::vector<std::uint8_t> flags(n + 1, 0);
  enum : std::uint8_t { hasChild = 1, isLastChild = 2, sameBegin = 4 };
  std::vector<std::uint32_t> tops(m, noNode);
  {
    std::vector<Open> stack;
    std::size_t f = 0;
    for (std::uint32_t s = 0; s + 1 < m; ++s) {
      for (; f < n && left[f] == s; ++f) {
        const std::uint32_t r = right[f];
        while (!stack.empty() && stack.back().right < r)
          stack.pop_back();
        const std::uint32_t p = stack.empty() ? root : stack.back().place;
        parent[f] = p;
        if ((flags[p] & hasChild) == 0)
          flags[f] |= isLastChild;
        flags[p] |= hasChild;
        if (p != root && left[p] == s)
          flags[f] |= sameBegin;
        stack.push_back({r, static_cast<std::uint32_t>(f)});
      }
      while (!stack.empty() && stack.back().right < s)
        stack.pop_back();
      if (!stack.empty())
        tops[s] = stack.back().place;
    }
  }

  // Pre-order numbers with children from the largest begin down: backwards
  // through the opening order every child comes before its parent and
  // siblings come in child order, so a node's offset inside its parent's
  // subtree is the size of the siblings before it. Forwards, parents are
  // numbered before their children.
  std::vector<std::uint32_t> below(n + 1, 0);
  std::vector<std::uint32_t> pre(n);
  for (std::size_t f = n; f-- > 0;) {
    const std::uint32_t p = parent[f];
    pre[f] = below[p];
    below[p] += 1 + below[f];
  }
  bool narrowIds = true;
  for (const IndexRecord &r : records)
    narrowIds = narrowIds && r.id >= 0 && r.id <= 0xFFFFFFFFll;
  nodes_.resize(n);
  if (!narrowIds)
    wideIds_.resize(n);
  for (std::size_t f = 0; f < n; ++f) {
    const std::uint32_t p = parent[f];
    const std::uint32_t parentNode = p == root ? noNode : pre[p];
    pre[f] += p == root ? 0 : parentNode + 1;
    const RecordId id = records[order[f]].id;
    nodes_[pre[f]] =
        Node{right[f],
             (1 + below[f]) | ((flags[f] & isLastChild) != 0 ? highBit : 0u),
             parentNode | ((flags[f] & sameBegin) != 0 ? highBit : 0u),
             narrowIds ? static_cast<std::uint32_t>(id) : 0u};
    if (!narrowIds)
      wideIds_[pre[f]] = id;
  }

  segments_.resize(m);
  starts_.resize(m);
  ends_.resize(m);
  std::uint32_t started = 0, ended = 0;
  for (std::size_t s = 0; s < m; ++s) {
    const std::uint32_t top = tops[s] == noNode ? noNode : pre[tops[s]];
    segments_[s] = {keys[s], top | (beginsAt[s] > 0 ? highBit : 0u)};
    ended += endsAt[s];
    started += beginsAt[s];
    starts_[s] = started;
    ends_[s] = ended;
  }

  // About one bucket per endpoint: clustered endpoints leave most buckets
  // empty, and a point in one of those needs no search at all.
  shift_ = 0;
  while ((last_ >> shift_) + 1 >
         std::max<std::uint64_t>(1, m / endpointsPerBucket))
    ++shift_;
  const std::size_t bucketCount = (last_ >> shift_) + 1;
  buckets_.resize(bucketCount + 1);
  std::size_t s = 0;
  for (std::size_t b = 0; b < bucketCount; ++b) {
    const std::uint64_t start = static_cast<std::uint64_t>(b) << shift_;
    while (s + 1 < m && keys[s + 1] <= start)
      ++s;
    const std::uint64_t lastInBucket =
        start + ((std::uint64_t{1} << shift_) - 1);
    const bool inside = s + 1 < m && keys[s + 1] <= lastInBucket;
    const std::uint32_t top = segments_[s].top & lowBits;
    buckets_[b] = {static_cast<std::uint32_t>(s), inside ? 0u : top | highBit};
  }
  buckets_[bucketCount] = {static_cast<std::uint32_t>(m - 1), 0};
}

template <class Key> std::int64_t ForestIndex<Key>::heldBytes() const {
  return static_cast<std::int64_t>(buckets_.capacity() * sizeof(Bucket) +
                                   segments_.capacity() * sizeof(Segment) +
                                   nodes_.capacity() * sizeof(Node) +
                                   wideIds_.capacity() * sizeof(RecordId) +
                                   (starts_.capacity() + ends_.capacity()) *
                                       sizeof(std::uint32_t));
}

template class ForestIndex<std::uint32_t>;
template class ForestIndex<std::uint64_t>;

} // namespace tamo::index_internal
