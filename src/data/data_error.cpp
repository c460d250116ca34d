// The message of a DataError.
#include "data/data_error.h"

#include "support/utf8.h"

namespace stabbing {
namespace data {

namespace {

// Composes the text of a DataError: file, line number when positive, then reason. Both strings
// pass through printable(), so control bytes and malformed UTF-8 appear as escapes.
std::string message(const std::string &file, std::int64_t line,
                    const std::string &reason) {
  if (line <= 0)
    return printable(file) + ": " + reason;
  return printable(file) + ":" + std::to_string(line) + ": " + reason;
}

} // namespace

std::string printable(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t k = 0; k < text.size();) {
    const auto c = static_cast<unsigned char>(text[k]);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
      ++k;
      continue;
    }
    // A length of 0 means no well-formed sequence starts here, so this one byte is escaped (0x09
    // becomes \x09) and the scan resumes at the next.
    if (const std::size_t length =
            c >= 0x80 ? support::utf8SequenceLength(text, k) : 0;
        length > 0) {
      shown.append(text.substr(k, length));
      k += length;
      continue;
    }
    shown += "\\x";
    shown += digits[c >> 4];
    shown += digits[c & 0xF];
    ++k;
  }
  return shown;
}

} // namespace data

// The base is initialised before the members, so message() reads file before it is moved.
DataError::DataError(std::string file, std::int64_t line, std::string reason)
    : std::runtime_error(data::message(file, line, data::printable(reason))),
      file_(std::move(file)), line_(line), reason_(data::printable(reason)) {}

} // namespace stabbing
