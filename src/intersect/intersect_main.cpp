// The intersect command from its command line to its exit status.
#include "intersect/intersect_options.h"
#include "intersect/intersect_run.h"
#include "support/tool_main.h"

#include <stabbing/version.h>

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <string>

namespace stabbing::intersect {

int intersectMain(int argc, const char *const *argv, const char *program) {
#if defined(__GLIBC__)
  // Threads share a few malloc arenas: one each would keep what each freed,
  // growing the peak by megabytes a thread, while two make the threads that
  // build B's indexes wait for each other. The threads answering A allocate
  // a few times in all: their buffers are kept from chunk to chunk.
  mallopt(M_ARENA_MAX, 8);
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
    if (options.version)
      return support::printAndFinish(
          program, std::string(program) + " " +
                       std::to_string(STABBING_VERSION_MAJOR) + "." +
                       std::to_string(STABBING_VERSION_MINOR) + "." +
                       std::to_string(STABBING_VERSION_PATCH) + "\n");
    return runIntersect(options, STDOUT_FILENO, stderr, program);
  });
}

} // namespace stabbing::intersect
