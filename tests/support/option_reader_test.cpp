// Tests of the option reader every tool's command line goes through.
#include "support/option_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stabbing::support {
namespace {

/// The arguments and values read from a command line, as "argument" or
/// "argument=value" for the options named in takesValue, or the message of
/// the failure.
std::vector<std::string> read(std::vector<const char *> argv,
                              const std::vector<std::string> &takesValue) {
  // The reader gets an argv laid out as main's, program name first; the expected lists show that
  // the name is not reported as an argument.
  argv.insert(argv.begin(), "tool");
  std::vector<std::string> seen;
  try {
    OptionReader args(static_cast<int>(argv.size()), argv.data());
    while (args.next()) {
      std::string entry(args.argument());
      // value() is called only for the options named in takesValue. Other options are recorded
      // bare, which leaves an inline value unread and lets the tests see how that is reported.
      if (std::find(takesValue.begin(), takesValue.end(), entry) !=
          takesValue.end())
        entry.append("=").append(args.value());
      else if (!args.isOption())
        entry = "plain " + entry;
      seen.push_back(entry);
    }
  } catch (const std::invalid_argument &error) {
    // A failure ends the reading but keeps the earlier entries. An entry is stored only once its
    // value is read, so an option whose value() throws leaves just the message.
    seen.push_back(std::string("error: ") + error.what());
  }
  return seen;
}

TEST(OptionReaderTest, ReadsValuesInlineOrAfter) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(
      read({"--threads=4", "--threads", "5", "-f", "0.5"}, {"--threads", "-f"}),
      (Lines{"--threads=4", "--threads=5", "-f=0.5"}));
  // A lone "-" serves as the value of the option before it and otherwise counts as a plain
  // argument.
  EXPECT_EQ(read({"-a", "-", "x", "-"}, {"-a"}),
            (Lines{"-a=-", "plain x", "plain -"}));
  // An empty value after "=" is still a value, unlike the option at the very end below, which has
  // none.
  EXPECT_EQ(read({"--threads="}, {"--threads"}), (Lines{"--threads="}));
  // The option itself is recorded before the error, so the unread value is noticed by the
  // following next(), even when no argument is left, as the next case shows.
  EXPECT_EQ(read({"--quiet=1", "x"}, {}),
            (Lines{"--quiet", "error: --quiet takes no value"}));
  EXPECT_EQ(read({"x", "--quiet=1"}, {}),
            (Lines{"plain x", "--quiet", "error: --quiet takes no value"}));
  EXPECT_EQ(read({"-a"}, {"-a"}), (Lines{"error: -a needs a value"}));
}

TEST(OptionReaderTest, PlainArgumentsAfterAnOption) {
  const char *argv[] = {"tool", "-b", "one", "two", "-", "three"};
  OptionReader args(6, argv);
  ASSERT_TRUE(args.next());
  EXPECT_EQ(args.value(), "one");
  std::vector<std::string> more;
  // The loop stops at "-", so "three" behind it is not taken either.
  while (args.plainFollows())
    more.emplace_back(args.takePlain());
  EXPECT_EQ(more, (std::vector<std::string>{"two"}));
}

TEST(OptionReaderTest, WholeNumbersInTheirRange) {
  struct Case {
    const char *text;
    std::string expected; // the value, or the message
  };
  // The bounds in the messages are those of a 32-bit unsigned. The longest number would not fit 64
  // bits either, yet must give the same range message. "-1" is taken as the value despite its dash
  // and fails as a number.
  const Case table[] = {
      {"4", "4"},
      {"0", "0"},
      {"4294967295", "4294967295"},
      {"4294967296", "--threads takes a whole number from 0 to 4294967295, "
                     "not 4294967296"},
      {"99999999999999999999999", "--threads takes a whole number from 0 to "
                                  "4294967295, not 99999999999999999999999"},
      {"-1", "--threads needs a whole number, not '-1'"},
      {"4x", "--threads needs a whole number, not '4x'"},
      {"", "--threads needs a whole number, not ''"},
  };
  for (const Case &c : table) {
    const char *argv[] = {"tool", "--threads", c.text};
    OptionReader args(3, argv);
    ASSERT_TRUE(args.next());
    std::string got;
    try {
      got = std::to_string(args.wholeNumber<unsigned>());
    } catch (const std::invalid_argument &error) {
      got = error.what();
    }
    EXPECT_EQ(got, c.expected) << c.text;
  }
  const char *argv[] = {"tool", "--block-records", "0"};
  OptionReader args(3, argv);
  ASSERT_TRUE(args.next());
  // The argument 1 is the least value allowed, so a 0 that is fine by default is refused here.
  EXPECT_THROW(args.wholeNumber<std::size_t>(1), std::invalid_argument);
}

} // namespace
} // namespace stabbing::support
