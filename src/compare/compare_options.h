// CompareOptions: the command line of stabbing-compare.
#ifndef TAMO_COMPARE_COMPARE_OPTIONS_H
#define TAMO_COMPARE_COMPARE_OPTIONS_H

#include "data/interval_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamo::compare {

/// Where the queries come from: points (a file's, drawn, or the starts of a
/// file's intervals), or the intervals of a file as closed query intervals.
enum class PointSource { file, randomDraw, startsOf, overlaps };

struct CompareOptions {
  std::string intervalsPath;
  std::optional<stabbing::data::FileFormat>
      intervalsFormat; // none: by extension
  PointSource pointSource = PointSource::file;
  /// The POINTS file, the --starts-of file or the --overlaps file.
  std::string pointsPath;
  std::optional<stabbing::data::FileFormat> pointsFormat;
  std::int64_t randomPoints = 0;
  std::uint64_t seed = 1;
  std::string dataset;                 // empty: the intervals file's base name
  std::string tsvPath;                 // empty: no TSV
  std::vector<std::string> structures; // empty: all
  std::string only;                    // empty: all
  double minSeconds = 0.2;
  double bruteForceLimit = 2e9;
  bool quiet = false;
  bool help = false;
  bool list = false;
  bool json = false;          // --list as JSON
  std::string breakStructure; // test hook: empty for none
  std::string failStructure;  // test hook: its build throws; empty for none

  /// Whether the queries are intervals (--overlaps) rather than points.
  bool intervalQueries() const { return pointSource == PointSource::overlaps; }
};

/// Reads argv[1..argc-1]; throws std::invalid_argument with a message for a
/// bad command line.
CompareOptions parseCompareOptions(int argc, const char *const *argv);

/// Whether pattern is a valid POSIX extended regular expression, and
/// whether it matches somewhere in text (as --only uses it).
bool validPattern(const std::string &pattern);
bool patternFoundIn(const std::string &pattern, const std::string &text);

/// The text --help prints.
const char *compareUsage();

/// The data set name for a path: its base name without .gz and without the
/// format's extension.
std::string datasetNameOf(const std::string &path);

} // namespace tamo::compare

#endif
