// Tests of RangeArray: bounds, element lifetime and refused sizes.
#include "basic/range_array.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace tamo {
namespace {

TEST(RangeArrayTest, EmptyWhenHighBelowLow) {
  RangeArray<int> empty(0, -1);
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.begin(), nullptr);
  EXPECT_EQ(empty.end(), nullptr);
  EXPECT_EQ(empty.count(), 0);
  EXPECT_EQ(empty.low(), 0);
  EXPECT_EQ(empty.high(), -1);

  // The count is taken in 64 bits: INT32_MAX..INT32_MIN must not wrap to a
  // positive size.
  RangeArray<int> reversed(INT32_MAX, INT32_MIN);
  EXPECT_TRUE(reversed.isEmpty());
}

TEST(RangeArrayTest, IndicesRunOverTheInclusiveRange) {
  RangeArray<int> single(0, 0);
  EXPECT_EQ(single.count(), 1);
  single[0] = 7;
  EXPECT_EQ(single[0], 7);

  RangeArray<int> shifted(-3, 4);
  EXPECT_EQ(shifted.count(), 8);
  for (int i = -3; i <= 4; ++i)
    shifted[i] = i * 10;
  EXPECT_EQ(shifted.begin()[0], -30);
  EXPECT_EQ(shifted.end() - shifted.begin(), 8);
  EXPECT_EQ(shifted[4], 40);

  // Storage at the far end of the int32 range: no pointer below the block is
  // formed for a large low bound.
  RangeArray<int> high(INT32_MAX - 1, INT32_MAX);
  high[INT32_MAX] = 5;
  EXPECT_EQ(high.begin()[1], 5);
}

TEST(RangeArrayTest, FilledWithACopyOfTheValue) {
  int target = 0;
  RangeArray<int *> references(0, 20, &target);
  for (int i = 0; i <= 20; ++i)
    EXPECT_EQ(references[i], &target);
  RangeArray<int *> nulls(0, 20);
  for (int i = 0; i <= 20; ++i)
    EXPECT_EQ(nulls[i], nullptr);
}

std::vector<int> destroyed;

struct Tracked {
  static inline int nextId = 0;
  int id = nextId++;
  ~Tracked() { destroyed.push_back(id); }
};

TEST(RangeArrayTest, DestroysElementsInStorageOrder) {
  destroyed.clear();
  Tracked::nextId = 0;
  { RangeArray<Tracked> tracked(5, 8); }
  EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 2, 3}));
}

struct Huge {
  char bytes[1u << 31];
};

// Guards against a byte size computed in 32 bits, which would wrap and
// request a small block for a huge array.
TEST(RangeArrayTest, UnrepresentableSizeRaisesWithoutRequest) {
  EXPECT_THROW((RangeArray<Huge>(INT32_MIN, INT32_MAX)),
               InsufficientMemoryException);
}

} // namespace
} // namespace tamo
