// Tests of the command-line scan and the settings check.
#include "driver/run_settings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace tamo {
namespace {

// Hands argument lists to the command-line scan inside the test process and compares what comes
// back: the settings, the outcome and the complaints written to a stream. The scan helper prepares
// the arguments and gathers these three, and describe turns settings into one line so that a table
// row can state them all at once. The limits on settings are tested apart from the scan, on
// RunSettings objects changed by hand. No benchmark is started here.
struct Scanned {
  RunSettings settings;
  ScanOutcome outcome;
  std::string complaints;
};

Scanned scan(std::vector<const char *> arguments) {
  // The scan expects the program's name as argument 0, so the tests list only what follows it. No
  // null pointer ends the vector; the count passed along is what bounds the scan.
  arguments.insert(arguments.begin(), "stabbing-benchmark");
  // The settings start with their defaults, so an option that is absent or unreadable shows up as
  // an unchanged value.
  Scanned result;
  std::ostringstream complaints;
  result.outcome =
      scanCommandLine(static_cast<int>(arguments.size()), arguments.data(),
                      result.settings, complaints);
  result.complaints = complaints.str();
  return result;
}

/// The settings as one comparable line.
std::string describe(const RunSettings &s) {
  // Flags print as 0 or 1 and the density factor in the default format, so 2.5 gives "d2.5" and
  // zero gives "d0". Seed, strict and quiet are not in the line; tests of those read the fields
  // directly.
  std::ostringstream out;
  out << s.nFirst << ' ' << s.nLast << ' ' << s.nStep << " rm"
      << s.rangeMultiplicator << " d" << s.chazelleDelta << " os"
      << s.onlySearch << " el" << s.exponentialLength << " q" << s.queryCount
      << " it" << s.iterations << " log:" << s.logPath << " pc"
      << s.preciseClock;
  return out.str();
}

TEST(RunSettingsTest, DefaultsWithoutArguments) {
  const Scanned s = scan({});
  EXPECT_EQ(describe(s.settings),
            "10 100 1 rm2 d0 os0 el0 q50 it500 log:Results/output.txt pc0");
  EXPECT_EQ(s.complaints, "");
  EXPECT_FALSE(s.outcome.helpRequested);
  EXPECT_EQ(s.outcome.rejection, "");
}

TEST(RunSettingsTest, CommandLineCases) {
  const std::string defaults =
      "10 100 1 rm2 d0 os0 el0 q50 it500 log:Results/output.txt pc0";
  struct Case {
    std::vector<const char *> arguments;
    std::string settings;
    std::string complaints;
  };
  // "-n" takes three values or none: with "5 50" alone the sizes keep their defaults, and both
  // numbers are then scanned as unknown arguments and ignored. "-onlySearch" takes no value, so
  // the "1" after it is ignored in the same way. An option that takes a value accepts whatever
  // comes next, which is how "-log -n" yields a log named "-n".
  const Case table[] = {
      {{"-n", "5", "50", "5"},
       "5 50 5 rm2 d0 os0 el0 q50 it500 log:Results/output.txt pc0",
       ""},
      {{"-n", "5", "50"}, defaults, "Missing additional arguments for -n!\n"},
      {{"-n", "5"}, defaults, "Missing additional arguments for -n!\n"},
      {{"-n"}, defaults, "Missing additional arguments for -n!\n"},
      // The values that did follow are scanned as arguments of their own.
      {{"-n", "-queries", "7"},
       "10 100 1 rm2 d0 os0 el0 q7 it500 log:Results/output.txt pc0",
       "Missing additional arguments for -n!\n"},
      {{"-queries"}, defaults, "Missing additional arguments for -queries!\n"},
      {{"-iterations"},
       defaults,
       "Missing additional arguments for -iterations!\n"},
      {{"-rangemultiplicator"},
       defaults,
       "Missing additional arguments for -rangemultiplicator!\n"},
      {{"-chazelle"},
       defaults,
       "Missing additional arguments for -chazelle!\n"},
      {{"-log"}, defaults, "Missing additional argument for -log!\n"},
      // Unreadable numbers keep the field and are consumed.
      {{"-queries", "abc", "-iterations", "3"},
       "10 100 1 rm2 d0 os0 el0 q50 it3 log:Results/output.txt pc0",
       ""},
      {{"-queries", " 12abc"},
       "10 100 1 rm2 d0 os0 el0 q12 it500 log:Results/output.txt pc0",
       ""},
      {{"-log", "-n"}, "10 100 1 rm2 d0 os0 el0 q50 it500 log:-n pc0", ""},
      {{"-onlySearch", "1"},
       "10 100 1 rm2 d0 os1 el0 q50 it500 log:Results/output.txt pc0",
       ""},
      {{"-exponentialLength", "-preciseClock", "-chazelle", "2.5",
        "-rangemultiplicator", "4"},
       "10 100 1 rm4 d2.5 os0 el1 q50 it500 log:Results/output.txt pc1",
       ""},
      // Later occurrences override earlier ones; case matters.
      {{"-queries", "5", "-queries", "6", "-Queries", "9"},
       "10 100 1 rm2 d0 os0 el0 q6 it500 log:Results/output.txt pc0",
       ""},
      {{"-queries", "-5", "-iterations", "0"},
       "10 100 1 rm2 d0 os0 el0 q-5 it0 log:Results/output.txt pc0",
       ""},
      {{"unknown", "-x"}, defaults, ""},
  };
  for (const Case &c : table) {
    const Scanned s = scan(c.arguments);
    std::string line;
    // Joins the arguments into a label, so that a failure shows which table row it belongs to.
    for (const char *a : c.arguments)
      line += std::string(a) + " ";
    EXPECT_EQ(describe(s.settings), c.settings) << line;
    EXPECT_EQ(s.complaints, c.complaints) << line;
    // Missing and unreadable values lead to a complaint or to nothing in a lenient scan, but not
    // to a rejection.
    EXPECT_EQ(s.outcome.rejection, "") << line;
  }
}

TEST(RunSettingsTest, HelpOnlyAsAnArgumentOfItsOwn) {
  EXPECT_TRUE(scan({"-h"}).outcome.helpRequested);
  EXPECT_TRUE(scan({"-queries", "3", "--help"}).outcome.helpRequested);
  // "-log" consumes the "-h" as its path, so it no longer counts as a request for help.
  const Scanned asValue = scan({"-log", "-h"});
  EXPECT_FALSE(asValue.outcome.helpRequested);
  EXPECT_EQ(asValue.settings.logPath, "-h");
}

TEST(RunSettingsTest, ValuesThatDoNotFitAreRejected) {
  struct Case {
    std::vector<const char *> arguments;
    std::string rejection;
  };
  // The integers lie outside the signed 32-bit range of -2147483648 to 2147483647, two of them by
  // exactly one. "1e999" is beyond the largest double, about 1.8e308, and so gets the same message
  // as "inf".
  const Case table[] = {
      {{"-queries", "99999999999"},
       "Rejected queryCount (-queries) = \"99999999999\": does not fit in a "
       "32-bit integer"},
      {{"-n", "1", "2147483648", "1"},
       "Rejected nLast (-n) = \"2147483648\": does not fit in a 32-bit "
       "integer"},
      {{"-iterations", "-2147483649"},
       "Rejected iterations (-iterations) = \"-2147483649\": does not fit in "
       "a 32-bit integer"},
      {{"-chazelle", "nan"},
       "Rejected chazelleDelta (-chazelle) = \"nan\": must be a finite number"},
      {{"-chazelle", "inf"},
       "Rejected chazelleDelta (-chazelle) = \"inf\": must be a finite number"},
      {{"-chazelle", "1e999"},
       "Rejected chazelleDelta (-chazelle) = \"1e999\": must be a finite "
       "number"},
  };
  for (const Case &c : table) {
    const Scanned s = scan(c.arguments);
    EXPECT_EQ(s.outcome.rejection, c.rejection) << c.arguments.back();
  }
  // The field keeps its value rather than a wrapped one.
  EXPECT_EQ(scan({"-queries", "4294967346"}).settings.queryCount, 50);
}

TEST(RunSettingsTest, LimitsTheRunReliesOn) {
  struct Case {
    RunSettings settings;
    std::string fault;
  };
  // Starts from the default settings and applies one change, so each row differs from a valid
  // object only in the fields it names.
  auto with = [](auto change) {
    RunSettings s;
    change(s);
    return s;
  };
  const Case table[] = {
      {RunSettings{}, ""},
      {with([](RunSettings &s) { s.nFirst = 0; }),
       "Rejected nFirst (-n) = 0: must be at least 1"},
      {with([](RunSettings &s) { s.nStep = 0; }),
       "Rejected nStep (-n) = 0: must be at least 1"},
      {with([](RunSettings &s) { s.rangeMultiplicator = -3; }),
       "Rejected rangeMultiplicator (-rangemultiplicator) = -3: must be at "
       "least 1"},
      {with([](RunSettings &s) {
         // The product is 2147483648, one above the limit. It does not fit in a 32-bit integer, so
         // multiplying in that width would overflow before any comparison.
         s.nLast = 1073741824;
         s.rangeMultiplicator = 2;
       }),
       "Rejected nLast x rangeMultiplicator (-n, -rangemultiplicator) = "
       "1073741824 x 2: the largest range must not exceed 2147483647"},
      {with([](RunSettings &s) {
         // The largest accepted range: 2147483647 times 1 equals the limit exactly.
         s.nLast = 2147483647;
         s.rangeMultiplicator = 1;
       }),
       ""},
      // Nothing runs when nFirst > nLast, so nothing else matters.
      {with([](RunSettings &s) {
         // A step of 0 and a multiplicator of 0 are each a fault in a sweep that runs, so this row
         // fails if either is checked before the empty sweep is recognised.
         s.nFirst = 5;
         s.nLast = 4;
         s.nStep = 0;
         s.rangeMultiplicator = 0;
       }),
       ""},
  };
  for (const Case &c : table)
    EXPECT_EQ(findSettingsFault(c.settings), c.fault);
}

TEST(RunSettingsTest, SeedStrictQuietAndVersion) {
  const Scanned plain = scan({});
  // The seed is optional, because 0 is a valid seed and cannot stand for "not given".
  EXPECT_FALSE(plain.settings.seed.has_value());
  EXPECT_FALSE(plain.settings.strict || plain.settings.quiet);
  EXPECT_FALSE(plain.outcome.versionRequested);

  // The second "-seed" overrides the first and comes after "--version", so this also shows that a
  // request for the version does not end the scan.
  const Scanned all = scan(
      {"-quiet", "-seed", "4294967295", "-strict", "--version", "-seed", "12"});
  EXPECT_EQ(all.settings.seed, 12u);
  EXPECT_TRUE(all.settings.strict && all.settings.quiet);
  EXPECT_TRUE(all.outcome.versionRequested);
  EXPECT_EQ(all.outcome.rejection, "");

  // Lenient: a seed without a leading number leaves it unset.
  EXPECT_FALSE(scan({"-seed", "x1"}).settings.seed.has_value());
  // As with the other numbers, the leading digits count and the rest is dropped: "9z" gives 9.
  EXPECT_EQ(scan({"-seed", "9z"}).settings.seed, 9u);
  EXPECT_EQ(scan({"-seed"}).complaints,
            "Missing additional argument for -seed!\n");
}

TEST(RunSettingsTest, StrictRejectsTheFirstSuspectArgument) {
  struct Case {
    std::vector<const char *> arguments;
    std::string rejection;
  };
  // "-n" takes the next three arguments whatever they are, so "-iterations" is reported as the
  // step. In the second row "-strict" comes after "abc" and still applies to it, and "abc" is
  // reported rather than "5x" because it stands first. "1e" begins with a number but is not one as
  // a whole, which a strict scan refuses.
  const Case table[] = {
      {{"-strict", "-n", "10", "12", "-iterations", "3"},
       "Rejected nStep (-n) = \"-iterations\": not a whole number "
       "(-strict)"},
      {{"-iterations", "abc", "-strict", "-queries", "5x"},
       "Rejected iterations (-iterations) = \"abc\": not a whole number "
       "(-strict)"},
      {{"-strict", "-n=10"},
       "Rejected argument \"-n=10\": not an option "
       "(-strict)"},
      {{"-strict", "-n", "1", "2"},
       "Rejected -n: values are missing (-strict)"},
      {{"-strict", "-log"}, "Rejected -log: its value is missing (-strict)"},
      {{"-strict", "-chazelle", "1e"},
       "Rejected chazelleDelta (-chazelle) = \"1e\": not a number (-strict)"},
      // Whichever comes first: a value that does not fit, or a suspect one.
      {{"-strict", "-queries", "99999999999", "-x"},
       "Rejected queryCount (-queries) = \"99999999999\": does not fit in a "
       "32-bit integer"},
      {{"-strict", "-x", "-queries", "99999999999"},
       "Rejected argument \"-x\": not an option (-strict)"},
      // Counts are not negative; 0 still means none.
      {{"-strict", "-queries", "-5"},
       "Rejected queryCount (-queries) = \"-5\": must not be negative "
       "(-strict)"},
      {{"-iterations", "-3", "-strict", "-queries", "-5"},
       "Rejected iterations (-iterations) = \"-3\": must not be negative "
       "(-strict)"},
      {{"-strict", "-queries", "0", "-iterations", "0"}, ""},
      // Without -strict the same arguments are no rejection.
      {{"-n", "10", "12", "-iterations", "3", "-n=10", "-log"}, ""},
      {{"-queries", "-5", "-iterations", "-3"}, ""},
  };
  for (const Case &c : table) {
    const Scanned s = scan(c.arguments);
    // The label is the second argument; each row has at least two, so the index is valid.
    EXPECT_EQ(s.outcome.rejection, c.rejection) << c.arguments[1];
    // Only strict rows are checked. A lenient row may complain, as the one that ends in "-log"
    // does about the missing value.
    if (s.settings.strict) {
      EXPECT_EQ(s.complaints, "") << "a strict scan writes one line only";
    }
  }
  // Argument 0, the program's name, is not an unrecognised argument.
  EXPECT_EQ(scan({"-strict"}).outcome.rejection, "");
}

} // namespace
} // namespace tamo
