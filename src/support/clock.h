// The one monotonic clock the tools time their phases with.
#ifndef STABBING_SUPPORT_CLOCK_H
#define STABBING_SUPPORT_CLOCK_H

#include <chrono>

namespace stabbing::support {

using Clock = std::chrono::steady_clock;

/// Seconds from start until now.
inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace stabbing::support

#endif
