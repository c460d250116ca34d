// JSON text for the provenance sidecar: string and number literals.
#ifndef STABBING_SUPPORT_JSON_TEXT_H
#define STABBING_SUPPORT_JSON_TEXT_H

#include <string>
#include <string_view>

namespace stabbing::support {

/// text as a JSON string literal, quotes included: '"', '\\' and the control
/// characters escaped, well-formed UTF-8 kept as it is, and every byte that
/// is not part of a well-formed UTF-8 sequence replaced by U+FFFD (argv and
/// host names are bytes, JSON text is Unicode).
std::string jsonString(std::string_view text);

/// A finite value in the shortest form that reads back exactly.
/// REQUIRES: value is finite (JSON has no infinity or NaN).
std::string jsonNumber(double value);

} // namespace stabbing::support

#endif
