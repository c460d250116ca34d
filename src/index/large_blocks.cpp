// Mapping the index's large blocks apart, in huge pages.
#include "index/large_blocks.h"

#include <atomic>
#include <cerrno>

#include <sys/mman.h>

namespace stabbing::index_internal {

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

std::atomic<std::int64_t> inUse{0};

std::size_t roundedToPages(std::size_t bytes) {
  return (bytes + hugePage - 1) / hugePage * hugePage;
}

} // namespace

// Both keep errno as they found it: a caller's report of its own failure
// must not read the kernel's answer to a hint.
void *mapLargeBlock(std::size_t bytes) {
  const int callers = errno;
  // Mapped with a huge page to spare, then trimmed to start on one: the
  // kernel backs only aligned 2 MiB ranges with huge pages.
  const std::size_t size = roundedToPages(bytes);
  void *mapped = mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    errno = callers;
    throw std::bad_alloc();
  }
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + hugePage - 1) / hugePage * hugePage;
  if (aligned > start)
    munmap(mapped, aligned - start);
  const std::uintptr_t end = start + size + hugePage;
  if (end > aligned + size)
    munmap(reinterpret_cast<void *>(aligned + size), end - (aligned + size));
  void *block = reinterpret_cast<void *>(aligned);
  madvise(block, size, MADV_HUGEPAGE); // a hint: refused, small pages serve
  inUse.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
  errno = callers;
  return block;
}

void releaseLargeBlock(void *block, std::size_t bytes) {
  const int callers = errno;
  const std::size_t size = roundedToPages(bytes);
  munmap(block, size);
  errno = callers;
  inUse.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
}

std::int64_t largeBlocksInUse() {
  return inUse.load(std::memory_order_relaxed);
}

} // namespace stabbing::index_internal
