// ResultRow and where it goes: the table on standard output and the TSV.
#ifndef TAMO_COMPARE_RESULT_TABLE_H
#define TAMO_COMPARE_RESULT_TABLE_H

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tamo::compare {

/// One row of the results, one per structure.
struct ResultRow {
  std::string dataset;
  std::string structure;
  std::int64_t intervals = 0;
  std::int64_t points = 0;  // the query points, or the query intervals
  std::int64_t results = 0; // (query, interval) pairs of one pass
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
  /// Counting the intervals overlapping each query interval without listing
  /// them, in the queries' order and in random order (--overlaps only); nan
  /// for a structure without a count of its own.
  double countNsPerQuery = NAN;
  double countNsPerQueryRandom = NAN;
  /// Empty when measured; else why the structure (a peer) failed, and
  /// nothing above but the first four columns holds.
  std::string failure;
  /// The bytes held part by part, where the structure tells.
  std::vector<std::pair<std::string, std::int64_t>> bytesByPart;
  /// Empty when measured; else why the structure was not run (it has no
  /// interval query), and nothing above but the first four columns holds.
  std::string leftOut;
};

/// The TSV header line, without its line end; withCounts (--overlaps) adds
/// count_ns_per_query and count_ns_per_query_random at its end.
std::string tsvHeader(bool withCounts);
std::string tsvLine(const ResultRow &row, bool withCounts);

/// The table on standard output: one row per structure, the name column as
/// wide as the longest name; withCounts adds the two count columns.
void printTable(const std::vector<ResultRow> &rows, bool withCounts);
/// Prints, under the table, the bytes per interval of each part for the
/// structures that tell them.
void printParts(const std::vector<ResultRow> &rows);

/// The --tsv file, opened before anything is read so that a path that cannot
/// be written stops the run at once. A file it had to create is removed
/// again when no results are written; one that existed is left as it was.
class TsvOutput {
public:
  /// Opens path (nothing to do for an empty path); throws OutputError.
  explicit TsvOutput(std::string path);
  ~TsvOutput();
  TsvOutput(const TsvOutput &) = delete;
  TsvOutput &operator=(const TsvOutput &) = delete;

  /// An output that cannot be opened or written.
  struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  /// Writes the header and rows over what the file held; false, having said
  /// why, when that fails. Does nothing without a path.
  bool write(const std::vector<ResultRow> &rows, bool withCounts);

private:
  bool failed() const;

  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool written_ = false;
};

} // namespace tamo::compare

#endif
