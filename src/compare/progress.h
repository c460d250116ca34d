// Progress: the comparison's timestamped progress lines on standard error.
#ifndef TAMO_COMPARE_PROGRESS_H
#define TAMO_COMPARE_PROGRESS_H

#include "support/clock.h"

#include <cstdio>

namespace tamo::compare {

/// Prints "[   1.23s] what" lines, seconds since it was made; nothing when
/// quiet.
class Progress {
public:
  explicit Progress(bool quiet) : quiet_(quiet) {}
  template <class... Args> void say(const char *format, Args... args) const {
    if (quiet_)
      return;
    std::fprintf(stderr, "[%8.2fs] ", stabbing::support::secondsSince(start_));
    std::fprintf(stderr, format, args...);
    std::fputc('\n', stderr);
  }

private:
  bool quiet_;
  stabbing::support::Clock::time_point start_ = stabbing::support::Clock::now();
};

} // namespace tamo::compare

#endif
