// runBenchmark: the benchmark's start-up, size loop, runs and result log.
#ifndef TAMO_DRIVER_BENCHMARK_RUN_H
#define TAMO_DRIVER_BENCHMARK_RUN_H

#include "driver/run_settings.h"

#include <iosfwd>

namespace tamo {

/// Exit statuses of the benchmark.
enum ExitStatus : int {
  exitDone = 0,
  exitLogFailure = 1,
  exitRejectedSetting = 2,
  exitOutOfMemory = 3,
};

/// Runs every problem size and iteration of settings, writing progress to
/// console and failures to complaints, one log line per run to
/// settings.logPath. REQUIRES: findSettingsFault(settings) is empty.
/// Returns exitDone, or exitLogFailure when the log cannot be opened (nothing
/// runs) or a line cannot be written, or exitOutOfMemory; the lines of
/// finished runs are in the log either way.
int runBenchmark(const RunSettings &settings, std::ostream &console,
                 std::ostream &complaints);

} // namespace tamo

#endif
