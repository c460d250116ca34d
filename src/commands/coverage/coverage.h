// stabbing coverage: how much of each A record the B records cover, as
// bedtools coverage writes it.
#ifndef STABBING_COMMANDS_COVERAGE_COVERAGE_H
#define STABBING_COMMANDS_COVERAGE_COVERAGE_H

#include "commands/common/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace stabbing::commands {

/// What is written for each record of A.
enum class CoverageReport {
  summary,   ///< count, bases covered, length, fraction covered
  counts,    ///< -counts: the count alone
  histogram, ///< -hist: a line per depth, then the depths over all of A
  perBase,   ///< -d: a line per base with its depth
};

struct CoverageOptions {
  CommonOptions common;
  CoverageReport report = CoverageReport::summary;
};

/// Reads argv[1..argc-1]; throws std::invalid_argument for a bad command
/// line.
CoverageOptions parseCoverageOptions(int argc, const char *const *argv);
std::string coverageUsage(std::string_view program);

/// Indexes the -b files, then streams A and writes each record's coverage.
/// Returns the exit status (see streamBlocks); throws DataError for an
/// unreadable or malformed -b file.
int runCoverage(const CoverageOptions &options, int output, std::FILE *errors,
                const char *program);

/// The whole command; returns the exit status.
int coverageMain(int argc, const char *const *argv, const char *program);

} // namespace stabbing::commands

#endif
