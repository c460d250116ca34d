// The process's resident high-water mark, read per structure: reset before a
// structure is built, read after it has been checked and timed.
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

} // namespace tamo::compare

#endif
