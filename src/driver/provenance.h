// ProvenanceSidecar: the JSON description written beside every result log.
#ifndef TAMO_DRIVER_PROVENANCE_H
#define TAMO_DRIVER_PROVENANCE_H

#include "driver/run_settings.h"
#include "support/machine_info.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace tamo {

/// The name the sidecar gives the structure these settings build: its title
/// in the catalog.
std::string structureName(const RunSettings &settings);

/// The JSON object of a sidecar up to the value of "lines_written", which
/// with "exit_status" closes it: command line, settings, build, machine and
/// start time.
std::string renderProvenanceHead(const RunSettings &settings,
                                 const std::vector<std::string> &commandLine,
                                 const stabbing::support::MachineInfo &machine,
                                 std::time_t startTime);

/// "<log path>.json" for one result log: written when the log opens with
/// "exit_status": null, rewritten when the process ends with the lines
/// written and the exit status. It owns the text rendered up front, so a
/// rewrite allocates nothing and makes only async-signal-safe calls: it works
/// after memory ran out and from a signal handler. Each write goes to
/// "<log path>.json.tmp" and is renamed over the sidecar, so a reader never
/// sees half a file (in place when the folder takes no new file).
class ProvenanceSidecar {
public:
  ProvenanceSidecar(std::string logPath, std::string head);

  const std::string &path() const { return sidecarPath; }

  /// Writes the sidecar, "exit_status" null while exitStatus < 0. Returns
  /// whether all of it was written. Async-signal-safe.
  bool write(std::int64_t linesWritten, int exitStatus) const noexcept;

private:
  std::string sidecarPath;
  std::string temporaryPath;
  std::string head;
};

} // namespace tamo

#endif
