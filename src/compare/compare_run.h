// runCompare: loads the files, checks every chosen structure and times it.
#ifndef TAMO_COMPARE_COMPARE_RUN_H
#define TAMO_COMPARE_COMPARE_RUN_H

#include "compare/compare_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tamo::compare {

/// One row of the results, one per structure.
struct ResultRow {
  std::string dataset;
  std::string structure;
  std::int64_t intervals = 0;
  std::int64_t points = 0;
  std::int64_t results = 0; // (point, interval) pairs of one pass
  double readSeconds = 0;
  double buildNsPerInterval = 0;
  double nsPerQuery = 0;
  double nsPerResult = 0;
  double nsPerQueryRandom = 0;
  double nsPerResultRandom = 0;
  std::int64_t bytes = 0;
  std::int64_t peakRssBytes = 0;
  /// The most threads the process had after the build and after the timed
  /// passes: 1 when the structure ran on the comparison's one thread only.
  std::int64_t threads = 1;
  /// Empty when measured; else why the structure (a peer) failed, and
  /// nothing above but the first four columns holds.
  std::string failure;
};

/// The TSV header line, without its line end.
const char *tsvHeader();
std::string tsvLine(const ResultRow &row);

/// Runs the comparison; returns the exit status. Data errors, an output that
/// cannot be written and wrong answers are reported on standard error
/// (status 1); a peer that throws is reported and listed as failed, and the
/// run goes on. Throws std::invalid_argument for a command line that names
/// what does not exist or asks for more points than memory holds.
int runCompare(const CompareOptions &options);

} // namespace tamo::compare

#endif
