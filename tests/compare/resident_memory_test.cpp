/*
 * Checks the process measurements against changes of known size: a large block mapped and released
 * must raise the peak resident size, a reset must bring that peak down again, and one more running
 * thread must raise the thread count by one.
 */
#include "compare/resident_memory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using tamo::compare::peakResidentBytes;
using tamo::compare::resetPeakResident;
using tamo::compare::threadCount;

// 96 MiB, or 100663296 bytes. The tests ask for half of it, which leaves 48 MiB for whatever else
// moves the resident size.
constexpr std::size_t kBlock = std::size_t{96} << 20;

/// Maps, touches and unmaps kBlock bytes, so the resident size rises by about
/// that much and falls back at once.
void touchAndRelease() {
  // Mapped directly instead of through the allocator, which might keep the memory after it is
  // freed. Anonymous pages become resident when written, hence the memset before the unmapping.
  void *block = mmap(nullptr, kBlock, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  std::memset(block, 1, kBlock);
  munmap(block, kBlock);
}

TEST(ResidentMemoryTest, ResetForgetsAnEarlierPeak) {
  if (!std::ofstream("/proc/self/clear_refs"))
    GTEST_SKIP() << "this system does not let a process reset its peak";
  resetPeakResident();
  const std::int64_t before = peakResidentBytes();
  touchAndRelease();
  const std::int64_t withBlock = peakResidentBytes();
  EXPECT_GE(withBlock, before + static_cast<std::int64_t>(kBlock) / 2);

  resetPeakResident();
  const std::int64_t afterReset = peakResidentBytes();
  EXPECT_LT(afterReset, withBlock - static_cast<std::int64_t>(kBlock) / 2)
      << "the peak of a structure measured earlier must not carry over";
}

// The comparison's thread column: a thread pool that a library keeps shows.
TEST(ResidentMemoryTest, ThreadCountSeesAnotherThread) {
  const std::int64_t alone = threadCount();
  EXPECT_GE(alone, 1);
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false, release = false;
  std::thread other([&] {
    // Both flags change under the mutex and both waits test them, so a notification sent before
    // the other side waits is not lost.
    std::unique_lock lock(mutex);
    started = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started; });
  }
  // The other thread is still waiting for release, so it is certain to exist while being counted.
  // EXPECT lets the test go on to the join after a failure; destroying an unjoined thread would
  // end the process.
  EXPECT_EQ(threadCount(), alone + 1);
  {
    const std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  other.join();
}

} // namespace
