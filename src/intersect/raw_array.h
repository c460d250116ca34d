// RawArray and TextBuffer: arrays of plain values that nothing zeroes first.
#ifndef STABBING_INTERSECT_RAW_ARRAY_H
#define STABBING_INTERSECT_RAW_ARRAY_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace stabbing::intersect {

/// A growing array of trivially copyable values for what is read from
/// files: text, and records waiting for their index. Unlike std::vector it
/// leaves the room it makes uninitialized, so that only what is written is
/// ever touched, and it grows by realloc, which glibc does by moving page
/// mappings rather than bytes once the array is large: growing costs
/// neither a copy nor a second set of pages. Owns its values; growing
/// invalidates pointers into it. Movable, not copyable: a copy of what a
/// file held is never wanted.
template <class T> class RawArray {
  static_assert(std::is_trivially_copyable_v<T>,
                "RawArray moves its values with realloc");

public:
  RawArray() = default;
  ~RawArray() { std::free(data_); }
  RawArray(RawArray &&other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  RawArray &operator=(RawArray &&other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  RawArray(const RawArray &) = delete;
  RawArray &operator=(const RawArray &) = delete;

  const T *data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T &operator[](std::size_t k) const { return data_[k]; }

  /// Room for at least n values after the last, uninitialized; grew(k)
  /// then takes the first k of them. Throws std::bad_alloc.
  T *room(std::size_t n) {
    if (capacity_ - size_ < n)
      reserve(std::max(size_ + n, capacity_ + capacity_ / 2 + 16));
    return data_ + size_;
  }
  void grew(std::size_t n) { size_ += n; }
  void push_back(const T &value) {
    *room(1) = value;
    ++size_;
  }
  void append(const T *values, std::size_t n) {
    if (n > 0) {
      std::memcpy(room(n), values, n * sizeof(T));
      size_ += n;
    }
  }
  /// Keeps the first n values. REQUIRES: n <= size().
  void shrink(std::size_t n) { size_ = n; }
  void clear() { size_ = 0; }
  /// Frees the memory.
  void release() { *this = RawArray(); }
  /// Room for capacity values in all. Throws std::bad_alloc.
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_)
      return;
    if (capacity > SIZE_MAX / sizeof(T))
      throw std::bad_alloc();
    void *grown = std::realloc(data_, capacity * sizeof(T));
    if (grown == nullptr)
      throw std::bad_alloc();
    data_ = static_cast<T *>(grown);
    capacity_ = capacity;
  }

private:
  T *data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// Text read into memory.
class TextBuffer : public RawArray<char> {
public:
  std::string_view view() const { return {data(), size()}; }
  void append(std::string_view text) {
    RawArray<char>::append(text.data(), text.size());
  }
};

} // namespace stabbing::intersect

#endif
