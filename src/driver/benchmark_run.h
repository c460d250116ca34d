// runBenchmark: the benchmark's start-up, size loop, runs and result log.
#ifndef TAMO_DRIVER_BENCHMARK_RUN_H
#define TAMO_DRIVER_BENCHMARK_RUN_H

#include "driver/run_settings.h"
#include "support/exit_status.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace tamo {

/// Runs every problem size and iteration of settings, writing each run's
/// steps to progress (with settings.quiet, an occasional progress line to
/// complaints instead) and failures to complaints, one log line per run to
/// settings.logPath, and the provenance sidecar "<log path>.json" beside a log
/// that is a regular file, commandLine being the arguments as given.
/// REQUIRES: findSettingsFault(settings) is empty.
/// Returns exitDone, or exitFailure when the log cannot be opened (nothing
/// runs, no sidecar) or a line cannot be written, or exitOutOfMemory; the
/// lines of finished runs are in the log either way, and the sidecar records
/// their number and the status.
int runBenchmark(const RunSettings &settings,
                 const std::vector<std::string> &commandLine,
                 std::ostream &progress, std::ostream &complaints);

} // namespace tamo

#endif
