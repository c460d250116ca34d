// The benchmark as a process: console output, result log, determinism and
// every exit status.
#include "log_columns.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

// Starts the benchmark executable as a child process and checks what it leaves behind: the exit
// status, both console streams and the tab-separated result log. Tests run command lines inside a
// Workspace and read the log back from it; untimedRows then drops the two time columns, so that
// logs of separate starts can be compared exactly. Starts that share a Workspace write to the same
// default log, so a test that compares them has to keep the first log before it makes the second
// start. The build must define STABBING_BENCHMARK_PATH as the path of the executable.
const char *stabbing::testing::programUnderTest() {
  return STABBING_BENCHMARK_PATH;
}

namespace tamo {
namespace {

using namespace stabbing::testing;

// An optional minus followed by at least one digit. For "-4" start is 1 and for "50" it is 0; the
// size comparison turns down both "" and a lone "-". Nothing is converted, so the number may have
// any length.
bool isInteger(const std::string &text) {
  const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  return text.size() > start &&
         std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start),
                     text.end(), [](char c) { return std::isdigit(c) != 0; });
}

/// A non-negative time as the log's default stream format writes it.
bool isSeconds(const std::string &text) {
  std::size_t used = 0;
  try {
    // The used count turns down trailing characters, as in "0.5s". The digit test turns down what
    // std::stod itself would accept: leading blanks, "+1", ".5", "inf" and "nan". Reading text[0]
    // needs no check for an empty text, because std::stod has thrown by then.
    return std::stod(text, &used) >= 0 && used == text.size() &&
           std::isdigit(static_cast<unsigned char>(text[0]));
  } catch (const std::exception &) {
    // std::stod throws for a text without a number and for one out of range; both become a plain
    // false, so the caller's assertion can print the log line.
    return false;
  }
}

std::size_t occurrences(const std::string &text, const std::string &what) {
  std::size_t count = 0;
  // The search resumes one character after the last match, so overlapping matches count too: "aaa"
  // holds "aa" twice.
  for (auto at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1))
    ++count;
  return count;
}

// Console text of the run with n = 10 and iteration 0, the first one of the default settings. The
// three numbers are the size, the range 2 * 10 and the iteration, and 50 is the default query
// count.
constexpr const char *firstRunConsole =
    "Chazelle=0.000, exp=0, generate random input: sort input... \n"
    "create random queries...\n"
    "preprocessing...\t10\t20\t0\n"
    "50 queries...\n"
    "\n";

TEST(BenchmarkProcessTest, DefaultRunPrintsAndLogsEveryRun) {
  Workspace workspace;
  const ProcessResult run = workspace.run({});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.substr(0, std::string(firstRunConsole).size()),
            firstRunConsole);
  // 91 sizes, 10 to 100 with both ends included, times 500 iterations give 45500 runs. The log
  // must have one line for each of them.
  EXPECT_EQ(occurrences(run.out, "Chazelle=0.000, exp=0, "), 45500u);

  const std::vector<std::string> lines = splitLines(workspace.defaultLog());
  ASSERT_EQ(lines.size(), 45500u);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const auto f = logFields(lines[k]);
    ASSERT_EQ(f.size(), 8u) << lines[k];
    // Lines are ordered by size first and iteration second. Line k = 1234 has n = 10 + 1234 / 500
    // = 12, iteration 1234 % 500 = 234 and range 24.
    const int n = 10 + static_cast<int>(k / 500);
    ASSERT_EQ(f[0], std::to_string(n));
    ASSERT_EQ(f[1], std::to_string(k % 500));
    ASSERT_EQ(f[2], std::to_string(2 * n));
    ASSERT_TRUE(isSeconds(f[3])) << lines[k];
    ASSERT_TRUE(isSeconds(f[4])) << lines[k];
    ASSERT_EQ(f[5], "50");
    ASSERT_TRUE(isInteger(f[6]) && isInteger(f[7])) << lines[k];
  }
}

TEST(BenchmarkProcessTest, TwoStartsGiveTheSameWorkloadsAndCounts) {
  // Each switch is tried in its own Workspace, so a failure names the switch that broke the
  // repetition.
  for (const char *lengths : {"-onlySearch", "-exponentialLength"}) {
    Workspace workspace;
    const std::vector<std::string> args{"-n",          "50", "400",  "50",
                                        "-iterations", "4",  lengths};
    ASSERT_EQ(workspace.run(args).status, 0);
    // The rows are kept before the second start replaces the log.
    const auto first = untimedRows(workspace.defaultLog());
    ASSERT_EQ(workspace.run(args).status, 0);
    EXPECT_EQ(untimedRows(workspace.defaultLog()), first) << lengths;
    // Eight sizes, 50 to 400 in steps of 50, times four iterations. Without this count two empty
    // logs would also pass as equal.
    EXPECT_EQ(first.size(), 32u);
  }
}

TEST(BenchmarkProcessTest, SmallAndEmptyRuns) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> expectedRows; // deterministic columns
    // How often the console must announce query generation, which happens once per run and also
    // when the query count is 0 or negative.
    std::size_t runs;
  };
  const Case table[] = {
      // No run at all: the log is created empty.
      {{"-n", "20", "10", "1"}, {}, 0},
      {{"-iterations", "0"}, {}, 0},
      {{"-iterations", "-3", "-n", "1", "1", "1"}, {}, 0},
      // No query: result sum and inspections are 0; a negative count is
      // printed and logged as it is.
      {{"-n", "5", "5", "1", "-iterations", "2", "-queries", "0"},
       {"5 0 10 0 0 0", "5 1 10 0 0 0"},
       2},
      {{"-n", "5", "5", "1", "-iterations", "1", "-queries", "-4"},
       {"5 0 10 -4 0 0"},
       1},
  };
  for (const Case &c : table) {
    Workspace workspace;
    const ProcessResult run = workspace.run(c.arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    // Rows are n, iteration, range, query count, result sum and inspections, so "5 1 10 0 0 0" is
    // the second iteration for n = 5.
    EXPECT_EQ(untimedRows(workspace.defaultLog()), c.expectedRows);
    EXPECT_EQ(occurrences(run.out, "create random queries"), c.runs);
  }

  Workspace workspace;
  const ProcessResult negative = workspace.run(
      {"-n", "5", "5", "1", "-iterations", "1", "-queries", "-4"});
  // The leading newline ties the number to the start of its line, and the two at the end require
  // the blank line that closes a run.
  EXPECT_NE(negative.out.find("\n-4 queries...\n\n"), std::string::npos);
}

TEST(BenchmarkProcessTest, SingleInterval) {
  Workspace workspace;
  const ProcessResult run =
      workspace.run({"-n", "1", "1", "1", "-iterations", "3", "-queries", "7"});
  ASSERT_EQ(run.status, 0);
  const auto rows = untimedRows(workspace.defaultLog());
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // For k = 2 the prefix is "1 2 2 7 ": size, iteration, range and query count. The result sum
    // after it is left open, since it depends on the random queries.
    const std::string prefix = "1 " + std::to_string(k) + " 2 7 ";
    EXPECT_EQ(rows[k].substr(0, prefix.size()), prefix);
    EXPECT_EQ(rows[k].back(), '0') << "one interval needs no inspection";
  }
  // No duplicate search with one interval: one generation pass per run.
  EXPECT_EQ(occurrences(run.out, "sort input... "), 3u);
}

TEST(BenchmarkProcessTest, DensityThresholdSelectsTheStructure) {
  const std::vector<std::string> common{"-n", "30",          "60",
                                        "10", "-iterations", "3"};
  // Runs the common arguments plus extra in a fresh Workspace and returns the untimed rows, with
  // the console handed back through the reference. The status check is an EXPECT because gtest's
  // ASSERT macros return without a value, which a lambda that returns rows does not allow.
  auto logFor = [&](std::vector<std::string> extra, std::string &console) {
    Workspace workspace;
    extra.insert(extra.begin(), common.begin(), common.end());
    const ProcessResult run = workspace.run(extra);
    EXPECT_EQ(run.status, 0) << run.err;
    console = run.out;
    return untimedRows(workspace.defaultLog());
  };
  std::string forestConsole, belowConsole, atConsole;
  const auto forest = logFor({}, forestConsole);
  // The two factors lie on either side of the threshold: 0.0000099 must still give the forest,
  // while 0.00001 itself must already give the window list.
  const auto below = logFor({"-chazelle", "0.0000099"}, belowConsole);
  const auto at = logFor({"-chazelle", "0.00001"}, atConsole);
  EXPECT_EQ(below, forest); // the same structure, the same inspections
  // Both factors print as 0.000 with three decimals, so the console cannot show which structure
  // ran; only the inspections column can. Four sizes times three iterations make 12 runs.
  EXPECT_EQ(occurrences(belowConsole, "Chazelle=0.000,"), 12u);
  EXPECT_EQ(occurrences(atConsole, "Chazelle=0.000,"), 12u);
  ASSERT_EQ(at.size(), forest.size());
  bool inspectionsDiffer = false;
  for (std::size_t k = 0; k < at.size(); ++k) {
    // Drops the last column, the inspections: "30 0 60 50 17 9" becomes "30 0 60 50 17".
    const auto cut = [](const std::string &row) {
      return row.substr(0, row.rfind(' '));
    };
    EXPECT_EQ(cut(at[k]), cut(forest[k])) << "same workload, same results";
    // One differing row is enough, as the two structures may agree by chance on a single run. The
    // comparison above has already covered the other columns, so a difference here comes from the
    // inspections.
    inspectionsDiffer |= at[k] != forest[k];
  }
  EXPECT_TRUE(inspectionsDiffer) << "the window list counts other work";
}

// Both structures answer the same workloads: every column but the times and
// the inspections agrees line by line.
TEST(BenchmarkProcessTest, WindowListLogsTheForestsResultSums) {
  auto withoutInspections = [](const std::vector<std::string> &rows) {
    std::vector<std::string> cut;
    for (const std::string &row : rows)
      cut.push_back(row.substr(0, row.rfind(' ')));
    return cut;
  };
  // Both interval length laws are covered, the default one and the exponential one.
  for (std::vector<std::string> lengths :
       {std::vector<std::string>{},
        std::vector<std::string>{"-exponentialLength"}}) {
    std::vector<std::string> args{"-n",   "1000",        "10000",
                                  "3000", "-iterations", "3"};
    args.insert(args.end(), lengths.begin(), lengths.end());
    Workspace workspace;
    ASSERT_EQ(workspace.run(args).status, 0);
    const auto forest = untimedRows(workspace.defaultLog());
    // The second start repeats the first with only the density factor added. 2 is far above the
    // threshold of 0.00001, so it selects the window list.
    args.insert(args.end(), {"-chazelle", "2"});
    ASSERT_EQ(workspace.run(args).status, 0);
    const auto windows = untimedRows(workspace.defaultLog());
    // Sizes 1000, 4000, 7000 and 10000, three iterations each.
    ASSERT_EQ(forest.size(), 12u);
    EXPECT_EQ(withoutInspections(windows), withoutInspections(forest));
  }
}

// The compact forest answers exactly as the forest: the same console and
// every column but the two times, line by line; at or above the density
// threshold the flag changes nothing.
TEST(BenchmarkProcessTest, CompactForestLogsWhatTheForestLogs) {
  for (std::vector<std::string> variant :
       {std::vector<std::string>{},
        std::vector<std::string>{"-exponentialLength"},
        std::vector<std::string>{"-onlySearch"},
        std::vector<std::string>{"-exponentialLength", "-onlySearch"},
        std::vector<std::string>{"-chazelle", "2"}}) {
    std::vector<std::string> args{"-n",          "100", "3100",     "1000",
                                  "-iterations", "3",   "-queries", "200"};
    args.insert(args.end(), variant.begin(), variant.end());
    Workspace workspace;
    const ProcessResult plain = workspace.run(args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto forest = untimedRows(workspace.defaultLog());
    // The flag goes last, so both starts share every other argument, and the second log replaces
    // the first, whose rows are already held in forest.
    args.push_back("-compactForest");
    const ProcessResult compact = workspace.run(args);
    ASSERT_EQ(compact.status, 0) << compact.err;
    const auto compactLog = untimedRows(workspace.defaultLog());
    ASSERT_EQ(forest.size(), 12u);
    // The eight fixed arguments fill indices 0 to 7, so args[8] is the variant's first option. For
    // the empty variant it is "-compactForest", which means the index is valid in every case.
    EXPECT_EQ(compactLog, forest) << args[8];
    EXPECT_EQ(compact.out, plain.out);
  }
}

TEST(BenchmarkProcessTest, ExponentialLengthsSortOncePerRun) {
  Workspace workspace;
  // Multiplicator 1 narrows the range to 100 for 100 intervals, half of the default. The searched
  // text runs from the start of the line to its newline, so a second sort message in between would
  // break the match and lower the count of 20.
  const ProcessResult run =
      workspace.run({"-n", "100", "100", "1", "-iterations", "20",
                     "-exponentialLength", "-rangemultiplicator", "1"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(occurrences(run.out, "Chazelle=0.000, exp=1, generate random "
                                 "input: sort input... \n"),
            20u);
}

TEST(BenchmarkProcessTest, PreciseClockMeasuresWhatMillisecondsCannot) {
  const std::vector<std::string> args{"-n", "10",          "10",
                                      "1",  "-iterations", "40"};
  Workspace workspace;
  const ProcessResult ticks = workspace.run(args);
  ASSERT_EQ(ticks.status, 0);
  // Copied now, because the start with the precise clock writes to the same file.
  const std::string tickLog = workspace.defaultLog();
  std::vector<std::string> preciseArgs = args;
  preciseArgs.push_back("-preciseClock");
  const ProcessResult precise = workspace.run(preciseArgs);
  ASSERT_EQ(precise.status, 0);
  const std::string preciseLog = workspace.defaultLog();

  EXPECT_EQ(precise.out, ticks.out) << "the console does not mention the clock";
  EXPECT_EQ(untimedRows(preciseLog), untimedRows(tickLog));
  for (const std::string &line : splitLines(tickLog)) {
    const auto f = logFields(line);
    for (const std::string &time : {f[3], f[4]}) { // whole milliseconds
      const double thousandths = std::stod(time) * 1000;
      // A decimal such as 0.003 has no exact binary form, so its thousandfold is compared with the
      // nearest whole number within a small tolerance.
      EXPECT_NEAR(thousandths, std::round(thousandths), 1e-6) << line;
    }
  }
  for (const std::string &line : splitLines(preciseLog)) {
    const auto f = logFields(line);
    // Strictly above zero, even for ten intervals; the millisecond log is allowed to show 0 for
    // such short steps.
    EXPECT_GT(std::stod(f[3]), 0) << line;
    EXPECT_GT(std::stod(f[4]), 0) << line;
  }
}

TEST(BenchmarkProcessTest, HelpPrintsUsageAndTouchesNoLog) {
  Workspace workspace;
  const ProcessResult run = workspace.run({"-queries", "5", "--help"});
  EXPECT_EQ(run.status, 0);
  for (const char *option :
       {"-n FIRST LAST STEP", "-rangemultiplicator", "-chazelle", "-onlySearch",
        "-exponentialLength", "-queries", "-iterations", "-log",
        "-preciseClock", "Results/output.txt"})
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  // The Workspace starts without a log, so its absence shows that help is answered before the log
  // is opened.
  EXPECT_FALSE(std::filesystem::exists(workspace.path("Results/output.txt")));
}

// A rejected command line must not truncate the log of an earlier start.
TEST(BenchmarkProcessTest, RejectedSettingsLeaveTheLogAlone) {
  // Each row breaks one rule. With the default multiplicator 2, the size 1073741824 gives a range
  // of 2147483648, one more than a 32-bit integer holds. The last two rows are rejected only
  // because of "-strict", which may stand before or after the value it concerns.
  const std::vector<std::vector<std::string>> table{
      {"-n", "0", "10", "1"},
      {"-n", "1", "10", "0"},
      {"-rangemultiplicator", "0"},
      {"-n", "10", "1073741824", "1"},
      {"-queries", "99999999999"},
      {"-chazelle", "nan"},
      {"-chazelle", "-inf"},
      {"-strict", "-queries", "-5"},
      {"-iterations", "-3", "-strict"},
  };
  for (const auto &arguments : table) {
    // The old log is written in a block of its own, so the stream is closed and the text is in the
    // file before the benchmark starts.
    Workspace workspace;
    { std::ofstream(workspace.path("Results/output.txt")) << "kept\n"; }
    const ProcessResult run = workspace.run(arguments);
    EXPECT_EQ(run.status, 2) << arguments[0];
    // Exactly one newline means a one-line message, and rfind with position 0 tests that the text
    // begins with "Rejected ".
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("Rejected ", 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(workspace.defaultLog(), "kept\n");
  }
}

TEST(BenchmarkProcessTest, UnopenableLogStopsBeforeAnyRun) {
  Workspace workspace;
  // The other settings keep their defaults, so the empty console shows that none of the 45500 runs
  // began. Status 1 marks a log failure, as opposed to 2 for rejected settings.
  const ProcessResult run = workspace.run({"-log", "missing/folder/log.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("\"missing/folder/log.txt\""), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(BenchmarkProcessTest, LogPathOfAnyLength) {
  Workspace workspace;
  // The 304 characters are cut to 200 below, because common Linux file systems allow at most 255
  // bytes in one file name.
  const std::string longName = std::string(300, 'x') + ".txt";
  const ProcessResult run =
      workspace.run({"-n", "3", "3", "1", "-iterations", "2", "-log",
                     "Results/" + longName.substr(0, 200)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      splitLines(readFile(workspace.path("Results/" + longName.substr(0, 200))))
          .size(),
      2u);
}

TEST(BenchmarkProcessTest, FullDeviceEndsWithStatusOne) {
  if (!std::filesystem::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  Workspace workspace;
  // On Linux /dev/full opens normally but fails each write as if the disk were full, so this
  // reaches the write error and not the open error. 3 sizes times 5000 iterations offer 15000
  // lines, enough to get past stream buffering during the runs.
  const ProcessResult run = workspace.run(
      {"-n", "10", "12", "1", "-iterations", "5000", "-log", "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Cannot write to the result log \"/dev/full\""),
            std::string::npos)
      << run.err;
}

TEST(BenchmarkProcessTest, MemoryExhaustionKeepsTheFinishedLines) {
  // The variable only has to be set, even to an empty value, for the test to be skipped.
  if (!addressSpaceLimitWorks || std::getenv("STABBING_UNDER_VALGRIND"))
    GTEST_SKIP() << "an address-space limit does not work in this build";
  Workspace workspace;
  // Each size n needs about 24 bytes per coordinate for its two tables: the
  // first sizes fit in 1 GiB, the later ones do not.
  const ProcessResult run =
      workspace.run({"-n", "1", "20", "1", "-rangemultiplicator", "10000000",
                     "-iterations", "2", "-queries", "3"},
                    rlim_t{1} << 30);
  // At 24 bytes per coordinate n = 1 needs about 240 MB, while n = 5 would need about 1.2 GB and
  // exceeds the limit of 1073741824 bytes.
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("Out of memory at problem size n = "),
            std::string::npos)
      << run.err;
  const auto rows = untimedRows(workspace.defaultLog());
  EXPECT_GE(rows.size(), 2u);
  // All 20 sizes with two iterations would give 40 lines. Fewer than that shows the sweep stopped
  // early, and at least two shows that n = 1 was finished and its lines survived.
  EXPECT_LT(rows.size(), 40u);
  EXPECT_EQ(rows.front().substr(0, 13), "1 0 10000000 ");

  // A density factor this small copies windows until the pool runs dry.
  const ProcessResult windows =
      workspace.run({"-chazelle", "0.00001", "-n", "2000", "40000", "2000",
                     "-iterations", "1"},
                    rlim_t{1} << 30);
  EXPECT_EQ(windows.status, 3) << windows.err;
  EXPECT_NE(windows.err.find("Out of memory at problem size n = "),
            std::string::npos);
  EXPECT_GE(splitLines(workspace.defaultLog()).size(), 1u);
}

} // namespace
} // namespace tamo
