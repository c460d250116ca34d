// stabbing-intersect on BAM files made here through htslib: the BED12
// records it makes of alignments, bedtools' answers in every mode on random
// files (BED output as text, BAM output decoded record by record), BAM as
// B, standard input, threads, and the failures.
#include "bam_files.h"

#include "support/data_files.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

// Runs the program at STABBING_INTERSECT_PATH as a child process on BAM and BED files generated in
// scratch folders, and checks its exit status, output and messages. One test compares against BED
// lines written out by hand. Three others send the same command line through bedtools and this
// program and are skipped where bedtools is absent. RandomRound supplies the inputs of those
// three, BothTools runs the pair, and the results meet as sorted lines for text or as decoded
// records for BAM. The remaining tests compare runs of this program with each other or with fixed
// messages.
const char *stabbing::testing::programUnderTest() {
  return STABBING_INTERSECT_PATH;
}

namespace {

using namespace stabbing::testing;
namespace fs = std::filesystem;

/// Both tools on one command line, each in a workspace of its own.
class BothTools {
public:
  // Only bedtools_ gets another program; ours_ keeps the one its workspace starts with.
  BothTools() { bedtools_.program = bedtools; }
  // Looked up once for the whole process. An empty path means no bedtools, so tests must check it
  // and skip before they call run().
  static inline const std::string bedtools = bedtoolsPath();

  /// Runs `stabbing-intersect ARGS` and `bedtools intersect ARGS`, ours
  /// with `ours` after them; both must succeed.
  std::pair<ProcessResult, ProcessResult>
  run(const std::vector<std::string> &arguments,
      const std::vector<std::string> &ours = {"--bedtools"}) const {
    // The extra options go to this program alone: by default --bedtools, which bedtools itself
    // would not know.
    auto mine = ours_.run(with(arguments, ours));
    auto theirs = bedtools_.run(with({"intersect"}, arguments));
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void. After a failure the caller still gets both results and goes on to compare
    // them.
    EXPECT_EQ(mine.status, 0) << mine.err;
    EXPECT_EQ(theirs.status, 0) << theirs.err;
    return {std::move(mine), std::move(theirs)};
  }

private:
  Workspace ours_, bedtools_;
};

/// The BAM bytes of an output, decoded.
DecodedBam decoded(const ScratchFolder &folder, const std::string &bytes) {
  // Each call reuses the name decoded.bam. Two calls in one comparison don't disturb each other,
  // since readBam has copied everything into memory before the next call writes the file.
  return readBam(folder.writeBytes("decoded.bam", bytes));
}

// Needs no bedtools at run time: the expected lines stand in the table. The whole output is
// compared as one string, so the order of the records and the final newline count too.
TEST(BamIntersectRecords, EachAlignmentIsTheBed12RecordBedtoolsMakes) {
  // Checked against bedtools 2.30's -bed output, alignment by alignment:
  // an N closes a block even an empty one, a deletion lengthens its block,
  // clips and insertions take no reference, /1 and /2 follow the flags
  // alone, and an unmapped alignment gets bedtools' line of -1s.
  const struct {
    // SAM positions count from 1 and BED starts from 0, so POS 401 of r4 becomes 400. Its
    // 5M50N5M3D5M takes 5+50+5+3+5 = 68 bases of reference, giving the end 468. The N splits it
    // into blocks of 5 and 5+3+5 = 13, the second starting at 5+50 = 55. Flag 192 of p3 has both
    // read bits set, and /1 wins.
    std::string sam, bed;
  } cases[] = {
      {"r1\t0\tchr1\t101\t60\t50M\t*\t0\t0\t*\t*",
       "chr1\t100\t150\tr1\t60\t+\t100\t150\t0,0,0\t1\t50,\t0,"},
      {"r2\t16\tchr1\t201\t30\t10S30M5D20M\t*\t0\t0\t*\t*",
       "chr1\t200\t255\tr2\t30\t-\t200\t255\t0,0,0\t1\t55,\t0,"},
      {"r3\t0\tchr1\t301\t20\t20M100N30M\t*\t0\t0\t*\t*",
       "chr1\t300\t450\tr3\t20\t+\t300\t450\t0,0,0\t2\t20,30,\t0,120,"},
      {"r4\t0\tchr2\t401\t60\t5M50N5M3D5M\t*\t0\t0\t*\t*",
       "chr2\t400\t468\tr4\t60\t+\t400\t468\t0,0,0\t2\t5,13,\t0,55,"},
      {"r5\t0\tchr1\t121\t3\t5N10M\t*\t0\t0\t*\t*",
       "chr1\t120\t135\tr5\t3\t+\t120\t135\t0,0,0\t2\t0,10,\t0,5,"},
      {"r6\t0\tchr1\t141\t3\t5M10N\t*\t0\t0\t*\t*",
       "chr1\t140\t155\tr6\t3\t+\t140\t155\t0,0,0\t1\t5,\t0,"},
      {"r7\t0\tchr1\t181\t3\t5M5N5N5M\t*\t0\t0\t*\t*",
       "chr1\t180\t200\tr7\t3\t+\t180\t200\t0,0,0\t3\t5,0,5,\t0,10,15,"},
      {"r8\t0\tchr1\t101\t3\t5M10N5D\t*\t0\t0\t*\t*",
       "chr1\t100\t120\tr8\t3\t+\t100\t120\t0,0,0\t2\t5,5,\t0,15,"},
      {"r9\t0\tchr1\t601\t50\t3H5=2X5M2H\t*\t0\t0\t*\t*",
       "chr1\t600\t612\tr9\t50\t+\t600\t612\t0,0,0\t1\t12,\t0,"},
      {"r10\t0\tchr1\t201\t60\t10M5I10M\t*\t0\t0\t*\t*",
       "chr1\t200\t220\tr10\t60\t+\t200\t220\t0,0,0\t1\t20,\t0,"},
      {"z1\t0\tchr1\t101\t3\t5I\t*\t0\t0\t*\t*",
       "chr1\t100\t100\tz1\t3\t+\t100\t100\t0,0,0\t1\t0,\t0,"},
      {"p1\t99\tchr1\t451\t40\t40M\t=\t501\t90\t*\t*",
       "chr1\t450\t490\tp1/1\t40\t+\t450\t490\t0,0,0\t1\t40,\t0,"},
      {"p1\t147\tchr1\t501\t40\t40M\t=\t451\t-90\t*\t*",
       "chr1\t500\t540\tp1/2\t40\t-\t500\t540\t0,0,0\t1\t40,\t0,"},
      {"p2\t64\tchr1\t101\t3\t10M\t*\t0\t0\t*\t*",
       "chr1\t100\t110\tp2/1\t3\t+\t100\t110\t0,0,0\t1\t10,\t0,"},
      {"p3\t192\tchr1\t161\t3\t5M\t*\t0\t0\t*\t*",
       "chr1\t160\t165\tp3/1\t3\t+\t160\t165\t0,0,0\t1\t5,\t0,"},
      {"u1\t4\tchr1\t400\t7\t*\t*\t0\t0\t*\t*",
       "chr1\t-1\t-1\tu1\t7\t.\t-1\t-1\t-1\t0,0,0\t0\t.\t."},
      {"u2\t21\tchr2\t300\t9\t*\t*\t0\t0\t*\t*",
       "chr2\t-1\t-1\tu2\t9\t.\t-1\t-1\t-1\t0,0,0\t0\t.\t."},
      {"u3\t77\t*\t0\t0\t*\t*\t0\t0\t*\t*",
       ".\t-1\t-1\tu3/1\t0\t.\t-1\t-1\t-1\t0,0,0\t0\t.\t."},
  };
  ScratchFolder folder;
  std::vector<std::string> sam;
  std::string expected;
  for (const auto &c : cases) {
    sam.push_back(c.sam);
    // The table's lines carry no newline; it is added here. Input and expected text grow in the
    // same order, which the exact comparison below relies on.
    expected += c.bed + "\n";
  }
  const std::string a = folder.path("a.bam");
  writeBam(a, sam);
  // B overlaps nothing: -v writes every record, as made.
  const std::string b = folder.write("b.bed", "chr9\t0\t10\n");
  Workspace workspace;
  const auto run = workspace.run({"-abam", a, "-b", b, "-bed", "-v"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

/// Random BAM A and BED B files for a round, in folder.
struct RandomRound {
  // Paths of the files: a and bBam are BAM, b1 is BED6 and b2 is BED12. They last only as long as
  // the folder given to the constructor.
  std::string a, b1, b2, bBam;
  RandomRound(const ScratchFolder &folder, std::uint64_t seed) {
    // The seed goes into every file name, so several rounds can share one folder without
    // overwriting each other.
    const std::string tag = std::to_string(seed);
    a = folder.path("a" + tag + ".bam");
    writeBam(a, randomAlignments(seed, 300, 3000));
    // B: BED6 with strands and a sequence A lacks; BED12 blocks; BAM.
    std::mt19937_64 random(seed);
    std::string six, twelve;
    for (int k = 0; k < 150; ++k) {
      const auto pick = [&](int n) { return static_cast<int>(random() % n); };
      // One record in ten lands on chrX, which the BAM header doesn't list; the others split
      // evenly between chr1 and chr2.
      const std::string sequence = pick(10) == 0 ? "chrX"
                                   : pick(2)     ? "chr1"
                                                 : "chr2";
      // Starts lie in 0 to 2999, the range of the alignments' starts. Three records in four are 1
      // to 40 bases long, the fourth up to 600. The length is at least 1, so no B record here is
      // empty.
      const int begin = pick(3000), length = 1 + pick(pick(4) == 0 ? 600 : 40);
      const std::string where = sequence + "\t" + std::to_string(begin) + "\t" +
                                std::to_string(begin + length);
      const std::string named = where + "\tb" + std::to_string(k) + "\t" +
                                std::to_string(pick(1000)) + "\t" +
                                (pick(2) ? "+" : "-");
      six += named + "\n";
      // Both block lengths lie in 1 to length. The first block starts at 0 and the last ends at
      // the record's end, as BED12 demands. They may overlap: with length 10, first 7 and last 6,
      // the second starts at 10-6 = 4, so the blocks cover 0-7 and 4-10.
      const int first = 1 + pick(length), last = 1 + pick(length);
      // Built on the same name, interval and strand as the BED6 line, so b1 and b2 differ only in
      // the added columns.
      twelve += named + "\t" + std::to_string(begin) + "\t" +
                std::to_string(begin + length) + "\t0\t2\t" +
                std::to_string(std::min(first, length)) + "," +
                std::to_string(std::min(last, length)) + ",\t0," +
                std::to_string(length - std::min(last, length)) + ",\n";
    }
    b1 = folder.write("b" + tag + ".bed", six);
    b2 = folder.write("c" + tag + ".bed", twelve);
    bBam = folder.path("d" + tag + ".bam");
    // The offset of 1000 keeps these alignments different from those of A in every round used
    // here.
    writeBam(bBam, randomAlignments(seed + 1000, 150, 3000));
  }
};

// Shared by the tests whose output is text. -c, -wo and -wao are refused when the output is BAM,
// so the BAM output test has a list of its own.
const std::vector<std::string> bedModes[] = {
    {},
    {"-wa"},
    {"-wb"},
    {"-wa", "-wb"},
    {"-c"},
    {"-C"},
    {"-u"},
    {"-v"},
    {"-wo"},
    {"-wao"},
    {"-loj"},
    {"-s", "-wa", "-wb"},
    {"-S", "-c"},
    {"-f", "0.5", "-wb"},
    {"-F", "0.3", "-wo"},
    {"-f", "0.4", "-r", "-u"},
    {"-f", "0.6", "-F", "0.2", "-e", "-c"},
    {"-split"},
    {"-split", "-wo"},
    {"-split", "-c", "-s"},
    {"-split", "-v"},
    {"-sortout", "-wb"},
};

// Lines are sorted before the comparison: both tools must write the same lines equally often, but
// their order is not compared.
TEST(BamIntersectAgainstBedtools, BedOutputInEveryMode) {
  if (BothTools::bedtools.empty())
    GTEST_SKIP() << "bedtools is not installed (tools/setup installs it)";
  ScratchFolder folder;
  BothTools tools;
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    const RandomRound round(folder, seed);
    // One text file, two files at once, and a BAM file. With several B files the output also has
    // to tell which file a hit came from.
    const std::vector<std::string> files[] = {
        {"-b", round.b1},
        {"-b", round.b1, round.b2},
        {"-b", round.bBam},
    };
    for (const auto &b : files)
      for (const auto &mode : bedModes) {
        // The mode follows the B files because -b takes a list of names, which the next option
        // ends.
        const auto arguments = with(with({"-abam", round.a, "-bed"}, b), mode);
        const auto [mine, theirs] = tools.run(arguments);
        EXPECT_EQ(sortedLines(mine.out), sortedLines(theirs.out))
            << ::testing::PrintToString(arguments);
      }
  }
}

// Compares decoded headers and records, since equal alignments can be compressed into different
// bytes. Unlike the text tests, this one also requires the same record order from both tools.
TEST(BamIntersectAgainstBedtools, BamOutputKeepsWhatBedtoolsKeeps) {
  if (BothTools::bedtools.empty())
    GTEST_SKIP() << "bedtools is not installed (tools/setup installs it)";
  ScratchFolder folder;
  BothTools tools;
  // -wb and -loj add nothing to BAM output but must still be accepted. -ubam changes only the
  // compression, which decoding hides.
  const std::vector<std::string> modes[] = {
      {},
      {"-u"},
      {"-v"},
      {"-wa"},
      {"-wb"},
      {"-loj"},
      {"-C"},
      {"-s"},
      {"-S", "-v"},
      {"-f", "0.5"},
      {"-F", "0.5", "-u"},
      {"-f", "0.3", "-r"},
      {"-f", "0.9", "-F", "0.9", "-e"},
      {"-split"},
      {"-split", "-v", "-s"},
      {"-ubam"},
      {"-ubam", "-v"},
  };
  for (std::uint64_t seed = 4; seed <= 6; ++seed) {
    const RandomRound round(folder, seed);
    for (const auto &b : {std::vector<std::string>{"-b", round.b1},
                          std::vector<std::string>{"-b", round.b2, round.bBam}})
      for (const auto &mode : modes) {
        const auto arguments = with(with({"-abam", round.a}, b), mode);
        const auto [mine, theirs] = tools.run(arguments);
        const DecodedBam ours = decoded(folder, mine.out);
        EXPECT_EQ(ours, decoded(folder, theirs.out))
            << ::testing::PrintToString(arguments);
        // Compared with the input itself as well, so the header must come through without an added
        // or changed line.
        EXPECT_EQ(ours.header, readBam(round.a).header);
      }
  }
}

TEST(BamIntersectAgainstBedtools, BamAsBIsItsAlignmentsAsBed6) {
  if (BothTools::bedtools.empty())
    GTEST_SKIP() << "bedtools is not installed (tools/setup installs it)";
  ScratchFolder folder;
  BothTools tools;
  for (std::uint64_t seed = 7; seed <= 8; ++seed) {
    const RandomRound round(folder, seed);
    for (const auto &mode : bedModes) {
      // A is text here, so the output is text without -bed. b2 holds the intervals of b1 again, so
      // A records meet their own twins next to the alignments of the BAM file.
      const auto arguments =
          with({"-a", round.b1, "-b", round.bBam, round.b2}, mode);
      const auto [mine, theirs] = tools.run(arguments);
      EXPECT_EQ(sortedLines(mine.out), sortedLines(theirs.out))
          << ::testing::PrintToString(arguments);
    }
  }
}

TEST(BamIntersectOutput, TheHeaderPassesThroughAndUbamIsStoredBlocks) {
  ScratchFolder folder;
  const std::string a = folder.path("a.bam");
  writeBam(a, randomAlignments(11, 500, 3000));
  const std::string b = folder.write("b.bed", "chr1\t0\t1500\n");
  Workspace workspace;
  const auto compressed = workspace.run({"-abam", a, "-b", b});
  const auto stored = workspace.run({"-abam", a, "-b", b, "-ubam"});
  ASSERT_EQ(compressed.status, 0) << compressed.err;
  ASSERT_EQ(stored.status, 0) << stored.err;
  const DecodedBam kept = decoded(folder, compressed.out);
  EXPECT_EQ(kept, decoded(folder, stored.out));
  EXPECT_EQ(kept.header, bamHeader);
  // Keeps the equality above from passing on two outputs with few or no records.
  EXPECT_GT(kept.records.size(), 10u);
  // Level 0: the BGZF blocks hold the BAM bytes as they are, the magic
  // right after the first block's 18-byte header and 5 bytes of a stored
  // deflate block.
  EXPECT_EQ(stored.out.substr(0, 4), std::string("\x1f\x8b\x08\x04", 4));
  EXPECT_EQ(stored.out.substr(23, 4), std::string("BAM\1", 4));
  EXPECT_LT(compressed.out.size(), stored.out.size());
}

// A plain run of each mode is the reference, and each variant must reproduce it. The alignments
// are in random order, so -sorted may neither reject them nor change the answer.
TEST(BamIntersectStream, StandardInputThreadsAndBlocksGiveTheSameOutput) {
  ScratchFolder folder;
  const std::string a = folder.path("a.bam");
  writeBam(a, randomAlignments(12, 3000, 3000));
  const std::string bBam = folder.path("b.bam");
  writeBam(bBam, randomAlignments(13, 300, 3000));
  const std::string b =
      folder.write("b.bed", "chr1\t0\t1000\nchr2\t500\t900\n");
  Workspace workspace;
  // A mode that writes text must have -bed as its first word: the comparison below looks at
  // mode[0] to choose between comparing bytes and decoding BAM.
  for (const std::vector<std::string> &mode :
       {std::vector<std::string>{"-bed", "-wa", "-wb"},
        {"-bed", "-c", "-split"},
        {"-v"},
        {"-split", "-s"}}) {
    const auto plain = workspace.run(with({"-abam", a, "-b", b, bBam}, mode));
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const std::vector<std::string> &variant :
         {std::vector<std::string>{"--threads", "4"},
          {"--block-records", "1"},
          {"-sorted"},
          {"--threads", "3", "--block-records", "7"}}) {
      const auto other =
          workspace.run(with(with({"-abam", a, "-b", b, bBam}, mode), variant));
      ASSERT_EQ(other.status, 0) << other.err;
      // Text must match byte for byte. BAM is decoded first, because the same records may be
      // divided into compressed blocks differently.
      if (mode[0] == "-bed")
        EXPECT_EQ(other.out, plain.out) << variant[0];
      else
        EXPECT_EQ(decoded(folder, other.out), decoded(folder, plain.out))
            << variant[0];
    }
  }
  // Standard input: -abam - and -abam stdin, or -b - with --format-b bam.
  Workspace piped;
  piped.input = a;
  const auto reference = workspace.run({"-abam", a, "-b", b, "-bed", "-c"});
  for (const char *dash : {"-", "stdin"}) {
    const auto run = piped.run({"-abam", dash, "-b", b, "-bed", "-c"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, reference.out);
  }
  // The same workspace now feeds the other file. Standard input has no name ending in .bam, so
  // --format-b has to state the format.
  piped.input = bBam;
  const auto asB = piped.run({"-a", b, "-b", "-", "--format-b", "bam", "-wb"});
  const auto named = workspace.run({"-a", b, "-b", bBam, "-wb"});
  EXPECT_EQ(asB.status, 0) << asB.err;
  EXPECT_EQ(asB.out, named.out);
  // Two empty outputs would also be equal, so the named run must have found something.
  EXPECT_FALSE(named.out.empty());
}

TEST(BamIntersectCommandLine, WhatBedtoolsRefusesOrIgnoresWithBamInput) {
  ScratchFolder folder;
  const std::string a = folder.path("a.bam");
  writeBam(a, randomAlignments(14, 20, 3000));
  const std::string b = folder.write("b.bed", "chr1\t0\t1000\n");
  Workspace workspace;
  // Counts and overlaps cannot be written into BAM: bedtools' message.
  for (const std::string mode : {"-c", "-wo", "-wao"}) {
    const auto run = workspace.run({"-abam", a, "-b", b, mode});
    // Status 2 stands for a bad command line; files that cannot be read or written give 1, as the
    // failure test expects.
    EXPECT_EQ(run.status, 2) << mode;
    EXPECT_NE(run.err.find(mode + " is not valid with BAM query input, "
                                  "unless bed output is specified with -bed"),
              std::string::npos)
        << run.err;
    // The same mode with -bed must pass, which shows that the BAM output is what was refused.
    EXPECT_EQ(workspace.run({"-abam", a, "-b", b, mode, "-bed"}).status, 0);
  }
  // Ignored with a warning, as bedtools ignores them.
  const struct {
    std::vector<std::string> options;
    std::string warning;
  } ignored[] = {{{"-header"}, "-header is not valid for BAM input"},
                 {{"-wb"}, "-wb is ignored with BAM output"},
                 {{"-loj"}, "-loj writes each alignment once"}};
  // These options only warn: the run must still end with status 0, with the warning on standard
  // error, away from the BAM bytes.
  for (const auto &[options, warning] : ignored) {
    const auto run = workspace.run(with({"-abam", a, "-b", b}, options));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning: " + warning), std::string::npos)
        << run.err;
  }
  // A .bam name makes A BAM; -bed and -ubam do nothing for text A.
  const auto byName = workspace.run({"-a", a, "-b", b, "-bed", "-u"});
  const auto byOption = workspace.run({"-abam", a, "-b", b, "-bed", "-u"});
  EXPECT_EQ(byName.status, 0) << byName.err;
  EXPECT_EQ(byName.out, byOption.out);
  // The file is intersected with itself, so -u writes its single record once, as plain text
  // despite -ubam.
  const auto text = workspace.run({"-a", b, "-b", b, "-bed", "-ubam", "-u"});
  EXPECT_EQ(text.out, "chr1\t0\t1000\n");
  const auto timed = workspace.run({"-abam", a, "-b", b, "--timings"});
  EXPECT_NE(timed.err.find("BAM A read, answered and written in"),
            std::string::npos)
      << timed.err;
  // A given twice, by either option.
  EXPECT_EQ(workspace.run({"-a", b, "-abam", a, "-b", b}).status, 2);
}

TEST(BamIntersectFailures, BadFilesStopWithTheirNameAndWholeRecordsWritten) {
  ScratchFolder folder;
  const std::string a = folder.path("a.bam");
  // 20000 alignments fill many BGZF blocks, which hold at most 64 KiB each, so the half file used
  // below still has whole blocks to answer before the damage.
  writeBam(a, randomAlignments(15, 20000, 3000));
  const std::string b = folder.write("b.bed", "chr1\t0\t3000\nchr2\t0\t3000\n");
  const std::string text = folder.write("text.bam", "chr1\t1\t5\n");
  Workspace workspace;
  for (const std::vector<std::string> &arguments :
       {std::vector<std::string>{"-abam", text, "-b", b},
        {"-a", b, "-b", text},
        {"-abam", folder.path("missing.bam"), "-b", b},
        {"-a", b, "-b", folder.path("missing.bam")}}) {
    const auto run = workspace.run(arguments);
    EXPECT_EQ(run.status, 1) << arguments[1];
    // The message must name the bad file: the word after -abam when A is bad, otherwise the fourth
    // word, the B file.
    EXPECT_NE(
        run.err.find(arguments[0] == "-abam" ? arguments[1] : arguments[3]),
        std::string::npos)
        << run.err;
  }
  // A cut short: what came before is answered, the output a whole BAM.
  const std::string whole = readFile(a);
  const std::string cut =
      folder.writeBytes("cut.bam", whole.substr(0, whole.size() / 2));
  // Every mapped alignment starts inside B and so overlaps it. With -v that leaves the unmapped
  // ones, about one in twelve.
  const auto all = workspace.run({"-abam", a, "-b", b, "-v", "-split"});
  const auto half = workspace.run({"-abam", cut, "-b", b, "-v", "-split"});
  EXPECT_EQ(half.status, 1);
  EXPECT_NE(half.err.find("cut.bam: damaged or cut-short BAM data"),
            std::string::npos)
      << half.err;
  // readBam throws on damaged data, so decoding this output at all shows that it ends after a
  // whole record.
  const DecodedBam some = decoded(folder, half.out);
  const DecodedBam every = decoded(folder, all.out);
  // Fatal on purpose: std::equal below takes no end for the second range, so the full result must
  // be at least as long as the partial one. Being strictly shorter also shows that the cut lost
  // records.
  ASSERT_LT(some.records.size(), every.records.size());
  EXPECT_TRUE(std::equal(some.records.begin(), some.records.end(),
                         every.records.begin()));
  const auto halfBed = workspace.run({"-abam", cut, "-b", b, "-bed"});
  EXPECT_EQ(halfBed.status, 1);
  // Text may stop early, but only at the end of a line; nothing written at all is accepted too.
  EXPECT_TRUE(halfBed.out.empty() || halfBed.out.back() == '\n');
  // An output that cannot be written; under the leak checker also the
  // fault of htslib's stream left unfreed after its writes failed.
  const auto full = workspace.run({"-abam", a, "-b", b, "-ubam"}, 0, 4096);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("cannot write the output"), std::string::npos)
      << full.err;
}

} // namespace
