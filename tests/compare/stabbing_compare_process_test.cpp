// stabbing-compare as a process on the shipped sample files: the answers'
// total, the TSV, and the exit status of every failure it reports.
#include "catalog/structure_catalog.h"
#include "driver/log_columns.h"
#include "support/data_files.h"
#include "support/json_check.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

// Names the program that the process helper starts; the path comes in as a macro when the test is
// built. It stands outside namespace tamo because a definition with a qualified name must be in a
// namespace that encloses the declared one.
const char *stabbing::testing::programUnderTest() {
  return STABBING_COMPARE_PATH;
}

namespace tamo {
namespace {

using namespace stabbing::testing;

// Variables of one source file are initialised from top to bottom, so this must stay above the
// paths built from it.
const std::string files = STABBING_TEST_FILES;
const std::string sampleBed = files + "/sample.bed";
const std::string samplePoints = files + "/sample-points.tsv";
const std::string sampleQueries = files + "/sample-queries.tsv";

// Fifteen columns. The checks below go by index: 4 is the results, 5 to 12 the measured figures
// ending in bytes and peak, 13 the threads and 14 the status. A column added in between shifts
// them.
const char *const header =
    "dataset\tstructure\tintervals\tpoints\tresults\tread_seconds\tbuild_ns_"
    "per_interval\tns_per_query\tns_per_result\tns_per_query_random\tns_per_"
    "result_random\tbytes\tpeak_rss_bytes\tthreads\tstatus";

/// The TSV's rows by structure, after checking the header and the columns
/// every row must agree on.
std::map<std::string, std::vector<std::string>>
rowsOf(const std::string &tsv, const std::string &dataset,
       const std::string &intervals, const std::string &points,
       const std::string &results) {
  // The checks here are EXPECT rather than ASSERT because an ASSERT returns without a value and
  // cannot be used in a function that returns one.
  const auto lines = splitLines(tsv);
  std::map<std::string, std::vector<std::string>> rows;
  EXPECT_FALSE(lines.empty());
  if (lines.empty())
    return rows;
  EXPECT_EQ(lines[0], header);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const auto f = logFields(lines[k]);
    EXPECT_EQ(f.size(), 15u) << lines[k];
    // A row of another width has already failed; it is passed over so that the fixed indices below
    // do not read past its end.
    if (f.size() != 15)
      continue;
    EXPECT_EQ(f[0], dataset);
    EXPECT_EQ(f[2], intervals) << f[1];
    EXPECT_EQ(f[3], points) << f[1];
    EXPECT_EQ(f[4], results) << f[1];
    // A figure of 0 is accepted, nan and infinity are not, so a failed structure's row cannot pass
    // through here.
    for (std::size_t c = 5; c < 13; ++c) {
      const double value = std::stod(f[c]);
      EXPECT_TRUE(std::isfinite(value) && value >= 0) << f[1] << " " << f[c];
    }
    // Bytes and peak must be above 0, more than the loop asks of them.
    EXPECT_GT(std::stoll(f[11]), 0) << f[1];
    EXPECT_GT(std::stoll(f[12]), 0) << f[1];
    EXPECT_EQ(f[13], "1") << f[1] << " ran on more than one thread";
    EXPECT_EQ(f[14], "ok") << f[1];
    // A structure listed twice would leave one entry, so callers that care about the number of
    // rows compare the map's size.
    rows[f[1]] = f;
  }
  return rows;
}

TEST(StabbingCompareProcess, SampleFilesGiveTheRightTotalForEveryStructure) {
  Workspace workspace;
  const auto run = workspace.run(
      {sampleBed, samplePoints, "--tsv", "out.tsv", "--min-time", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  // 318 intervals on 4 sequences (3 zero-length records left out), 325
  // points, computed apart from the project's code when the files were made.
  // The points name a fifth sequence, chrY, which has no interval.
  EXPECT_NE(run.out.find("318 intervals on 4 sequences (6 lines skipped, 3 "
                         "zero-length records left out), 325 points"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("results: 325 "), std::string::npos) << run.out;
  // The two 325s are different things that happen to be equal for these files: the points asked
  // and the intervals reported over them all.
  const auto rows = rowsOf(readFile(workspace.path("out.tsv")), "sample", "318",
                           "325", "325");
  // The map is keyed by name, so a count of 1 says that the structure has a row and, after rowsOf,
  // that its row is ok and has the right total.
  for (const CatalogEntry &entry : structureCatalog())
    EXPECT_EQ(rows.count(std::string(entry.name)), 1u) << entry.name;
  EXPECT_EQ(rows.count(std::string(indexName)), 1u);
  // The index tells what it holds, part by part.
  EXPECT_NE(run.out.find("index holds, bytes per interval: nodes "),
            std::string::npos)
      << run.out;
  // Progress names each structure and phase on standard error.
  EXPECT_NE(run.err.find("forest: checking 325 points"), std::string::npos);
  EXPECT_NE(run.err.find("window-16: timing random order"), std::string::npos);
}

/// The list the Python tools read instead of lists of their own: every
/// structure of the catalog with its properties, the index, and the peers.
TEST(StabbingCompareProcess, ListAsJsonDescribesEveryStructure) {
  Workspace workspace;
  const auto run = workspace.run({"--list", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The reader gives an empty optional for text it cannot parse, so the assertion tests for a
  // value before looking at its kind.
  const std::optional<JsonValue> list = JsonReader::read(run.out);
  ASSERT_TRUE(list && list->kind == JsonValue::Kind::array) << run.out;
  // The pointers lead into list, which lives unchanged to the end of the test.
  std::map<std::string, const JsonValue *> byName;
  for (const JsonValue &item : list->items) {
    ASSERT_EQ(item.kind, JsonValue::Kind::object);
    const JsonValue *name = item.find("name");
    ASSERT_TRUE(name != nullptr);
    // A repeated name would overwrite the earlier item; the comparison of sizes after the loop
    // brings that to light.
    byName[name->text] = &item;
    const JsonValue *peer = item.find("peer");
    ASSERT_TRUE(peer != nullptr && peer->kind == JsonValue::Kind::boolean);
    // A package is given exactly for the peers: missing on a peer and present on one of the
    // project's own structures both fail.
    EXPECT_EQ(item.find("package") != nullptr, peer->boolean) << name->text;
  }
  EXPECT_EQ(byName.size(), list->items.size()) << "names repeat";
  // Asserted before the lookup, since operator[] on a missing name would insert a null pointer
  // that is then followed.
  ASSERT_EQ(byName.count(std::string(indexName)), 1u);
  EXPECT_TRUE(
      byName[std::string(indexName)]->find("concurrent_queries")->boolean);
  for (const CatalogEntry &entry : structureCatalog()) {
    ASSERT_EQ(byName.count(std::string(entry.name)), 1u) << entry.name;
    const JsonValue &item = *byName[std::string(entry.name)];
    EXPECT_FALSE(item.find("peer")->boolean);
    EXPECT_EQ(item.find("baseline")->boolean, entry.baseline);
    EXPECT_EQ(item.find("writes_records")->boolean, entry.writesRecords);
    EXPECT_EQ(item.find("concurrent_queries")->boolean,
              entry.concurrentQueries());
    EXPECT_EQ(item.find("counts_inspections")->boolean,
              entry.countsInspections);
    EXPECT_EQ(item.find("order")->text, entry.order == RecordOrder::longestFirst
                                            ? "longest-first"
                                            : "shortest-first");
  }
  // --json alone is a bad command line.
  EXPECT_EQ(workspace.run({"--json"}).status, 2);
}

TEST(StabbingCompareProcess, StartsOfAFileAndDrawnPoints) {
  Workspace workspace;
  // Each start lies at least in the interval it comes from, so 318 points give 318 results or
  // more; the remaining 175 of the 493 are hits on other intervals. The --dataset option replaces
  // the name taken from the file.
  const auto starts =
      workspace.run({sampleBed, "--starts-of", sampleBed, "--tsv", "s.tsv",
                     "--min-time", "0", "--dataset", "self", "--quiet"});
  ASSERT_EQ(starts.status, 0) << starts.err;
  // With --quiet a run without trouble leaves standard error empty, progress included.
  EXPECT_EQ(starts.err, "");
  rowsOf(readFile(workspace.path("s.tsv")), "self", "318", "318", "493");

  // A gzip copy reads the same; drawn points repeat with their seed.
  const ScratchFolder folder;
  const std::string packed = folder.write("sample.bed.gz", readFile(sampleBed));
  std::string first;
  // Both runs write d.tsv anew with the same seed. The table does not show the points themselves,
  // so their total of results stands in for them.
  for (int k = 0; k < 2; ++k) {
    const auto drawn = workspace.run(
        {packed, "--random-points", "2000", "--seed", "3", "--tsv", "d.tsv",
         "--min-time", "0", "--structures", "forest,back-links"});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    const auto lines = splitLines(readFile(workspace.path("d.tsv")));
    // The header and one row for each of the two structures named.
    ASSERT_EQ(lines.size(), 3u);
    const auto f = logFields(lines[1]);
    // The dataset's name drops both endings of sample.bed.gz.
    EXPECT_EQ(f[0], "sample");
    // back-links comes first although the option names forest first: the rows keep the program's
    // order, not that of the option.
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

  // A file that cannot be opened is a failure of the run, status 1, and not a bad command line,
  // which would be 2.
  const auto missing = workspace.run({files + "/missing.bed", samplePoints});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("missing.bed: cannot open"), std::string::npos)
      << missing.err;

  const std::string badPoints = folder.write("p.tsv", "chr1\t5\nchr1\tx\n");
  const auto points = workspace.run({sampleBed, badPoints});
  EXPECT_EQ(points.status, 1);
  EXPECT_NE(points.err.find(badPoints + ":2: "), std::string::npos)
      << points.err;

  // Query intervals are read as intervals: a point alone is too few columns.
  for (const char *text :
       {"chr1\t5\t9\nchr1\t9\t5\n", "chr1\t5\t9\nchr1\t7\n"}) {
    const std::string badQueries = folder.write("q.tsv", text);
    const auto queries = workspace.run({sampleBed, "--overlaps", badQueries});
    EXPECT_EQ(queries.status, 1) << text;
    EXPECT_NE(queries.err.find(badQueries + ":2: "), std::string::npos)
        << queries.err;
  }
}

TEST(StabbingCompareProcess, AWrongAnswerStopsTheRunAndNamesThePoint) {
  Workspace workspace;
  for (const char *name :
       {"forest", "compact-forest", "window-2", "back-links"}) {
    // The option makes the named structure answer wrongly, which shows that the check against the
    // reference would catch a real error.
    const auto run = workspace.run({sampleBed, samplePoints, "--tsv", "out.tsv",
                                    "--break-structure", name});
    EXPECT_EQ(run.status, 1) << name;
    // The first point of the file lies on an interval's left endpoint.
    const auto firstPoint = logFields(splitLines(readFile(samplePoints))[1]);
    // The message counts points from 1, while the expected values are taken from the second line
    // of the points file: its first line is not a point.
    EXPECT_NE(run.err.find(std::string(name) +
                           " answers wrongly at point 1, "
                           "sequence " +
                           firstPoint[0] + ", coordinate " + firstPoint[1]),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("reference reports"), std::string::npos);
    // The answers are checked before results are written. The workspace serves all four names, so
    // a table left by one of them would also be seen by the next.
    EXPECT_FALSE(std::filesystem::exists(workspace.path("out.tsv")))
        << "results written after a wrong answer";
  }
}

TEST(StabbingCompareProcess, BadCommandLinesExitWithStatusTwo) {
  Workspace workspace;
  // Each line is refused for what it asks, before any comparison. A few are less plain: "(" is no
  // regular expression, standard input cannot serve as both files, a lone "-" has no file ending
  // to tell its format, and unknown.txt has one that names none.
  const std::vector<std::vector<std::string>> table{
      {},
      {sampleBed},
      {sampleBed, samplePoints, "extra"},
      {sampleBed, samplePoints, "--bogus"},
      {sampleBed, "--random-points"},
      {sampleBed, "--random-points", "0"},
      {sampleBed, "--random-points", "5x"},
      {sampleBed, "--random-points", "5", "--starts-of", sampleBed},
      {sampleBed, samplePoints, "--format", "bam"},
      {sampleBed, samplePoints, "--structures", "forest,nonesuch"},
      {sampleBed, samplePoints, "--only", "("},
      {sampleBed, samplePoints, "--min-time", "-1"},
      {sampleBed, samplePoints, "--brute-force-limit", "nan"},
      {sampleBed, samplePoints, "--brute-force-limit", "-5"},
      {sampleBed, samplePoints, "--brute-force-limit", "inf"},
      {sampleBed, "--random-points", "1000000000000000"},
      {sampleBed, "--random-points", "9223372036854775807"},
      {sampleBed, samplePoints, "--fail-structure", "nonesuch"},
      {"-", "-"},
      {"-", samplePoints},
      {sampleBed, samplePoints, "--break-structure", "nonesuch"},
      {files + "/unknown.txt", samplePoints},
      {sampleBed, "--overlaps"},
      {sampleBed, "--overlaps", sampleQueries, "--random-points", "5"},
      {sampleBed, "--starts-of", sampleBed, "--overlaps", sampleQueries},
      {sampleBed, samplePoints, "--overlaps", sampleQueries},
      {"-", "--overlaps", "-"},
      {sampleBed, "--overlaps", files + "/unknown.txt"},
      {sampleBed, "--overlaps", sampleQueries, "--points-format", "bam"},
      // Structures without an interval query are not run with --overlaps.
      {sampleBed, "--overlaps", sampleQueries, "--break-structure", "forest"},
      {sampleBed, "--overlaps", sampleQueries, "--fail-structure",
       "back-links"},
  };
  for (const auto &arguments : table) {
    const auto run = workspace.run(arguments);
    // Puts the arguments together so that a failure shows which command line it was.
    std::string line;
    for (const auto &a : arguments)
      line += a + " ";
    EXPECT_EQ(run.status, 2) << line << "\n" << run.err;
    // Messages begin with the program's name, so they can be told apart in the output of a longer
    // script.
    EXPECT_NE(run.err.find("stabbing-compare: "), std::string::npos) << line;
  }
  const auto help = workspace.run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: stabbing-compare"), std::string::npos);
  const auto list = workspace.run({"--list"});
  EXPECT_EQ(list.status, 0);
  // The newline after the name shows that --list prints names alone; it also keeps compact-forest
  // from being the only thing looked for, as the plain forest must be there at a line's end.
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
  // Each count is 0 or 1, so the sum is 2 just when both windows ran; the anchors in the pattern
  // keep longer names out.
  EXPECT_EQ(rows.count("window-2") + rows.count("window-16"), 2u);

  // Brute force is left out above its limit, unless named.
  const auto limited =
      workspace.run({sampleBed, samplePoints, "--brute-force-limit", "10",
                     "--tsv", "b.tsv", "--min-time", "0"});
  ASSERT_EQ(limited.status, 0);
  // The sample's 318 intervals are far above a limit of 10, so the structure is skipped, with a
  // word on standard error.
  EXPECT_NE(limited.err.find("brute-force: left out"), std::string::npos);
  // A structure left out for its size has no row at all, unlike one that fails, which keeps a row
  // with the reason.
  EXPECT_EQ(readFile(workspace.path("b.tsv")).find("brute-force"),
            std::string::npos);
  // Same limit as before, so the row can come from nothing but the naming.
  const auto named = workspace.run(
      {sampleBed, samplePoints, "--brute-force-limit", "10", "--structures",
       "brute-force", "--tsv", "b.tsv", "--min-time", "0"});
  ASSERT_EQ(named.status, 0);
  EXPECT_EQ(
      rowsOf(readFile(workspace.path("b.tsv")), "sample", "318", "325", "325")
          .count("brute-force"),
      1u);
}

/// A BED file of count lines over 3 sequences, as text.
std::string bedLines(int count) {
  std::string text;
  // One record per line, so the line numbers in messages can be worked out. For example, k = 4
  // gives chr1, 4, 54.
  for (int k = 0; k < count; ++k)
    text += "chr" + std::to_string(k % 3) + "\t" + std::to_string(k) + "\t" +
            std::to_string(k + 50) + "\n";
  return text;
}

// Every damaged file stops the run with status 1, naming the file and what
// is wrong; the ordinary ones read whole. The points file is read by the
// same reader: a damaged one stops the run alike.
TEST(StabbingCompareProcess, DamagedInputsStopTheRunSayingWhatIsWrong) {
  using namespace std::string_literals;
  const ScratchFolder folder;
  const GzipMember halves = gzipMember({bedLines(2000), bedLines(2000)});
  // The cut falls inside the number 5000, and what is left, 100 to 500, looks like a good record.
  // The end of the data must therefore be judged by the compressed stream and not by the text.
  const GzipMember inNumber = gzipMember({"chr1\t5\t9\nchr1\t100\t500", "0\n"});
  // Ten more lines in a member of their own: appended to the 4000 they must give 4010 intervals,
  // since gzip members may follow one another.
  const GzipMember other = gzipMember({bedLines(10)});
  // The trailer of a gzip member is its last 8 bytes, so without them all 4000 lines decode but
  // remain unconfirmed, which must still stop the run. The literals with a NUL carry the suffix s,
  // as a plain literal would end at the NUL when made into a string.
  const struct {
    const char *what;
    const char *name;
    std::string bytes;
    int status;
    std::string message; // on standard error, or on standard output for 0
  } table[] = {
      {"gzip cut at a line end", "a.bed.gz",
       halves.bytes.substr(0, halves.ends[0]), 1,
       ": the gzip data is cut short: the file ends inside a compressed member "
       "(after line 2000)"},
      {"gzip cut inside a number", "b.bed.gz",
       inNumber.bytes.substr(0, inNumber.ends[0]), 1,
       ": the gzip data is cut "
       "short"},
      {"gzip without its trailer", "c.bed.gz",
       halves.bytes.substr(0, halves.bytes.size() - 8), 1,
       ": the gzip data is cut short: the file ends inside a compressed member "
       "(after line 4000)"},
      {"text after the last member", "d.bed.gz", halves.bytes + "chr1\t1\t9\n",
       1,
       ": bytes after the end of the gzip data, from byte " +
           std::to_string(halves.bytes.size()) +
           ", are not another gzip member"},
      {"two whole members", "e.bed.gz", halves.bytes + other.bytes, 0,
       "dataset e: 4010 intervals on 3 sequences"},
      {"a byte-order mark", "f.bed",
       "\xEF\xBB\xBF"
       "chr1\t0\t9\nchr1\t5\t7\n",
       0, "dataset f: 2 intervals on 1 sequences"},
      {"zero-length record at a negative position", "g.bed",
       "chr1\t0\t9\nchr1\t-3\t-3\n", 1,
       ":2: start -3 lies before the first base"},
      {"zero-length record beyond 32 bits", "h.bed",
       "chr1\t2147483648\t2147483648\n", 1,
       ":1: end 2147483648 does not fit in 32 bits"},
      {"a NUL byte", "i.bed", "chr1\t0\t9\nchr1\t1\0\t9 and more\n"s, 1,
       ":2: start '1\\x00' is not a whole number"},
      {"a NUL byte in a sequence name", "j.tsv", "chr\0001\t9\t5\n"s, 1,
       ":1: right 5 is before left 9"},
      // Stored data garbled by a flipped bit decodes, the line with two
      // fields run together: that line was named instead of the damage.
      {"a line garbled by a flipped bit", "k.bed.gz",
       garbledGzip(bedLines(20000), "chr1\t1000\t"), 1,
       ": corrupt gzip data: incorrect data check"},
  };
  Workspace workspace;
  for (const auto &c : table) {
    // Written byte for byte, since these contents are already compressed or damaged as they should
    // be.
    const std::string path = folder.writeBytes(c.name, c.bytes);
    // Each file is read twice, once as the intervals and once for its starts, and a damaged one
    // must give the same message both ways.
    for (const bool asPoints : {false, true}) {
      const auto run =
          asPoints
              ? workspace.run({sampleBed, "--starts-of", path, "--min-time",
                               "0", "--quiet", "--structures", "forest"})
              : workspace.run({path, "--random-points", "50", "--min-time", "0",
                               "--quiet", "--structures", "forest"});
      EXPECT_EQ(run.status, c.status)
          << c.what << (asPoints ? " (points)" : "") << "\n"
          << run.err;
      // The message of a good file describes the dataset, which is the file itself only when it
      // was given as the intervals.
      if (c.status == 0 && !asPoints) {
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.what;
      }
      // The messages in the table begin with the colon that follows the path, so the two are
      // joined without anything between.
      if (c.status != 0) {
        EXPECT_NE(run.err.find("stabbing-compare: " + path + c.message),
                  std::string::npos)
            << c.what << (asPoints ? " (points)" : "") << "\n"
            << c.message << "\n"
            << run.err;
      }
    }
  }
}

TEST(StabbingCompareProcess, ADashReadsStandardInput) {
  const ScratchFolder folder;
  const std::string packed = folder.write("sample.bed.gz", readFile(sampleBed));
  Workspace workspace;
  const std::vector<std::string> common{"--min-time", "0", "--quiet",
                                        "--structures", "forest"};
  // The intervals, gzip-compressed, then the points, plain.
  workspace.input = packed;
  auto arguments = common;
  // Standard input has no file name to tell the format by, so it is given. It names the text
  // inside; that the data is compressed has to be found from the bytes.
  arguments.insert(arguments.end(), {"--format", "bed", "-", samplePoints});
  const auto intervals = workspace.run(arguments);
  ASSERT_EQ(intervals.status, 0) << intervals.err;
  // The dataset is called stdin for want of a file name.
  EXPECT_NE(intervals.out.find("dataset stdin: 318 intervals on 4 sequences"),
            std::string::npos)
      << intervals.out;
  EXPECT_NE(intervals.out.find("results: 325 "), std::string::npos);

  workspace.input = samplePoints;
  arguments = common;
  // Here the intervals come from a named file and the points from standard input, so it is the
  // points' format that must be given.
  arguments.insert(arguments.end(), {"--points-format", "tsv", sampleBed, "-"});
  const auto points = workspace.run(arguments);
  ASSERT_EQ(points.status, 0) << points.err;
  EXPECT_NE(points.out.find("results: 325 "), std::string::npos);

  workspace.input = sampleQueries;
  arguments = common;
  // The common arguments name forest, which answers points only, so index is named as well to give
  // the run a structure to ask.
  arguments.insert(arguments.end(),
                   {"--points-format", "tsv", sampleBed, "--overlaps", "-",
                    "--structures", "index"});
  const auto queries = workspace.run(arguments);
  ASSERT_EQ(queries.status, 0) << queries.err;
  // The same total as when the queries are read from their file by name.
  EXPECT_NE(queries.out.find("results: 290 "), std::string::npos);

  // A damaged standard input is named as such.
  workspace.input = folder.writeBytes("cut.gz", "\x1f\x8b\x08");
  arguments = common;
  arguments.insert(arguments.end(), {"--format", "bed", "-", samplePoints});
  const auto cut = workspace.run(arguments);
  // The input is three bytes long, which ends it within the gzip header, before any line; the
  // message says standard input where a path would stand.
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("standard input: the gzip data is cut short"),
            std::string::npos)
      << cut.err;
}

// An output that cannot be written stops the run before anything is read,
// with the system's reason; a TSV that existed stays as it was when the run
// writes no results.
TEST(StabbingCompareProcess, OutputsAreOpenedBeforeAnythingIsRead) {
  Workspace workspace;
  const ScratchFolder folder;
  // The first path is the folder itself, the second lies in a folder that does not exist; the
  // system has a different reason for each.
  const struct {
    std::string tsv;
    const char *reason;
  } table[] = {
      {folder.path(""), "Is a directory"},
      {folder.path("missing/out.tsv"), "No such file or directory"},
  };
  for (const auto &c : table) {
    const auto run = workspace.run({sampleBed, samplePoints, "--tsv", c.tsv});
    EXPECT_EQ(run.status, 1) << c.tsv;
    EXPECT_NE(run.err.find("cannot write " + c.tsv + ": " + c.reason),
              std::string::npos)
        << run.err;
    // Empty output together with no word of reading on standard error shows that the table was
    // opened before the input files.
    EXPECT_EQ(run.out, "") << "the files were read first";
    EXPECT_EQ(run.err.find("reading"), std::string::npos) << run.err;
  }
  const std::string kept = folder.write("kept.tsv", "earlier results\n");
  // This run fails late, after the table was opened and the files were read, so opening it must
  // not empty it.
  const auto wrong = workspace.run(
      {sampleBed, samplePoints, "--tsv", kept, "--break-structure", "forest"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(readFile(kept), "earlier results\n");
  // This one fails while reading, as the record ends at 4 before its start at 9; the earlier table
  // must survive that too.
  const auto bad = workspace.run(
      {folder.write("bad.bed", "chr1\t9\t4\n"), samplePoints, "--tsv", kept});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(readFile(kept), "earlier results\n");
  // A shorter table replaces a longer one whole.
  const auto ok = workspace.run({sampleBed, samplePoints, "--tsv", kept,
                                 "--structures", "forest", "--min-time", "0"});
  ASSERT_EQ(ok.status, 0) << ok.err;
  // The first line must now be the header and the rest must be rows, so nothing of the earlier
  // text can remain.
  rowsOf(readFile(kept), "sample", "318", "325", "325");
}

// A table that could not be written ended the run with status 0: standard
// output was never checked. Its reason is said, as for a --tsv file.
TEST(StabbingCompareProcess, AStandardOutputThatCannotBeWrittenFails) {
  if (!std::filesystem::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  const ScratchFolder folder;
  const std::string readOnly = folder.write("read-only.txt", "");
  // Two different failures of the same descriptor: the device accepts the opening and refuses the
  // data, while the second redirection opens descriptor 1 for reading, so that writing to it is
  // refused.
  const struct {
    const char *what;
    std::string redirection;
    const char *reason;
  } outputs[] = {
      {"a full device", "> /dev/full", "No space left on device"},
      {"a descriptor open for reading", "1< '" + readOnly + "'",
       "Bad file descriptor"},
  };
  // The point run, the overlap run, the help and the list each print by themselves, so each is
  // tried with both outputs.
  const std::vector<std::string> runs[] = {
      {"--min-time", "0.001", "--quiet", sampleBed, samplePoints},
      {"--min-time", "0.001", "--quiet", sampleBed, "--overlaps",
       sampleQueries},
      {"--help"},
      {"--list", "--json"},
  };
  Workspace workspace;
  // The redirections are shell syntax, so the shell is started in place of the program.
  workspace.program = "/bin/sh";
  for (const auto &output : outputs)
    for (const auto &arguments : runs) {
      SCOPED_TRACE(std::string(output.what) + ", " + arguments.back());
      // After -c and the script, the shell takes the next argument as $0 and the rest as $@, so
      // the program's path comes first. exec puts the program in the shell's place, which makes
      // the exit status its own, and the quotes keep each argument whole.
      std::vector<std::string> shell{"-c",
                                     "exec \"$0\" \"$@\" " + output.redirection,
                                     STABBING_COMPARE_PATH};
      shell.insert(shell.end(), arguments.begin(), arguments.end());
      const auto run = workspace.run(shell);
      // Status 1, like other failures of a run, even for --help and --list, which otherwise end
      // with 0.
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(std::string("stabbing-compare: cannot write "
                                         "standard output: ") +
                             output.reason),
                std::string::npos)
          << run.err;
    }
}

// Runs that compare nothing say so on standard error, and still exit 0.
TEST(StabbingCompareProcess, NothingToCompareIsWarnedOf) {
  Workspace workspace;
  const ScratchFolder folder;
  const std::string empty = folder.write("empty.bed", "");
  // Holds three lines, a comment, a track line and an empty one, which is the number of skipped
  // lines the warning must give.
  const std::string comments = folder.write("comments.bed", "# a\ntrack x\n\n");
  const struct {
    std::vector<std::string> arguments;
    std::string warning;
  } table[] = {
      {{sampleBed, samplePoints, "--only", "^nonesuch"},
       "warning: --only '^nonesuch' matches none of the structures: the table "
       "is empty"},
      {{empty, samplePoints}, "warning: " + empty + " holds no interval"},
      {{comments, samplePoints},
       "warning: " + comments + " holds no interval (3 lines skipped"},
      {{comments, "--random-points", "10"},
       "warning: no point can be drawn without intervals"},
      {{sampleBed, "--starts-of", comments},
       "warning: " + comments + " holds no point"},
      {{sampleBed, "--overlaps", comments},
       "warning: " + comments + " holds no query interval"},
  };
  for (const auto &c : table) {
    auto arguments = c.arguments;
    // The runs are quiet, so the warnings have to appear even where progress is silenced.
    arguments.insert(arguments.end(), {"--min-time", "0", "--quiet"});
    const auto run = workspace.run(arguments);
    EXPECT_EQ(run.status, 0) << c.warning << "\n" << run.err;
    EXPECT_NE(run.err.find("stabbing-compare: " + c.warning), std::string::npos)
        << run.err;
  }
  // The counterpart: a run that does compare something gives no warning, as nothing at all stands
  // on standard error.
  const auto normal = workspace.run(
      {sampleBed, samplePoints, "--min-time", "0", "--quiet", "--only", "^f"});
  EXPECT_EQ(normal.err, "");
}

TEST(StabbingCompareProcess, TooManyRandomPointsNameTheOption) {
  Workspace workspace;
  const auto huge =
      workspace.run({sampleBed, "--random-points", "1000000000000000"});
  // The number itself is well formed, so the refusal has to come from what that many points would
  // need, and before anything is printed.
  EXPECT_EQ(huge.status, 2);
  EXPECT_NE(huge.err.find("--random-points: 1000000000000000 points need"),
            std::string::npos)
      << huge.err;
  EXPECT_EQ(huge.out, "");
}

// A failing peer is a row of its own with the reason; the other structures
// are still checked and timed, and the run succeeds.
TEST(StabbingCompareProcess, AFailingStructureIsListedAndTheOthersMeasured) {
  Workspace workspace;
  const auto list = splitLines(workspace.run({"--list"}).out);
  // Peers depend on the build, so iitii is taken if the list has it and forest otherwise; the test
  // does not have to be skipped.
  const std::string peer =
      std::find(list.begin(), list.end(), "iitii") != list.end() ? "iitii"
                                                                 : "forest";
  const auto run =
      workspace.run({sampleBed, samplePoints, "--tsv", "f.tsv", "--min-time",
                     "0", "--quiet", "--fail-structure", peer});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("stabbing-compare: " + peer +
                         " failed while building: made to fail"),
            std::string::npos)
      << run.err;
  // The failed row is set apart because rowsOf expects the status ok in each row it is given. The
  // header does not match the name and so stays with the others.
  std::map<std::string, std::vector<std::string>> failed;
  std::string others;
  for (const std::string &line :
       splitLines(readFile(workspace.path("f.tsv")))) {
    const auto f = logFields(line);
    if (f.size() == 15 && f[1] == peer)
      failed[peer] = f;
    else
      others += line + "\n";
  }
  ASSERT_EQ(failed.count(peer), 1u);
  // The number of intervals is known before any structure is built and is still given; the results
  // were never obtained and read nan.
  EXPECT_EQ(failed[peer][2], "318");
  EXPECT_EQ(failed[peer][4], "nan");
  EXPECT_EQ(failed[peer][14],
            "failed: while building: made to fail by --fail-structure");
  const auto rows = rowsOf(others, "sample", "318", "325", "325");
  // The rows that passed and the failed one must make up the whole list, so no structure was
  // dropped after the failure.
  EXPECT_EQ(rows.size() + 1, list.size()) << others;
  EXPECT_NE(run.out.find(peer), std::string::npos);
  EXPECT_NE(run.out.find("failed: while building"), std::string::npos);
}

// Names longer than the name column widen it: every row's figures stay under
// their headings.
TEST(StabbingCompareProcess, TheTableKeepsItsColumnsForLongNames) {
  Workspace workspace;
  const auto run =
      workspace.run({sampleBed, samplePoints, "--min-time", "0", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = splitLines(run.out);
  const auto header =
      std::find_if(lines.begin(), lines.end(),
                   [](const auto &l) { return l.starts_with("structure "); });
  ASSERT_NE(header, lines.end());
  // For "ab  cd e" field 0 ends at 2 and field 1 at 6, each one past the last character. Columns
  // aligned on the right share this position whatever the width of their values.
  const auto endOf = [](const std::string &line, std::size_t field) {
    // The end of the field-th blank-separated field.
    std::size_t at = 0;
    for (std::size_t k = 0; k <= field; ++k) {
      at = line.find_first_not_of(' ', at);
      at = line.find(' ', at);
    }
    return at;
  };
  // The heading has 11 characters, so this is one past its end, the same measure as endOf gives.
  // endOf itself would stop at the blank inside the heading.
  const std::size_t firstHeading = header->find("build ns/iv") + 11;
  std::size_t longest = 0;
  // The table ends at the first empty line or at the end of the output.
  for (auto row = header + 1; row != lines.end() && !row->empty(); ++row) {
    // The first blank follows the name, so its position is the name's length.
    longest = std::max(longest, row->find(' '));
    EXPECT_EQ(endOf(*row, 1), firstHeading) << *row;
    // Rows as long as the header show that the last column lines up as well.
    EXPECT_EQ(row->size(), header->size()) << *row;
  }
  // Without a name longer than 18 characters the column was not widened, so the test is reported
  // as skipped instead of passed; the checks in the loop were made all the same.
  if (longest <= 18)
    GTEST_SKIP() << "no structure of this build has a name of more than 18 "
                    "characters (the peers' do)";
}

/// The TSV of an --overlaps run: the point mode's columns, then the counts.
const std::string overlapsHeader =
    std::string(header) + "\tcount_ns_per_query\tcount_ns_per_query_random";

/// The rows of an --overlaps TSV by structure, after checking the header and
/// what every row must hold: measured rows the figures and the results,
/// with counts for the index alone; left-out and failed rows nothing but
/// the first four columns and their status.
std::map<std::string, std::vector<std::string>>
overlapRowsOf(const std::string &tsv, const std::string &queries,
              const std::string &results) {
  const auto lines = splitLines(tsv);
  std::map<std::string, std::vector<std::string>> rows;
  EXPECT_FALSE(lines.empty());
  if (lines.empty())
    return rows;
  EXPECT_EQ(lines[0], overlapsHeader);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const auto f = logFields(lines[k]);
    // The fifteen columns of the point mode and the two for counting.
    EXPECT_EQ(f.size(), 17u) << lines[k];
    if (f.size() != 17)
      continue;
    EXPECT_EQ(f[0], "sample");
    EXPECT_EQ(f[2], "318") << f[1];
    EXPECT_EQ(f[3], queries) << f[1];
    // Stored before the status is looked at, so callers find left-out and failed rows here too.
    rows[f[1]] = f;
    // Columns 4 to 13 and the two counts must read nan, so that no figure can be mistaken for a
    // measurement; column 14 between them holds the reason.
    if (f[14] != "ok") {
      for (std::size_t c = 4; c < 14; ++c)
        EXPECT_EQ(f[c], "nan") << f[1];
      EXPECT_EQ(f[15], "nan") << f[1];
      EXPECT_EQ(f[16], "nan") << f[1];
      continue;
    }
    EXPECT_EQ(f[4], results) << f[1];
    for (std::size_t c = 5; c < 13; ++c) {
      const double value = std::stod(f[c]);
      EXPECT_TRUE(std::isfinite(value) && value >= 0) << f[1] << " " << f[c];
    }
    EXPECT_EQ(f[13], "1") << f[1] << " ran on more than one thread";
    // Only the index (asked any way) counts without listing; the peers' counts
    // read nan.
    for (std::size_t c : {15, 16}) {
      // Matches by prefix because the index may be listed under several names that begin alike.
      // Its counts must be above 0, while a figure is refused for the others.
      if (f[1].starts_with(indexName))
        EXPECT_TRUE(std::isfinite(std::stod(f[c])) && std::stod(f[c]) > 0)
            << f[c];
      else
        EXPECT_EQ(f[c], "nan") << f[1];
    }
  }
  return rows;
}

// Query intervals touching ends, nested, equal to records, sequence-long and
// on a sequence without intervals: 290 pairs, counted apart from the
// project's code when the file was made. Every structure is measured or
// listed as left out with its reason; the point mode's header is kept.
TEST(StabbingCompareProcess, OverlapsAreCheckedAndTimedWhereAnswerable) {
  Workspace workspace;
  const auto run = workspace.run({sampleBed, "--overlaps", sampleQueries,
                                  "--tsv", "o.tsv", "--min-time", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("318 intervals on 4 sequences (6 lines skipped, 3 "
                         "zero-length records left out), 16 query intervals "
                         "(2 lines skipped, 0 zero-length records left out)"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("results: 290 (query, interval) pairs"),
            std::string::npos)
      << run.out;
  const auto rows =
      overlapRowsOf(readFile(workspace.path("o.tsv")), "16", "290");
  const auto list = splitLines(workspace.run({"--list"}).out);
  // Equal sizes, and each listed name found below, mean that a structure without interval queries
  // still has its row instead of vanishing from the table.
  EXPECT_EQ(rows.size(), list.size());
  for (const std::string &name : list)
    EXPECT_EQ(rows.count(name), 1u) << name;
  ASSERT_EQ(rows.count(std::string(indexName)), 1u);
  EXPECT_EQ(rows.at(std::string(indexName))[14], "ok");
  for (const CatalogEntry &entry : structureCatalog()) {
    const auto row = rows.find(std::string(entry.name));
    ASSERT_NE(row, rows.end()) << entry.name;
    EXPECT_EQ(row->second[14], "left out: answers points only");
  }
  for (const char *peer :
       {"iit", "iitii", "vcflib-interval-tree", "boost-icl-interval-map",
        "htslib-regidx", "seqan-interval-tree"}) {
    // Which peers exist depends on the build, so a peer is checked only if it has a row.
    if (rows.count(peer) != 0) {
      EXPECT_EQ(rows.at(peer)[14], "ok") << peer;
    }
  }
  // This peer gives a reason of its own, which must reach the table word for word after "left out:
  // ".
  if (rows.count("cgal-skip-list") != 0) {
    EXPECT_EQ(rows.at("cgal-skip-list")[14],
              "left out: Interval_skip_list only stabs a value");
  }
  EXPECT_NE(run.out.find("forest "), std::string::npos);
  EXPECT_NE(run.out.find("left out: answers points only"), std::string::npos);
  EXPECT_NE(run.out.find("count ns/q"), std::string::npos);
  EXPECT_NE(run.err.find("index: checking 16 query intervals"),
            std::string::npos);
  EXPECT_NE(run.err.find("index: timing counts in random order"),
            std::string::npos);
  EXPECT_NE(run.err.find("forest: left out, answers points only"),
            std::string::npos);

  // A file asked with itself: every interval overlaps at least itself.
  const auto self =
      workspace.run({sampleBed, "--overlaps", sampleBed, "--tsv", "self.tsv",
                     "--min-time", "0", "--quiet", "--only", "^(index|iit)$"});
  ASSERT_EQ(self.status, 0) << self.err;
  // Of the 654 pairs 318 are each interval with itself. The other 336 are 168 overlapping pairs
  // counted twice, once from either side.
  EXPECT_EQ(
      overlapRowsOf(readFile(workspace.path("self.tsv")), "318", "654").size(),
      2u);
}

// One-position query intervals report what the same points do; a failing
// structure is a row of its own, with the two count columns.
TEST(StabbingCompareProcess, OverlapsOfSinglePositionsMatchThePoints) {
  const ScratchFolder folder;
  std::string text;
  for (const std::string &line : splitLines(readFile(samplePoints))) {
    const auto f = logFields(line);
    // Comment lines and anything without exactly two fields are no points. A point such as chr1 5
    // becomes the query chr1 5 5.
    if (f.size() == 2 && !line.starts_with("#"))
      text += f[0] + "\t" + f[1] + "\t" + f[1] + "\n";
  }
  const std::string single = folder.write("single.tsv", text);
  Workspace workspace;
  const auto run = workspace.run({sampleBed, "--overlaps", single, "--tsv",
                                  "p.tsv", "--min-time", "0", "--quiet",
                                  "--fail-structure", "index"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The total is the one the point run gives for the same file, 325, and it is printed although
  // the index is made to fail in this run.
  EXPECT_NE(run.out.find("results: 325 (query, interval) pairs"),
            std::string::npos)
      << run.out;
  const auto rows =
      overlapRowsOf(readFile(workspace.path("p.tsv")), "325", "325");
  ASSERT_EQ(rows.count(std::string(indexName)), 1u);
  EXPECT_EQ(rows.at(std::string(indexName))[14],
            "failed: while building: made to fail by --fail-structure");
}

TEST(StabbingCompareProcess, AWrongOverlapAnswerStopsTheRunAndNamesTheQuery) {
  Workspace workspace;
  const auto list = splitLines(workspace.run({"--list"}).out);
  // The index is part of each build and is always tried; iitii joins it where the list has it, so
  // that a peer's wrong answer is caught as well.
  std::vector<std::string> names{std::string(indexName)};
  if (std::find(list.begin(), list.end(), "iitii") != list.end())
    names.push_back("iitii");
  for (const std::string &name : names) {
    const auto run = workspace.run({sampleBed, "--overlaps", sampleQueries,
                                    "--tsv", "out.tsv", "--break-structure",
                                    name, "--quiet", "--min-time", "0"});
    // The first query has a single hit, and the broken structure loses it, so the message must
    // show an empty list against {0}.
    EXPECT_EQ(run.status, 1) << name;
    // The first query touches the right end of interval 0 alone.
    EXPECT_NE(run.err.find(name +
                           " answers wrongly at query 1, sequence chr1, "
                           "[86929166, 86929200]:\n  " +
                           name + " reports 0: {}\n  reference reports 1: {0}"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(workspace.path("out.tsv")))
        << "results written after a wrong answer";
  }
}

// Scaffold-level assemblies have tens of thousands of sequences: every
// structure and peer is built per sequence at once, under a limit of open
// descriptors far below their number, and leaves no file behind.
TEST(StabbingCompareProcess, ThirtyThousandSequencesRunWhole) {
  const ScratchFolder folder;
  std::string text;
  // One interval on each sequence, 1 to 7 bases long: k = 45 starts at 45 % 40 = 5 and ends at 5 +
  // 1 + 3 = 9. Each start therefore lies in just its own interval, and the total is 30000.
  for (int k = 0; k < 30000; ++k)
    text += "scaffold_" + std::to_string(k) + "\t" + std::to_string(k % 40) +
            "\t" + std::to_string(k % 40 + 1 + k % 7) + "\n";
  const std::string bed = folder.write("scaffolds.bed", text);
  Workspace workspace;
  // With 64 descriptors for 30000 sequences, a structure that kept a file open per sequence would
  // fail.
  workspace.openFileLimit = 64;
  // A folder of this test's own, so that whatever is found in it afterwards was left by this run.
  const ScratchFolder temporary;
  const char *old = std::getenv("TMPDIR");
  // Copied before setenv, which may change or move the text that getenv points to.
  const std::string saved = old != nullptr ? old : "";
  // The program inherits the environment of the test, so this sends its temporary files to the
  // folder above.
  setenv("TMPDIR", temporary.path("").c_str(), 1);
  const auto run = workspace.run({bed, "--starts-of", bed, "--tsv", "many.tsv",
                                  "--min-time", "0", "--quiet"});
  // Restored before the first assertion, which would leave the test early and pass the changed
  // setting on to later ones. A variable that was not set is removed again, since an empty value
  // is not the same.
  if (old != nullptr)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("30000 intervals on 30000 sequences"),
            std::string::npos);
  const auto rows = rowsOf(readFile(workspace.path("many.tsv")), "scaffolds",
                           "30000", "30000", "30000");
  // The list is compared name by name, and rowsOf has asked for the status ok, so no structure may
  // fail or be left out at this number of sequences.
  const auto list = splitLines(workspace.run({"--list"}).out);
  for (const std::string &name : list)
    EXPECT_EQ(rows.count(name), 1u) << name << " not measured";
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path("")))
      << "files left in the temporary directory";
}

} // namespace
} // namespace tamo
