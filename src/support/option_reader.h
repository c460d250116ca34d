// OptionReader: the command line of a tool, one argument at a time, read
// the same way by every tool.
#ifndef STABBING_SUPPORT_OPTION_READER_H
#define STABBING_SUPPORT_OPTION_READER_H

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stabbing::support {

/// Walks argv[first..argc-1]. An option is an argument of two or more
/// characters starting with '-'; "--name=value" is the option "--name" with
/// its value given inline; anything else (also "-" alone, standard input)
/// is a plain argument. Every complaint is std::invalid_argument with a
/// message for the user.
class OptionReader {
public:
  OptionReader(int argc, const char *const *argv, int first = 1)
      : argc_(argc), argv_(argv), next_(first) {}

  /// Takes the next argument; false when none is left.
  bool next() {
    if (inline_)
      throw std::invalid_argument(std::string(current_) + " takes no value");
    if (next_ >= argc_)
      return false;
    current_ = argv_[next_++];
    inline_.reset();
    if (current_.starts_with("--")) {
      const auto equals = current_.find('=');
      if (equals != std::string_view::npos) {
        inline_ = current_.substr(equals + 1);
        current_ = current_.substr(0, equals);
      }
    }
    return true;
  }

  /// The argument taken, without an inline value.
  std::string_view argument() const { return current_; }
  bool isOption() const { return current_.size() > 1 && current_[0] == '-'; }

  /// The value of the option taken: its inline value or the next argument.
  std::string_view value() {
    if (inline_) {
      const std::string_view given = *inline_;
      inline_.reset();
      return given;
    }
    if (next_ >= argc_)
      throw std::invalid_argument(std::string(current_) + " needs a value");
    return argv_[next_++];
  }

  /// Whether the next argument does not start with '-', for options that
  /// take several values ("-b FILE FILE ..."; "-" is not taken so).
  bool plainFollows() const { return next_ < argc_ && argv_[next_][0] != '-'; }
  std::string_view takePlain() { return argv_[next_++]; }

  /// The value as a whole number in [low, high]; a value out of that range
  /// is refused with the range, text that is not a number with that.
  template <class Integer = std::uint64_t>
  Integer wholeNumber(Integer low = std::numeric_limits<Integer>::min(),
                      Integer high = std::numeric_limits<Integer>::max()) {
    const std::string option(current_);
    const std::string_view text = value();
    long long parsed = 0;
    unsigned long long parsedUnsigned = 0;
    const char *end = text.data() + text.size();
    bool fits = true;
    std::from_chars_result result;
    if constexpr (std::numeric_limits<Integer>::is_signed) {
      result = std::from_chars(text.data(), end, parsed);
      fits = parsed >= static_cast<long long>(low) &&
             parsed <= static_cast<long long>(high);
    } else {
      result = std::from_chars(text.data(), end, parsedUnsigned);
      fits = parsedUnsigned >= static_cast<unsigned long long>(low) &&
             parsedUnsigned <= static_cast<unsigned long long>(high);
    }
    if (text.empty() ||
        (result.ec != std::errc() &&
         result.ec != std::errc::result_out_of_range) ||
        result.ptr != end)
      throw std::invalid_argument(option + " needs a whole number, not '" +
                                  std::string(text) + "'");
    if (result.ec == std::errc::result_out_of_range || !fits)
      throw std::invalid_argument(
          option + " takes a whole number from " + std::to_string(low) +
          " to " + std::to_string(high) + ", not " + std::string(text));
    if constexpr (std::numeric_limits<Integer>::is_signed)
      return static_cast<Integer>(parsed);
    else
      return static_cast<Integer>(parsedUnsigned);
  }

private:
  int argc_;
  const char *const *argv_;
  int next_;
  std::string_view current_;
  std::optional<std::string_view> inline_;
};

} // namespace stabbing::support

#endif
