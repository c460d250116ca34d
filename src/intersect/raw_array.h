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

/// From this size on a RawArray holds pages of its own.
constexpr std::size_t rawArrayMappedBytes = std::size_t{1} << 20;

/// Pages for a RawArray of newBytes (a multiple of the page size) holding
/// what data, of capacity oldBytes, held (its first usedBytes); null when
/// the system gives none. data was malloc'ed below RawArray's mapped size,
/// mapped from it on; it is gone afterwards, unless null is returned.
void *growMapping(void *data, std::size_t oldBytes, std::size_t usedBytes,
                  std::size_t newBytes);
/// Gives back what growMapping gave.
void unmap(void *data, std::size_t bytes);
/// Gives back the whole pages inside bytes [from, to) of what growMapping
/// gave; they read as zeros afterwards.
void discardPages(void *data, std::size_t from, std::size_t to);

/// A growing array of trivially copyable values for what is read from
/// files: text, and records waiting for their index. Unlike std::vector it
/// leaves the room it makes uninitialized, so that only what is written is
/// ever touched, and from a megabyte on it holds pages of its own, which it
/// grows by moving their mappings rather than their bytes (mremap): growing
/// a large array costs neither a copy nor a second set of pages, whatever
/// malloc would do. Owns its values; growing invalidates pointers into it.
/// Movable, not copyable: a copy of what a file held is never wanted.
template <class T> class RawArray {
  static_assert(std::is_trivially_copyable_v<T>,
                "RawArray moves its values with realloc");

public:
  RawArray() = default;
  ~RawArray() { free(data_, capacity_); }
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
  T *data() { return data_; }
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
  /// Gives back the memory of values [from, to), which are read no more,
  /// where it holds whole pages of its own; they read as anything after.
  /// Threads may discard apart ranges at once.
  void discard(std::size_t from, std::size_t to) {
    if (mapped(capacity_))
      discardPages(data_, from * sizeof(T), to * sizeof(T));
  }
  /// Room for capacity values in all. Throws std::bad_alloc.
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_)
      return;
    if (capacity > SIZE_MAX / sizeof(T) - pageBytes)
      throw std::bad_alloc();
    std::size_t bytes = capacity * sizeof(T);
    void *grown = nullptr;
    if (bytes < rawArrayMappedBytes) {
      grown = std::realloc(data_, bytes);
    } else {
      bytes = (bytes + pageBytes - 1) / pageBytes * pageBytes;
      grown =
          growMapping(data_, capacity_ * sizeof(T), size_ * sizeof(T), bytes);
    }
    if (grown == nullptr)
      throw std::bad_alloc();
    data_ = static_cast<T *>(grown);
    capacity_ = bytes / sizeof(T);
  }

private:
  static constexpr std::size_t pageBytes = std::size_t{1} << 12;

  static bool mapped(std::size_t capacity) {
    return capacity * sizeof(T) >= rawArrayMappedBytes;
  }
  static void free(T *data, std::size_t capacity) {
    if (mapped(capacity))
      unmap(data, capacity * sizeof(T));
    else
      std::free(data);
  }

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
