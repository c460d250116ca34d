// ProgressReport: the occasional progress line of a quiet benchmark.
#ifndef TAMO_DRIVER_PROGRESS_REPORT_H
#define TAMO_DRIVER_PROGRESS_REPORT_H

#include "support/clock.h"

#include <chrono>
#include <cstdint>
#include <iosfwd>

namespace tamo {

/// Counts finished runs and, at most once per period, writes one line to its
/// stream: "progress: 1200 of 45500 runs, 0:00:05 elapsed, about 0:03:05
/// left". The estimate weighs each run by its work, its problem size n: the
/// time left is the elapsed time per unit of work done times the work left
/// (the sum of n over the runs left), so the larger sizes at the end of a
/// sweep are counted as the longer runs they are. Costs one clock reading per
/// run.
class ProgressReport {
public:
  /// totalWork: the sum of the work of all totalRuns runs (see workOf).
  ProgressReport(
      std::ostream &out, std::int64_t totalRuns, double totalWork,
      stabbing::support::Clock::duration period = std::chrono::seconds(5));

  /// One run of the given work (its n) is done.
  void runDone(double work);
  /// The last line, whatever the time since the one before.
  void finish();

  /// The number of runs the settings' size loop makes.
  static std::int64_t runsOf(std::int32_t nFirst, std::int32_t nLast,
                             std::int32_t nStep, std::int32_t iterations);
  /// The sum of n over those runs.
  static double workOf(std::int32_t nFirst, std::int32_t nLast,
                       std::int32_t nStep, std::int32_t iterations);
  /// The estimate: seconds left after elapsed seconds for workDone of
  /// totalWork; 0 before any work is done.
  static double secondsLeft(double elapsed, double workDone, double totalWork);

private:
  void report(stabbing::support::Clock::time_point now);

  std::ostream &out;
  std::int64_t total;
  std::int64_t done = 0;
  double totalWork;
  double workDone = 0;
  stabbing::support::Clock::duration period;
  stabbing::support::Clock::time_point start;
  stabbing::support::Clock::time_point lastReport;
};

} // namespace tamo

#endif
