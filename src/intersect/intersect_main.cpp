// The intersect command from its command line to its exit status.
#include "intersect/intersect_options.h"
#include "intersect/intersect_run.h"
#include "support/tool_main.h"

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>

namespace stabbing::intersect {

int intersectMain(int argc, const char *const *argv, const char *program) {
#if defined(__GLIBC__)
  // Each thread would get a malloc arena of its own, which keeps what the
  // thread freed: with many threads the peak grows by megabytes a thread.
  // Two shared arenas keep it near the one-thread peak, at no cost in time
  // that could be measured (the threads allocate a few times a block).
  mallopt(M_ARENA_MAX, 2);
  // Memory freed is kept for what comes next (B's records waiting for their
  // index, then the index) rather than given back and taken anew: a page
  // touched the first time costs as much as parsing a few lines.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  return support::runTool(program, [&]() -> int {
    const IntersectOptions options = parseIntersectOptions(argc, argv);
    if (options.help)
      return support::printAndFinish(program, intersectUsage(program));
    return runIntersect(options, STDOUT_FILENO, stderr, program);
  });
}

} // namespace stabbing::intersect
