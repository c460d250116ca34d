// The index command: an interval file's records written as a saved index,
// their lines beside it, for intersect to answer from without indexing.
#ifndef STABBING_INDEX_COMMAND_INDEX_COMMAND_H
#define STABBING_INDEX_COMMAND_INDEX_COMMAND_H

#include <optional>
#include <stabbing/interval_reader.h>
#include <string>
#include <string_view>

namespace stabbing::index_command {

/// What the command line asks.
struct IndexOptions {
  std::string input, output;
  std::optional<FileFormat> format; ///< none: by the input's name
  bool bedtools = false;            ///< zero-length records as bedtools
  unsigned threads = 1;             ///< 0: one per processor
  bool help = false;
};

/// Reads argv[1..argc-1]; throws std::invalid_argument with a message for a
/// bad command line.
IndexOptions parseIndexOptions(int argc, const char *const *argv);
std::string indexUsage(std::string_view program);

/// `stabbing index`: the command from its arguments to its exit status.
int indexMain(int argc, const char *const *argv, const char *program);

} // namespace stabbing::index_command

#endif
