// Cumulative counts: two non-decreasing counts per segment of a sequence,
// stored as a base per block of segments and narrow differences from it, in
// the counts array the sequences of an index share.
#ifndef STABBING_INDEX_CUMULATIVE_COUNTS_H
#define STABBING_INDEX_CUMULATIVE_COUNTS_H

#include "index/large_blocks.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace stabbing::index_internal {

/// For every segment s, started(s) and ended(s), each non-decreasing in s.
/// Blocks of 32 segments keep the two values of their first segment in 32
/// bits; every segment keeps its differences from them in the narrowest of
/// 1, 2 or 4 bytes that holds every difference of the sequence. Most
/// sequences take 1 byte: 2.25 bytes per segment in all instead of 8. A read
/// is two loads, whatever the width. The words are the block bases, then
/// the differences, padded to a whole word.
class CumulativeCounts {
public:
  /// Appends to words the sums of startedAt and of endedAt up to each
  /// segment, included; returns the width of the differences.
  /// REQUIRES: startedAt and endedAt of one length; both sums fit 32 bits.
  static unsigned append(std::span<const std::uint32_t> startedAt,
                         std::span<const std::uint32_t> endedAt,
                         IndexVector<std::uint32_t> &words);

  /// The counts of segments segments at words, appended with width.
  CumulativeCounts(const std::uint32_t *words, std::size_t segments,
                   unsigned width)
      : bases_(words), differences_(reinterpret_cast<const unsigned char *>(
                           words + 2 * blocksOf(segments))),
        width_(width) {}

  std::uint32_t started(std::size_t s) const { return read(s, 0); }
  std::uint32_t ended(std::size_t s) const { return read(s, 1); }

private:
  static constexpr unsigned blockBits = 5;

  static std::size_t blocksOf(std::size_t segments) {
    return (segments + (std::size_t{1} << blockBits) - 1) >> blockBits;
  }

  std::uint32_t read(std::size_t s, unsigned which) const {
    const std::uint32_t base = bases_[((s >> blockBits) << 1) | which];
    const unsigned char *at = differences_ + ((s << 1) | which) * width_;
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

  const std::uint32_t *bases_;
  const unsigned char *differences_;
  unsigned width_;
};

} // namespace stabbing::index_internal

#endif
