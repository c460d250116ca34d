// The pages of large RawArrays.
#include "intersect/raw_array.h"

#include <sys/mman.h>

namespace stabbing::intersect {

void *growMapping(void *data, std::size_t oldBytes, std::size_t usedBytes,
                  std::size_t newBytes) {
  if (data != nullptr && oldBytes >= rawArrayMappedBytes) {
    void *moved = ::mremap(data, oldBytes, newBytes, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;
  }
  void *pages = ::mmap(nullptr, newBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED)
    return nullptr;
  if (data != nullptr) {
    std::memcpy(pages, data, usedBytes);
    std::free(data);
  }
  return pages;
}

void unmap(void *data, std::size_t bytes) {
  if (data != nullptr)
    ::munmap(data, bytes);
}

} // namespace stabbing::intersect
