// parallelFor: independent tasks shared out over a few threads.
#ifndef TAMO_INTERSECT_PARALLEL_FOR_H
#define TAMO_INTERSECT_PARALLEL_FOR_H

#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace tamo::intersect {

/// Calls task(k) once for every k in [0, count), on up to `threads` threads
/// (the caller's among them), each taking the next k when it is free, so
/// giving the largest tasks the smallest k balances the load. Waits for all,
/// then rethrows the first failure of any task.
template <class Task>
void parallelFor(unsigned threads, std::size_t count, Task task) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t k = 0; k < count; ++k)
      task(k);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> failures(threads);
  const auto run = [&](unsigned t) {
    try {
      for (std::size_t k; (k = next.fetch_add(1)) < count;)
        task(k);
    } catch (...) {
      failures[t] = std::current_exception();
      next.store(count);
    }
  };
  std::vector<std::thread> helpers;
  const unsigned used =
      static_cast<unsigned>(std::min<std::size_t>(threads, count));
  for (unsigned t = 1; t < used; ++t)
    helpers.emplace_back(run, t);
  run(0);
  for (std::thread &helper : helpers)
    helper.join();
  for (const std::exception_ptr &failure : failures)
    if (failure)
      std::rethrow_exception(failure);
}

} // namespace tamo::intersect

#endif
