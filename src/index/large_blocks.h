// LargeBlockAllocator: the memory of an index's large arrays, mapped apart
// in huge pages.
#ifndef STABBING_INDEX_LARGE_BLOCKS_H
#define STABBING_INDEX_LARGE_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace stabbing::index_internal {

/// Blocks of this many bytes or more are mapped apart.
inline constexpr std::size_t largeBlockBytes = std::size_t{4} << 20;

/// A block of `bytes` mapped apart and advised to use huge pages; throws
/// std::bad_alloc when the system refuses. Released by releaseLargeBlock.
void *mapLargeBlock(std::size_t bytes);
void releaseLargeBlock(void *block, std::size_t bytes);
/// Bytes of the blocks mapped and not yet released, in the whole process:
/// malloc's own counts do not see them.
std::int64_t largeBlocksInUse();

/// The allocator of the index's arrays and of the builder's scratch ones.
/// A block of largeBlockBytes or more is mapped on its own, in 2 MiB huge
/// pages where the kernel grants them: a build writes every array once, in
/// fresh memory, and faulting it in 4 KiB pages took half of a build's time
/// (a fault a page, each some microseconds). Smaller blocks, and any the
/// system refuses to map, come from operator new. Stateless: any two are
/// equal.
template <class T> struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <class U> LargeBlockAllocator(const LargeBlockAllocator<U> &) {}

  T *allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= largeBlockBytes)
      return static_cast<T *>(mapLargeBlock(bytes));
    return static_cast<T *>(::operator new(bytes));
  }
  void deallocate(T *p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= largeBlockBytes)
      releaseLargeBlock(p, bytes);
    else
      ::operator delete(p);
  }
  /// An item made without a value is left as default-initialization leaves
  /// it (unwritten, for plain integers and structs of them): the builder
  /// resizes its arrays to write every item through a pointer, and a vector
  /// would first clear what is about to be written. Items given a value get
  /// it.
  template <class U> void construct(U *at) noexcept {
    ::new (static_cast<void *>(at)) U;
  }
  template <class U, class... Args> void construct(U *at, Args &&...args) {
    ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
  }
  template <class U> bool operator==(const LargeBlockAllocator<U> &) const {
    return true;
  }
};

/// A vector in such memory.
template <class T> using IndexVector = std::vector<T, LargeBlockAllocator<T>>;

} // namespace stabbing::index_internal

#endif
