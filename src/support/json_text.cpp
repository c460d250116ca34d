// JSON string escaping with UTF-8 validation, and number literals.
#include "support/json_text.h"

#include "support/utf8.h"

#include <charconv>
#include <cstdint>

namespace stabbing::support {

// Turns values into JSON text: strings are quoted and escaped byte by byte, with valid UTF-8
// sequences copied whole, and doubles take their shortest round-trip form.
std::string jsonString(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      const std::size_t length = utf8SequenceLength(text, at);
      if (length == 0) {
        // Only the offending byte is skipped, so valid text right after it survives.
        out += "\\ufffd";
        ++at;
      } else {
        out.append(text.substr(at, length));
        at += length;
      }
      continue;
    }
    ++at;
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      if (c < 0x20) {
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  out += '"';
  return out;
}

std::string jsonNumber(double value) {
  char buffer[32];
  // No terminating null is written, so the returned end pointer bounds the string; a double's
  // shortest form fits in 24 characters.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

} // namespace stabbing::support
