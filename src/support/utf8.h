// utf8SequenceLength: whether bytes form one well-formed UTF-8 character.
#ifndef STABBING_SUPPORT_UTF8_H
#define STABBING_SUPPORT_UTF8_H

#include <cstddef>
#include <string_view>

namespace stabbing::support {

/// The length of the well-formed UTF-8 sequence of two or more bytes
/// starting at text[at], or 0 when the bytes there do not form one
/// (overlong forms, surrogates and code points above U+10FFFF included).
/// REQUIRES: at < text.size().
inline std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(text[k]);
  };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0; // overlong below U+0800
    if (lead == 0xED)
      high = 0x9F; // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90; // overlong below U+10000
    if (lead == 0xF4)
      high = 0x8F; // above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() - at < length)
    return 0;
  if (byte(at + 1) < low || byte(at + 1) > high)
    return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(at + k) < 0x80 || byte(at + k) > 0xBF)
      return 0;
  return length;
}

} // namespace stabbing::support

#endif
