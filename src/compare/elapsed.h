// The one clock stabbing-compare times its phases with.
#ifndef TAMO_COMPARE_ELAPSED_H
#define TAMO_COMPARE_ELAPSED_H

#include <chrono>

namespace tamo::compare {

using Clock = std::chrono::steady_clock;

/// Seconds from start until now.
inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace tamo::compare

#endif
