// MergeOptions: the command line of stabbing merge.
#ifndef STABBING_COMMANDS_MERGE_MERGE_OPTIONS_H
#define STABBING_COMMANDS_MERGE_MERGE_OPTIONS_H

#include "commands/common/command_line.h"
#include "commands/merge/column_operation.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stabbing::commands {

struct MergeOptions {
  CommonOptions common;      ///< -i (as aPath), -header, --format-a
  std::int64_t distance = 0; ///< -d: the gap allowed; negative asks overlap
  bool byStrand = false;     ///< -s: each strand merged apart
  char onlyStrand = '\0';    ///< -S + or -S -: that strand alone
  std::vector<ColumnOperation> columns; ///< -c and -o, paired
  SummaryFormat format;                 ///< -prec, -delim
};

/// Reads argv[1..argc-1]; throws std::invalid_argument for a bad command
/// line.
MergeOptions parseMergeOptions(int argc, const char *const *argv);

std::string mergeUsage(std::string_view program);

} // namespace stabbing::commands

#endif
