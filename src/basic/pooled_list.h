// PooledList: a doubly linked list whose elements come from the pool.
#ifndef TAMO_BASIC_POOLED_LIST_H
#define TAMO_BASIC_POOLED_LIST_H

#include "basic/pool_allocator.h"

#include <cassert>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace tamo {

/// Takes one element's storage from the pool and constructs the element in it
/// from fields; if the construction throws, the storage goes back and the
/// exception passes. Throws InsufficientMemoryException before anything else
/// when the pool cannot obtain a block.
template <class Element, class... Fields>
Element *createPooledElement(Fields &&...fields) {
  void *storage = PoolAllocator::allocate(sizeof(Element));
  try {
    return ::new (storage) Element{std::forward<Fields>(fields)...};
  } catch (...) {
    PoolAllocator::deallocate(storage, sizeof(Element));
    throw;
  }
}

/// Destroys the values of the chain head..tail (linked through `next`), gives
/// the whole chain back to the pool in one splice and empties head and tail.
/// Nothing happens when head is null.
template <class Element> void releaseChain(Element *&head, Element *&tail) {
  if (head == nullptr)
    return;
  using T = decltype(head->value);
  if constexpr (!std::is_trivially_destructible_v<T>) {
    for (Element *e = head; e != nullptr; e = e->next)
      e->value.~T();
  }
  PoolAllocator::deallocateChain(head, tail, sizeof(Element));
  head = nullptr;
  tail = nullptr;
}

/// One element of a PooledList. `next` comes first: it is the word the pool
/// uses as its free-list link, so a list's chain goes back to the pool as is.
template <class T> struct PooledListElement {
  PooledListElement *next;
  PooledListElement *prev;
  T value;
};

/// A doubly linked list without sentinel and without element count, whose
/// elements come from the PoolAllocator (size class: sizeof the element).
///
/// The list owns its elements, each element its value; a list of references
/// does not own what they refer to. pushFront, pushBack, popBack and
/// removeElement take constant time; clear gives the whole chain back to the
/// pool in one splice. Elements never move, so a pointer to an element serves
/// as a position until that element is removed or the list is cleared; after
/// that the pool hands the same storage out again and the position must not
/// be used.
///
/// Users walk the list directly: head() and tail(), then `next`, `prev` and
/// `value` of the elements.
template <class T> class PooledList {
public:
  using Element = PooledListElement<T>;
  static_assert(std::is_standard_layout_v<Element>,
                "the pool links free elements through their first word");
  static_assert(alignof(Element) <= PoolAllocator::wordSize,
                "pool slots are aligned to a word only");

  /// Takes nothing from the pool.
  PooledList() = default;

  /// Copies the values of other, in order, into new elements. If the pool runs
  /// out part-way, the elements copied so far go back and the exception passes.
  PooledList(const PooledList &other) {
    try {
      for (const Element *e = other.head_; e != nullptr; e = e->next)
        pushBack(e->value);
    } catch (...) {
      clear();
      throw;
    }
  }

  /// Assignment is deleted: lists are copied only into new lists, and element
  /// positions held elsewhere would silently change owner.
  PooledList &operator=(const PooledList &) = delete;

  ~PooledList() { clear(); }

  bool isEmpty() const { return head_ == nullptr; }
  Element *head() const { return head_; }
  Element *tail() const { return tail_; }

  /// Throws InsufficientMemoryException, leaving the list unchanged.
  Element *pushFront(const T &value) {
    Element *e = createPooledElement<Element>(head_, nullptr, value);
    if (head_ != nullptr)
      head_->prev = e;
    else
      tail_ = e;
    head_ = e;
    return e;
  }

  /// Throws InsufficientMemoryException, leaving the list unchanged.
  Element *pushBack(const T &value) {
    Element *e = createPooledElement<Element>(nullptr, tail_, value);
    if (head_ != nullptr)
      tail_->next = e;
    else
      head_ = e;
    tail_ = e;
    return e;
  }

  /// REQUIRES: !isEmpty().
  T popBack() {
    assert(!isEmpty() && "popBack on an empty list");
    Element *e = tail_;
    T value = e->value;
    Element *previous = e->prev;
    destroy(e);
    tail_ = previous;
    if (previous != nullptr)
      previous->next = nullptr;
    else
      head_ = nullptr;
    return value;
  }

  /// REQUIRES: e belongs to this list. Invalidates e.
  void removeElement(Element *e) {
    Element *previous = e->prev;
    Element *following = e->next;
    destroy(e);
    if (previous != nullptr)
      previous->next = following;
    else
      head_ = following;
    if (following != nullptr)
      following->prev = previous;
    else
      tail_ = previous;
  }

  /// Invalidates every element. Does not call the pool when empty.
  void clear() { releaseChain(head_, tail_); }

private:
  static void destroy(Element *e) {
    e->value.~T();
    PoolAllocator::deallocate(e, sizeof(Element));
  }

  Element *head_ = nullptr;
  Element *tail_ = nullptr;
};

/// The pool bytes a list's elements take: its length times the slot width of
/// its elements. Walks the list.
template <class T> std::int64_t pooledListBytes(const PooledList<T> &list) {
  constexpr auto slot = static_cast<std::int64_t>(
      PoolAllocator::slotWidth(sizeof(PooledListElement<T>)));
  std::int64_t bytes = 0;
  for (const auto *e = list.head(); e != nullptr; e = e->next)
    bytes += slot;
  return bytes;
}

} // namespace tamo

#endif
