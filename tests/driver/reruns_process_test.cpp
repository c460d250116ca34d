// Reruns and checked command lines: "-seed" makes every run depend on (seed,
// n, iteration) alone, "-strict" refuses what the lenient scan tolerates, and
// "-quiet" trades the per-run steps for progress lines.
#include "log_columns.h"
#include "support/process.h"
#include "support/text_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>

// Compares the logs of related command lines to check what "-seed", "-strict" and "-quiet"
// promise. Most tests build argument lists by appending one list to another, run them in a
// Workspace, and compare the log rows without their time columns. In such a list a later option
// overrides an earlier one, so the order of appending matters. The build supplies the path of the
// executable through STABBING_BENCHMARK_PATH.
const char *stabbing::testing::programUnderTest() {
  return STABBING_BENCHMARK_PATH;
}

namespace tamo {
namespace {

using namespace stabbing::testing;

// Uses a Workspace of its own for each call, so results of several calls can be held and compared
// without one log replacing another. A failed start is reported but does not stop the caller,
// whose size checks then catch the missing rows.
std::vector<std::string> untimedRun(std::vector<std::string> arguments) {
  Workspace workspace;
  const ProcessResult run = workspace.run(arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  return untimedRows(workspace.defaultLog());
}

std::vector<std::string> rowsOfSize(const std::vector<std::string> &rows,
                                    const std::string &n) {
  std::vector<std::string> picked;
  // The blank after n keeps sizes apart that share leading digits: "4 " does not match a row that
  // begins with "40 ".
  std::copy_if(
      rows.begin(), rows.end(), std::back_inserter(picked),
      [&](const std::string &row) { return row.rfind(n + " ", 0) == 0; });
  return picked;
}

TEST(SeedProcessTest, ARunAloneRepeatsItsLineFromTheSweep) {
  // The lone command makes the three runs of n = 40. The sweep makes 6 sizes times 3 iterations,
  // 18 runs, and reaches n = 40 only after nine others.
  const std::vector<std::string> alone{"-seed", "7", "-n",          "40",
                                       "40",    "1", "-iterations", "3"};
  const std::vector<std::string> sweep{"-seed", "7",  "-n",          "10",
                                       "60",    "10", "-iterations", "3"};
  for (const std::vector<std::string> &structure :
       {std::vector<std::string>{}, std::vector<std::string>{"-chazelle", "2"}})
    for (const std::vector<std::string> &law :
         {std::vector<std::string>{},
          std::vector<std::string>{"-exponentialLength"}}) {
      const auto extra = with(structure, law);
      const auto single = untimedRun(with(alone, extra));
      const auto all = untimedRun(with(sweep, extra));
      ASSERT_EQ(single.size(), 3u);
      ASSERT_EQ(all.size(), 18u);
      EXPECT_EQ(single, rowsOfSize(all, "40")) << testing::PrintToString(extra);
    }
  // The one unseeded stream does depend on the runs before: this comparison
  // tells the two apart.
  const auto single = untimedRun({"-n", "40", "40", "1", "-iterations", "3"});
  // Without a seed those nine earlier runs have already drawn from the shared stream, so the rows
  // for n = 40 must differ from the ones of the lone start.
  const auto all = untimedRun({"-n", "10", "60", "10", "-iterations", "3"});
  EXPECT_NE(single, rowsOfSize(all, "40"));
}

TEST(SeedProcessTest, SeedsAndRunsDrawDifferentWorkloads) {
  const std::vector<std::string> sweep{"-n", "30",          "50",
                                       "10", "-iterations", "4"};
  const auto seven = untimedRun(with(sweep, {"-seed", "7"}));
  const auto eight = untimedRun(with(sweep, {"-seed", "8"}));
  const auto plain = untimedRun(sweep);
  ASSERT_EQ(seven.size(), 12u);
  ASSERT_EQ(eight.size(), 12u);
  std::size_t equal = 0, repeated = 0;
  // Rows k of two logs share size, iteration, range and query count, so they can differ only in
  // result sum and inspections. For neighbouring rows k % 4 skips the first iteration of a size,
  // and the search for a blank from position 3 steps past the iteration: "30 1 60 50 ..." is
  // compared from " 60" on.
  for (std::size_t k = 0; k < seven.size(); ++k) {
    // A comparison adds 0 or 1, so equal counts the matching rows over both pairs of logs.
    equal += seven[k] == eight[k];
    equal += seven[k] == plain[k];
    // Iterations of one size draw their own workloads too.
    repeated +=
        k % 4 != 0 && seven[k].substr(seven[k].find(' ', 3)) ==
                          seven[k - 1].substr(seven[k - 1].find(' ', 3));
  }
  EXPECT_EQ(equal, 0u);
  EXPECT_EQ(repeated, 0u);
  EXPECT_EQ(untimedRun(with(sweep, {"-seed", "7"})), seven);
}

TEST(SeedProcessTest, WholeUnsignedRangeAndNothingElse) {
  // The two ends of the unsigned 32-bit range; the next loop takes the values just outside them.
  for (const char *seed : {"0", "4294967295"}) {
    Workspace workspace;
    EXPECT_EQ(
        workspace.run({"-seed", seed, "-n", "3", "3", "1", "-iterations", "1"})
            .status,
        0)
        << seed;
  }
  for (const char *seed : {"4294967296", "-1"}) {
    Workspace workspace;
    const ProcessResult run = workspace.run({"-seed", seed});
    EXPECT_EQ(run.status, 2) << seed;
    // The whole of standard error is compared, so nothing may accompany the message, and the value
    // appears as it was typed.
    EXPECT_EQ(run.err, std::string("Rejected seed (-seed) = \"") + seed +
                           "\": must be a whole number from 0 to "
                           "4294967295\n");
  }
}

// Lenient-but-suspect command lines: "-strict" rejects each before the log
// is touched; without it they run as they always did.
TEST(StrictProcessTest, RejectsWhatTheLenientScanTolerates) {
  struct Case {
    std::vector<std::string> arguments;
    std::string named;          // what the rejection names
    std::size_t lenientLines;   // log lines without -strict
    std::string lenientQueries; // the queries column then
  };
  // The small options give 2 sizes times 2 iterations, 4 lines. In the first case the step is the
  // unreadable "-iterations", so step 1 stays and "3" is a stray argument: sizes 10 to 12 times 2
  // iterations make 6 lines. "1.5" is read as 1, which gives 11 sizes and 22 lines.
  const Case table[] = {
      {{"-n", "10", "12", "-iterations", "3"}, "\"-iterations\"", 6, "50"},
      {{"-queries", "5x"}, "\"5x\"", 4, "5"},
      {{"-iterations", "abc"}, "\"abc\"", 4, "50"},
      {{"-n=10"}, "\"-n=10\"", 4, "50"},
      {{"--iterations", "3"}, "\"--iterations\"", 4, "50"},
      {{"-n", "10", "20", "1.5"}, "\"1.5\"", 22, "50"},
      {{"-queries"}, "-queries", 4, "50"},
      {{"-queries", " 5"}, "\" 5\"", 4, "5"},
      {{"-chazelle", "2,5"}, "\"2,5\"", 4, "50"},
      {{"-seed", "12abc"}, "\"12abc\"", 4, "50"},
  };
  // Small runs without -strict; each case's own options come later and win.
  const std::vector<std::string> small{"-n", "5", "6", "1", "-iterations", "2"};
  for (const Case &c : table) {
    const std::string line = testing::PrintToString(c.arguments);
    // "-strict" has to cover the whole command line, including arguments that stand before it.
    for (bool strictFirst : {true, false}) {
      if (!strictFirst && c.arguments.back() == "-queries")
        continue; // "-queries -strict" reads "-strict" as the value
      Workspace workspace;
      { std::ofstream(workspace.path("Results/output.txt")) << "kept\n"; }
      std::vector<std::string> arguments = with(small, c.arguments);
      arguments.insert(strictFirst ? arguments.begin() : arguments.end(),
                       "-strict");
      const ProcessResult run = workspace.run(arguments);
      EXPECT_EQ(run.status, 2) << line;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(run.err.rfind("Rejected ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(workspace.defaultLog(), "kept\n") << line;
    }
    // A fresh Workspace, so the line count is not affected by the "kept" log above.
    Workspace workspace;
    const ProcessResult lenient = workspace.run(with(small, c.arguments));
    EXPECT_EQ(lenient.status, 0) << line << lenient.err;
    const auto lines = splitLines(workspace.defaultLog());
    EXPECT_EQ(lines.size(), c.lenientLines) << line;
    if (!lines.empty()) {
      // Field 5 is the query count. It shows that the lenient scan used the leading number of "5x"
      // and " 5" and kept the default 50 elsewhere.
      EXPECT_EQ(logFields(lines.front())[5], c.lenientQueries) << line;
    }
  }
}

TEST(StrictProcessTest, AcceptsAWellFormedCommandLine) {
  Workspace workspace;
  // "+4" and "2.5e0" are unusual but complete numbers, which a strict scan must accept. The seed
  // makes the two starts comparable, and sizes 5 and 7 with two iterations give 4 rows.
  const std::vector<std::string> arguments{"-n",          "5",
                                           "7",           "2",
                                           "-iterations", "2",
                                           "-queries",    "+4",
                                           "-chazelle",   "2.5e0",
                                           "-seed",       "3",
                                           "-log",        "Results/x.txt",
                                           "-onlySearch"};
  const ProcessResult strict = workspace.run(with(arguments, {"-strict"}));
  ASSERT_EQ(strict.status, 0) << strict.err;
  // Read before the lenient start, which writes to the same path.
  const std::string strictLog = readFile(workspace.path("Results/x.txt"));
  ASSERT_EQ(workspace.run(arguments).status, 0);
  EXPECT_EQ(untimedRows(strictLog),
            untimedRows(readFile(workspace.path("Results/x.txt"))));
  EXPECT_EQ(untimedRows(strictLog).size(), 4u);
}

TEST(QuietProcessTest, ProgressLinesOnStandardErrorOnly) {
  const std::vector<std::string> arguments{"-n", "5",           "9",
                                           "2",  "-iterations", "3"};
  Workspace workspace;
  const ProcessResult loud = workspace.run(arguments);
  ASSERT_EQ(loud.status, 0);
  // Kept for the comparison below: "-quiet" may change the console but not the logged rows.
  const std::string loudLog = workspace.defaultLog();
  const ProcessResult quiet = workspace.run(with(arguments, {"-quiet"}));
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(untimedRows(workspace.defaultLog()), untimedRows(loudLog));
  // Runs this short end before the first period: only the closing line.
  EXPECT_TRUE(
      matchesPattern(quiet.err, "progress: 9 of 9 runs, *:##:## elapsed\n"))
      << quiet.err;

  // The first size is above the last, so nothing runs. The closing line must still appear, with a
  // total of 0 and no estimate of the time left.
  const ProcessResult none = workspace.run({"-quiet", "-n", "9", "5", "1"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.err, "progress: 0 of 0 runs, 0:00:00 elapsed\n");
}

} // namespace
} // namespace tamo
