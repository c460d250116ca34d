// Fields: the tab-separated columns of a line, taken one at a time.
#ifndef STABBING_DATA_FIELDS_H
#define STABBING_DATA_FIELDS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace stabbing::data {

/// Walks a line's tab-separated fields from the first; a view into the
/// line, which must outlive it.
class Fields {
public:
  explicit Fields(std::string_view line) : line_(line) {}

  /// The next field, or false after the last one.
  bool next(std::string_view &field) {
    if (at_ > line_.size())
      return false;
    const std::size_t tab = line_.find('\t', at_);
    const std::size_t stop = tab == std::string_view::npos ? line_.size() : tab;
    field = line_.substr(at_, stop - at_);
    at_ = stop + 1;
    return true;
  }
  /// Skips n fields; false when the line has fewer.
  bool skip(unsigned n) {
    std::string_view ignored;
    for (unsigned k = 0; k < n; ++k)
      if (!next(ignored))
        return false;
    return true;
  }
  /// Where the field next() hands out next starts in the line.
  std::size_t offset() const { return at_; }

private:
  std::string_view line_;
  std::size_t at_ = 0;
};

/// A whole number of at most 18 digits with an optional sign, the whole of
/// text; false otherwise.
bool readWhole(std::string_view text, std::int64_t &value);

/// A number as std::stoll reads it: a sign and digits at the start of text,
/// whatever follows them; false when there are none.
bool readLeadingWhole(std::string_view text, std::int64_t &value);

} // namespace stabbing::data

#endif
