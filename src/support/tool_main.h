// runTool: the body of a tool's main, with what it throws mapped to the
// exit statuses every tool shares.
#ifndef STABBING_SUPPORT_TOOL_MAIN_H
#define STABBING_SUPPORT_TOOL_MAIN_H

#include "support/exit_status.h"

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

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

} // namespace stabbing::support

#endif
