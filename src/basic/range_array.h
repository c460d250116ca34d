// RangeArray: a fixed-size array indexed over an inclusive int32 range.
#ifndef TAMO_BASIC_RANGE_ARRAY_H
#define TAMO_BASIC_RANGE_ARRAY_H

#include "basic/exception.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tamo {

/// A fixed-size array whose valid indices are low..high inclusive; empty when
/// high < low. The storage is one block from the process heap, obtained in the
/// constructor and released in the destructor; it is never resized, so
/// references to elements stay valid for the array's lifetime.
///
/// Elements are value-initialised (null references, empty lists, zero
/// integers). Indexing is unchecked in release builds: callers keep every
/// index inside [low, high].
///
/// Element i lives at start[i - low], with the difference taken in 64 bits, so
/// no pointer outside the storage is ever formed, whatever low is.
template <class E> class RangeArray {
public:
  /// Throws InsufficientMemoryException when the heap refuses the storage or
  /// when its byte size cannot be represented.
  RangeArray(std::int32_t low, std::int32_t high) : low_(low), high_(high) {
    allocate();
    constructElements([](void *slot) { ::new (slot) E(); });
  }

  /// As above, with every element a copy of value.
  RangeArray(std::int32_t low, std::int32_t high, const E &value)
      : low_(low), high_(high) {
    allocate();
    constructElements([&value](void *slot) { ::new (slot) E(value); });
  }

  /// Copying is deleted because the storage is never shared: two arrays would
  /// free the same block.
  RangeArray(const RangeArray &) = delete;
  RangeArray &operator=(const RangeArray &) = delete;

  /// Destroys the elements in storage order, then frees the storage.
  ~RangeArray() { destroyAndFree(); }

  /// REQUIRES: low() <= index <= high().
  E &operator[](std::int32_t index) {
    assert(index >= low_ && index <= high_ && "RangeArray index out of range");
    return start_[static_cast<std::ptrdiff_t>(index) - low_];
  }
  const E &operator[](std::int32_t index) const {
    assert(index >= low_ && index <= high_ && "RangeArray index out of range");
    return start_[static_cast<std::ptrdiff_t>(index) - low_];
  }

  std::int32_t low() const { return low_; }
  std::int32_t high() const { return high_; }
  bool isEmpty() const { return start_ == nullptr; }
  /// Number of elements, 0 for an empty array; at most 2^32 - 1.
  std::int64_t count() const { return elementCount(low_, high_); }

  /// First element and one past the last, both null when empty.
  E *begin() { return start_; }
  E *end() { return stop_; }
  const E *begin() const { return start_; }
  const E *end() const { return stop_; }

private:
  static std::int64_t elementCount(std::int32_t low, std::int32_t high) {
    const std::int64_t count = std::int64_t{high} - low + 1;
    return count < 1 ? 0 : count;
  }

  void allocate() {
    const std::int64_t count = elementCount(low_, high_);
    if (count == 0)
      return;
    constexpr auto maxCount =
        static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(E);
    if (static_cast<std::uint64_t>(count) > maxCount)
      throw InsufficientMemoryException();
    void *block = std::malloc(static_cast<std::size_t>(count) * sizeof(E));
    if (block == nullptr)
      throw InsufficientMemoryException();
    start_ = static_cast<E *>(block);
    stop_ = start_; // grows as elements come to life
  }

  template <class Construct> void constructElements(Construct construct) {
    const std::int64_t count = elementCount(low_, high_);
    try {
      for (std::int64_t i = 0; i < count; ++i) {
        construct(static_cast<void *>(stop_));
        ++stop_;
      }
    } catch (...) {
      destroyAndFree();
      throw;
    }
  }

  void destroyAndFree() {
    for (E *element = start_; element != stop_; ++element)
      element->~E();
    std::free(start_);
  }

  E *start_ = nullptr;
  E *stop_ = nullptr;
  std::int32_t low_;
  std::int32_t high_;
};

} // namespace tamo

#endif
