// runTool: the body of a tool's main, with what it throws mapped to the
// exit statuses every tool shares; finishStandardOutput: the end of what a
// tool prints.
#ifndef STABBING_SUPPORT_TOOL_MAIN_H
#define STABBING_SUPPORT_TOOL_MAIN_H

#include "support/exit_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>

namespace stabbing::support {

/// Runs body() and returns its status. What escapes it ends the tool with
/// one line on standard error: std::invalid_argument is a bad command line
/// (exitBadUsage, with a pointer to `name --help`), std::bad_alloc
/// exitOutOfMemory, any other std::exception exitFailure.
template <class Body> int runTool(const char *name, Body body) noexcept {
  try {
    return body();
  } catch (const std::invalid_argument &error) {
    std::fprintf(stderr, "%s: %s\n(see %s --help)\n", name, error.what(), name);
    return exitBadUsage;
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "%s: out of memory\n", name);
    return exitOutOfMemory;
  } catch (const std::exception &error) {
    std::fprintf(stderr, "%s: %s\n", name, error.what());
    return exitFailure;
  }
}

/// Flushes standard output. When that or an earlier write to it failed (a
/// full disk, a descriptor not open for writing), says so on standard error
/// with the reason (writeError, the errno of a failed write, when the flush
/// has none) and returns exitFailure: what the tool printed is not all
/// there. Else exitDone.
inline int finishStandardOutput(const char *name, int writeError = 0) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = flushed ? writeError : errno;
  if (flushed && !std::ferror(stdout))
    return exitDone;
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", name,
               error != 0 ? std::strerror(error) : "a write failed");
  return exitFailure;
}

/// Writes text on standard output, then finishStandardOutput.
inline int printAndFinish(const char *name, std::string_view text) {
  errno = 0;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return finishStandardOutput(name, written ? 0 : errno);
}

} // namespace stabbing::support

#endif
