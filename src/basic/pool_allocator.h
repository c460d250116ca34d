// PoolAllocator: the process-wide pool of small list elements, and the
// PoolInitializer that sets it up before any static object can use it.
#ifndef TAMO_BASIC_POOL_ALLOCATOR_H
#define TAMO_BASIC_POOL_ALLOCATOR_H

#include <cstddef>
#include <cstdint>

namespace tamo {

/// Serves objects of 1..255 bytes from one LIFO free list per size, filled from
/// blocks of blockSize bytes taken from the process heap. Taking or giving back
/// an element is a few pointer moves, a whole chain goes back in two stores,
/// and the heap is called once per block, never per element.
///
/// A block serves one size class. Its slots are the size rounded up to a whole
/// word; slot 0 links to the block obtained before it, slots 1..m are elements.
/// A free element's first word links to the next free element of its size, so
/// a chain of elements linked through their first word (every list element's
/// `next`) can be given back unchanged. Elements carry no header.
///
/// The pool owns its table and blocks; blocks go back to the heap only in
/// tearDown, whether or not elements in them are still taken. Single-threaded.
///
/// In AddressSanitizer builds free slots are poisoned, so touching an element
/// after giving it back is reported instead of reading recycled memory.
class PoolAllocator {
public:
  static constexpr std::size_t sizeClassCount = 256;
  static constexpr std::size_t blockSize = 8188;
  static constexpr std::size_t wordSize = sizeof(void *);

  PoolAllocator() = delete;

  /// Obtains a zeroed table and empties the block chain. Throws
  /// InsufficientMemoryException when the table cannot be had.
  static void setUp();
  /// Frees every block, newest first, then the table.
  static void tearDown();

  /// REQUIRES: size >= 1. Sizes of sizeClassCount and more come straight from
  /// the heap. Throws InsufficientMemoryException when a block (or a large
  /// element) cannot be obtained; nothing has changed then. The element is not
  /// cleared.
  static void *allocate(std::size_t size);
  /// element may be null; otherwise it came from allocate(size).
  static void deallocate(void *element, std::size_t size) noexcept;
  /// Gives back head..tail inclusive, linked through their first words, in one
  /// splice: the chain stands, in its own order, before the elements that were
  /// free before. REQUIRES: head and tail not null, tail reachable from head.
  static void deallocateChain(void *head, void *tail,
                              std::size_t size) noexcept;

  /// Slot width of a size class: size rounded up to a whole word.
  static constexpr std::size_t slotWidth(std::size_t size) {
    return (size + wordSize - 1) / wordSize * wordSize;
  }
  /// Elements that one block holds for a size class.
  static constexpr std::size_t elementsPerBlock(std::size_t size) {
    return blockSize / slotWidth(size) - 1;
  }

  /// Introspection for tests and measurements.
  /// The block obtained last, or null.
  static const void *newestBlock() noexcept { return blocks; }
  /// Blocks obtained since the last setUp.
  static std::int64_t blockCount() noexcept { return blocksObtained; }
  /// First free element of a size class, or null.
  static const void *freeListHead(std::size_t size) noexcept;

private:
  /// Replaces free list size with the elements of one new block.
  static void refill(std::size_t size);

  static void **freeLists;
  static void *blocks;
  static std::int64_t blocksObtained;
};

/// Counts its live instances and keeps the pool live while there is one. Every
/// translation unit that includes this header holds one, constructed before
/// the unit's own static objects and destroyed after them (the nifty counter).
/// That solves the static initialization order problem: a static object in
/// any unit may use the pool from its constructor to its destructor.
class PoolInitializer {
public:
  PoolInitializer();
  ~PoolInitializer();
  PoolInitializer(const PoolInitializer &) = delete;
  PoolInitializer &operator=(const PoolInitializer &) = delete;

  /// Live instances, for tests.
  static std::int32_t liveCount() noexcept;
};

static PoolInitializer poolInitializer;

} // namespace tamo

#endif
