// mixed: MurmurHash3's 64-bit finalizer, for the index's tables and the saved
// file's checksums.
#ifndef STABBING_INDEX_MIXED_BITS_H
#define STABBING_INDEX_MIXED_BITS_H

#include <cstdint>

namespace stabbing::index_internal {

/// Spreads the bits of x over all 64, so that the low bits pick a table
/// entry well. The saved file's checksums are made with it: it must not
/// change.
inline std::uint64_t mixed(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}

} // namespace stabbing::index_internal

#endif
