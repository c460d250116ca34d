// Whether heldBytes() tells what an index holds: the growth of the heap while
// an index is built and kept, as the allocator counts it.
#include "index/large_blocks.h"

#include <stabbing/interval_index.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace stabbing {
namespace {

/// Bytes of the heap in use, free memory given back to the system first,
/// and of the large blocks the index maps apart, which malloc does not see.
std::int64_t heapInUse() {
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd) +
         index_internal::largeBlocksInUse();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool allocatorCounts = false; // the sanitizer's allocator
#else
constexpr bool allocatorCounts = true;
#endif

/// Records of every sequence sorted by begin, a thousand positions apart.
std::vector<std::int64_t> begins(std::size_t n) {
  std::vector<std::int64_t> all(n);
  for (std::size_t k = 0; k < n; ++k)
    all[k] = static_cast<std::int64_t>(k % 1000) * 1000;
  return all;
}

// Many sequences' bookkeeping went uncounted (maps of names and codes, a
// forest object with its own arrays per sequence): heldBytes() said 119 MB
// for a million one-record sequences whose index took 700 MB.
TEST(HeldBytesTest, AgreesWithTheHeapWhateverTheSequences) {
  if (!allocatorCounts)
    GTEST_SKIP() << "the allocator is not the one mallinfo2 counts";
  constexpr std::size_t n = 200000;
  const std::vector<std::int64_t> b = begins(n);
  std::vector<std::int64_t> e(n), oneEach(n), shuffled(n), fewEach(n);
  for (std::size_t k = 0; k < n; ++k) {
    e[k] = b[k] + 1 + static_cast<std::int64_t>(k % 5000);
    oneEach[k] = static_cast<std::int64_t>(k);
    fewEach[k] = static_cast<std::int64_t>(k / 7);
  }
  shuffled = oneEach;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(3));
  std::vector<std::string> names(n);
  for (std::size_t k = 0; k < n; ++k)
    names[k] = "scaffold_" + std::to_string(k);
  const struct {
    const char *name;
    std::function<IntervalIndex()> build;
  } cases[] = {
      {"one sequence",
       [&] { return IntervalIndex::fromColumns(Convention::halfOpen, b, e); }},
      {"a sequence per record",
       [&] {
         return IntervalIndex::fromColumns(Convention::halfOpen, b, e, oneEach);
       }},
      {"a named sequence per record, codes out of order",
       [&] {
         return IntervalIndex::fromColumns(Convention::halfOpen, b, e, shuffled,
                                           {}, names);
       }},
      {"seven records a sequence, added one by one",
       [&] {
         IntervalIndex::Builder builder(Convention::closed);
         for (std::size_t k = 0; k < n; ++k)
           builder.add(names[k / 7], b[k], e[k]);
         return builder.build();
       }},
  };
  for (const auto &[name, build] : cases) {
    const std::int64_t before = heapInUse();
    const IntervalIndex index = build();
    const std::int64_t grown = heapInUse() - before;
    if (grown <= 0)
      GTEST_SKIP() << "mallinfo2 counts nothing here";
    EXPECT_NEAR(static_cast<double>(index.heldBytes()),
                static_cast<double>(grown), 0.1 * static_cast<double>(grown))
        << name;
  }
}

} // namespace
} // namespace stabbing
