// HeapMeter: how many bytes the C heap grew by while a library built its
// structure, for libraries that do not say what they hold.
#ifndef TAMO_PEERS_HEAP_METER_H
#define TAMO_PEERS_HEAP_METER_H

#include <cstdint>

namespace tamo::peers {

/// Reads glibc's count of bytes in use (arena chunks plus mmapped chunks)
/// when made and again on grown(). The difference is what was allocated and
/// not yet freed in between, rounding and chunk headers included, so a build
/// measured this way must be the only thing allocating meanwhile. Where
/// malloc is replaced (AddressSanitizer, valgrind) glibc sees nothing and
/// grown() is 0; adapters then fall back to an estimate.
class HeapMeter {
public:
  HeapMeter();
  std::int64_t grown() const;

private:
  std::int64_t start_;
};

/// The measured growth when there is one, else the adapter's estimate.
inline std::int64_t measuredOr(std::int64_t measured, std::int64_t estimate) {
  return measured > 0 ? measured : estimate;
}

} // namespace tamo::peers

#endif
