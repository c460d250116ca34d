// Reading and drawing the comparison's inputs.
#include "compare/compare_inputs.h"

#include "compare/reference.h"
#include "data/data_error.h"

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>

namespace tamo::compare {

namespace {

// An explicit format wins over the name, and option is there just to tell the user which flag
// would settle the question.
stabbing::data::FileFormat
formatFor(const std::string &path,
          const std::optional<stabbing::data::FileFormat> &given,
          const char *option) {
  if (given)
    return *given;
  if (const auto format = stabbing::data::formatOfPath(path))
    return *format;
  if (path == "-")
    throw std::invalid_argument(
        std::string("standard input has no name to tell its format by; give ") +
        option);
  throw std::invalid_argument("cannot tell the format of " + path +
                              " from its name; give " + option);
}

/// Bytes a query point takes while the comparison runs: the point, its
/// shuffled copy, its reference digest and its place in the sweep's order.
constexpr double bytesPerPoint =
    2 * sizeof(compare::QueryPoint) + sizeof(Digest) + sizeof(std::size_t);

/// count points drawn over the intervals; a count the memory cannot hold is
/// an error of the option that asked for it.
std::vector<compare::QueryPoint>
drawRandomPoints(const std::vector<stabbing::data::SequenceInterval> &intervals,
                 std::size_t sequences, const CompareOptions &options) {
  // Both handlers are empty on purpose: a failed allocation (bad_alloc) or a size beyond what a
  // vector allows (length_error) falls through to the throw below, so the user sees a bad option
  // value rather than a general out of memory error.
  try {
    return compare::drawPoints(intervals, sequences, options.randomPoints,
                               options.seed);
  } catch (const std::bad_alloc &) {
  } catch (const std::length_error &) {
  }
  throw std::invalid_argument(
      "--random-points: " + std::to_string(options.randomPoints) +
      " points do not fit in memory");
}

/// Sequences with at least one interval.
std::size_t sequencesWithIntervals(const Dataset &dataset) {
  // The dataset has room for the whole dictionary, which the query file is read with too, so some
  // sequences may have no intervals and are not counted.
  return static_cast<std::size_t>(std::count_if(
      dataset.sequences.begin(), dataset.sequences.end(),
      [](const SequenceIntervals &s) { return !s.original.empty(); }));
}

} // namespace

Formats formatsOf(const CompareOptions &options) {
  // A random draw has no second file and an empty pointsPath, which formatFor would reject. The
  // tsv stands in there and readInputs never uses it.
  return {formatFor(options.intervalsPath, options.intervalsFormat, "--format"),
          options.pointSource == PointSource::randomDraw
              ? stabbing::data::FileFormat::tsv
              : formatFor(options.pointsPath, options.pointsFormat,
                          "--points-format")};
}

void checkPointCount(const CompareOptions &options) {
  if (options.pointSource != PointSource::randomDraw)
    return;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  // Computed in double, since a count near the top of the 64-bit range times the bytes per point
  // would overflow an integer.
  const double needed =
      static_cast<double>(options.randomPoints) * bytesPerPoint;
  // sysconf returns -1 for a value it cannot tell. Memory then counts as infinite, so an unknown
  // size rejects nothing and the vector limit below is the bound that remains.
  const double memory =
      pages > 0 && pageSize > 0
          ? static_cast<double>(pages) * static_cast<double>(pageSize)
          : std::numeric_limits<double>::infinity();
  if (needed > memory ||
      options.randomPoints >
          static_cast<std::int64_t>(
              std::vector<compare::QueryPoint>().max_size() / 2)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "--random-points: %" PRId64
                  " points need about %.3g GB, more than this machine's %.3g "
                  "GB of memory",
                  options.randomPoints, needed / 1e9, memory / 1e9);
    throw std::invalid_argument(text);
  }
}

Inputs readInputs(const CompareOptions &options, const Formats &formats,
                  const Progress &progress) {
  const stabbing::data::FileFormat intervalsFormat = formats.intervals;
  const stabbing::data::FileFormat pointsFormat = formats.points;
  Inputs inputs;
  // The clock covers reading the files and stops before points are drawn or intervals grouped, so
  // the reported time is comparable between runs with and without a random draw.
  const auto readStart = stabbing::support::Clock::now();
  progress.say("reading %s", options.intervalsPath.c_str());
  // Both files are read with the same dictionary, so a sequence named in both has one number and
  // queries meet the intervals of their own sequence.
  stabbing::data::IntervalFile intervals = stabbing::data::readIntervalFile(
      options.intervalsPath, intervalsFormat, inputs.dictionary);
  // Has to be tested before the next branch: --overlaps is not a random draw either, and its file
  // would be read as points there.
  if (options.intervalQueries()) {
    progress.say("reading %s", options.pointsPath.c_str());
    stabbing::data::IntervalFile file = stabbing::data::readIntervalFile(
        options.pointsPath, pointsFormat, inputs.dictionary);
    inputs.queries = std::move(file.intervals);
    inputs.pointCounts = file.counts;
  } else if (options.pointSource != PointSource::randomDraw) {
    progress.say("reading %s", options.pointsPath.c_str());
    compare::PointFile file = compare::readPointFile(
        options.pointsPath, pointsFormat, inputs.dictionary);
    inputs.points = std::move(file.points);
    inputs.pointCounts = file.counts;
  }
  inputs.readSeconds = stabbing::support::secondsSince(readStart);
  // Drawing needs the intervals just read and the number of sequences, so it cannot come earlier.
  if (options.pointSource == PointSource::randomDraw)
    inputs.points = drawRandomPoints(intervals.intervals,
                                     inputs.dictionary.size(), options);
  inputs.intervalCounts = intervals.counts;
  // Grouping waits until the second file is read, because that file can add sequences to the
  // dictionary. Sized any earlier, the dataset would lack a place for a sequence that appears just
  // among the queries.
  inputs.dataset =
      groupBySequence(intervals.intervals, inputs.dictionary.size());
  return inputs;
}

void printInputSummary(const std::string &datasetName, const Inputs &inputs,
                       const CompareOptions &options) {
  // Leaves the line open: the skipped counts, if any file gave them, and the reading time are
  // appended by the calls below.
  std::printf(
      "dataset %s: %" PRId64 " intervals on %zu sequences (%" PRId64
      " lines skipped, %" PRId64 " zero-length records left out), "
      "%zu %s",
      stabbing::data::printable(datasetName).c_str(),
      inputs.intervalCounts.records, sequencesWithIntervals(inputs.dataset),
      inputs.intervalCounts.skippedLines, inputs.intervalCounts.zeroLength,
      options.intervalQueries() ? inputs.queries.size() : inputs.points.size(),
      options.intervalQueries() ? "query intervals" : "points");
  // Drawn points come from no file, so there are no skipped lines to tell of.
  if (options.pointSource != PointSource::randomDraw)
    std::printf(" (%" PRId64 " lines skipped, %" PRId64
                " zero-length records left out)",
                inputs.pointCounts.skippedLines, inputs.pointCounts.zeroLength);
  std::printf(", read in %.3f s\n", inputs.readSeconds);
}

void warnIfEmpty(const Inputs &inputs, const CompareOptions &options,
                 std::size_t chosen) {
  // Goes to standard error, apart from the summary on standard output, and does not stop the run.
  const auto warn = [](const std::string &text) {
    std::fprintf(stderr, "stabbing-compare: warning: %s\n", text.c_str());
  };
  if (chosen == 0)
    warn("--only '" + stabbing::data::printable(options.only) +
         "' matches none of the structures: the table is empty");
  if (inputs.dataset.intervalCount == 0)
    warn(stabbing::data::printable(options.intervalsPath) +
         " holds no interval (" +
         std::to_string(inputs.intervalCounts.skippedLines) +
         " lines skipped, " + std::to_string(inputs.intervalCounts.zeroLength) +
         " zero-length records left out)");
  // With interval queries points is always empty, so testing it first would warn about a run that
  // has plenty of queries.
  if (options.intervalQueries()) {
    if (inputs.queries.empty())
      warn(stabbing::data::printable(options.pointsPath) +
           " holds no query interval");
  } else if (inputs.points.empty()) {
    // A draw asks for at least one point, so an empty result means there were no intervals to draw
    // over. It has no points file to name either.
    warn(options.pointSource == PointSource::randomDraw
             ? std::string("no point can be drawn without intervals")
             : stabbing::data::printable(options.pointsPath) +
                   " holds no point");
  }
}

} // namespace tamo::compare
