// DataError: why an input file could not be loaded, and where.
#ifndef TAMO_DATA_DATA_ERROR_H
#define TAMO_DATA_DATA_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tamo::data {

/// Thrown by the readers when a file cannot be opened or read, or a line is
/// malformed. line is 0 when the fault is not on one line (the file cannot
/// be opened). what() reads "FILE:LINE: REASON" (or "FILE: REASON").
class DataError : public std::runtime_error {
public:
  DataError(std::string file, std::int64_t line, std::string reason);

  const std::string &file() const { return file_; }
  std::int64_t line() const { return line_; }
  const std::string &reason() const { return reason_; }

private:
  std::string file_;
  std::int64_t line_;
  std::string reason_;
};

} // namespace tamo::data

#endif
