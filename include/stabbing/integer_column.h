// IntegerColumn: a read-only view of integers of any width and signedness,
// which the index reads its columns through.
#ifndef STABBING_INTEGER_COLUMN_H
#define STABBING_INTEGER_COLUMN_H

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace stabbing {

/// A read-only view of integers of any width and signedness, contiguous or
/// with a stride, so that arrays are used where they lie (numpy's arrays
/// among them) instead of being copied to one type first. Values are read
/// as 64-bit signed integers; an unsigned value above 2^63 - 1 does not fit
/// and is rejected where it is read. The view does not own the values.
class IntegerColumn {
public:
  /// The empty column.
  IntegerColumn() = default;

  template <std::integral T>
  requires(!std::same_as<T, bool>) IntegerColumn(std::span<const T> values)
      : IntegerColumn(values.data(), values.size(), sizeof(T), sizeof(T),
                      std::is_signed_v<T>) {}

  template <std::integral T>
  requires(!std::same_as<T, bool>) IntegerColumn(const std::vector<T> &values)
      : IntegerColumn(std::span<const T>(values)) {}

  /// size integers of width bytes (1, 2, 4 or 8) each, the first at data,
  /// each next one strideBytes further on. Throws std::invalid_argument for
  /// another width.
  IntegerColumn(const void *data, std::size_t size, std::ptrdiff_t strideBytes,
                unsigned width, bool isSigned);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// The values where they lie as contiguous 64-bit signed integers, which
  /// need no check when read; null for a column of another form.
  const std::int64_t *contiguousInt64() const {
    return width_ == 8 && signed_ && stride_ == 8 &&
                   reinterpret_cast<std::uintptr_t>(data_) %
                           alignof(std::int64_t) ==
                       0
               ? reinterpret_cast<const std::int64_t *>(data_)
               : nullptr;
  }

  /// The value at k, or false when it does not fit in 64 signed bits.
  /// Inlined where it is called, so that each place that reads a column
  /// has a branch on its width of its own, which the processor predicts.
  /// REQUIRES: k < size().
  [[gnu::always_inline]] bool read(std::size_t k, std::int64_t &value) const {
    const unsigned char *at = data_ + static_cast<std::ptrdiff_t>(k) * stride_;
    switch (width_ * 2 + (signed_ ? 1 : 0)) {
    case 2:
      value = load<std::uint8_t>(at);
      return true;
    case 3:
      value = load<std::int8_t>(at);
      return true;
    case 4:
      value = load<std::uint16_t>(at);
      return true;
    case 5:
      value = load<std::int16_t>(at);
      return true;
    case 8:
      value = load<std::uint32_t>(at);
      return true;
    case 9:
      value = load<std::int32_t>(at);
      return true;
    case 16: {
      const auto v = load<std::uint64_t>(at);
      value = static_cast<std::int64_t>(v);
      return v <= static_cast<std::uint64_t>(INT64_MAX);
    }
    default:
      value = load<std::int64_t>(at);
      return true;
    }
  }

private:
  template <class T> static T load(const unsigned char *at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
  }

  const unsigned char *data_ = nullptr;
  std::size_t size_ = 0;
  std::ptrdiff_t stride_ = 0;
  unsigned width_ = 8;
  bool signed_ = true;
};

} // namespace stabbing

#endif
