// The pool allocator's blocks, free lists and nifty counter.
#include "basic/pool_allocator.h"

#include "basic/exception.h"

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define TAMO_POISON_FREE_SLOTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMO_POISON_FREE_SLOTS 1
#endif
#endif

#ifdef TAMO_POISON_FREE_SLOTS
#include <sanitizer/asan_interface.h>
#endif

namespace tamo {

void **PoolAllocator::freeLists = nullptr;
void *PoolAllocator::blocks = nullptr;
std::int64_t PoolAllocator::blocksObtained = 0;

namespace {

// Initialized with a constant, so it is already zero before any static object's constructor runs;
// the counting relies on that.
std::int32_t initializerCount = 0;

// Links live in raw slot storage; they are read and written through memcpy so
// that no object of the wrong type is ever accessed.
void *loadLink(const void *slot) {
  void *link;
  std::memcpy(&link, slot, sizeof link);
  return link;
}

void storeLink(void *slot, void *link) {
  std::memcpy(slot, &link, sizeof link);
}

void poison([[maybe_unused]] const void *slot,
            [[maybe_unused]] std::size_t width) {
#ifdef TAMO_POISON_FREE_SLOTS
  ASAN_POISON_MEMORY_REGION(slot, width);
#endif
}

void unpoison([[maybe_unused]] const void *slot,
              [[maybe_unused]] std::size_t width) {
#ifdef TAMO_POISON_FREE_SLOTS
  ASAN_UNPOISON_MEMORY_REGION(slot, width);
#endif
}

} // namespace

void PoolAllocator::setUp() {
  // calloc's zeroed table makes every free list start out empty.
  freeLists = static_cast<void **>(std::calloc(sizeClassCount, sizeof(void *)));
  if (freeLists == nullptr)
    throw InsufficientMemoryException();
  blocks = nullptr;
  blocksObtained = 0;
}

void PoolAllocator::tearDown() {
  for (void *block = blocks; block != nullptr;) {
    // The link sits inside the block, so it is read before the block is freed.
    void *older = loadLink(block);
    // Slots still free are poisoned; the whole block is cleared of that before the heap gets it
    // back.
    unpoison(block, blockSize);
    std::free(block);
    block = older;
  }
  blocks = nullptr;
  std::free(freeLists);
  freeLists = nullptr;
}

void PoolAllocator::refill(std::size_t size) {
  // Obtained before any state changes, so a failure leaves the pool as it was.
  auto *block = static_cast<unsigned char *>(std::malloc(blockSize));
  if (block == nullptr)
    throw InsufficientMemoryException();
  storeLink(block, blocks);
  blocks = block;
  ++blocksObtained;

  const std::size_t width = slotWidth(size);
  // With 8-byte words, size 20 has width 24: 8188 / 24 = 341 slots, less the link slot, leaves 340
  // elements.
  const std::size_t last = elementsPerBlock(size);
  for (std::size_t k = 1; k < last; ++k)
    storeLink(block + k * width, block + (k + 1) * width);
  storeLink(block + last * width, nullptr);
  // Comes after the links are written, since poisoned memory must not be touched. Slot 0 stays
  // readable for tearDown.
  poison(block + width, last * width);
  freeLists[size] = block + width;
}

void *PoolAllocator::allocate(std::size_t size) {
  if (size >= sizeClassCount) {
    void *element = std::malloc(size);
    if (element == nullptr)
      throw InsufficientMemoryException();
    return element;
  }
  if (freeLists[size] == nullptr)
    refill(size);
  void *element = freeLists[size];
  // Has to precede loadLink, which reads the slot's first word.
  unpoison(element, slotWidth(size));
  freeLists[size] = loadLink(element);
  return element;
}

void PoolAllocator::deallocate(void *element, std::size_t size) noexcept {
  // Large sizes never entered a free list, and free accepts null.
  if (element == nullptr || size >= sizeClassCount) {
    std::free(element);
    return;
  }
  // The link is stored while the slot may still be written; poisoning comes last.
  storeLink(element, freeLists[size]);
  freeLists[size] = element;
  poison(element, slotWidth(size));
}

void PoolAllocator::deallocateChain(void *head, void *tail,
                                    std::size_t size) noexcept {
  if (size >= sizeClassCount) {
    // Whatever tail links to marks the end, so tail itself is still freed. It is read first
    // because tail's memory is gone by the end of the loop.
    void *const stop = loadLink(tail);
    for (void *element = head; element != stop;) {
      void *following = loadLink(element);
      std::free(element);
      element = following;
    }
    return;
  }
  // Tail now leads into the older free elements, so the walk below must stop at tail rather than
  // at null.
  storeLink(tail, freeLists[size]);
  freeLists[size] = head;
#ifdef TAMO_POISON_FREE_SLOTS
  // Only sanitizer builds pay for walking the chain.
  for (void *element = head;;) {
    void *following = loadLink(element);
    poison(element, slotWidth(size));
    if (element == tail)
      break;
    element = following;
  }
#endif
}

const void *PoolAllocator::freeListHead(std::size_t size) noexcept {
  return freeLists[size];
}

PoolInitializer::PoolInitializer() {
  const std::int32_t old = initializerCount;
  initializerCount = old + 1;
  if (old == 0)
    PoolAllocator::setUp();
}

PoolInitializer::~PoolInitializer() {
  // The last instance to go frees the pool, whichever unit it belongs to.
  if (--initializerCount == 0)
    PoolAllocator::tearDown();
}

std::int32_t PoolInitializer::liveCount() noexcept { return initializerCount; }

} // namespace tamo
