// stabbing-intersect: which records of one interval file overlap those of
// others, answered from the interval index.
#include "intersect/intersect_options.h"
#include "intersect/intersect_run.h"

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <new>
#include <stdexcept>

int main(int argc, char **argv) {
  using namespace tamo::intersect;
#if defined(__GLIBC__)
  // Each thread would get a malloc arena of its own, which keeps what the
  // thread freed: with many threads the peak grows by megabytes a thread.
  // Two shared arenas keep it near the one-thread peak, at no cost in time
  // that could be measured (the threads allocate a few times a block).
  mallopt(M_ARENA_MAX, 2);
#endif
  try {
    const IntersectOptions options = parseIntersectOptions(argc, argv);
    if (options.help) {
      std::fputs(intersectUsage(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return runIntersect(options, STDOUT_FILENO, stderr);
  } catch (const std::invalid_argument &error) {
    std::fprintf(stderr,
                 "stabbing-intersect: %s\n(see stabbing-intersect --help)\n",
                 error.what());
    return 2;
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "stabbing-intersect: out of memory\n");
    return 3;
  } catch (const std::exception &error) {
    std::fprintf(stderr, "stabbing-intersect: %s\n", error.what());
    return 1;
  }
}
