// parallelFor and usableProcessors: independent tasks shared out over the
// processors this process may use.
#ifndef STABBING_SUPPORT_PARALLEL_FOR_H
#define STABBING_SUPPORT_PARALLEL_FOR_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace stabbing::support {

/// The processors this process may run on: those of its affinity mask,
/// fewer where a cgroup CPU quota allows less (rounded up); at least 1.
/// Read once, on the first call; any thread may call it.
unsigned usableProcessors();
/// The same, read anew on every call.
unsigned countUsableProcessors();

/// A thread count as tools and the library take it: 0 means one per usable
/// processor.
inline unsigned threadsFor(unsigned asked) {
  return asked == 0 ? usableProcessors() : asked;
}

/// Calls task(k) once for every k in [0, count), on up to `threads` threads
/// (the caller's among them, 0: one per usable processor), each taking the
/// next k when it is free, so giving the largest tasks the smallest k
/// balances the load. Where the system refuses a thread (thread or address
/// space limits), the threads already started and the caller's do the work.
/// Waits for all, then rethrows the failure of the task with the smallest k
/// that failed; after a failure, tasks not yet begun are not begun.
template <class Task>
void parallelFor(unsigned threads, std::size_t count, Task task) {
  threads = threadsFor(threads);
  if (threads <= 1 || count <= 1) {
    for (std::size_t k = 0; k < count; ++k)
      task(k);
    return;
  }
  std::atomic<std::size_t> next{0};
  const auto used =
      static_cast<unsigned>(std::min<std::size_t>(threads, count));
  std::vector<std::exception_ptr> failures(count);
  std::atomic<bool> failed{false};
  const auto run = [&] {
    for (std::size_t k; !failed.load(std::memory_order_relaxed) &&
                        (k = next.fetch_add(1)) < count;) {
      try {
        task(k);
      } catch (...) {
        failures[k] = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
      }
    }
  };
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(used - 1);
    for (unsigned t = 1; t < used; ++t)
      helpers.emplace_back(run);
  } catch (const std::system_error &) {
    // No more threads: those running share the rest.
  } catch (const std::bad_alloc &) {
  }
  run();
  for (std::thread &helper : helpers)
    helper.join();
  for (const std::exception_ptr &failure : failures)
    if (failure)
      std::rethrow_exception(failure);
}

} // namespace stabbing::support

#endif
