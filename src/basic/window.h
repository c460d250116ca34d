// Window: a key coordinate and the list of intervals charged to it.
#ifndef TAMO_BASIC_WINDOW_H
#define TAMO_BASIC_WINDOW_H

#include "basic/pooled_list.h"

#include <cstdint>

namespace tamo {

struct interval;

/// A window of the Chazelle window list: its key coordinate and its own copy
/// of the interval references charged to it. The window owns its list; the
/// intervals belong to the driver's array. Copying copies the list element by
/// element (one pool element per reference).
struct Window {
  explicit Window(std::int32_t windowKey) : key(windowKey) {}
  Window(const Window &) = default;
  /// Assignment is deleted: it would have to give back one list and copy
  /// another, which no user needs.
  Window &operator=(const Window &) = delete;

  std::int32_t key;
  PooledList<interval *> list;
};

} // namespace tamo

#endif
