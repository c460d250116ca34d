// DataError: why an input file could not be loaded, and where.
#ifndef STABBING_DATA_DATA_ERROR_H
#define STABBING_DATA_DATA_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stabbing::data {

/// Thrown by the readers when a file cannot be opened or read, or a line is
/// malformed. line is 0 when the fault is not on one line (the file cannot
/// be opened, its compressed data is damaged). what() reads "FILE:LINE:
/// REASON" (or "FILE: REASON"), the name and the reason made printable.
class DataError : public std::runtime_error {
public:
  DataError(std::string file, std::int64_t line, std::string reason);

  /// The file's name as given.
  const std::string &file() const { return file_; }
  std::int64_t line() const { return line_; }
  /// The reason, made printable.
  const std::string &reason() const { return reason_; }

private:
  std::string file_;
  std::int64_t line_;
  std::string reason_;
};

/// text with every byte that a terminal would not show as a character
/// written as \xNN: control bytes (tab, NUL, CR, ESC, ...), DEL and bytes
/// that are not part of well-formed UTF-8. Other UTF-8 stays as it is.
std::string printable(std::string_view text);

} // namespace stabbing::data

#endif
