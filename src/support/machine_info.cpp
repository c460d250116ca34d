// Reads the CPU model, processor count, host name and kernel.
#include "support/machine_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <fstream>

namespace stabbing::support {

namespace {

// Strips spaces and tabs at both ends; text made of nothing else comes back empty, so readCpuModel
// can skip a blank model.
std::string trimmed(const std::string &text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string readCpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    const auto colon = line.find(':');
    // The key is padded in /proc/cpuinfo, so it is trimmed before the whole-word comparison:
    // "model name\t: X" gives the key "model name" and the value "X".
    if (colon != std::string::npos &&
        trimmed(line.substr(0, colon)) == "model name") {
      const std::string model = trimmed(line.substr(colon + 1));
      if (!model.empty())
        return model;
    }
  }
  return "unknown";
}

std::string readHost() {
  // Zero-filled, with gethostname told one byte less than the array holds, so the name stays
  // terminated even if it is cut short.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
    return "unknown";
  return name;
}

} // namespace

MachineInfo describeMachine() {
  MachineInfo machine;
  machine.cpuModel = readCpuModel();
  // sysconf returns -1 when it cannot tell, which the next step turns into the 0 that stands for
  // unknown.
  machine.cpuCores = sysconf(_SC_NPROCESSORS_ONLN);
  if (machine.cpuCores < 0)
    machine.cpuCores = 0;
  machine.host = readHost();
  utsname system{};
  if (uname(&system) == 0)
    machine.kernel = std::string(system.sysname) + " " + system.release + " " +
                     system.machine;
  else
    machine.kernel = "unknown";
  return machine;
}

} // namespace stabbing::support
