// IntersectOptions: the command line of stabbing-intersect.
#ifndef STABBING_INTERSECT_INTERSECT_OPTIONS_H
#define STABBING_INTERSECT_INTERSECT_OPTIONS_H

#include <stabbing/interval_reader.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stabbing::intersect {

/// What is written for each record of A.
enum class Report {
  pairs, ///< a line per overlapping pair (default, -wa, -wb, -wa -wb)
  count, ///< -c: A's line and its number of overlaps
  any,   ///< -u: A's line once when it overlaps anything
  none,  ///< -v: A's line when it overlaps nothing
};

/// Which strands an overlap needs (-s, -S).
enum class StrandRule { any, same, opposite };

struct IntersectOptions {
  std::string aPath; ///< "-" for standard input (also given as "stdin")
  std::vector<std::string> bPaths;
  std::optional<FileFormat> aFormat, bFormat; // none: by file name
  Report report = Report::pairs;
  bool writeA = false;       ///< -wa: A's line instead of the overlapping part
  bool writeB = false;       ///< -wb: B's line after A's part
  bool writeOverlap = false; ///< -wo, -wao: the overlap's bases last
  bool leftJoin = false;     ///< -wao, -loj: A without overlaps, once
  bool countPerFile = false; ///< -C: -c's count per -b file
  StrandRule strand = StrandRule::any;
  std::optional<std::string> fraction;  ///< -f as given: of A
  std::optional<std::string> fractionB; ///< -F as given: of B
  bool reciprocal = false;              ///< -r: -f of B too
  bool either = false;                  ///< -e: -f or -F suffices
  bool split = false;                   ///< -split: BED12 blocks
  std::vector<std::string> names;       ///< -names: one per -b file
  bool fileNames = false;               ///< -filenames
  bool sortOut = false;                 ///< -sortout
  bool sorted = false;                  ///< -sorted: one sweep
  std::optional<std::string> genome;    ///< -g: the sequences' order
  bool header = false;                  ///< -header
  bool quiet = false;                   ///< --quiet: no progress line
  bool version = false;                 ///< --version
  bool bedtools = false;                ///< --bedtools
  unsigned threads = 1;                 ///< 0: one per processor
  std::size_t blockRecords = 4096;
  bool timings = false; ///< --timings: each phase's time on standard error
  bool help = false;
};

/// Reads argv[1..argc-1]; throws std::invalid_argument with a message for a
/// bad command line.
IntersectOptions parseIntersectOptions(int argc, const char *const *argv);

/// The format of a file: as given, else as its name says; standard input
/// ("-") is BED, as in bedtools. None when neither tells.
std::optional<FileFormat> formatOf(const std::string &path,
                                   const std::optional<FileFormat> &given);

/// The text --help prints, for the command named program.
std::string intersectUsage(std::string_view program);

} // namespace stabbing::intersect

#endif
