// Tests of parallelFor and of the processors it counts: every task once,
// failures passed on, and no end of the process when threads are refused.
#include "support/parallel_for.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace stabbing::support {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool addressSpaceLimitWorks = false; // shadow memory needs more
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool addressSpaceLimitWorks = false;
#else
constexpr bool addressSpaceLimitWorks = true;
#endif
#else
constexpr bool addressSpaceLimitWorks = true;
#endif

TEST(ParallelForTest, RunsEveryTaskOnce) {
  for (unsigned threads : {0u, 1u, 2u, 7u})
    for (std::size_t count : {0u, 1u, 3u, 100u}) {
      std::vector<std::atomic<int>> runs(count);
      parallelFor(threads, count, [&](std::size_t k) { ++runs[k]; });
      for (std::size_t k = 0; k < count; ++k)
        EXPECT_EQ(runs[k].load(), 1) << threads << " threads, task " << k;
    }
}

TEST(ParallelForTest, RethrowsTheFailureOfTheEarliestTask) {
  for (unsigned threads : {1u, 4u}) {
    try {
      parallelFor(threads, 50, [](std::size_t k) {
        if (k == 7 || k == 30)
          throw std::runtime_error("task " + std::to_string(k));
      });
      ADD_FAILURE() << "no failure passed on";
    } catch (const std::runtime_error &error) {
      EXPECT_STREQ(error.what(), "task 7") << threads << " threads";
    }
  }
}

// Threads the system refuses used to leave the started ones joinable, and
// std::terminate ended the process.
TEST(ParallelForTest, RefusedThreadsLeaveTheWorkToThoseRunning) {
  if (!addressSpaceLimitWorks)
    GTEST_SKIP() << "an address-space limit does not work under sanitizers";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for a few thread stacks of 8 MiB, not for a thousand.
    const rlimit limit{256u << 20, 256u << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
      _exit(2);
    std::atomic<std::size_t> done{0};
    parallelFor(1000, 5000, [&](std::size_t) { ++done; });
    _exit(done.load() == 5000 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ParallelForTest, CountsTheProcessorsOfTheAffinityMask) {
  EXPECT_GE(usableProcessors(), 1u);
  EXPECT_EQ(threadsFor(3), 3u);
  EXPECT_EQ(threadsFor(0), usableProcessors());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
      _exit(2);
    _exit(countUsableProcessors() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace stabbing::support
