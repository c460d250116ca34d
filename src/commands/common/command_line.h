// CommonOptions: the options the commands share (the files, strands,
// fractions, header, threads), read and explained in one place.
#ifndef STABBING_COMMANDS_COMMON_COMMAND_LINE_H
#define STABBING_COMMANDS_COMMON_COMMAND_LINE_H

#include "commands/common/overlap_rule.h"
#include "commands/common/strand.h"
#include "intersect/indexed_records.h"
#include "support/option_reader.h"

#include <stabbing/interval_reader.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace stabbing::commands {

/// Which of the shared options a command takes.
enum SharedOption : unsigned {
  takesA = 1,         ///< -a FILE (merge reads -i itself into aPath)
  takesB = 2,         ///< -b FILE [FILE ...], -sorted (ignored)
  takesStrands = 4,   ///< -s, -S
  takesFractions = 8, ///< -f, -F, -r
  takesHeader = 16,   ///< -header
  takesThreads = 32,  ///< --threads, --block-records
  takesFormats = 64,  ///< --format-a, --format-b
};

struct CommonOptions {
  std::string aPath; ///< "-" for standard input (also given as "stdin")
  std::vector<std::string> bPaths;
  std::optional<FileFormat> aFormat, bFormat; // none: by file name
  StrandRule strands = StrandRule::any;
  FractionOptions fractions;
  bool header = false;
  unsigned threads = 1; ///< 0: one per processor
  std::size_t blockRecords = 4096;
  bool help = false;
};

/// A file name as given, with bedtools' "stdin" read as "-".
std::string inputPath(std::string_view given);

/// When the argument args holds is -h/--help or one of the shared options in
/// `accepted` (a set of SharedOption), reads it (and its values) into
/// options and returns true; false leaves both alone. Throws
/// std::invalid_argument for a bad value.
bool readSharedOption(support::OptionReader &args, unsigned accepted,
                      CommonOptions &options);

/// Throws std::invalid_argument for the argument args holds, which no
/// option of the command took: an unknown option or a stray argument.
[[noreturn]] void rejectArgument(const support::OptionReader &args);

/// Throws std::invalid_argument naming what is missing or wrong once every
/// argument is read: -a (aOption names it, "-a" or "-i") and -b when taken,
/// standard input read twice, a format that does not follow from a name,
/// fractions out of range.
void checkSharedOptions(const CommonOptions &options, unsigned accepted,
                        const char *aOption = "-a");

/// The format of a file: as given, else as its name says; standard input is
/// BED unless given. REQUIRES: checkSharedOptions passed.
FileFormat formatOfInput(const std::string &path,
                         const std::optional<FileFormat> &given);

/// The -b files with their formats. REQUIRES: checkSharedOptions passed.
std::vector<intersect::InputFile> bFilesOf(const CommonOptions &options);

/// The lines --help gives the shared options in `accepted`.
std::string sharedUsage(unsigned accepted);

/// The paragraph of every command's --help on the files it reads.
extern const char *const filesUsage;
/// The end of every command's --help: the exit statuses.
extern const char *const exitStatusUsage;

} // namespace stabbing::commands

#endif
