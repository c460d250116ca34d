// The process's figures read per structure: the resident high-water mark,
// reset before a structure is built and read after it has been checked and
// timed, and the number of threads.
#ifndef TAMO_COMPARE_RESIDENT_MEMORY_H
#define TAMO_COMPARE_RESIDENT_MEMORY_H

#include <cstdint>

namespace tamo::compare {

/// Lowers the resident high-water mark to the current resident size, where
/// Linux allows it (`/proc/self/clear_refs`); elsewhere it does nothing.
void resetPeakResident();

/// The resident high-water mark in bytes since the last reset (VmHWM). Where
/// /proc is missing, the process's peak since it started, from getrusage,
/// which no reset lowers.
std::int64_t peakResidentBytes();

/// The threads the process has now (/proc/self/status), or 1 where that
/// cannot be read.
std::int64_t threadCount();

} // namespace tamo::compare

#endif
