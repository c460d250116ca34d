// The progress line, written only to a terminal.
#include "intersect/progress_line.h"

#include <unistd.h>

namespace stabbing::intersect {

// errors is tested for null before fileno sees it. last_ starts at start_, so nothing is shown in
// the first 250 ms.
ProgressLine::ProgressLine(std::FILE *errors, const char *program, bool quiet)
    : errors_(errors), program_(program),
      shown_(!quiet && errors != nullptr && isatty(fileno(errors)) == 1),
      start_(std::chrono::steady_clock::now()), last_(start_) {}

void ProgressLine::maybeShow() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(250))
    return;
  last_ = now;
  show();
}

void ProgressLine::show() {
  const double seconds = std::chrono::duration<double>(last_ - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(records_) / seconds : 0;
  // \033[K clears what a longer line left before.
  std::fprintf(errors_, "\r%s: %lld records of A read, %.0f a second\033[K",
               program_, static_cast<long long>(records_), rate);
  std::fflush(errors_);
  written_ = true;
}

// The destructor calls this too, so a second call must do nothing: written_ is cleared for that,
// and clearing shown_ makes later add calls return at once.
void ProgressLine::finish() {
  if (!written_)
    return;
  // show measures up to last_, so moving it to now makes the final rate cover the whole run.
  last_ = std::chrono::steady_clock::now();
  show();
  std::fputc('\n', errors_);
  std::fflush(errors_);
  written_ = false;
  shown_ = false;
}

} // namespace stabbing::intersect
