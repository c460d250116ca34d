// The comparison: load, reference, then per structure build, check, time.
#include "compare/compare_run.h"

#include "compare/built_structure.h"
#include "compare/compare_inputs.h"
#include "compare/dataset.h"
#include "compare/point_set.h"
#include "compare/progress.h"
#include "compare/reference.h"
#include "compare/resident_memory.h"
#include "data/data_error.h"
#include "support/clock.h"
#include "support/exit_status.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tamo::compare {

namespace {

// Compares the chosen structures on one set of queries, from a parsed command line to the result
// table. runCompare loads the inputs and computes a reference digest per query, then hands
// structures one by one through measureOrFail to measureStructure, which builds, checks in file
// order and only then times. The checks need query k to match digest k, so only copies of the
// query lists are shuffled. PointQueries and IntervalQueries let the same templates serve both
// kinds of query. A wrong answer ends the run, while an exception from a peer becomes a failed
// row.
std::vector<const StructureEntry *>
chooseStructures(const std::vector<StructureEntry> &all,
                 const CompareOptions &options) {
  // Names are checked against the full list before any filter applies, so a misspelt one stops the
  // run instead of being dropped unnoticed.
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
  // These pointers refer to elements of all, so the caller must keep that vector alive and
  // unchanged for as long as it uses the result.
  std::vector<const StructureEntry *> chosen;
  // Walking all rather than the option keeps the build's own order and runs a name listed twice
  // only once: with a, b, c available, "b a b" gives a, b.
  for (const StructureEntry &e : all) {
    const bool listed =
        options.structures.empty() ||
        std::find(options.structures.begin(), options.structures.end(),
                  e.name) != options.structures.end();
    // Both filters must pass. An empty --structures list admits every name, and an empty pattern
    // does not restrict further.
    if (listed &&
        (options.only.empty() || patternFoundIn(options.only, e.name)))
      chosen.push_back(&e);
  }
  // The two options that provoke an error would show nothing if their structure never ran, so
  // naming one that the filters removed is refused.
  const auto mustRun = [&](const std::string &name, const char *option) {
    if (name.empty())
      return;
    const auto found =
        std::find_if(chosen.begin(), chosen.end(),
                     [&](const auto *e) { return e->name == name; });
    if (found == chosen.end())
      throw std::invalid_argument(std::string(option) + ": '" + name +
                                  "' is not run");
    // runCompare leaves points-only structures out of an interval run, so being chosen is not
    // enough here. The test relies on found being valid, which the check above ensures.
    if (options.intervalQueries() && !(*found)->pointsOnlyBecause.empty())
      throw std::invalid_argument(std::string(option) + ": '" + name +
                                  "' is not run with --overlaps: it " +
                                  (*found)->pointsOnlyBecause);
  };
  mustRun(options.breakStructure, "--break-structure");
  mustRun(options.failStructure, "--fail-structure");
  return chosen;
}

/// Interval tests a brute-force pass would make.
double scanWork(const Dataset &dataset,
                const std::vector<compare::QueryPoint> &points) {
  // Summed as a double because the result is only compared with a limit, and points times
  // intervals can grow very large: 1000 points on a sequence of 50000 intervals already make 5e7
  // tests.
  double work = 0;
  for (const compare::QueryPoint &p : points)
    if (p.sequence < dataset.sequences.size())
      work +=
          static_cast<double>(dataset.sequences[p.sequence].original.size());
  return work;
}

std::string idList(const std::vector<std::uint32_t> &ids) {
  // Keeps an error message readable when an answer is huge; 20 ids are still listed, 21 are not.
  if (ids.size() > 20)
    return std::to_string(ids.size()) + " ids, not listed";
  // Sorts a copy, so the caller's answer stays untouched and two lists can be compared by eye
  // whatever order they were reported in: 12, 3, 7 prints as {3 7 12}.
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

/// How query points are asked, checked against the reference and named.
struct PointQueries {
  using Query = compare::QueryPoint;
  static constexpr const char *noun = "points";
  // The members from here on, like Query and noun, have the same names in IntervalQueries.
  // checkAnswers and measureStructure reach them through Kind, so a change to one struct's
  // interface must be made in the other too.
  static void answer(BuiltStructure &structure, const Query &query,
                     std::vector<std::uint32_t> &ids) {
    structure.answer(query, ids);
  }
  static std::int64_t askAll(BuiltStructure &structure,
                             const std::vector<Query> &queries) {
    return structure.askAll(queries);
  }
  static std::vector<std::uint32_t> scan(const Dataset &dataset,
                                         const Query &query) {
    return scanAnswer(dataset, query);
  }
  /// "point K, sequence NAME, coordinate Q" (K from 1).
  static std::string
  where(std::size_t k, const Query &query,
        const stabbing::data::SequenceDictionary &dictionary) {
    return "point " + std::to_string(k + 1) + ", sequence " +
           stabbing::data::printable(dictionary.name(query.sequence)) +
           ", coordinate " + std::to_string(query.position);
  }
};

/// How closed query intervals are asked, checked and named (--overlaps).
struct IntervalQueries {
  using Query = stabbing::data::SequenceInterval;
  static constexpr const char *noun = "query intervals";
  static void answer(BuiltStructure &structure, const Query &query,
                     std::vector<std::uint32_t> &ids) {
    // The structure's overlap call stands where PointQueries uses answer; scan below switches to
    // scanOverlaps in the same way, so both sides of the check treat the query as an interval.
    structure.overlap(query, ids);
  }
  static std::int64_t askAll(BuiltStructure &structure,
                             const std::vector<Query> &queries) {
    return structure.overlapAll(queries);
  }
  static std::vector<std::uint32_t> scan(const Dataset &dataset,
                                         const Query &query) {
    return scanOverlaps(dataset, query);
  }
  /// "query K, sequence NAME, [LEFT, RIGHT]" (K from 1).
  static std::string
  where(std::size_t k, const Query &query,
        const stabbing::data::SequenceDictionary &dictionary) {
    return "query " + std::to_string(k + 1) + ", sequence " +
           stabbing::data::printable(dictionary.name(query.sequence)) + ", [" +
           std::to_string(query.left) + ", " + std::to_string(query.right) +
           "]";
  }
};

/// Compares the structure's answer of every query with the reference;
/// prints the first difference and returns false. breakOne drops the last
/// id of the first non-empty answer, to show that the check works.
template <class Kind>
bool checkAnswers(BuiltStructure &structure, const std::string &name,
                  const Dataset &dataset,
                  const stabbing::data::SequenceDictionary &dictionary,
                  const std::vector<typename Kind::Query> &queries,
                  const std::vector<Digest> &reference, bool breakOne) {
  // One vector serves all queries, which avoids an allocation per query. It relies on each answer
  // replacing the contents, as MappedStructure does by clearing first.
  std::vector<std::uint32_t> ids;
  for (std::size_t k = 0; k < queries.size(); ++k) {
    Kind::answer(structure, queries[k], ids);
    // Empty answers are passed over because they have no id to drop. Clearing the flag limits the
    // damage to a single answer, and if every answer is empty nothing is changed.
    if (breakOne && !ids.empty()) {
      ids.pop_back();
      breakOne = false;
    }
    // Only digests are kept for the reference, so the usual case costs one digest of the answer
    // and no list comparison.
    if (digestOf(ids) == reference[k])
      continue;
    // The digest cannot say which ids were expected, so they are found again by a scan, for this
    // one failing query only.
    const auto expected = Kind::scan(dataset, queries[k]);
    std::fprintf(stderr,
                 "stabbing-compare: %s answers wrongly at %s:\n  %s reports "
                 "%zu: %s\n  reference reports %" PRId64 ": %s\n",
                 name.c_str(), Kind::where(k, queries[k], dictionary).c_str(),
                 name.c_str(), ids.size(), idList(ids).c_str(),
                 reference[k].count, idList(expected).c_str());
    return false;
  }
  return true;
}

/// Compares the structure's count of every query interval with the
/// reference's; prints the first difference and returns false.
bool checkCounts(BuiltStructure &structure, const std::string &name,
                 const stabbing::data::SequenceDictionary &dictionary,
                 const std::vector<stabbing::data::SequenceInterval> &queries,
                 const std::vector<Digest> &reference) {
  for (std::size_t k = 0; k < queries.size(); ++k) {
    // Counting is a separate code path in the structure, so correct lists from checkAnswers do not
    // vouch for it. Only the count field of the digest is needed here.
    const std::int64_t counted = structure.countOverlap(queries[k]);
    if (counted == reference[k].count)
      continue;
    std::fprintf(stderr,
                 "stabbing-compare: %s counts wrongly at %s: %" PRId64
                 ", the reference %" PRId64 "\n",
                 name.c_str(),
                 IntervalQueries::where(k, queries[k], dictionary).c_str(),
                 counted, reference[k].count);
    return false;
  }
  return true;
}

/// Average seconds of one pass (pass() returns what it reported), passes
/// repeated until minSeconds have gone by; reported is what one pass
/// reported.
template <class Pass>
double timePasses(const Pass &pass, double minSeconds, std::int64_t &reported) {
  // The pass runs at least once, even when minSeconds is 0, so the division below never meets zero
  // passes. With passes of 0.3 s and a minimum of 1 s, four are run and 1.2 / 4 gives 0.3. The
  // value left in reported comes from the last pass.
  std::int64_t passes = 0;
  const auto start = stabbing::support::Clock::now();
  double elapsed = 0;
  do {
    reported = pass();
    ++passes;
    elapsed = stabbing::support::secondsSince(start);
  } while (elapsed < minSeconds);
  return elapsed / static_cast<double>(passes);
}

double perItem(double seconds, std::int64_t count) {
  // Converts seconds to nanoseconds per item: 0.002 s over 1000 items is 2000 ns. With no items
  // there is no meaningful average, so the result is NAN rather than a division by zero.
  return count > 0 ? seconds * 1e9 / static_cast<double>(count) : NAN;
}

/// The answers every structure is checked against, and their total.
struct Reference {
  std::vector<Digest> digests;
  std::int64_t results = 0;
};

Reference computeReference(const Inputs &inputs, const CompareOptions &options,
                           const Progress &progress) {
  Reference reference;
  // The same option decides the Kind in measureOrFail. Both must agree, since the digests are
  // matched by index with that Kind's query list.
  if (options.intervalQueries()) {
    progress.say("reference answers of %zu query intervals",
                 inputs.queries.size());
    reference.digests = overlapDigests(inputs.dataset, inputs.queries);
  } else {
    progress.say("reference answers of %zu points", inputs.points.size());
    reference.digests = referenceDigests(inputs.dataset, inputs.points);
  }
  // This total is what one complete pass must report in either order, and it also feeds the
  // printed number of pairs.
  for (const Digest &d : reference.digests)
    reference.results += d.count;
  return reference;
}

/// Fisher-Yates shuffle with compare::drawUniform, as compare::shufflePoints.
void shuffleQueries(std::vector<stabbing::data::SequenceInterval> &queries,
                    std::mt19937_64 &generator) {
  // Position k - 1 receives a random element of the first k, itself included, and is then final.
  // Lists of zero or one element skip the loop and draw nothing.
  for (std::size_t k = queries.size(); k > 1; --k) {
    const auto pick = static_cast<std::size_t>(
        compare::drawUniform(generator, 0, static_cast<std::int64_t>(k) - 1));
    std::swap(queries[k - 1], queries[pick]);
  }
}

/// What every structure is measured on.
struct Workload {
  // Inputs and reference are held by reference and must outlive the workload; in runCompare all
  // three are locals declared in that order. The shuffled lists are the workload's own copies.
  const Inputs &inputs;
  const Reference &reference;
  std::vector<compare::QueryPoint> shuffled; // the points in random order
  std::vector<stabbing::data::SequenceInterval> shuffledQueries; // likewise
  std::string datasetName;

  // The unnamed parameter is only a tag: measureStructure passes Kind{}, and overload resolution
  // picks the list whose element type fits that Kind.
  const std::vector<compare::QueryPoint> &queries(PointQueries) const {
    return inputs.points;
  }
  const std::vector<compare::QueryPoint> &randomOrder(PointQueries) const {
    return shuffled;
  }
  const std::vector<stabbing::data::SequenceInterval> &
  queries(IntervalQueries) const {
    return inputs.queries;
  }
  const std::vector<stabbing::data::SequenceInterval> &
  randomOrder(IntervalQueries) const {
    return shuffledQueries;
  }
};

bool namedInStructures(const CompareOptions &options, const std::string &name) {
  return std::find(options.structures.begin(), options.structures.end(),
                   name) != options.structures.end();
}

/// How measuring one structure ended.
enum class Measured { done, wrongAnswer };

/// The totals of a structure's timed passes against the reference's; says
/// so and returns false when one differs.
bool passesAgree(const std::string &name, const char *what,
                 std::int64_t fileOrder, std::int64_t randomOrder,
                 std::int64_t expected) {
  // Timed passes report totals, not separate answers, so this catches a structure whose results
  // change between the check and the timing, or with the order of the queries, as far as the total
  // shows it.
  if (fileOrder == expected && randomOrder == expected)
    return true;
  std::fprintf(stderr,
               "stabbing-compare: %s %s %" PRId64 " and %" PRId64
               " results in its timed passes, %" PRId64 " expected\n",
               name.c_str(), what, fileOrder, randomOrder, expected);
  return false;
}

/// Builds, checks and times one structure into row, on the queries of Kind.
/// A wrong answer is reported here. Throws what the structure throws,
/// prefixed with the phase in which it did (see measureOrFail).
template <class Kind>
Measured measureStructure(const StructureEntry &entry, const Workload &work,
                          const CompareOptions &options,
                          const Progress &progress, ResultRow &row,
                          std::string &phase) {
  const std::string &name = entry.name;
  const Dataset &dataset = work.inputs.dataset;
  const auto &queries = work.queries(Kind{});
  const auto &shuffled = work.randomOrder(Kind{});
  // Has to come before the build, because the peak is read into the row once the timed passes are
  // over.
  resetPeakResident();
  phase = "building";
  progress.say("%s: building", name.c_str());
  // Thrown ahead of the warm-up below, so a provoked failure does not use up the one untimed build
  // and the next structure still gets it.
  if (name == options.failStructure)
    throw std::runtime_error("made to fail by --fail-structure");
  // The process's first build pays for memory no later one does (the
  // allocator's arenas grown, the kernel's first pages): it is made once
  // untimed, so that no structure is charged for being measured first.
  static bool warmedUp = false;
  // The flag is set before the build, so a warm-up that throws is not tried again for the next
  // structure. As a static in a template it exists once per Kind, which amounts to once per run
  // because a run uses a single Kind.
  if (!warmedUp) {
    warmedUp = true;
    entry.build(dataset);
  }
  // Owned by this call and freed on every way out, exceptions included, so the next structure is
  // not built while this one still holds its memory.
  const std::unique_ptr<BuiltStructure> built = entry.build(dataset);
  row.threads = threadCount();
  phase = "checking";
  progress.say("%s: checking %zu %s", name.c_str(), queries.size(), Kind::noun);
  // Runs before any timing, so no time is ever recorded for a structure whose answers differ from
  // the reference.
  if (!checkAnswers<Kind>(*built, name, dataset, work.inputs.dictionary,
                          queries, work.reference.digests,
                          name == options.breakStructure))
    return Measured::wrongAnswer;
  bool counts = false;
  // Must be if constexpr: countOverlap takes an interval, so this branch would not compile for the
  // point queries of the other Kind. Whether a structure can count at all is known only at run
  // time, hence the second test inside.
  if constexpr (std::is_same_v<Kind, IntervalQueries>) {
    counts = built->countsOverlaps();
    if (counts && !checkCounts(*built, name, work.inputs.dictionary, queries,
                               work.reference.digests))
      return Measured::wrongAnswer;
  }
  // The rank mapping is done once for the whole dataset, yet a mapped structure cannot work
  // without it, so each one is charged the full time. A build of 2 s plus 1 s of mapping over
  // 1000000 intervals gives 3000 ns per interval.
  row.buildNsPerInterval =
      perItem(built->buildSeconds() + (entry.mapped ? dataset.mapSeconds : 0),
              dataset.intervalCount);
  phase = "timing";
  // Turns a query list into the argument-free pass that timePasses calls. The list is captured by
  // reference, so it must outlive the pass; both lists used here belong to the workload or its
  // inputs.
  const auto listing = [&built](const auto &list) {
    return [&built, &list] { return Kind::askAll(*built, list); };
  };
  progress.say("%s: timing file order", name.c_str());
  // Also sets row.results, which the agreement check and the per-result figures below depend on.
  const double fileOrder =
      timePasses(listing(queries), options.minSeconds, row.results);
  progress.say("%s: timing random order", name.c_str());
  std::int64_t randomResults = 0;
  const double randomOrder =
      timePasses(listing(shuffled), options.minSeconds, randomResults);
  // Order does not affect how many pairs a pass finds, so one expected total holds for both
  // passes.
  const std::int64_t expected = work.reference.results;
  if (!passesAgree(name, "reported", row.results, randomResults, expected))
    return Measured::wrongAnswer;
  if constexpr (std::is_same_v<Kind, IntervalQueries>) {
    if (counts) {
      const auto counting = [&built](const auto &list) {
        return [&built, &list] { return built->countOverlapAll(list); };
      };
      std::int64_t countedInOrder = 0, countedAtRandom = 0;
      progress.say("%s: timing counts in file order", name.c_str());
      // Divided by row.points, which measureOrFail sets to the number of query intervals in an
      // interval run. It must therefore be filled in before this function is called.
      row.countNsPerQuery = perItem(
          timePasses(counting(queries), options.minSeconds, countedInOrder),
          row.points);
      progress.say("%s: timing counts in random order", name.c_str());
      row.countNsPerQueryRandom = perItem(
          timePasses(counting(shuffled), options.minSeconds, countedAtRandom),
          row.points);
      if (!passesAgree(name, "counted", countedInOrder, countedAtRandom,
                       expected))
        return Measured::wrongAnswer;
    }
  }
  // One pass yields both figures: 0.01 s for 1000 queries with 5000 results is 10000 ns per query
  // and 2000 ns per result. With no results the second becomes NAN.
  row.nsPerQuery = perItem(fileOrder, row.points);
  row.nsPerResult = perItem(fileOrder, row.results);
  row.nsPerQueryRandom = perItem(randomOrder, row.points);
  row.nsPerResultRandom = perItem(randomOrder, row.results);
  row.bytes = built->heldBytes();
  row.bytesByPart = built->heldBytesByPart();
  row.peakRssBytes = peakResidentBytes();
  // Combined with the reading taken after the build, so threads that exist at only one of the two
  // moments still show in the row.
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
  // The identifying columns are filled before the try block, so a row that ends in failure still
  // says what it is about.
  row.dataset = work.datasetName;
  row.structure = entry.name;
  row.intervals = work.inputs.dataset.intervalCount;
  row.points = static_cast<std::int64_t>(options.intervalQueries()
                                             ? work.inputs.queries.size()
                                             : work.inputs.points.size());
  row.readSeconds = work.inputs.readSeconds;
  // Lives outside the try block and is passed by reference, so that after a throw it still tells
  // which step was under way.
  std::string phase;
  std::string reason;
  try {
    return options.intervalQueries()
               ? measureStructure<IntervalQueries>(entry, work, options,
                                                   progress, row, phase)
               : measureStructure<PointQueries>(entry, work, options, progress,
                                                row, phase);
  } catch (const std::bad_alloc &) {
    // A null peer marks one of the project's own structures, whose exceptions go on up. The
    // structure named by --fail-structure is the exception, so the recording of failures can be
    // tried on any structure. This handler must precede the std::exception one, which would catch
    // bad_alloc as well.
    if (entry.peer == nullptr && entry.name != options.failStructure)
      throw;
    reason = "out of memory";
  } catch (const std::exception &error) {
    if (entry.peer == nullptr && entry.name != options.failStructure)
      throw;
    reason = error.what();
  }
  // Reads, for example, "while building: out of memory". The non-empty text marks the row as
  // failed, and returning done afterwards lets runCompare keep the row and go on.
  row.failure = "while " + phase + ": " + stabbing::data::printable(reason);
  std::fprintf(stderr, "stabbing-compare: %s failed %s\n", entry.name.c_str(),
               row.failure.c_str());
  return Measured::done;
}

} // namespace

int runCompare(const CompareOptions &options) {
  const Progress progress(options.quiet);
  // Must stay alive and unmodified until the end of the function, since chosen points into it.
  const std::vector<StructureEntry> all = structureEntries();
  const std::vector<const StructureEntry *> chosen =
      chooseStructures(all, options);
  const Formats formats = formatsOf(options);
  checkPointCount(options);
  // Opened before the inputs are read, so an output error ends the run before any long loading or
  // timing. It is optional because it is constructed inside the try block but used at the very
  // end.
  std::optional<TsvOutput> tsv;
  try {
    tsv.emplace(options.tsvPath);
  } catch (const TsvOutput::OutputError &error) {
    std::fprintf(stderr, "stabbing-compare: %s\n", error.what());
    return stabbing::support::exitFailure;
  }
  Inputs inputs;
  try {
    inputs = readInputs(options, formats, progress);
  } catch (const stabbing::data::DataError &error) {
    std::fprintf(stderr, "stabbing-compare: %s\n", error.what());
    return stabbing::support::exitFailure;
  }
  const std::string datasetName = options.dataset.empty()
                                      ? datasetNameOf(options.intervalsPath)
                                      : options.dataset;
  printInputSummary(datasetName, inputs, options);
  warnIfEmpty(inputs, options, chosen.size());
  const Reference reference = computeReference(inputs, options, progress);
  std::printf("results: %" PRId64 " (%s, interval) pairs\n", reference.results,
              options.intervalQueries() ? "query" : "point");

  Workload work{inputs, reference, inputs.points, inputs.queries, datasetName};
  // Both shuffles draw from this one generator, points first, so a given seed and input repeat the
  // same orders. Swapping the two calls would change them.
  std::mt19937_64 shuffleGenerator(options.seed + 1);
  compare::shufflePoints(work.shuffled, shuffleGenerator);
  shuffleQueries(work.shuffledQueries, shuffleGenerator);

  const double scans = scanWork(inputs.dataset, inputs.points);
  std::vector<ResultRow> rows;
  for (const StructureEntry *entry : chosen) {
    // The structure keeps a row that states the reason, so it still shows up in the results; its
    // points column holds the number of query intervals.
    if (options.intervalQueries() && !entry->pointsOnlyBecause.empty()) {
      progress.say("%s: left out, %s", entry->name.c_str(),
                   entry->pointsOnlyBecause.c_str());
      ResultRow row;
      row.dataset = datasetName;
      row.structure = entry->name;
      row.intervals = inputs.dataset.intervalCount;
      row.points = static_cast<std::int64_t>(inputs.queries.size());
      row.leftOut = entry->pointsOnlyBecause;
      rows.push_back(row);
      continue;
    }
    // Naming the structure in --structures overrides the limit, while matching the --only pattern
    // does not. Unlike the case above, a structure left out here gets no row.
    if (entry->scansEverything && !namedInStructures(options, entry->name) &&
        scans > options.bruteForceLimit) {
      progress.say("%s: left out, %.3g interval tests per pass exceed %.3g",
                   entry->name.c_str(), scans, options.bruteForceLimit);
      continue;
    }
    ResultRow row;
    // Returns before the table is printed or the TSV written, so the rows already measured are not
    // output either.
    if (measureOrFail(*entry, work, options, progress, row) ==
        Measured::wrongAnswer)
      return stabbing::support::exitFailure;
    rows.push_back(row);
  }
  printTable(rows, options.intervalQueries());
  printParts(rows);
  // Failed peers do not affect the exit status; at this point only a failed write does.
  return tsv->write(rows, options.intervalQueries())
             ? stabbing::support::exitDone
             : stabbing::support::exitFailure;
}

} // namespace tamo::compare
