// interval: the closed integer interval record that every subsystem shares.
#ifndef TAMO_MODEL_INTERVAL_H
#define TAMO_MODEL_INTERVAL_H

#include "basic/pooled_list.h"

#include <cstdint>

namespace tamo {

/// A closed interval [left, right]: it contains every integer q with
/// left <= q <= right. The five link fields let a stabbing structure arrange
/// the records themselves instead of allocating nodes; they belong to the
/// structure while it lives, and the driver clears them for every workload.
/// Records are moved only as whole values (by the sort); structures refer to
/// them by address and never move or copy them.
struct interval {
  std::int32_t left;
  std::int32_t right;
  /// Stabbing forest: next child of the same parent.
  interval *nextSibling;
  /// Stabbing forest: first child.
  interval *firstChild;
  /// Stabbing forest: parent or the sentinel root. Window list query: the
  /// reported mark, the record itself while marked and null otherwise.
  interval *parent;
  /// Stabbing forest: next interval with the same left endpoint.
  interval *nextSameLeft;
  /// Stabbing forest construction: this interval's element in the open list.
  PooledListElement<interval *> *openEntry = nullptr;
};

} // namespace tamo

#endif
