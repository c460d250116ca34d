// Appending a sequence's block-compressed cumulative counts.
#include "index/cumulative_counts.h"

#include <algorithm>

namespace stabbing::index_internal {

// Two passes over the counts: the first sets the block bases and finds the widest difference,
// which fixes the slot size the second needs to store the differences. An empty sequence appends
// nothing and returns 1.
unsigned CumulativeCounts::append(std::span<const std::uint32_t> startedAt,
                                  std::span<const std::uint32_t> endedAt,
                                  IndexVector<std::uint32_t> &words) {
  const std::size_t n = startedAt.size();
  constexpr std::size_t blockSize = std::size_t{1} << blockBits;
  const std::size_t blocks = blocksOf(n);
  // The block bases, and the widest difference any segment has from its.
  const std::size_t first = words.size();
  words.resize(first + 2 * blocks);
  std::uint32_t *bases = words.data() + first;
  std::uint32_t started = 0, ended = 0, widest = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t from = b << blockBits;
    const std::size_t to = std::min(n, from + blockSize);
    // The base already includes the block's first segment, so that segment's differences are 0.
    bases[2 * b] = started + startedAt[from];
    bases[2 * b + 1] = ended + endedAt[from];
    for (std::size_t s = from; s < to; ++s) {
      started += startedAt[s];
      ended += endedAt[s];
    }
    // Neither sum decreases, so a block's last segment has its largest differences and one check
    // per block is enough.
    widest =
        std::max({widest, started - bases[2 * b], ended - bases[2 * b + 1]});
  }
  const unsigned width = widest <= 0xFFu ? 1 : widest <= 0xFFFFu ? 2 : 4;
  const std::size_t differenceBytes = 2 * n * width;
  // Three segments at width 1 need 6 bytes, hence 2 words, the last 2 bytes staying zero. Growing
  // may move the array, so bases is fetched again.
  words.resize(first + 2 * blocks + (differenceBytes + 3) / 4, 0);
  bases = words.data() + first;
  auto *differences =
      reinterpret_cast<unsigned char *>(words.data() + first + 2 * blocks);
  const auto store = [&](std::size_t slot, std::uint32_t value) {
    unsigned char *at = differences + slot * width;
    if (width == 1) {
      *at = static_cast<unsigned char>(value);
    } else if (width == 2) {
      const auto narrow = static_cast<std::uint16_t>(value);
      std::memcpy(at, &narrow, 2);
    } else {
      std::memcpy(at, &value, 4);
    }
  };
  started = ended = 0;
  for (std::size_t s = 0; s < n; ++s) {
    started += startedAt[s];
    ended += endedAt[s];
    const std::size_t block = s >> blockBits;
    // Started and ended alternate, the slot order read() expects.
    store(2 * s, started - bases[2 * block]);
    store(2 * s + 1, ended - bases[2 * block + 1]);
  }
  return width;
}

} // namespace stabbing::index_internal
