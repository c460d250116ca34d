// The benchmark's runs: workload, structure, timed spans and log line.
#include "driver/benchmark_run.h"

#include "basic/exception.h"
#include "basic/range_array.h"
#include "driver/chosen_structure.h"
#include "driver/progress_report.h"
#include "driver/provenance.h"
#include "driver/signal_recorder.h"
#include "driver/stopwatch.h"
#include "model/interval.h"
#include "support/machine_info.h"
#include "workload/random_source.h"
#include "workload/workload.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <ostream>
#include <vector>

namespace tamo {

namespace {

// Runs the benchmark over problem sizes and iterations and writes one tab-separated line per run
// to the result log. runBenchmark opens the log, then the sidecar beside it, then makes one
// Benchmark. For each run that object draws intervals and query points, and measure builds the
// chosen structure, queries it and destroys it between laps of one stopwatch. linesWritten
// connects the loop with the signal recorder and the closing sidecar write. Once the sidecar step
// is done, every return goes through end, which writes the final count and status.
std::int32_t lastIndexFor(std::int32_t count) {
  // A count below 1 gives -1, so that the index range from 0 holds nothing.
  return count >= 1 ? count - 1 : -1;
}

// The figures of one run. resultSum adds up the sizes of the result lists, so structures given the
// same workload can be compared by it.
struct RunMeasurement {
  double preprocessingSeconds = 0;
  double querySeconds = 0;
  std::int64_t resultSum = 0;
  std::int64_t inspections = 0;
};

/// Everything that lives for the whole process, created once and reused by
/// every run.
class Benchmark {
public:
  // Keeps references to both arguments, which must outlive it. The arrays are sized for nLast and
  // queryCount here, so a lack of memory for them shows before the first run.
  Benchmark(const RunSettings &runSettings, std::ostream &consoleStream)
      : settings(runSettings), console(consoleStream),
        lap(runSettings.preciseClock ? lapSecondsPrecise : lapSeconds),
        intervals(0, lastIndexFor(runSettings.nLast)),
        queryPoints(0, lastIndexFor(runSettings.queryCount)) {}

  /// Runs size n, iteration `iteration`, and returns its measurements.
  RunMeasurement run(std::int32_t n, std::int32_t iteration) {
    const std::int32_t range = n * settings.rangeMultiplicator;
    const CatalogEntry structure = chosenStructure(settings);
    // With a seed, each run gets a source made from seed, n and iteration, so its data do not
    // depend on the runs before it. Without one, random carries on from run to run.
    if (settings.seed)
      random = seededRandomSource(*settings.seed, n, iteration);
    console << "Chazelle=" << settings.chazelleDelta
            << ", exp=" << (settings.exponentialLength ? 1 : 0)
            << ", generate random input: " << std::flush;
    // Intervals are drawn before query points from the same source; swapping the two would change
    // the data that a seed gives.
    generateSortedWorkload(
        intervals, n, range, settings.exponentialLength,
        structure.order == RecordOrder::longestFirst, random,
        [this] { console << "sort input... " << std::flush; });
    console << "\ncreate random queries...\n" << std::flush;
    drawQueryPoints(queryPoints, settings.queryCount, range, random);
    console << "preprocessing...\t" << n << "\t" << range << "\t" << iteration
            << "\n"
            << std::flush;
    // The structure is chosen at run time but measure needs it as a type. visitStructure passes a
    // tag whose member type names it, so measure is instantiated for the concrete structure.
    return visitStructure(structure, [&](const CatalogEntry &entry, auto type) {
      return measure<typename decltype(type)::type>(entry, n, range);
    });
  }

private:
  /// The preprocessing span covers construction only; the query span covers
  /// the queries and the destruction of the structure.
  template <class Structure>
  RunMeasurement measure(const CatalogEntry &entry, std::int32_t n,
                         std::int32_t range) {
    RunMeasurement m;
    // The returned time is dropped: this lap restarts the stopwatch, leaving the creation of the
    // workload out of the preprocessing span.
    lap(stopwatch);
    std::unique_ptr<Structure> structure =
        makeStructure<Structure>(entry, intervals, n, range);
    m.preprocessingSeconds = lap(stopwatch);
    console << settings.queryCount << " queries...\n\n" << std::flush;
    // Restarted again, so that the console output above falls into neither span.
    lap(stopwatch);
    for (std::int32_t i = 0; i < settings.queryCount; ++i) {
      askStructure(*structure, queryPoints[i], results, settings.onlySearch,
                   m.inspections);
      m.resultSum += static_cast<std::int64_t>(results.size());
    }
    // Explicit, because at the end of the function the structure would be destroyed after the last
    // lap, outside the query span.
    structure.reset();
    m.querySeconds = lap(stopwatch);
    return m;
  }

  const RunSettings &settings;
  std::ostream &console;
  double (*lap)(double &);
  double stopwatch = 0;
  RandomSource random;
  RangeArray<interval> intervals;
  RangeArray<std::int32_t> queryPoints;
  std::vector<interval *> results;
};

// A stream can fail without setting errno. A 0 then gives "unknown error" and not the system's
// text for success, provided that errno was cleared before the operation.
std::string describeErrno() {
  return errno != 0 ? std::strerror(errno) : "unknown error";
}

// The sidecar of a log that is a regular file, written as the log opens; none
// beside a device or a pipe. A sidecar that cannot be written is reported and
// the runs go on: the log is what was asked for.
std::optional<ProvenanceSidecar>
openSidecar(const RunSettings &settings,
            const std::vector<std::string> &commandLine,
            std::ostream &complaints) {
  std::error_code error;
  // With an error code the check does not throw; a path that cannot be examined counts as not
  // regular.
  if (!std::filesystem::is_regular_file(settings.logPath, error))
    return std::nullopt;
  std::optional<ProvenanceSidecar> sidecar;
  sidecar.emplace(settings.logPath,
                  renderProvenanceHead(settings, commandLine,
                                       stabbing::support::describeMachine(),
                                       std::time(nullptr)));
  errno = 0;
  // No lines are written yet, and -1 stands in while there is no exit status. The sidecar is
  // returned even if this fails, so the closing write tries again.
  if (!sidecar->write(0, -1))
    complaints << "Cannot write the provenance sidecar \"" << sidecar->path()
               << "\": " << describeErrno() << '\n'
               << std::flush;
  return sidecar;
}

} // namespace

int runBenchmark(const RunSettings &settings,
                 const std::vector<std::string> &commandLine,
                 std::ostream &progress, std::ostream &complaints) {
  // Quiet: the per-run steps go nowhere, a ProgressReport to complaints.
  std::ostream discard(nullptr);
  std::ostream &console = settings.quiet ? discard : progress;
  console.setf(std::ios::fixed, std::ios::floatfield);
  console.precision(3);

  errno = 0;
  // Opening creates a missing log and empties an existing one. It has to come before openSidecar,
  // which looks for a regular file at this path.
  std::ofstream log(settings.logPath, std::ios::out | std::ios::trunc);
  if (!log) {
    complaints << "Cannot open the result log \"" << settings.logPath
               << "\": " << describeErrno() << '\n'
               << std::flush;
    return stabbing::support::exitFailure;
  }
  const std::optional<ProvenanceSidecar> sidecar =
      openSidecar(settings, commandLine, complaints);
  // An atomic cannot be copied, so the recorder refers to this very counter; declared first, the
  // counter outlives it.
  std::atomic<std::int64_t> linesWritten{0};
  std::optional<SignalRecorder> signalRecorder;
  if (sidecar)
    signalRecorder.emplace(*sidecar, linesWritten);
  auto end = [&](int status) {
    // The recorder is destroyed first, so it is gone when the final count and status are written.
    signalRecorder.reset();
    if (sidecar && !sidecar->write(linesWritten.load(), status))
      complaints << "Cannot write the provenance sidecar \"" << sidecar->path()
                 << "\"\n"
                 << std::flush;
    return status;
  };
  std::optional<ProgressReport> report;
  if (settings.quiet)
    report.emplace(complaints,
                   ProgressReport::runsOf(settings.nFirst, settings.nLast,
                                          settings.nStep, settings.iterations),
                   ProgressReport::workOf(settings.nFirst, settings.nLast,
                                          settings.nStep, settings.iterations));

  // 64 bits wide, so that adding nStep to a size near the 32-bit limit does not wrap and keep the
  // loop going. Declared outside the try block because the out-of-memory message names it.
  std::int64_t n = settings.nFirst;
  // Tells reportOutOfMemory whether memory ran out in Benchmark's constructor or during a run.
  bool started = false;
  auto reportOutOfMemory = [&] {
    if (started)
      complaints << "Out of memory at problem size n = " << n
                 << "; the result log holds the runs finished before it.\n";
    else
      complaints << "Out of memory creating the arrays for " << settings.nLast
                 << " intervals and " << settings.queryCount
                 << " query points; nothing was run.\n";
    complaints << std::flush;
    return stabbing::support::exitOutOfMemory;
  };
  try {
    Benchmark benchmark(settings, console);
    started = true;
    for (; n <= settings.nLast; n += settings.nStep) {
      const auto size = static_cast<std::int32_t>(n);
      for (std::int32_t iteration = 0; iteration < settings.iterations;
           ++iteration) {
        const RunMeasurement m = benchmark.run(size, iteration);
        // Flushed with each line, so that finished runs are in the log if the process stops early
        // and a failed write shows in the check below.
        log << size << '\t' << iteration << '\t'
            << size * settings.rangeMultiplicator << '\t'
            << m.preprocessingSeconds << '\t' << m.querySeconds << '\t'
            << settings.queryCount << '\t' << m.resultSum << '\t'
            << m.inspections << '\n'
            << std::flush;
        if (!log) {
          complaints << "Cannot write to the result log \"" << settings.logPath
                     << "\": " << describeErrno() << '\n'
                     << std::flush;
          return end(stabbing::support::exitFailure);
        }
        // Counted after the check, so linesWritten does not run ahead of the log.
        ++linesWritten;
        if (report)
          report->runDone(size);
      }
    }
  } catch (const InsufficientMemoryException &) {
    // Unwinding has already destroyed benchmark and its arrays, which frees memory for the message
    // and the sidecar.
    return end(reportOutOfMemory());
  } catch (const std::bad_alloc &) {
    return end(reportOutOfMemory());
  }
  if (report)
    report->finish();
  return end(stabbing::support::exitDone);
}

} // namespace tamo
