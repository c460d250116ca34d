// Building the block-compressed cumulative counts.
#include "index/cumulative_counts.h"

#include <algorithm>

namespace stabbing::index_internal {

CumulativeCounts::CumulativeCounts(std::span<const std::uint32_t> startedAt,
                                   std::span<const std::uint32_t> endedAt) {
  const std::size_t n = startedAt.size();
  constexpr std::size_t blockSize = std::size_t{1} << blockBits;
  const std::size_t blocks = (n + blockSize - 1) >> blockBits;
  // The block bases, and the widest difference any segment has from its.
  bases_.resize(2 * blocks);
  std::uint32_t started = 0, ended = 0, widest = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t first = b << blockBits;
    const std::size_t last = std::min(n, first + blockSize);
    bases_[2 * b] = started + startedAt[first];
    bases_[2 * b + 1] = ended + endedAt[first];
    for (std::size_t s = first; s < last; ++s) {
      started += startedAt[s];
      ended += endedAt[s];
    }
    widest =
        std::max({widest, started - bases_[2 * b], ended - bases_[2 * b + 1]});
  }
  width_ = widest <= 0xFFu ? 1 : widest <= 0xFFFFu ? 2 : 4;
  differences_.resize(2 * n * width_);
  started = ended = 0;
  for (std::size_t s = 0; s < n; ++s) {
    started += startedAt[s];
    ended += endedAt[s];
    const std::size_t block = s >> blockBits;
    store(2 * s, started - bases_[2 * block]);
    store(2 * s + 1, ended - bases_[2 * block + 1]);
  }
}

void CumulativeCounts::store(std::size_t slot, std::uint32_t value) {
  unsigned char *at = differences_.data() + slot * width_;
  if (width_ == 1) {
    *at = static_cast<unsigned char>(value);
  } else if (width_ == 2) {
    const auto narrow = static_cast<std::uint16_t>(value);
    std::memcpy(at, &narrow, 2);
  } else {
    std::memcpy(at, &value, 4);
  }
}

} // namespace stabbing::index_internal
