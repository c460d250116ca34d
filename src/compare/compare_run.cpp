// The comparison: load, reference, then per structure build, check, time.
#include "compare/compare_run.h"

#include "compare/built_structure.h"
#include "compare/compare_inputs.h"
#include "compare/dataset.h"
#include "compare/progress.h"
#include "compare/reference.h"
#include "compare/resident_memory.h"
#include "data/data_error.h"
#include "data/point_set.h"
#include "support/clock.h"
#include "support/exit_status.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>

namespace tamo::compare {

namespace {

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
