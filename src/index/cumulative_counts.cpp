// Building the block-compressed cumulative counts.
#include "index/cumulative_counts.h"

#include <algorithm>

namespace tamo::index_internal {

CumulativeCounts::CumulativeCounts(std::span<const std::uint32_t> started,
                                   std::span<const std::uint32_t> ended) {
  const std::size_t n = started.size();
  const std::size_t blocks =
      (n + (std::size_t{1} << blockBits) - 1) >> blockBits;
  bases_.resize(2 * blocks);
  std::uint32_t widest = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t first = b << blockBits;
    const std::size_t last =
        std::min(n, first + (std::size_t{1} << blockBits)) - 1;
    bases_[2 * b] = started[first];
    bases_[2 * b + 1] = ended[first];
    widest = std::max(
        {widest, started[last] - started[first], ended[last] - ended[first]});
  }
  width_ = widest <= 0xFFu ? 1 : widest <= 0xFFFFu ? 2 : 4;
  differences_.resize(2 * n * width_);
  for (std::size_t s = 0; s < n; ++s) {
    const std::size_t block = s >> blockBits;
    const std::uint32_t values[2] = {started[s] - bases_[2 * block],
                                     ended[s] - bases_[2 * block + 1]};
    for (unsigned which = 0; which < 2; ++which) {
      unsigned char *at = differences_.data() + ((s << 1) | which) * width_;
      const std::uint32_t v = values[which];
      if (width_ == 1)
        *at = static_cast<unsigned char>(v);
      else if (width_ == 2) {
        const auto narrow = static_cast<std::uint16_t>(v);
        std::memcpy(at, &narrow, 2);
      } else
        std::memcpy(at, &v, 4);
    }
  }
}

} // namespace tamo::index_internal
