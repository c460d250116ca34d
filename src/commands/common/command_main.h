// runCommand: the body of a command's main, shared by every command.
#ifndef STABBING_COMMANDS_COMMON_COMMAND_MAIN_H
#define STABBING_COMMANDS_COMMON_COMMAND_MAIN_H

#include "support/tool_main.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace stabbing::commands {

/// Runs body() under support::runTool (a bad command line exits 2, a file
/// that cannot be read 1, memory running out 3, each with one line on
/// standard error).
template <class Body> int runCommand(const char *program, Body body) {
#if defined(__GLIBC__)
  // Each thread would get a malloc arena of its own, which keeps what the
  // thread freed: two shared arenas keep the peak near one thread's.
  mallopt(M_ARENA_MAX, 2);
#endif
  return support::runTool(program, body);
}

} // namespace stabbing::commands

#endif
