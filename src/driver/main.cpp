// stabbing-benchmark: the command-line entry point.
#include "driver/benchmark_run.h"
#include "driver/run_settings.h"
#include "support/build_info.h"

#include <iostream>

int main(int argc, char **argv) {
  tamo::RunSettings settings;
  const tamo::ScanOutcome scan =
      tamo::scanCommandLine(argc, argv, settings, std::cerr);
  // Help and version are answered before any rejection is looked at, so "-h" beside a bad value
  // still prints the usage and ends with exitDone.
  if (scan.helpRequested) {
    tamo::writeUsage(std::cout);
    return stabbing::support::exitDone;
  }
  if (scan.versionRequested) {
    std::cout << "stabbing-benchmark " << stabbing::support::buildVersion()
              << " (commit " << stabbing::support::buildGitCommit() << ")\n";
    return stabbing::support::exitDone;
  }
  std::string fault = scan.rejection;
  // A rejection from the scan is reported ahead of a settings fault, and runBenchmark is reached
  // only once findSettingsFault returned empty, as it requires.
  if (fault.empty())
    fault = tamo::findSettingsFault(settings);
  if (!fault.empty()) {
    std::cerr << fault << '\n' << std::flush;
    return stabbing::support::exitBadUsage;
  }
  return tamo::runBenchmark(settings, {argv, argv + argc}, std::cout,
                            std::cerr);
}
