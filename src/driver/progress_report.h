// ProgressReport: the occasional progress line of a quiet benchmark.
#ifndef TAMO_DRIVER_PROGRESS_REPORT_H
#define TAMO_DRIVER_PROGRESS_REPORT_H

#include <chrono>
#include <cstdint>
#include <iosfwd>

namespace tamo {

/// Counts finished runs and, at most once per period, writes one line to its
/// stream: "progress: 1200 of 45500 runs, 0:00:05 elapsed, about 0:03:05
/// left". The estimate assumes the remaining runs take as long on average as
/// the finished ones did (larger sizes take longer, so it is low early in a
/// sweep). Costs one clock reading per run.
class ProgressReport {
public:
  using Clock = std::chrono::steady_clock;

  ProgressReport(std::ostream &out, std::int64_t totalRuns,
                 Clock::duration period = std::chrono::seconds(5));

  void runDone();
  /// The last line, whatever the time since the one before.
  void finish();

  /// The number of runs the settings' size loop makes.
  static std::int64_t runsOf(std::int32_t nFirst, std::int32_t nLast,
                             std::int32_t nStep, std::int32_t iterations);

private:
  void report(Clock::time_point now);

  std::ostream &out;
  std::int64_t total;
  std::int64_t done = 0;
  Clock::duration period;
  Clock::time_point start;
  Clock::time_point lastReport;
};

} // namespace tamo

#endif
