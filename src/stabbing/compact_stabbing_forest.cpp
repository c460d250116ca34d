// Construction and query of the compact stabbing forest.
#include "stabbing/compact_stabbing_forest.h"

#include <utility>

namespace tamo {

CompactStabbingForest::CompactStabbingForest(RangeArray<interval> &intervals,
                                             std::int32_t n,
                                             std::int32_t maxCoordinate)
    : records(intervals.begin()), range(maxCoordinate),
      tops(0, maxCoordinate, none) {
  build(n);
}

namespace {

/// An interval on a construction stack: its right endpoint beside its number,
/// so that popping reads nothing else.
struct Open {
  std::int32_t right;
  std::uint32_t node;
};

} // namespace

void CompactStabbingForest::build(std::int32_t n) {
  // The forest intervals in array order (ordinals f), each the first record
  // of its left endpoint; the records behind it up to the next one are its
  // same-left chain.
  std::vector<std::uint32_t> forestIndex;
  {
    std::int32_t previousLeft = -1;
    std::uint32_t count = 0;
    for (std::int32_t k = 0; k < n; ++k)
      if (records[k].left != previousLeft) {
        ++count;
        previousLeft = records[k].left;
      }
    forestIndex.reserve(count + 1);
    previousLeft = -1;
    for (std::int32_t k = 0; k < n; ++k)
      if (records[k].left != previousLeft) {
        forestIndex.push_back(static_cast<std::uint32_t>(k));
        previousLeft = records[k].left;
      }
    forestIndex.push_back(static_cast<std::uint32_t>(n)); // end of last chain
  }
  const auto forestCount = static_cast<std::uint32_t>(forestIndex.size() - 1);

  // Parents: in left order, an interval's parent is the latest-opened one
  // still on the stack that ends at or after it; what ends before it can be
  // nobody's parent any more. Children are prepended as they open, so each
  // list runs from the largest left endpoint down, the forest's child order.
  std::vector<std::uint32_t> parentOf(forestCount);
  std::vector<std::uint32_t> firstChild(forestCount, none);
  std::vector<std::uint32_t> nextSibling(forestCount, none);
  std::uint32_t rootFirst = none;
  std::vector<Open> stack;
  for (std::uint32_t f = 0; f < forestCount; ++f) {
    const std::int32_t right = records[forestIndex[f]].right;
    while (!stack.empty() && stack.back().right < right)
      stack.pop_back();
    const std::uint32_t p = stack.empty() ? none : stack.back().node;
    parentOf[f] = p;
    std::uint32_t &head = p == none ? rootFirst : firstChild[p];
    nextSibling[f] = head;
    head = f;
    stack.push_back({right, f});
  }

  // Number the nodes in pre-order, writing nodes and chains in that order.
  nodes.resize(forestCount);
  chainStart.resize(forestCount + std::size_t{1});
  chainRights.reserve(static_cast<std::size_t>(n) - forestCount);
  std::vector<std::uint32_t> preOf(forestCount);
  std::uint32_t v = 0;
  for (std::uint32_t f = rootFirst; f != none;) {
    preOf[f] = v;
    const std::uint32_t first = forestIndex[f];
    nodes[v] = Node{records[first].right,
                    1u | (nextSibling[f] == none ? lastChildBit : 0u),
                    parentOf[f] == none ? none : preOf[parentOf[f]], first};
    chainStart[v] = static_cast<std::uint32_t>(chainRights.size());
    for (std::uint32_t k = first + 1; k < forestIndex[f + 1]; ++k)
      chainRights.push_back(records[k].right);
    ++v;
    if (firstChild[f] != none) {
      f = firstChild[f];
      continue;
    }
    while (f != none && nextSibling[f] == none)
      f = parentOf[f];
    if (f != none)
      f = nextSibling[f];
  }
  chainStart[forestCount] = static_cast<std::uint32_t>(chainRights.size());

  // Subtree sizes: in pre-order every parent comes before its descendants.
  for (std::uint32_t w = forestCount; w-- > 0;)
    if (nodes[w].parent != none)
      nodes[nodes[w].parent].extent += nodes[w].extent & ~lastChildBit;

  // tops: sweep the coordinates keeping the open intervals by opening time.
  // One that ended before x never contains a later coordinate, so it is
  // dropped once it comes to the top; the top is then the open interval with
  // the largest left endpoint that contains x.
  stack.clear();
  std::uint32_t f = 0;
  for (std::int64_t wide = 1; wide <= range; ++wide) {
    const auto x = static_cast<std::int32_t>(wide);
    if (f < forestCount && records[forestIndex[f]].left == x) {
      stack.push_back({records[forestIndex[f]].right, preOf[f]});
      ++f;
    }
    while (!stack.empty() && stack.back().right < x)
      stack.pop_back();
    if (!stack.empty())
      tops[x] = stack.back().node;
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
    results.push_back(records + nodes[v].arrayIndex);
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
    interval *reported = records + node.arrayIndex;
    results.push_back(reported);
    // Right endpoints never increase along a chain, to a next sibling or to a
    // first child, so each walk stops at the first interval ending before q.
    const std::uint32_t chainEnd = chainStart[v + 1];
    for (std::uint32_t i = chainStart[v]; i < chainEnd; ++i) {
      ++looked;
      if (chainRights[i] < q)
        break;
      results.push_back(reported + (i - chainStart[v] + 1));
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
      chainStart.capacity() * sizeof(std::uint32_t) +
      chainRights.capacity() * sizeof(std::int32_t) +
      static_cast<std::size_t>(tops.count()) * sizeof(std::uint32_t));
}

} // namespace tamo
