// DataError under the readers' own namespace, and printable(): the text of a
// message made safe to show.
#ifndef STABBING_DATA_DATA_ERROR_H
#define STABBING_DATA_DATA_ERROR_H

#include <stabbing/interval_reader.h>

#include <string>
#include <string_view>

namespace stabbing::data {

/// The public DataError (<stabbing/interval_reader.h>), by the name the
/// project's code has always used.
using stabbing::DataError;

/// text with every byte that a terminal would not show as a character
/// written as \xNN: control bytes (tab, NUL, CR, ESC, ...), DEL and bytes
/// that are not part of well-formed UTF-8. Other UTF-8 stays as it is.
std::string printable(std::string_view text);

} // namespace stabbing::data

#endif
