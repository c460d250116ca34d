// stabbing closest: the B records nearest each A record, as bedtools closest
// writes them.
#ifndef STABBING_COMMANDS_CLOSEST_CLOSEST_H
#define STABBING_COMMANDS_CLOSEST_CLOSEST_H

#include "commands/common/command_line.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace stabbing::commands {

/// Which records of a distance that several share are reported (-t).
enum class Ties {
  all,   ///< every one
  first, ///< the first in B's order (the smallest start)
  last,  ///< the last
};

/// How distances are signed (-D): by the reference, by A's strand or by
/// B's; unsigned when not given.
enum class Signing { none, reference, byA, byB };

struct ClosestOptions {
  CommonOptions common;  ///< -a, -b, -s, -S, -header, threads
  Ties ties = Ties::all; ///< -t
  bool distance = false; ///< -d: the distance column
  Signing signing = Signing::none;
  bool ignoreOverlaps = false;    ///< -io
  bool ignoreUpstream = false;    ///< -iu
  bool ignoreDownstream = false;  ///< -id
  std::int64_t nearest = 1;       ///< -k
  bool eachFile = true;           ///< -mdb each (default), all
  std::vector<std::string> names; ///< -names, one per -b file
  bool fileNames = false;         ///< -filenames
};

/// Reads argv[1..argc-1]; throws std::invalid_argument for a bad command
/// line.
ClosestOptions parseClosestOptions(int argc, const char *const *argv);
std::string closestUsage(std::string_view program);

/// Indexes the -b files, then streams A and writes each record's nearest B
/// records. Returns the exit status (see streamBlocks); throws DataError
/// for an unreadable or malformed -b file.
int runClosest(const ClosestOptions &options, int output, std::FILE *errors,
               const char *program);

/// The whole command; returns the exit status.
int closestMain(int argc, const char *const *argv, const char *program);

} // namespace stabbing::commands

#endif
