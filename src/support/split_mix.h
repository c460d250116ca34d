// splitMix64: the 64-bit finaliser the seeded runs and the answer checksums
// mix with.
#ifndef STABBING_SUPPORT_SPLIT_MIX_H
#define STABBING_SUPPORT_SPLIT_MIX_H

#include <cstdint>

namespace stabbing::support {

/// The splitmix64 finaliser: every input bit affects every output bit.
inline std::uint64_t splitMix64(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

} // namespace stabbing::support

#endif
