// The compact stabbing forest's node layout, and read access to a built
// forest for its tests; internals, not part of the library's interface.
#ifndef TAMO_STABBING_COMPACT_FOREST_LAYOUT_H
#define TAMO_STABBING_COMPACT_FOREST_LAYOUT_H

#include <cstdint>

namespace tamo {
class CompactStabbingForest;
} // namespace tamo

namespace tamo::compact_forest_internal {

/// No node: the empty entry of tops, the parent of a top-level interval.
inline constexpr std::uint32_t none = UINT32_MAX;

/// One forest interval. `extent` holds the subtree size (the node itself
/// included) in its low 31 bits and, in the top bit, whether the node is the
/// last child of its parent. `place` holds the record's array position in
/// its low 31 bits and, in the top bit, whether a same-left chain follows
/// it, so that most nodes need no look at the chain array.
struct Node {
  std::int32_t right;
  std::uint32_t extent;
  std::uint32_t parent;
  std::uint32_t place;
};
inline constexpr std::uint32_t lastChildBit = 0x80000000u;
inline constexpr std::uint32_t chainBit = 0x80000000u;
inline constexpr std::uint32_t lowBits = 0x7FFFFFFFu;

/// Read access for tests: the node at a pre-order number, the pre-order
/// number tops holds for a coordinate (none where no interval contains it),
/// and the number of forest intervals. Defined with the forest.
struct Inspector {
  static const Node &node(const CompactStabbingForest &forest, std::uint32_t v);
  static std::uint32_t top(const CompactStabbingForest &forest, std::int32_t x);
  static std::uint32_t forestSize(const CompactStabbingForest &forest);
};

} // namespace tamo::compact_forest_internal

#endif
