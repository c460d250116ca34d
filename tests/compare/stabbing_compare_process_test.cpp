// stabbing-compare as a process on the shipped sample files: the answers'
// total, the TSV, and the exit status of every failure it reports.
#include "data/data_files.h"
#include "driver/log_columns.h"
#include "driver/process.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tamo {
namespace {

const std::string files = STABBING_TEST_FILES;
const std::string sampleBed = files + "/sample.bed";
const std::string samplePoints = files + "/sample-points.tsv";

const char *const header =
    "dataset\tstructure\tintervals\tpoints\tresults\tread_seconds\tbuild_ns_"
    "per_interval\tns_per_query\tns_per_result\tns_per_query_random\tns_per_"
    "result_random\tbytes\tpeak_rss_bytes";

/// The TSV's rows by structure, after checking the header and the columns
/// every row must agree on.
std::map<std::string, std::vector<std::string>>
rowsOf(const std::string &tsv, const std::string &dataset,
       const std::string &intervals, const std::string &points,
       const std::string &results) {
  const auto lines = splitLines(tsv);
  std::map<std::string, std::vector<std::string>> rows;
  EXPECT_FALSE(lines.empty());
  if (lines.empty())
    return rows;
  EXPECT_EQ(lines[0], header);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const auto f = logFields(lines[k]);
    EXPECT_EQ(f.size(), 13u) << lines[k];
    if (f.size() != 13)
      continue;
    EXPECT_EQ(f[0], dataset);
    EXPECT_EQ(f[2], intervals) << f[1];
    EXPECT_EQ(f[3], points) << f[1];
    EXPECT_EQ(f[4], results) << f[1];
    for (std::size_t c = 5; c < 13; ++c) {
      const double value = std::stod(f[c]);
      EXPECT_TRUE(std::isfinite(value) && value >= 0) << f[1] << " " << f[c];
    }
    EXPECT_GT(std::stoll(f[11]), 0) << f[1];
    EXPECT_GT(std::stoll(f[12]), 0) << f[1];
    rows[f[1]] = f;
  }
  return rows;
}

TEST(StabbingCompareProcess, SampleFilesGiveTheRightTotalForEveryStructure) {
  Workspace workspace;
  const auto run = workspace.run(
      {sampleBed, samplePoints, "--tsv", "out.tsv", "--min-time", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  // 318 intervals (3 zero-length records left out), 325 points, computed
  // apart from the project's code when the files were made.
  EXPECT_NE(run.out.find("318 intervals on 5 sequences (6 lines skipped, 3 "
                         "zero-length records left out), 325 points"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("results: 325 "), std::string::npos) << run.out;
  const auto rows = rowsOf(readFile(workspace.path("out.tsv")), "sample", "318",
                           "325", "325");
  for (const char *name : {"forest", "compact-forest", "window-2", "window-16",
                           "back-links", "brute-force"})
    EXPECT_EQ(rows.count(name), 1u) << name;
  // Progress names each structure and phase on standard error.
  EXPECT_NE(run.err.find("forest: checking 325 points"), std::string::npos);
  EXPECT_NE(run.err.find("window-16: timing random order"), std::string::npos);
}

TEST(StabbingCompareProcess, StartsOfAFileAndDrawnPoints) {
  Workspace workspace;
  const auto starts =
      workspace.run({sampleBed, "--starts-of", sampleBed, "--tsv", "s.tsv",
                     "--min-time", "0", "--dataset", "self", "--quiet"});
  ASSERT_EQ(starts.status, 0) << starts.err;
  EXPECT_EQ(starts.err, "");
  rowsOf(readFile(workspace.path("s.tsv")), "self", "318", "318", "493");

  // A gzip copy reads the same; drawn points repeat with their seed.
  const ScratchFolder folder;
  const std::string packed = folder.write("sample.bed.gz", readFile(sampleBed));
  std::string first;
  for (int k = 0; k < 2; ++k) {
    const auto drawn = workspace.run(
        {packed, "--random-points", "2000", "--seed", "3", "--tsv", "d.tsv",
         "--min-time", "0", "--structures", "forest,back-links"});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    const auto lines = splitLines(readFile(workspace.path("d.tsv")));
    ASSERT_EQ(lines.size(), 3u);
    const auto f = logFields(lines[1]);
    EXPECT_EQ(f[0], "sample");
    EXPECT_EQ(f[1], "back-links");
    EXPECT_EQ(f[3], "2000");
    if (k == 0)
      first = f[4];
    else
      EXPECT_EQ(f[4], first) << "the same seed drew other points";
  }
}

TEST(StabbingCompareProcess, AMalformedFileIsNamedWithItsLine) {
  Workspace workspace;
  const ScratchFolder folder;
  const std::string bad =
      folder.write("bad.bed", "track x\nchr1\t1\t9\nchr1\t20\t10\n");
  const auto run = workspace.run({bad, samplePoints});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(bad + ":3: end 10 is before start 20"),
            std::string::npos)
      << run.err;

  const auto missing = workspace.run({files + "/missing.bed", samplePoints});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("missing.bed: cannot open"), std::string::npos)
      << missing.err;

  const std::string badPoints = folder.write("p.tsv", "chr1\t5\nchr1\tx\n");
  const auto points = workspace.run({sampleBed, badPoints});
  EXPECT_EQ(points.status, 1);
  EXPECT_NE(points.err.find(badPoints + ":2: "), std::string::npos)
      << points.err;
}

TEST(StabbingCompareProcess, AWrongAnswerStopsTheRunAndNamesThePoint) {
  Workspace workspace;
  for (const char *name :
       {"forest", "compact-forest", "window-2", "back-links"}) {
    const auto run = workspace.run({sampleBed, samplePoints, "--tsv", "out.tsv",
                                    "--break-structure", name});
    EXPECT_EQ(run.status, 1) << name;
    // The first point of the file lies on an interval's left endpoint.
    const auto firstPoint = logFields(splitLines(readFile(samplePoints))[1]);
    EXPECT_NE(run.err.find(std::string(name) +
                           " answers wrongly at point 1, "
                           "sequence " +
                           firstPoint[0] + ", coordinate " + firstPoint[1]),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("reference reports"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(workspace.path("out.tsv")))
        << "results written after a wrong answer";
  }
}

TEST(StabbingCompareProcess, BadCommandLinesExitWithStatusTwo) {
  Workspace workspace;
  const std::vector<std::vector<std::string>> table{
      {},
      {sampleBed},
      {sampleBed, samplePoints, "extra"},
      {sampleBed, samplePoints, "--bogus"},
      {sampleBed, "--random-points"},
      {sampleBed, "--random-points", "0"},
      {sampleBed, "--random-points", "5x"},
      {sampleBed, "--random-points", "5", "--starts-of", sampleBed},
      {sampleBed, samplePoints, "--format", "vcf"},
      {sampleBed, samplePoints, "--structures", "forest,nonesuch"},
      {sampleBed, samplePoints, "--only", "("},
      {sampleBed, samplePoints, "--min-time", "-1"},
      {sampleBed, samplePoints, "--break-structure", "nonesuch"},
      {files + "/unknown.txt", samplePoints},
  };
  for (const auto &arguments : table) {
    const auto run = workspace.run(arguments);
    std::string line;
    for (const auto &a : arguments)
      line += a + " ";
    EXPECT_EQ(run.status, 2) << line << "\n" << run.err;
    EXPECT_NE(run.err.find("stabbing-compare: "), std::string::npos) << line;
  }
  const auto help = workspace.run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: stabbing-compare"), std::string::npos);
  const auto list = workspace.run({"--list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("forest\n"), std::string::npos);
}

TEST(StabbingCompareProcess, OnlyAndStructuresChooseWhatRuns) {
  Workspace workspace;
  const auto run =
      workspace.run({sampleBed, samplePoints, "--only", "^window-(2|16)$",
                     "--tsv", "w.tsv", "--min-time", "0", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows =
      rowsOf(readFile(workspace.path("w.tsv")), "sample", "318", "325", "325");
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.count("window-2") + rows.count("window-16"), 2u);

  // Brute force is left out above its limit, unless named.
  const auto limited =
      workspace.run({sampleBed, samplePoints, "--brute-force-limit", "10",
                     "--tsv", "b.tsv", "--min-time", "0"});
  ASSERT_EQ(limited.status, 0);
  EXPECT_NE(limited.err.find("brute-force: left out"), std::string::npos);
  EXPECT_EQ(readFile(workspace.path("b.tsv")).find("brute-force"),
            std::string::npos);
  const auto named = workspace.run(
      {sampleBed, samplePoints, "--brute-force-limit", "10", "--structures",
       "brute-force", "--tsv", "b.tsv", "--min-time", "0"});
  ASSERT_EQ(named.status, 0);
  EXPECT_EQ(
      rowsOf(readFile(workspace.path("b.tsv")), "sample", "318", "325", "325")
          .count("brute-force"),
      1u);
}

} // namespace
} // namespace tamo
