// MachineInfo: the machine a benchmark process runs on, for its provenance.
#ifndef STABBING_SUPPORT_MACHINE_INFO_H
#define STABBING_SUPPORT_MACHINE_INFO_H

#include <string>

namespace stabbing::support {

/// What the times of a result log depend on besides the code. Any field the
/// system does not tell is "unknown" (cpuCores: 0).
struct MachineInfo {
  /// The first "model name" of /proc/cpuinfo.
  std::string cpuModel;
  /// Processors online.
  long cpuCores = 0;
  /// gethostname.
  std::string host;
  /// uname: system name, release and machine, e.g. "Linux 6.1.0-18 x86_64".
  std::string kernel;
};

/// Reads the machine's description; a few system calls and one small file.
MachineInfo describeMachine();

} // namespace stabbing::support

#endif
