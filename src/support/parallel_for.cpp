// How many processors this process may use.
#include "support/parallel_for.h"

#include <sched.h>

#include <cmath>
#include <fstream>
#include <string>

namespace stabbing::support {

namespace {

/// The processors of the affinity mask, or 0 when it cannot be read.
unsigned affinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return 0;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

/// The CPU quota of this process's cgroup in processors, rounded up, or 0
/// when none is set: cgroup v2's cpu.max ("QUOTA PERIOD" or "max PERIOD"),
/// else v1's cfs_quota_us and cfs_period_us.
unsigned quotaProcessors() {
  std::string group; // the process's cgroup v2 path, "" for the root
  {
    std::ifstream cgroups("/proc/self/cgroup");
    for (std::string line; std::getline(cgroups, line);)
      if (line.starts_with("0::"))
        group = line.substr(3);
  }
  const auto processors = [](double quota, double period) -> unsigned {
    if (!(quota > 0) || !(period > 0))
      return 0;
    return static_cast<unsigned>(std::max(1.0, std::ceil(quota / period)));
  };
  for (const std::string &folder :
       {"/sys/fs/cgroup" + group, std::string("/sys/fs/cgroup")}) {
    std::ifstream limit(folder + "/cpu.max");
    std::string quota;
    double period = 0;
    if (limit >> quota >> period)
      return quota == "max" ? 0 : processors(std::stod(quota), period);
  }
  std::ifstream quota("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
  std::ifstream period("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
  double q = 0, p = 0;
  if (quota >> q && period >> p)
    return processors(q, p);
  return 0;
}

} // namespace

unsigned countUsableProcessors() {
  unsigned n = affinityProcessors();
  if (n == 0)
    n = std::max(1u, std::thread::hardware_concurrency());
  const unsigned quota = quotaProcessors();
  return quota > 0 ? std::min(n, quota) : n;
}

unsigned usableProcessors() {
  static const unsigned count = countUsableProcessors();
  return count;
}

} // namespace stabbing::support
