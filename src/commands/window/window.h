// stabbing window: the B records within a window around each A record, as
// bedtools window writes them.
#ifndef STABBING_COMMANDS_WINDOW_WINDOW_H
#define STABBING_COMMANDS_WINDOW_WINDOW_H

#include "commands/common/command_line.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace stabbing::commands {

/// What is written for each record of A.
enum class WindowReport {
  pairs, ///< A's line and B's line for each B record in the window
  any,   ///< -u: A's line once when its window holds any
  none,  ///< -v: A's line when its window holds none
  count, ///< -c: A's line and the number in its window
};

struct WindowOptions {
  CommonOptions common;
  std::int64_t left = 1000, right = 1000; ///< -w, or -l and -r
  bool byStrand = false;                  ///< -sw: left is upstream
  StrandRule strands = StrandRule::any;   ///< -sm, -Sm
  WindowReport report = WindowReport::pairs;
};

/// Reads argv[1..argc-1]; throws std::invalid_argument for a bad command
/// line.
WindowOptions parseWindowOptions(int argc, const char *const *argv);
std::string windowUsage(std::string_view program);

/// Indexes the -b files, then streams A and writes what each window holds.
/// Returns the exit status (see streamBlocks); throws DataError for an
/// unreadable or malformed -b file.
int runWindow(const WindowOptions &options, int output, std::FILE *errors,
              const char *program);

/// The whole command; returns the exit status.
int windowMain(int argc, const char *const *argv, const char *program);

} // namespace stabbing::commands

#endif
