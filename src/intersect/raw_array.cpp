// The pages of large RawArrays.
#include "intersect/raw_array.h"

#include <sys/mman.h>
#include <unistd.h>

namespace stabbing::intersect {

void *growMapping(void *data, std::size_t oldBytes, std::size_t usedBytes,
                  std::size_t newBytes) {
  // oldBytes is the old capacity, so it alone tells how the block was obtained: from the threshold
  // on it was mapped and can be remapped, below it came from malloc and must be copied.
  if (data != nullptr && oldBytes >= rawArrayMappedBytes) {
    void *moved = ::mremap(data, oldBytes, newBytes, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;
  }
  void *pages = ::mmap(nullptr, newBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED)
    return nullptr;
  // Only the used bytes are copied, as the rest was never written. The old block is freed after
  // mmap has succeeded, so a null return leaves it intact.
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

void discardPages(void *data, std::size_t from, std::size_t to) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounding inwards spares pages shared with bytes outside the range: with 4096-byte pages,
  // [5000, 13000) gives back only [8192, 12288).
  const std::size_t first = (from + page - 1) / page * page;
  const std::size_t last = to / page * page;
  if (first < last)
    ::madvise(static_cast<char *>(data) + first, last - first, MADV_DONTNEED);
}

} // namespace stabbing::intersect
