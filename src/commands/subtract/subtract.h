// stabbing subtract: the parts of A's records that no B record covers, as
// bedtools subtract writes them.
#ifndef STABBING_COMMANDS_SUBTRACT_SUBTRACT_H
#define STABBING_COMMANDS_SUBTRACT_SUBTRACT_H

#include "commands/common/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace stabbing::commands {

/// What becomes of an A record that B records overlap.
enum class Removal {
  parts,        ///< default: the parts the B records cover
  whole,        ///< -A: the whole record, when any B record counts
  wholeByTotal, ///< -N: the whole record, when all B records together
                ///< cover -f of it
};

struct SubtractOptions {
  CommonOptions common;
  Removal removal = Removal::parts;
};

/// Reads argv[1..argc-1]; throws std::invalid_argument for a bad command
/// line.
SubtractOptions parseSubtractOptions(int argc, const char *const *argv);
std::string subtractUsage(std::string_view program);

/// Indexes the -b files, then streams A and writes, for each record, the
/// parts (or the whole) that remain. Returns the exit status (see
/// streamBlocks); throws DataError for an unreadable or malformed -b file.
int runSubtract(const SubtractOptions &options, int output, std::FILE *errors,
                const char *program);

/// The whole command; returns the exit status.
int subtractMain(int argc, const char *const *argv, const char *program);

} // namespace stabbing::commands

#endif
