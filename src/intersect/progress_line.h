// ProgressLine: A's records read and the rate, on one line of standard
// error that is rewritten in place, for runs watched at a terminal.
#ifndef STABBING_INTERSECT_PROGRESS_LINE_H
#define STABBING_INTERSECT_PROGRESS_LINE_H

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace stabbing::intersect {

/// Shows progress only where errors is a terminal and not silenced: never
/// in a pipe or a file, so that logs and captured output hold no \r lines.
/// Rewrites its line at most four times a second; costs a clock read
/// every 4096 records otherwise. Used by the thread that reads A.
class ProgressLine {
public:
  ProgressLine(std::FILE *errors, const char *program, bool quiet);
  ~ProgressLine() { finish(); }
  ProgressLine(const ProgressLine &) = delete;
  ProgressLine &operator=(const ProgressLine &) = delete;

  /// Counts records more of A read.
  void add(std::int64_t records) {
    if (!shown_)
      return;
    records_ += records;
    if (records_ - lastChecked_ >= 4096) {
      lastChecked_ = records_;
      maybeShow();
    }
  }
  /// Ends the line, so that what follows on standard error starts afresh.
  void finish();

private:
  void maybeShow();
  void show();

  std::FILE *errors_;
  const char *program_;
  bool shown_;
  bool written_ = false;
  std::int64_t records_ = 0, lastChecked_ = 0;
  std::chrono::steady_clock::time_point start_, last_;
};

} // namespace stabbing::intersect

#endif
