// PooledSList: a singly linked list whose elements come from the pool.
#ifndef TAMO_BASIC_POOLED_SLIST_H
#define TAMO_BASIC_POOLED_SLIST_H

#include "basic/pool_allocator.h"
#include "basic/pooled_list.h"

#include <type_traits>

namespace tamo {

/// One element of a PooledSList; `next` first, as the pool's free-list link.
template <class T> struct PooledSListElement {
  PooledSListElement *next;
  T value;
};

/// A singly linked list without sentinel and without element count, whose
/// elements come from the PoolAllocator. It owns its elements and their
/// values; users may change a value in place through its element. pushBack is
/// constant time plus the copy of the value; clear destroys every value and
/// gives the chain back to the pool in one splice. Element pointers stay valid
/// until the list is cleared.
template <class T> class PooledSList {
public:
  using Element = PooledSListElement<T>;
  static_assert(std::is_standard_layout_v<Element>,
                "the pool links free elements through their first word");
  static_assert(alignof(Element) <= PoolAllocator::wordSize,
                "pool slots are aligned to a word only");

  PooledSList() = default;
  /// Copying is deleted: the structures hold positions in their one list.
  PooledSList(const PooledSList &) = delete;
  PooledSList &operator=(const PooledSList &) = delete;
  ~PooledSList() { clear(); }

  bool isEmpty() const { return head_ == nullptr; }
  Element *head() const { return head_; }
  Element *tail() const { return tail_; }

  /// Appends a copy of value, which may be the value of this list's own tail:
  /// the copy is complete before the element is linked. Throws
  /// InsufficientMemoryException, leaving the list unchanged.
  Element *pushBack(const T &value) {
    Element *e = createPooledElement<Element>(nullptr, value);
    if (head_ == nullptr)
      head_ = e;
    else
      tail_->next = e;
    tail_ = e;
    return e;
  }

  /// Invalidates every element. Does not call the pool when empty.
  void clear() { releaseChain(head_, tail_); }

private:
  Element *head_ = nullptr;
  Element *tail_ = nullptr;
};

} // namespace tamo

#endif
