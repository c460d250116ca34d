// commandMain: a command's main, from its command line to its exit status,
// the same for every command.
#ifndef STABBING_COMMANDS_COMMON_COMMAND_MAIN_H
#define STABBING_COMMANDS_COMMON_COMMAND_MAIN_H

#include "support/tool_main.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace stabbing::commands {

/// Parses argv[1..argc-1] with parse, prints usage(program) for --help or
/// runs the command on standard output; under support::runTool, so that a
/// bad command line exits 2, a file that cannot be read 1 and memory
/// running out 3, each with one line on standard error.
template <class Options>
int commandMain(int argc, const char *const *argv, const char *program,
                Options (*parse)(int, const char *const *),
                std::string (*usage)(std::string_view),
                int (*run)(const Options &, int, std::FILE *, const char *)) {
#if defined(__GLIBC__)
  // Each thread would get a malloc arena of its own, which keeps what the
  // thread freed: two shared arenas keep the peak near one thread's.
  mallopt(M_ARENA_MAX, 2);
#endif
  return support::runTool(program, [&]() -> int {
    const Options options = parse(argc, argv);
    if (options.common.help)
      return support::printAndFinish(program, usage(program));
    return run(options, STDOUT_FILENO, stderr, program);
  });
}

} // namespace stabbing::commands

#endif
