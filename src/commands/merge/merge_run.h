// runMerge: stabbing merge's work, from the options to the output.
#ifndef STABBING_COMMANDS_MERGE_MERGE_RUN_H
#define STABBING_COMMANDS_MERGE_MERGE_RUN_H

#include "commands/merge/merge_options.h"

#include <cstdio>

namespace stabbing::commands {

/// Reads the whole file, sorts its records by sequence, strand (with -s) and
/// start unless they come so, and writes each merged interval. Returns the
/// exit status: 0, or 1 after a message on errors for a failed write.
/// Throws DataError for an unreadable or malformed file, before anything is
/// written.
int runMerge(const MergeOptions &options, int output, std::FILE *errors,
             const char *program);

/// The whole command: argv[1..argc-1] are its arguments, program its name
/// in messages and in --help. Returns the exit status.
int mergeMain(int argc, const char *const *argv, const char *program);

} // namespace stabbing::commands

#endif
