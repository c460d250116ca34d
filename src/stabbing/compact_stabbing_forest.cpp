// Construction and query of the compact stabbing forest.
#include "stabbing/compact_stabbing_forest.h"

namespace tamo {

CompactStabbingForest::CompactStabbingForest(RangeArray<interval> &intervals,
                                             std::int32_t n,
                                             std::int32_t maxCoordinate)
    : records(intervals.begin()), range(maxCoordinate),
      tops(0, maxCoordinate, none) {
  build(n);
}

namespace {

/// A forest interval during construction, by its ordinal f in array order.
struct ForestInterval {
  std::int32_t left;
  std::int32_t right;
  std::uint32_t place;
  std::uint32_t parent; // an ordinal, or the root's ordinal
};

/// An interval on the sweep's stack: its right endpoint beside its ordinal,
/// so that popping reads nothing else.
struct Open {
  std::int32_t right;
  std::uint32_t ordinal;
};

enum : std::uint8_t { hasChild = 1, isLastChild = 2 };

} // namespace

// Every pass runs through an array in order or writes independent entries;
// none follows links from entry to entry, so the misses of a large forest
// overlap instead of queuing behind each other.
void CompactStabbingForest::build(std::int32_t n) {
  // The forest intervals, each the first record of its left endpoint; the
  // records behind it up to the next one are its same-left chain, marked by
  // their right endpoints in chainRights.
  std::vector<ForestInterval> forest;
  forest.reserve(static_cast<std::size_t>(n));
  chainRights.resize(static_cast<std::size_t>(n) + 1);
  std::int32_t previousLeft = -1;
  for (std::int32_t k = 0; k < n; ++k) {
    const interval &record = records[k];
    const auto at = static_cast<std::size_t>(k);
    if (record.left == previousLeft) {
      chainRights[at] = record.right;
      continue;
    }
    chainRights[at] = endOfChain;
    forest.push_back(
        {record.left, record.right, static_cast<std::uint32_t>(k), 0});
    previousLeft = record.left;
  }
  chainRights[static_cast<std::size_t>(n)] = endOfChain;
  const auto count = static_cast<std::uint32_t>(forest.size());
  const std::uint32_t root = count;

  // One sweep over the coordinates keeps the open intervals by opening time.
  // An interval's parent is the latest-opened one still open that ends at or
  // after it; one that ends before an opening interval can be neither a
  // parent nor a top any more, since the new one contains every later
  // coordinate it contains. tops[x] is then the stack's top, once the
  // intervals that ended before x are gone; it holds ordinals until the
  // nodes are numbered. Children open in array order, so a parent's first
  // child to open is its last in the forest's child order.
  std::vector<std::uint8_t> flags(count + std::size_t{1}, 0);
  {
    std::vector<Open> stack;
    std::uint32_t f = 0;
    for (std::int64_t wide = 1; wide <= range; ++wide) {
      const auto x = static_cast<std::int32_t>(wide);
      if (f < count && forest[f].left == x) {
        const std::int32_t right = forest[f].right;
        while (!stack.empty() && stack.back().right < right)
          stack.pop_back();
        const std::uint32_t p = stack.empty() ? root : stack.back().ordinal;
        forest[f].parent = p;
        if ((flags[p] & hasChild) == 0)
          flags[f] |= isLastChild;
        flags[p] |= hasChild;
        stack.push_back({right, f});
        ++f;
      }
      while (!stack.empty() && stack.back().right < x)
        stack.pop_back();
      if (!stack.empty())
        tops[x] = stack.back().ordinal;
    }
  }

  // Pre-order numbers with children in child order (largest left first):
  // backwards through the ordinals every child comes before its parent and
  // siblings come in child order, so each node's offset inside its parent's
  // subtree is the size of the siblings before it, and its own subtree is
  // complete when it is reached. Forwards, parents are numbered before their
  // children.
  std::vector<std::uint32_t> below(count + std::size_t{1}, 0); // descendants
  std::vector<std::uint32_t> pre(count);
  for (std::uint32_t f = count; f-- > 0;) {
    const std::uint32_t p = forest[f].parent;
    pre[f] = below[p];
    below[p] += 1 + below[f];
  }
  nodes.resize(count);
  for (std::uint32_t f = 0; f < count; ++f) {
    const ForestInterval &interval = forest[f];
    const std::uint32_t p = interval.parent;
    const std::uint32_t parentNode = p == root ? none : pre[p];
    pre[f] += p == root ? 0 : parentNode + 1;
    const std::uint32_t place = interval.place;
    nodes[pre[f]] = Node{
        interval.right,
        (1 + below[f]) | ((flags[f] & isLastChild) != 0 ? lastChildBit : 0u),
        parentNode,
        place | (chainRights[place + std::size_t{1}] != endOfChain ? chainBit
                                                                   : 0u)};
  }

  // The ordinals in tops rise with x, so this reads pre almost in order.
  for (std::int64_t x = 1; x <= range; ++x) {
    std::uint32_t &top = tops[static_cast<std::int32_t>(x)];
    if (top != none)
      top = pre[top];
  }
}

void CompactStabbingForest::query(const std::int32_t &q,
                                  std::vector<interval *> &results,
                                  bool onlySearch,
                                  std::int64_t &inspections) const {
  results.clear();
  std::uint32_t v = tops[q];
  if (v == none)
    return;
  if (onlySearch) {
    results.push_back(records + (nodes[v].place & lowBits));
    return;
  }

  // The original query stacks the path from the root down to tops[q] and,
  // from each interval it reports, the following sibling and its first
  // children that contain q: a run of nodes each the first child of the one
  // before. Taking the deepest of a run next, and a node's parent once its
  // own walks found nothing, visits the nodes in the order the stack would
  // pop them, so no stack is needed.
  std::int64_t looked = 0;
  while (true) {
    const Node &node = nodes[v];
    const std::uint32_t place = node.place & lowBits;
    results.push_back(records + place);
    // Right endpoints never increase along a chain, to a next sibling or to a
    // first child, so each walk stops at the first interval ending before q.
    if ((node.place & chainBit) != 0)
      for (std::uint32_t i = place + 1;; ++i) {
        const std::int32_t right = chainRights[i];
        if (right == endOfChain)
          break;
        ++looked;
        if (right < q)
          break;
        results.push_back(records + i);
      }
    std::uint32_t deepest = none;
    if ((node.extent & lastChildBit) == 0) {
      std::uint32_t k = v + node.extent;
      while (true) {
        ++looked;
        const Node &candidate = nodes[k];
        if (candidate.right < q)
          break;
        deepest = k;
        if (candidate.extent == 1 || candidate.extent == (lastChildBit | 1u))
          break; // no first child
        ++k;
      }
    }
    v = deepest != none ? deepest : node.parent;
    if (v == none)
      break;
  }
  inspections += looked;
}

std::int64_t CompactStabbingForest::heldBytes() const {
  return static_cast<std::int64_t>(
      nodes.capacity() * sizeof(Node) +
      chainRights.capacity() * sizeof(std::int32_t) +
      static_cast<std::size_t>(tops.count()) * sizeof(std::uint32_t));
}

namespace compact_forest_internal {

const Node &Inspector::node(const CompactStabbingForest &forest,
                            std::uint32_t v) {
  return forest.nodes[v];
}

std::uint32_t Inspector::top(const CompactStabbingForest &forest,
                             std::int32_t x) {
  return forest.tops[x];
}

std::uint32_t Inspector::forestSize(const CompactStabbingForest &forest) {
  return static_cast<std::uint32_t>(forest.nodes.size());
}

} // namespace compact_forest_internal

} // namespace tamo
