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
};

/// The TSV header line, without its line end.
const char *tsvHeader();
std::string tsvLine(const ResultRow &row);

/// Runs the comparison; returns the exit status. Data errors and wrong
/// answers are reported on standard error (status 1); throws
/// std::invalid_argument for a command line that names what does not exist.
int runCompare(const CompareOptions &options);

} // namespace tamo::compare

#endif
