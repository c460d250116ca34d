// The comparison: load, reference, then per structure build, check, time.
#include "compare/compare_run.h"

#include "compare/built_structure.h"
#include "compare/dataset.h"
#include "compare/reference.h"
#include "compare/resident_memory.h"
#include "data/data_error.h"
#include "data/point_set.h"
#include "peers/stabbing_peer.h"
#include "support/clock.h"
#include "support/exit_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>

namespace tamo::compare {

namespace {

class Progress {
public:
  explicit Progress(bool quiet) : quiet_(quiet) {}
  template <class... Args> void say(const char *format, Args... args) const {
    if (quiet_)
      return;
    std::fprintf(stderr, "[%8.2fs] ", secondsSince(start_));
    std::fprintf(stderr, format, args...);
    std::fputc('\n', stderr);
  }

private:
  bool quiet_;
  Clock::time_point start_ = Clock::now();
};

data::FileFormat formatFor(const std::string &path,
                           const std::optional<data::FileFormat> &given,
                           const char *option) {
  if (given)
    return *given;
  if (const auto format = data::formatOfPath(path))
    return *format;
  if (path == "-")
    throw std::invalid_argument(
        std::string("standard input has no name to tell its format by; give ") +
        option);
  throw std::invalid_argument("cannot tell the format of " + path +
                              " from its name; give " + option);
}

std::vector<const StructureEntry *>
chooseStructures(const std::vector<StructureEntry> &all,
                 const CompareOptions &options) {
  for (const std::string &name : options.structures) {
    bool known = false;
    for (const StructureEntry &e : all)
      known = known || e.name == name;
    if (!known) {
      std::string names;
      for (const StructureEntry &e : all)
        names += " " + e.name;
      throw std::invalid_argument("--structures: unknown structure '" + name +
                                  "'; this build has:" + names);
    }
  }
  std::vector<const StructureEntry *> chosen;
  for (const StructureEntry &e : all) {
    const bool listed =
        options.structures.empty() ||
        std::find(options.structures.begin(), options.structures.end(),
                  e.name) != options.structures.end();
    if (listed &&
        (options.only.empty() || patternFoundIn(options.only, e.name)))
      chosen.push_back(&e);
  }
  const auto mustRun = [&](const std::string &name, const char *option) {
    if (!name.empty() &&
        std::find_if(chosen.begin(), chosen.end(), [&](const auto *e) {
          return e->name == name;
        }) == chosen.end())
      throw std::invalid_argument(std::string(option) + ": '" + name +
                                  "' is not run");
  };
  mustRun(options.breakStructure, "--break-structure");
  mustRun(options.failStructure, "--fail-structure");
  return chosen;
}

/// Interval tests a brute-force pass would make.
double scanWork(const Dataset &dataset,
                const std::vector<data::QueryPoint> &points) {
  double work = 0;
  for (const data::QueryPoint &p : points)
    if (p.sequence < dataset.sequences.size())
      work +=
          static_cast<double>(dataset.sequences[p.sequence].original.size());
  return work;
}

std::string idList(const std::vector<std::uint32_t> &ids) {
  if (ids.size() > 20)
    return std::to_string(ids.size()) + " ids, not listed";
  std::vector<std::uint32_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  std::string text = "{";
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    if (k > 0)
      text += ' ';
    text += std::to_string(sorted[k]);
  }
  text += '}';
  return text;
}

/// Compares the structure's answer of every point with the reference; prints
/// the first difference and returns false. breakOne drops the last id of the
/// first non-empty answer, to show that the check works.
bool checkAnswers(BuiltStructure &structure, const std::string &name,
                  const Dataset &dataset,
                  const data::SequenceDictionary &dictionary,
                  const std::vector<data::QueryPoint> &points,
                  const std::vector<Digest> &reference, bool breakOne) {
  std::vector<std::uint32_t> ids;
  for (std::size_t k = 0; k < points.size(); ++k) {
    structure.answer(points[k], ids);
    if (breakOne && !ids.empty()) {
      ids.pop_back();
      breakOne = false;
    }
    if (digestOf(ids) == reference[k])
      continue;
    const data::QueryPoint &p = points[k];
    const auto expected = scanAnswer(dataset, p);
    std::fprintf(stderr,
                 "stabbing-compare: %s answers wrongly at point %zu, sequence "
                 "%s, coordinate %" PRId32 ":\n  %s reports %zu: %s\n"
                 "  reference reports %" PRId64 ": %s\n",
                 name.c_str(), k + 1,
                 data::printable(dictionary.name(p.sequence)).c_str(),
                 p.position, name.c_str(), ids.size(), idList(ids).c_str(),
                 reference[k].count, idList(expected).c_str());
    return false;
  }
  return true;
}

/// Average seconds of one pass over points, passes repeated until minSeconds
/// have gone by; reported is what one pass reported.
double timePasses(BuiltStructure &structure,
                  const std::vector<data::QueryPoint> &points,
                  double minSeconds, std::int64_t &reported) {
  std::int64_t passes = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  do {
    reported = structure.askAll(points);
    ++passes;
    elapsed = secondsSince(start);
  } while (elapsed < minSeconds);
  return elapsed / static_cast<double>(passes);
}

double perItem(double seconds, std::int64_t count) {
  return count > 0 ? seconds * 1e9 / static_cast<double>(count) : NAN;
}

std::string formatNumber(double value, int decimals) {
  if (std::isnan(value))
    return "nan";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

/// The table on standard output: one row per structure, the name column as
/// wide as the longest name.
void printTable(const std::vector<ResultRow> &rows) {
  int width = 18;
  for (const ResultRow &r : rows)
    width = std::max(width, static_cast<int>(r.structure.size()));
  std::printf("%-*s %12s %12s %12s %12s %12s %14s %14s %7s\n", width,
              "structure", "build ns/iv", "ns/query", "ns/result",
              "ns/query rnd", "ns/res rnd", "bytes", "peak RSS", "threads");
  for (const ResultRow &r : rows) {
    if (!r.failure.empty()) {
      std::printf("%-*s failed: %s\n", width, r.structure.c_str(),
                  r.failure.c_str());
      continue;
    }
    std::printf("%-*s %12s %12s %12s %12s %12s %14" PRId64 " %14" PRId64
                " %7" PRId64 "\n",
                width, r.structure.c_str(),
                formatNumber(r.buildNsPerInterval, 1).c_str(),
                formatNumber(r.nsPerQuery, 1).c_str(),
                formatNumber(r.nsPerResult, 2).c_str(),
                formatNumber(r.nsPerQueryRandom, 1).c_str(),
                formatNumber(r.nsPerResultRandom, 2).c_str(), r.bytes,
                r.peakRssBytes, r.threads);
  }
}

} // namespace

const char *tsvHeader() {
  return "dataset\tstructure\tintervals\tpoints\tresults\tread_seconds\tbuild_"
         "ns_per_interval\tns_per_query\tns_per_result\tns_per_query_"
         "random\tns_per_result_random\tbytes\tpeak_rss_bytes\tthreads\tstatus";
}

std::string tsvLine(const ResultRow &r) {
  std::string line = r.dataset + "\t" + r.structure + "\t" +
                     std::to_string(r.intervals) + "\t" +
                     std::to_string(r.points) + "\t";
  if (!r.failure.empty()) {
    // Nothing was measured; the reason on one line.
    std::string reason = r.failure;
    std::replace_if(
        reason.begin(), reason.end(),
        [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    for (int k = 0; k < 10; ++k)
      line += "nan\t";
    return line + "failed: " + reason;
  }
  return line + std::to_string(r.results) + "\t" +
         formatNumber(r.readSeconds, 6) + "\t" +
         formatNumber(r.buildNsPerInterval, 3) + "\t" +
         formatNumber(r.nsPerQuery, 3) + "\t" + formatNumber(r.nsPerResult, 3) +
         "\t" + formatNumber(r.nsPerQueryRandom, 3) + "\t" +
         formatNumber(r.nsPerResultRandom, 3) + "\t" + std::to_string(r.bytes) +
         "\t" + std::to_string(r.peakRssBytes) + "\t" +
         std::to_string(r.threads) + "\tok";
}

namespace {

/// Bytes a query point takes while the comparison runs: the point, its
/// shuffled copy, its reference digest and its place in the sweep's order.
constexpr double bytesPerPoint =
    2 * sizeof(data::QueryPoint) + sizeof(Digest) + sizeof(std::size_t);

/// Rejects a --random-points count this machine cannot hold.
void checkPointCount(const CompareOptions &options) {
  if (options.pointSource != PointSource::randomDraw)
    return;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  const double needed =
      static_cast<double>(options.randomPoints) * bytesPerPoint;
  const double memory =
      pages > 0 && pageSize > 0
          ? static_cast<double>(pages) * static_cast<double>(pageSize)
          : std::numeric_limits<double>::infinity();
  if (needed > memory ||
      options.randomPoints >
          static_cast<std::int64_t>(std::vector<data::QueryPoint>().max_size() /
                                    2)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "--random-points: %" PRId64
                  " points need about %.3g GB, more than this machine's %.3g "
                  "GB of memory",
                  options.randomPoints, needed / 1e9, memory / 1e9);
    throw std::invalid_argument(text);
  }
}

/// The --tsv file, opened before anything is read so that a path that cannot
/// be written stops the run at once. A file it had to create is removed
/// again when no results are written; one that existed is left as it was.
class TsvOutput {
public:
  explicit TsvOutput(std::string path) : path_(std::move(path)) {
    if (path_.empty())
      return;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST)
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0)
      throw OutputError("cannot write " + path_ + ": " + std::strerror(errno));
  }
  ~TsvOutput() {
    if (fd_ >= 0)
      ::close(fd_);
    if (created_ && !written_)
      ::unlink(path_.c_str());
  }
  TsvOutput(const TsvOutput &) = delete;
  TsvOutput &operator=(const TsvOutput &) = delete;

  /// An output that cannot be opened or written.
  struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  /// Writes the header and rows over what the file held; false, having said
  /// why, when that fails. Does nothing without a path.
  bool write(const std::vector<ResultRow> &rows) {
    if (fd_ < 0)
      return true;
    std::string text = std::string(tsvHeader()) + '\n';
    for (const ResultRow &row : rows)
      text += tsvLine(row) + '\n';
    written_ = true;
    // A pipe or a device cannot be truncated; a regular file must be.
    struct stat info {};
    if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) &&
        ftruncate(fd_, 0) != 0)
      return failed();
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t wrote =
          ::write(fd_, text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR)
        continue;
      if (wrote < 0)
        return failed();
      done += static_cast<std::size_t>(wrote);
    }
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || failed();
  }

private:
  bool failed() const {
    std::fprintf(stderr, "stabbing-compare: cannot write %s: %s\n",
                 path_.c_str(), std::strerror(errno));
    return false;
  }

  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool written_ = false;
};

/// What was read: the sequences, the intervals grouped by them, the points
/// and what the loads counted.
struct Inputs {
  data::SequenceDictionary dictionary;
  Dataset dataset;
  std::vector<data::QueryPoint> points;
  data::LoadCounts intervalCounts;
  data::LoadCounts pointCounts;
  double readSeconds = 0;
};

/// count points drawn over the intervals; a count the memory cannot hold is
/// an error of the option that asked for it.
std::vector<data::QueryPoint>
drawRandomPoints(const std::vector<data::SequenceInterval> &intervals,
                 std::size_t sequences, const CompareOptions &options) {
  try {
    return data::drawPoints(intervals, sequences, options.randomPoints,
                            options.seed);
  } catch (const std::bad_alloc &) {
  } catch (const std::length_error &) {
  }
  throw std::invalid_argument(
      "--random-points: " + std::to_string(options.randomPoints) +
      " points do not fit in memory");
}

/// The formats of the two files, from the options or the names; throws
/// std::invalid_argument when a name does not tell.
struct Formats {
  data::FileFormat intervals;
  data::FileFormat points;
};

Formats formatsOf(const CompareOptions &options) {
  return {formatFor(options.intervalsPath, options.intervalsFormat, "--format"),
          options.pointSource == PointSource::randomDraw
              ? data::FileFormat::tsv
              : formatFor(options.pointsPath, options.pointsFormat,
                          "--points-format")};
}

/// Reads the intervals and the points (or draws them); throws DataError.
Inputs readInputs(const CompareOptions &options, const Formats &formats,
                  const Progress &progress) {
  const data::FileFormat intervalsFormat = formats.intervals;
  const data::FileFormat pointsFormat = formats.points;
  Inputs inputs;
  const auto readStart = Clock::now();
  progress.say("reading %s", options.intervalsPath.c_str());
  data::IntervalFile intervals = data::readIntervalFile(
      options.intervalsPath, intervalsFormat, inputs.dictionary);
  if (options.pointSource != PointSource::randomDraw) {
    progress.say("reading %s", options.pointsPath.c_str());
    data::PointFile file = data::readPointFile(options.pointsPath, pointsFormat,
                                               inputs.dictionary);
    inputs.points = std::move(file.points);
    inputs.pointCounts = file.counts;
  }
  inputs.readSeconds = secondsSince(readStart);
  if (options.pointSource == PointSource::randomDraw)
    inputs.points = drawRandomPoints(intervals.intervals,
                                     inputs.dictionary.size(), options);
  inputs.intervalCounts = intervals.counts;
  inputs.dataset =
      groupBySequence(intervals.intervals, inputs.dictionary.size());
  return inputs;
}

/// Sequences with at least one interval.
std::size_t sequencesWithIntervals(const Dataset &dataset) {
  return static_cast<std::size_t>(std::count_if(
      dataset.sequences.begin(), dataset.sequences.end(),
      [](const SequenceIntervals &s) { return !s.original.empty(); }));
}

void printInputSummary(const std::string &datasetName, const Inputs &inputs,
                       const CompareOptions &options) {
  std::printf("dataset %s: %" PRId64 " intervals on %zu sequences (%" PRId64
              " lines skipped, %" PRId64 " zero-length records left out), "
              "%zu points",
              data::printable(datasetName).c_str(),
              inputs.intervalCounts.records,
              sequencesWithIntervals(inputs.dataset),
              inputs.intervalCounts.skippedLines,
              inputs.intervalCounts.zeroLength, inputs.points.size());
  if (options.pointSource != PointSource::randomDraw)
    std::printf(" (%" PRId64 " lines skipped, %" PRId64
                " zero-length records left out)",
                inputs.pointCounts.skippedLines, inputs.pointCounts.zeroLength);
  std::printf(", read in %.3f s\n", inputs.readSeconds);
}

/// Says so on standard error when there is nothing to compare: the table of
/// such a run is empty or all zeros, which looks like a result.
void warnIfEmpty(const Inputs &inputs, const CompareOptions &options,
                 std::size_t chosen) {
  const auto warn = [](const std::string &text) {
    std::fprintf(stderr, "stabbing-compare: warning: %s\n", text.c_str());
  };
  if (chosen == 0)
    warn("--only '" + data::printable(options.only) +
         "' matches none of the structures: the table is empty");
  if (inputs.dataset.intervalCount == 0)
    warn(data::printable(options.intervalsPath) + " holds no interval (" +
         std::to_string(inputs.intervalCounts.skippedLines) +
         " lines skipped, " + std::to_string(inputs.intervalCounts.zeroLength) +
         " zero-length records left out)");
  if (inputs.points.empty())
    warn(options.pointSource == PointSource::randomDraw
             ? std::string("no point can be drawn without intervals")
             : data::printable(options.pointsPath) + " holds no point");
}

/// The answers every structure is checked against, and their total.
struct Reference {
  std::vector<Digest> digests;
  std::int64_t results = 0;
};

Reference computeReference(const Inputs &inputs, const Progress &progress) {
  progress.say("reference answers of %zu points", inputs.points.size());
  Reference reference;
  reference.digests = referenceDigests(inputs.dataset, inputs.points);
  for (const Digest &d : reference.digests)
    reference.results += d.count;
  return reference;
}

/// What every structure is measured on.
struct Workload {
  const Inputs &inputs;
  const Reference &reference;
  std::vector<data::QueryPoint> shuffled; // the points in random order
  std::string datasetName;
};

bool namedInStructures(const CompareOptions &options, const std::string &name) {
  return std::find(options.structures.begin(), options.structures.end(),
                   name) != options.structures.end();
}

/// How measuring one structure ended.
enum class Measured { done, wrongAnswer };

/// Builds, checks and times one structure into row. A wrong answer is
/// reported here. Throws what the structure throws, prefixed with the phase
/// in which it did (see measureOrFail).
Measured measureStructure(const StructureEntry &entry, const Workload &work,
                          const CompareOptions &options,
                          const Progress &progress, ResultRow &row,
                          std::string &phase) {
  const std::string &name = entry.name;
  const Dataset &dataset = work.inputs.dataset;
  const std::vector<data::QueryPoint> &points = work.inputs.points;
  resetPeakResident();
  phase = "building";
  progress.say("%s: building", name.c_str());
  if (name == options.failStructure)
    throw std::runtime_error("made to fail by --fail-structure");
  const std::unique_ptr<BuiltStructure> built = entry.build(dataset);
  row.threads = threadCount();
  phase = "checking";
  progress.say("%s: checking %zu points", name.c_str(), points.size());
  if (!checkAnswers(*built, name, dataset, work.inputs.dictionary, points,
                    work.reference.digests, name == options.breakStructure))
    return Measured::wrongAnswer;
  row.buildNsPerInterval =
      perItem(built->buildSeconds() + (entry.mapped ? dataset.mapSeconds : 0),
              dataset.intervalCount);
  phase = "timing";
  progress.say("%s: timing file order", name.c_str());
  const double fileOrder =
      timePasses(*built, points, options.minSeconds, row.results);
  progress.say("%s: timing random order", name.c_str());
  std::int64_t randomResults = 0;
  const double randomOrder =
      timePasses(*built, work.shuffled, options.minSeconds, randomResults);
  const std::int64_t expected = work.reference.results;
  if (row.results != expected || randomResults != expected) {
    std::fprintf(stderr,
                 "stabbing-compare: %s reported %" PRId64 " and %" PRId64
                 " results in its timed passes, %" PRId64 " expected\n",
                 name.c_str(), row.results, randomResults, expected);
    return Measured::wrongAnswer;
  }
  row.nsPerQuery = perItem(fileOrder, row.points);
  row.nsPerResult = perItem(fileOrder, row.results);
  row.nsPerQueryRandom = perItem(randomOrder, row.points);
  row.nsPerResultRandom = perItem(randomOrder, row.results);
  row.bytes = built->heldBytes();
  row.peakRssBytes = peakResidentBytes();
  row.threads = std::max(row.threads, threadCount());
  return Measured::done;
}

/// measureStructure, with a peer that throws (its library's own failure, or
/// running out of memory) recorded in row.failure instead: the other
/// structures are still measured. The project's own structures' exceptions
/// go on to the caller.
Measured measureOrFail(const StructureEntry &entry, const Workload &work,
                       const CompareOptions &options, const Progress &progress,
                       ResultRow &row) {
  row.dataset = work.datasetName;
  row.structure = entry.name;
  row.intervals = work.inputs.dataset.intervalCount;
  row.points = static_cast<std::int64_t>(work.inputs.points.size());
  row.readSeconds = work.inputs.readSeconds;
  std::string phase;
  std::string reason;
  try {
    return measureStructure(entry, work, options, progress, row, phase);
  } catch (const std::bad_alloc &) {
    if (entry.peer == nullptr && entry.name != options.failStructure)
      throw;
    reason = "out of memory";
  } catch (const std::exception &error) {
    if (entry.peer == nullptr && entry.name != options.failStructure)
      throw;
    reason = error.what();
  }
  row.failure = "while " + phase + ": " + data::printable(reason);
  std::fprintf(stderr, "stabbing-compare: %s failed %s\n", entry.name.c_str(),
               row.failure.c_str());
  return Measured::done;
}

} // namespace

int runCompare(const CompareOptions &options) {
  const Progress progress(options.quiet);
  const std::vector<StructureEntry> all = structureEntries();
  const std::vector<const StructureEntry *> chosen =
      chooseStructures(all, options);
  const Formats formats = formatsOf(options);
  checkPointCount(options);
  std::optional<TsvOutput> tsv;
  try {
    tsv.emplace(options.tsvPath);
  } catch (const TsvOutput::OutputError &error) {
    std::fprintf(stderr, "stabbing-compare: %s\n", error.what());
    return exitFailure;
  }
  Inputs inputs;
  try {
    inputs = readInputs(options, formats, progress);
  } catch (const data::DataError &error) {
    std::fprintf(stderr, "stabbing-compare: %s\n", error.what());
    return exitFailure;
  }
  const std::string datasetName = options.dataset.empty()
                                      ? datasetNameOf(options.intervalsPath)
                                      : options.dataset;
  printInputSummary(datasetName, inputs, options);
  warnIfEmpty(inputs, options, chosen.size());
  const Reference reference = computeReference(inputs, progress);
  std::printf("results: %" PRId64 " (point, interval) pairs\n",
              reference.results);

  Workload work{inputs, reference, inputs.points, datasetName};
  std::mt19937_64 shuffleGenerator(options.seed + 1);
  data::shufflePoints(work.shuffled, shuffleGenerator);

  const double scans = scanWork(inputs.dataset, inputs.points);
  std::vector<ResultRow> rows;
  for (const StructureEntry *entry : chosen) {
    if (entry->scansEverything && !namedInStructures(options, entry->name) &&
        scans > options.bruteForceLimit) {
      progress.say("%s: left out, %.3g interval tests per pass exceed %.3g",
                   entry->name.c_str(), scans, options.bruteForceLimit);
      continue;
    }
    ResultRow row;
    if (measureOrFail(*entry, work, options, progress, row) ==
        Measured::wrongAnswer)
      return exitFailure;
    rows.push_back(row);
  }
  printTable(rows);
  return tsv->write(rows) ? exitDone : exitFailure;
}

} // namespace tamo::compare
