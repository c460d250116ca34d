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
  // Each thread would get a malloc arena of its own, which keeps what the
  // thread freed: with many threads the peak grows by megabytes a thread.
  // Two shared arenas keep it near the one-thread peak, at no cost in time
  // that could be measured (the threads allocate a few times a block).
  mallopt(M_ARENA_MAX, 2);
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
