// CumulativeCounts: two non-decreasing counts per segment, stored as a base
// per block of segments and narrow differences from it.
#ifndef STABBING_INDEX_CUMULATIVE_COUNTS_H
#define STABBING_INDEX_CUMULATIVE_COUNTS_H

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace stabbing::index_internal {

/// For every segment s, started(s) and ended(s), each non-decreasing in s.
/// Blocks of 32 segments keep the two values of their first segment in 32
/// bits; every segment keeps its differences from them in the narrowest of
/// 1, 2 or 4 bytes that holds every difference of the sequence. Most
/// sequences take 1 byte: 2.5 bytes per segment in all instead of 8. A read
/// is two loads, whatever the width.
class CumulativeCounts {
public:
  CumulativeCounts() = default;
  /// The sums of startedAt and of endedAt up to each segment, included.
  /// REQUIRES: startedAt and endedAt of one length; both sums fit 32 bits.
  CumulativeCounts(std::span<const std::uint32_t> startedAt,
                   std::span<const std::uint32_t> endedAt);

  std::uint32_t started(std::size_t s) const { return read(s, 0); }
  std::uint32_t ended(std::size_t s) const { return read(s, 1); }

  std::int64_t heldBytes() const {
    return static_cast<std::int64_t>(bases_.capacity() * sizeof(std::uint32_t) +
                                     differences_.capacity());
  }

private:
  static constexpr unsigned blockBits = 5;

  std::uint32_t read(std::size_t s, unsigned which) const {
    const std::uint32_t base = bases_[((s >> blockBits) << 1) | which];
    const unsigned char *at = differences_.data() + ((s << 1) | which) * width_;
    switch (width_) {
    case 1:
      return base + *at;
    case 2: {
      std::uint16_t d;
      std::memcpy(&d, at, 2);
      return base + d;
    }
    default: {
      std::uint32_t d;
      std::memcpy(&d, at, 4);
      return base + d;
    }
    }
  }

  void store(std::size_t slot, std::uint32_t value);

  std::vector<std::uint32_t> bases_;
  std::vector<unsigned char> differences_;
  unsigned width_ = 1;
};

} // namespace stabbing::index_internal

#endif
