// The system's exception types: memory exhaustion is the only failure reported
// by throwing.
#ifndef TAMO_BASIC_EXCEPTION_H
#define TAMO_BASIC_EXCEPTION_H

#include <cstdint>

namespace tamo {

/// Base of the system's exceptions: where it was raised, when that is known.
/// The file is a static string owned by nobody (or null); line is -1 when
/// unknown.
class Exception {
public:
  Exception(const char *file, std::int32_t line) noexcept
      : file_(file), line_(line) {}

  const char *file() const noexcept { return file_; }
  std::int32_t line() const noexcept { return line_; }

private:
  const char *file_;
  std::int32_t line_;
};

/// Raised whenever the process heap refuses memory, for arrays and for pool
/// blocks alike. Every place in the system raises it with file null, line -1.
class InsufficientMemoryException : public Exception {
public:
  InsufficientMemoryException() noexcept : Exception(nullptr, -1) {}
};

} // namespace tamo

#endif
