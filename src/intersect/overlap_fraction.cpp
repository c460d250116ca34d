// Reading -f's decimal exactly.
#include "intersect/overlap_fraction.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace stabbing::intersect {

namespace {
constexpr std::int64_t maxPlaces = 18;
}

OverlapFraction::OverlapFraction(std::string_view text, bool singlePrecision,
                                 std::string_view option)
    : singlePrecision_(singlePrecision) {
  const std::string given(text);
  const auto reject = [&](const char *why) {
    throw std::invalid_argument(std::string(option) + " '" + given +
                                "': " + why);
  };
  // digits [. digits] [(e|E) [+|-] digits]
  std::size_t at = 0;
  std::string mantissa;
  std::int64_t places = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      mantissa.push_back(c);
      places += point ? 1 : 0;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (mantissa.empty())
    reject("not a decimal number");
  if (at < text.size()) {
    if (text[at] != 'e' && text[at] != 'E')
      reject("not a decimal number");
    std::int64_t exponent = 0;
    const char *first = text.data() + at + 1;
    const char *last = text.data() + text.size();
    if (first < last && *first == '+')
      ++first;
    const auto [stop, error] = std::from_chars(first, last, exponent);
    if ((error != std::errc() && error != std::errc::result_out_of_range) ||
        stop != last || first == last)
      reject("not a decimal number");
    // Beyond a billion either way the answer is the same as at a billion:
    // too many places, or too large.
    constexpr std::int64_t far = 1000000000;
    if (error == std::errc::result_out_of_range)
      exponent = *first == '-' ? -far : far;
    places -= std::clamp(exponent, -far, far);
  }
  // Trailing zeros of the mantissa carry no value; leading ones neither.
  while (places > 0 && mantissa.size() > 1 && mantissa.back() == '0') {
    mantissa.pop_back();
    --places;
  }
  const auto nonZero = mantissa.find_first_not_of('0');
  if (nonZero == std::string::npos)
    reject("must lie in (0, 1]");
  mantissa.erase(0, nonZero);
  // Two digits or more before the point: 10 or more, whatever the exponent
  // (1e40 is too large, not too precise).
  if (static_cast<std::int64_t>(mantissa.size()) - places > 1)
    reject("must lie in (0, 1]");
  if (places > maxPlaces ||
      static_cast<std::int64_t>(mantissa.size()) > maxPlaces + 1)
    reject("more than 18 decimal places");
  std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), digits_);
  for (int k = 0; k < places; ++k)
    scale_ *= 10;
  if (static_cast<UnsignedWide>(digits_) > scale_)
    reject("must lie in (0, 1]");
  asFloat_ = static_cast<float>(std::strtod(given.c_str(), nullptr));
}

} // namespace stabbing::intersect
