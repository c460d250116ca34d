// Heap growth read from glibc's allocator statistics.
#include "peers/heap_meter.h"

#include <malloc.h>

namespace tamo::peers {
namespace {

std::int64_t bytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

} // namespace

HeapMeter::HeapMeter() : start_(bytesInUse()) {}

std::int64_t HeapMeter::grown() const { return bytesInUse() - start_; }

} // namespace tamo::peers
