// Test helper: matches text against a pattern in which '#' stands for one
// decimal digit and '*' for one or more; every other character for itself.
// (std::regex draws false -Wmaybe-uninitialized warnings from g++ 12 in the
// sanitizer build.)
#ifndef STABBING_TESTS_SUPPORT_TEXT_PATTERN_H
#define STABBING_TESTS_SUPPORT_TEXT_PATTERN_H

#include <cctype>
#include <string_view>

namespace stabbing::testing {

inline bool matchesPattern(std::string_view text, std::string_view pattern) {
  const auto digit = [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  };
  std::size_t at = 0;
  for (const char p : pattern) {
    if (p == '#' || p == '*') {
      if (at >= text.size() || !digit(text[at]))
        return false;
      ++at;
      while (p == '*' && at < text.size() && digit(text[at]))
        ++at;
    } else {
      if (at >= text.size() || text[at] != p)
        return false;
      ++at;
    }
  }
  return at == text.size();
}

} // namespace stabbing::testing

#endif
