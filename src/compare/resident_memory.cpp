/*
 * Reads the process's own figures from labelled lines of Linux's /proc text files, with a fallback
 * value or source for when a line cannot be read; a reset must come before the span whose peak is
 * wanted.
 */
#include "compare/resident_memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tamo::compare {

void resetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

std::int64_t peakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      // The kernel reports units of 1024 bytes, so 2048 becomes 2097152; text that is no number
      // parses as 0 and falls through to getrusage.
      const long long kib = std::strtoll(line.c_str() + 6, nullptr, 10);
      if (kib > 0)
        return static_cast<std::int64_t>(kib) * 1024;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

std::int64_t threadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0)
      return std::max<std::int64_t>(
          1, std::strtoll(line.c_str() + 8, nullptr, 10));
  return 1;
}

} // namespace tamo::compare
