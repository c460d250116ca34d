// The comparison: load, reference, then per structure build, check, time.
#include "compare/compare_run.h"

#include "compare/built_structure.h"
#include "compare/dataset.h"
#include "compare/elapsed.h"
#include "compare/reference.h"
#include "compare/resident_memory.h"
#include "data/data_error.h"
#include "data/point_set.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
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
  if (!options.breakStructure.empty() &&
      std::find_if(chosen.begin(), chosen.end(), [&](const auto *e) {
        return e->name == options.breakStructure;
      }) == chosen.end())
    throw std::invalid_argument("--break-structure: '" +
                                options.breakStructure + "' is not run");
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
                 name.c_str(), k + 1, dictionary.name(p.sequence).c_str(),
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

void printTable(const std::vector<ResultRow> &rows) {
  std::printf("%-18s %12s %12s %12s %12s %12s %14s %14s\n", "structure",
              "build ns/iv", "ns/query", "ns/result", "ns/query rnd",
              "ns/res rnd", "bytes", "peak RSS");
  for (const ResultRow &r : rows)
    std::printf(
        "%-18s %12s %12s %12s %12s %12s %14" PRId64 " %14" PRId64 "\n",
        r.structure.c_str(), formatNumber(r.buildNsPerInterval, 1).c_str(),
        formatNumber(r.nsPerQuery, 1).c_str(),
        formatNumber(r.nsPerResult, 2).c_str(),
        formatNumber(r.nsPerQueryRandom, 1).c_str(),
        formatNumber(r.nsPerResultRandom, 2).c_str(), r.bytes, r.peakRssBytes);
}

} // namespace

const char *tsvHeader() {
  return "dataset\tstructure\tintervals\tpoints\tresults\tread_seconds\tbuild_"
         "ns_per_interval\tns_per_query\tns_per_result\tns_per_query_"
         "random\tns_per_result_random\tbytes\tpeak_rss_bytes";
}

std::string tsvLine(const ResultRow &r) {
  return r.dataset + "\t" + r.structure + "\t" + std::to_string(r.intervals) +
         "\t" + std::to_string(r.points) + "\t" + std::to_string(r.results) +
         "\t" + formatNumber(r.readSeconds, 6) + "\t" +
         formatNumber(r.buildNsPerInterval, 3) + "\t" +
         formatNumber(r.nsPerQuery, 3) + "\t" + formatNumber(r.nsPerResult, 3) +
         "\t" + formatNumber(r.nsPerQueryRandom, 3) + "\t" +
         formatNumber(r.nsPerResultRandom, 3) + "\t" + std::to_string(r.bytes) +
         "\t" + std::to_string(r.peakRssBytes);
}

namespace {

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

/// Reads the intervals and the points (or draws them); throws DataError.
Inputs readInputs(const CompareOptions &options, const Progress &progress) {
  const data::FileFormat intervalsFormat =
      formatFor(options.intervalsPath, options.intervalsFormat, "--format");
  const data::FileFormat pointsFormat =
      options.pointSource == PointSource::randomDraw
          ? data::FileFormat::tsv
          : formatFor(options.pointsPath, options.pointsFormat,
                      "--points-format");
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
    inputs.points =
        data::drawPoints(intervals.intervals, inputs.dictionary.size(),
                         options.randomPoints, options.seed);
  inputs.intervalCounts = intervals.counts;
  inputs.dataset =
      groupBySequence(intervals.intervals, inputs.dictionary.size());
  return inputs;
}

void printInputSummary(const std::string &datasetName, const Inputs &inputs,
                       const CompareOptions &options) {
  std::printf("dataset %s: %" PRId64 " intervals on %zu sequences (%" PRId64
              " lines skipped, %" PRId64 " zero-length records left out), "
              "%zu points",
              datasetName.c_str(), inputs.intervalCounts.records,
              inputs.dictionary.size(), inputs.intervalCounts.skippedLines,
              inputs.intervalCounts.zeroLength, inputs.points.size());
  if (options.pointSource != PointSource::randomDraw)
    std::printf(" (%" PRId64 " lines skipped, %" PRId64
                " zero-length records left out)",
                inputs.pointCounts.skippedLines, inputs.pointCounts.zeroLength);
  std::printf(", read in %.3f s\n", inputs.readSeconds);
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

/// Builds, checks and times one structure into row; false after a wrong
/// answer, which it has reported.
bool measureStructure(const StructureEntry &entry, const Workload &work,
                      const CompareOptions &options, const Progress &progress,
                      ResultRow &row) {
  const std::string &name = entry.name;
  const Dataset &dataset = work.inputs.dataset;
  const std::vector<data::QueryPoint> &points = work.inputs.points;
  resetPeakResident();
  progress.say("%s: building", name.c_str());
  const std::unique_ptr<BuiltStructure> built = entry.build(dataset);
  progress.say("%s: checking %zu points", name.c_str(), points.size());
  if (!checkAnswers(*built, name, dataset, work.inputs.dictionary, points,
                    work.reference.digests, name == options.breakStructure))
    return false;
  row.dataset = work.datasetName;
  row.structure = name;
  row.intervals = dataset.intervalCount;
  row.points = static_cast<std::int64_t>(points.size());
  row.readSeconds = work.inputs.readSeconds;
  row.buildNsPerInterval =
      perItem(built->buildSeconds() + (entry.mapped ? dataset.mapSeconds : 0),
              dataset.intervalCount);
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
    return false;
  }
  row.nsPerQuery = perItem(fileOrder, row.points);
  row.nsPerResult = perItem(fileOrder, row.results);
  row.nsPerQueryRandom = perItem(randomOrder, row.points);
  row.nsPerResultRandom = perItem(randomOrder, row.results);
  row.bytes = built->heldBytes();
  row.peakRssBytes = peakResidentBytes();
  return true;
}

/// Writes the TSV; false, having said so, when it cannot be written.
bool writeTsv(const std::string &path, const std::vector<ResultRow> &rows) {
  std::ofstream tsv(path);
  tsv << tsvHeader() << '\n';
  for (const ResultRow &row : rows)
    tsv << tsvLine(row) << '\n';
  tsv.close();
  if (!tsv) {
    std::fprintf(stderr, "stabbing-compare: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

} // namespace

int runCompare(const CompareOptions &options) {
  const Progress progress(options.quiet);
  const std::vector<StructureEntry> all = structureEntries();
  const std::vector<const StructureEntry *> chosen =
      chooseStructures(all, options);
  Inputs inputs;
  try {
    inputs = readInputs(options, progress);
  } catch (const data::DataError &error) {
    std::fprintf(stderr, "stabbing-compare: %s\n", error.what());
    return 1;
  }
  const std::string datasetName = options.dataset.empty()
                                      ? datasetNameOf(options.intervalsPath)
                                      : options.dataset;
  printInputSummary(datasetName, inputs, options);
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
    if (!measureStructure(*entry, work, options, progress, row))
      return 1;
    rows.push_back(row);
  }
  printTable(rows);
  if (!options.tsvPath.empty() && !writeTsv(options.tsvPath, rows))
    return 1;
  return 0;
}

} // namespace tamo::compare
