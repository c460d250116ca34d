// The message of a DataError.
#include "data/data_error.h"

namespace tamo::data {

namespace {

std::string message(const std::string &file, std::int64_t line,
                    const std::string &reason) {
  if (line <= 0)
    return printable(file) + ": " + reason;
  return printable(file) + ":" + std::to_string(line) + ": " + reason;
}

/// The length of the well-formed UTF-8 sequence of two or more bytes at the
/// front of text, or 0.
std::size_t utf8SequenceAt(std::string_view text) {
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(text[k]);
  };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF; // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0; // no overlong forms
    if (lead == 0xED)
      high = 0x9F; // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F; // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high)
    return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(k) < 0x80 || byte(k) > 0xBF)
      return 0;
  return length;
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
    if (const std::size_t length =
            c >= 0x80 ? utf8SequenceAt(text.substr(k)) : 0;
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

DataError::DataError(std::string file, std::int64_t line, std::string reason)
    : std::runtime_error(message(file, line, printable(reason))),
      file_(std::move(file)), line_(line), reason_(printable(reason)) {}

} // namespace tamo::data
