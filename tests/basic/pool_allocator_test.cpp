// Tests of the pool allocator: block layout, slot order and free lists.
#include "basic/pool_allocator.h"

#include "basic/exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tamo {
namespace {

using Pool = PoolAllocator;

// Gives addresses a byte unit, so that a slot's offset in its block can be checked against
// multiples of the slot width.
const unsigned char *bytesOf(const void *p) {
  return static_cast<const unsigned char *>(p);
}

// Reads the link stored at the start of raw memory. memcpy avoids reading the bytes through a
// pointer type that may not match what was stored there.
const void *firstWord(const void *slot) {
  const void *link;
  std::memcpy(&link, slot, sizeof link);
  return link;
}

TEST(PoolAllocatorTest, SlotWidthsAndElementsPerBlock) {
  // Widths are rounded up to whole words: one byte still takes a full word, and one byte more than
  // a word takes two.
  EXPECT_EQ(Pool::slotWidth(1), Pool::wordSize);
  EXPECT_EQ(Pool::slotWidth(Pool::wordSize), Pool::wordSize);
  EXPECT_EQ(Pool::slotWidth(Pool::wordSize + 1), 2 * Pool::wordSize);
  if (Pool::wordSize == 8) { // the list element sizes of a 64-bit target
    // 8188 / 24 = 341 and 8188 / 32 = 255, each less the one slot at the start of the block that
    // holds the link to the older block.
    EXPECT_EQ(Pool::elementsPerBlock(24), 340u);
    EXPECT_EQ(Pool::elementsPerBlock(32), 254u);
  }
  // The division uses the rounded width, not the size asked for: with 8-byte words 12 becomes 16,
  // giving 511 - 1 = 510.
  EXPECT_EQ(Pool::elementsPerBlock(12), 8188u / Pool::slotWidth(12) - 1);
}

// Each test uses a size class of its own: the pool is shared by the whole
// test program, and refill only happens on an empty free list.
TEST(PoolAllocatorTest, NewBlockHandsOutSlotsLowestFirst) {
  constexpr std::size_t size = 40;
  const std::size_t width = Pool::slotWidth(size);
  const std::size_t perBlock = Pool::elementsPerBlock(size);
  // Read before the first allocation, since the new block must later link back to this one.
  const void *olderBlock = Pool::newestBlock();

  std::vector<void *> taken;
  // Takes exactly one block's worth, which leaves the free list empty again and forces the next
  // request to open another block.
  for (std::size_t i = 0; i < perBlock; ++i)
    taken.push_back(Pool::allocate(size));
  const void *block = Pool::newestBlock();
  ASSERT_NE(block, olderBlock);
  EXPECT_EQ(firstWord(block), olderBlock);
  // Slot 0 holds the block link, so allocation i lies at (i + 1) * width: with width 40, the first
  // is at byte 40 and the second at byte 80.
  for (std::size_t i = 0; i < perBlock; ++i)
    ASSERT_EQ(bytesOf(taken[i]), bytesOf(block) + (i + 1) * width) << i;

  const std::int64_t blocksBefore = Pool::blockCount();
  void *next = Pool::allocate(size);
  EXPECT_EQ(Pool::blockCount(), blocksBefore + 1);
  EXPECT_EQ(firstWord(Pool::newestBlock()), block);
  EXPECT_EQ(bytesOf(next), bytesOf(Pool::newestBlock()) + width);
}

TEST(PoolAllocatorTest, SizeClassesDrawOnSeparateBlocks) {
  // Both sizes must start with empty free lists, so that each request opens a block. newestBlock
  // is read after each one, before the next can replace it.
  void *a = Pool::allocate(48);
  const void *blockA = Pool::newestBlock();
  void *b = Pool::allocate(56);
  const void *blockB = Pool::newestBlock();
  EXPECT_NE(blockA, blockB);
  EXPECT_EQ(bytesOf(a), bytesOf(blockA) + Pool::slotWidth(48));
  EXPECT_EQ(bytesOf(b), bytesOf(blockB) + Pool::slotWidth(56));
}

TEST(PoolAllocatorTest, FreeListsAreLastInFirstOut) {
  constexpr std::size_t size = 64;
  void *e = Pool::allocate(size);
  Pool::deallocate(e, size);
  // The slot freed last is handed out first, so the same address returns at once.
  EXPECT_EQ(Pool::allocate(size), e);

  const void *headBefore = Pool::freeListHead(size);
  // Giving back null must leave the free list as it was.
  Pool::deallocate(nullptr, size);
  EXPECT_EQ(Pool::freeListHead(size), headBefore);
}

TEST(PoolAllocatorTest, ChainGoesBackInItsOwnOrderBeforeTheFreeOnes) {
  constexpr std::size_t size = 72;
  void *e1 = Pool::allocate(size);
  void *e2 = Pool::allocate(size);
  void *e3 = Pool::allocate(size);
  // With three slots taken from a new block of this size many remain, so this head is a real slot
  // that the fourth allocation can return.
  const void *freeBefore = Pool::freeListHead(size);
  std::memcpy(e1, &e2, sizeof e2); // linked through their first words
  std::memcpy(e2, &e3, sizeof e3);
  // e3's link has not been written by the test. That the fourth allocation yields the old head
  // shows that deallocateChain joined the chain's end to the free list.
  Pool::deallocateChain(e1, e3, size);
  EXPECT_EQ(Pool::allocate(size), e1);
  EXPECT_EQ(Pool::allocate(size), e2);
  EXPECT_EQ(Pool::allocate(size), e3);
  EXPECT_EQ(Pool::allocate(size), freeBefore);
}

TEST(PoolAllocatorTest, LargeSizesComeFromTheHeap) {
  const std::int64_t blocksBefore = Pool::blockCount();
  void *single = Pool::allocate(300);
  std::memset(single, 0, 300);
  Pool::deallocate(single, 300);

  void *first = Pool::allocate(256);
  void *second = Pool::allocate(256);
  void *stop = nullptr;
  std::memcpy(first, &second, sizeof second);
  // Here the last element's link is written too, so the chain ends both at the pointer passed as
  // its last and at a null link.
  std::memcpy(second, &stop, sizeof stop);
  Pool::deallocateChain(first, second, 256); // leak-free under sanitizers
  // Neither 300 nor 256 bytes may have opened a pool block, whether given back singly or as a
  // chain.
  EXPECT_EQ(Pool::blockCount(), blocksBefore);
}

TEST(PoolInitializerTest, CountsItsUsersAndKeepsThePoolLive) {
  // Other initializers may be alive in the program, so the test compares with this starting count
  // instead of a fixed number.
  const std::int32_t before = PoolInitializer::liveCount();
  ASSERT_GE(before, 1); // this file's own initializer
  {
    // The inner scope ends the three lifetimes before the count is read again; the pool must still
    // serve requests afterwards.
    PoolInitializer a, b, c;
    EXPECT_EQ(PoolInitializer::liveCount(), before + 3);
  }
  EXPECT_EQ(PoolInitializer::liveCount(), before);
  void *e = Pool::allocate(16);
  Pool::deallocate(e, 16);
}

// Must run last in this program: it discards every block.
TEST(PoolAllocatorTest, ZZSetUpStartsAfresh) {
  // Slots obtained before this point belong to discarded blocks and must not be used or given back
  // afterwards.
  Pool::tearDown();
  Pool::setUp();
  for (std::size_t size = 0; size < Pool::sizeClassCount; ++size)
    ASSERT_EQ(Pool::freeListHead(size), nullptr) << size;
  EXPECT_EQ(Pool::newestBlock(), nullptr);
  EXPECT_EQ(Pool::blockCount(), 0);
  void *e = Pool::allocate(24);
  EXPECT_EQ(bytesOf(e), bytesOf(Pool::newestBlock()) + Pool::slotWidth(24));
  // The first block after a fresh start has no older one to link to, so its first word is null.
  EXPECT_EQ(firstWord(Pool::newestBlock()), nullptr);
}

} // namespace
} // namespace tamo
