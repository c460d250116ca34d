// stabbing-intersect as a process: the table of small cases in every mode,
// blocks of any size on any threads and gzip alike, standard input, column
// headers as bedtools reads them, and every failure it reports, with what it
// leaves written.
#include "random_files.h"

#include "support/data_files.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

// Runs the built program as a child process on files written to a scratch folder and checks exit
// status, output and error text. The expected output comes from stored case folders, from a
// simpler run of the same program, or from bedtools where it is installed. Status 0 means success,
// 1 a fault in the data or in reading and writing, and 2 a command line that is refused. A
// Workspace keeps its input and program settings from one run to the next, so a test sets them
// before the runs that need them.
const char *stabbing::testing::programUnderTest() {
  return STABBING_INTERSECT_PATH;
}

namespace tamo {
namespace {

using namespace stabbing::testing;

namespace fs = std::filesystem;
// Holds modes.tsv and a folder for each case. A case folder has a.* and b* as inputs,
// expected/<mode>.txt as answers and, where bedtools differs, expected-bedtools/<mode>.txt.
const fs::path cases = STABBING_INTERSECT_CASES;

// Splits at runs of white space, so an argument in modes.tsv cannot contain a space. Empty text
// gives an empty list, which is how a mode without options is written.
std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string word; in >> word;)
    parts.push_back(word);
  return parts;
}

// The name is also the stem of the answer files: a mode named x is checked against expected/x.txt.
struct Mode {
  std::string name;
  std::vector<std::string> arguments;
};

std::vector<Mode> modes() {
  std::vector<Mode> found;
  for (const std::string &line : splitLines(readFile(cases / "modes.tsv"))) {
    // A line needs its tab even when no arguments follow. Without one, find gives npos, and npos +
    // 1 wraps to 0, so the name would be passed as an argument as well.
    const auto tab = line.find('\t');
    found.push_back({line.substr(0, tab), words(line.substr(tab + 1))});
  }
  return found;
}

/// -a and -b arguments of a case folder: a.*, then b*.* in name order.
std::vector<std::string> filesOf(const fs::path &folder) {
  std::vector<std::string> a, b;
  for (const auto &entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The dot belongs to the test for A, while B files may be b.bed, b1.bed and so on. The
    // expected folders start with neither and are passed over.
    if (name.starts_with("a."))
      a = {"-a", entry.path().string()};
    else if (name.starts_with("b") && entry.is_regular_file())
      b.push_back(entry.path().string());
  }
  // A directory is listed in no particular order. Sorting fixes which B file comes first, so that
  // the command line is the same on every machine.
  std::sort(b.begin(), b.end());
  std::vector<std::string> arguments = a;
  for (const std::string &path : b) {
    arguments.push_back("-b");
    arguments.push_back(path);
  }
  return arguments;
}

/// BED lines "chr1 k k+9" for k = 0 .. count - 1.
std::string countingBed(int count) {
  // Record k starts at k and is nine long, so k = 1000 gives "chr1 1000 1009", the line that the
  // damaged gzip test garbles.
  std::string text;
  for (int k = 0; k < count; ++k)
    text += "chr1\t" + std::to_string(k) + "\t" + std::to_string(k + 9) + "\n";
  return text;
}

TEST(StabbingIntersectCases, EveryCaseInEveryModeGivesItsExpectedLines) {
  Workspace workspace;
  const std::vector<Mode> all = modes();
  // With an empty or shortened modes.tsv the loops below would check little or nothing and still
  // pass. The count of checks at the end guards the case folders in the same way, as missing
  // answer files are skipped silently.
  ASSERT_GE(all.size(), 10u);
  int checked = 0;
  for (const auto &entry : fs::directory_iterator(cases)) {
    // modes.tsv lies beside the case folders and is no case itself.
    if (!entry.is_directory())
      continue;
    const fs::path folder = entry.path();
    const std::vector<std::string> files = filesOf(folder);
    // bedtools' own answers where its behaviour differs from ours.
    const bool ownBedtools = fs::exists(folder / "expected-bedtools");
    for (const Mode &mode : all) {
      SCOPED_TRACE(folder.filename().string() + " " + mode.name);
      // A case leaves out the modes bedtools refuses for it (-s on VCF).
      if (!fs::exists(folder / "expected" / (mode.name + ".txt")))
        continue;
      const std::string expected =
          readFile(folder / "expected" / (mode.name + ".txt"));
      const auto run = workspace.run(with(files, mode.arguments));
      ASSERT_EQ(run.status, 0) << run.err;
      // Lines are compared in sorted order, so a stored answer need not follow the order of the
      // output. The threaded run below is held to the exact bytes of this one instead.
      EXPECT_EQ(sortedLines(run.out), sortedLines(expected));
      // Blocks of two records on three threads: the same bytes.
      const auto threaded =
          workspace.run(with(with(files, mode.arguments),
                             {"--threads", "3", "--block-records", "2"}));
      EXPECT_EQ(threaded.out, run.out);
      const auto bedtools =
          workspace.run(with(with(files, mode.arguments), {"--bedtools"}));
      ASSERT_EQ(bedtools.status, 0) << bedtools.err;
      // The choice is made for the whole case: once expected-bedtools exists, a mode without a
      // file in it is not compared with bedtools' answer at all, rather than falling back to
      // expected.
      const fs::path bedtoolsAnswer =
          folder / (ownBedtools ? "expected-bedtools" : "expected") /
          (mode.name + ".txt");
      // Left out where bedtools answers by no rule (-wo's overlap of a
      // zero-length record).
      if (fs::exists(bedtoolsAnswer)) {
        EXPECT_EQ(sortedLines(bedtools.out),
                  sortedLines(readFile(bedtoolsAnswer)));
      }
      // Counts pairs of case and mode whose answer file exists, not program runs; a pair takes
      // three runs.
      ++checked;
    }
  }
  EXPECT_GE(checked, 250);
}

TEST(StabbingIntersectStream, BlocksThreadsAndGzipGiveTheSameOutput) {
  Workspace workspace;
  ScratchFolder folder;
  const std::string aText = randomBed(11, 30000, 200000, "chrA");
  const std::string bText = randomBed(12, 6000, 200000, "chrB");
  const std::string a = folder.write("a.bed", aText);
  const std::string b = folder.write("b.bed", bText);
  const std::string aGz = folder.write("a.bed.gz", aText);
  const std::string bGz = folder.write("b.bed.gz", bText);
  for (const std::vector<std::string> &mode :
       {std::vector<std::string>{"-wa", "-wb"}, {"-c"}, {}, {"-v"}}) {
    // 30,000 records (600 KB) in blocks of 128 KiB, then of 1,000 records.
    const auto one = workspace.run(
        with({"-a", a, "-b", b, "--block-records", "1000000"}, mode));
    ASSERT_EQ(one.status, 0) << one.err;
    // Keeps the comparisons below from passing on empty or tiny outputs.
    ASSERT_GT(splitLines(one.out).size(), 1000u);
    // The three settings change block size alone, then block size and threads together, then the
    // thread count alone, given as 0. The bytes must match in all of them, so the order of lines
    // counts here.
    for (const std::vector<std::string> &how :
         {std::vector<std::string>{"--block-records", "1000"},
          {"--block-records", "1000", "--threads", "4"},
          {"--threads", "0"}}) {
      const auto many =
          workspace.run(with(with({"-a", a, "-b", b}, mode), how));
      EXPECT_EQ(many.status, 0) << many.err;
      EXPECT_EQ(many.out, one.out) << how[0];
    }
    // Both inputs are compressed at once, with block size and threads left at their defaults. The
    // texts are those of the plain files, so the first run's output still applies.
    const auto gz = workspace.run(with({"-a", aGz, "-b", bGz}, mode));
    EXPECT_EQ(gz.out, one.out);
  }
}

// A BGZF file's blocks are inflated apart, by the threads that answer them,
// and each chunk's last line is completed from the blocks after it: lines
// across blocks, a line longer than many blocks, lines before the first
// record over several blocks and a last line without its end read as the
// plain text does.
TEST(StabbingIntersectStream, BgzfBlocksOnAnyThreadsReadAsTheirText) {
  Workspace workspace;
  ScratchFolder folder;
  std::string text = "# made by a test\ntrack name=t\n";
  for (int k = 0; k < 20; ++k)
    text += "# comment " + std::to_string(k) + "\n";
  // The 23 lines before the first record take 17 + 13 + 250 + 16 = 296 bytes. With 64 bytes of
  // text a block they fill four blocks and end in the fifth, so the search for the first record
  // has to go on across blocks.
  text += "chrom\tstart\tend\n" + randomBed(13, 4000, 200000, "chrA");
  // This line is 3,015 bytes long: it touches at least 48 blocks of 64 bytes and at least four of
  // 1,000. Completing a line may therefore take many further blocks, not just the next one.
  text += "chr1\t100\t5000\t" + std::string(3000, 'n') + "\n";
  text += randomBed(14, 2000, 200000, "chrA") + "chr2\t7\t90000";
  const std::string plain = folder.write("a.bed", text);
  const std::string b =
      folder.write("b.bed", randomBed(15, 3000, 200000, "chrB"));
  // From blocks that hold about three lines, through blocks of some dozens, to blocks that hold
  // thousands.
  for (const std::size_t blockText : {64, 1000, 65280}) {
    SCOPED_TRACE(std::to_string(blockText) + " bytes of text a block");
    const std::string packed =
        folder.writeBytes("a.bed.gz", bgzf(text, blockText));
    for (const std::vector<std::string> &mode :
         {std::vector<std::string>{"-wa", "-wb", "-header"}, {"-c"}}) {
      // The plain file is read afresh for each mode. With -header the 23 leading lines must come
      // out too, so losing one of them or writing it twice shows.
      const auto expected = workspace.run(with({"-a", plain, "-b", b}, mode));
      ASSERT_EQ(expected.status, 0) << expected.err;
      for (const std::vector<std::string> &how :
           {std::vector<std::string>{"--threads", "1"},
            {"--threads", "4", "--block-records", "10"},
            {"--threads", "3", "--block-records", "1"}}) {
        const auto run =
            workspace.run(with(with({"-a", packed, "-b", b}, mode), how));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out == expected.out) << mode[0] << " " << how[1];
      }
    }
  }
}

TEST(StabbingIntersectFailures, AMalformedLineFarIntoAStopsAfterWholeLines) {
  Workspace workspace;
  ScratchFolder folder;
  const std::string before = randomBed(21, 5000, 50000, "chrA");
  // The bad line has 5,000 lines before it and 3,000 sound ones after it, so threads can be busy
  // on both sides when it is found.
  const std::string a =
      folder.write("a.bed", before + "chr1\t100\t9x9\tbad\n" +
                                randomBed(22, 3000, 50000, "chrA"));
  const std::string good = folder.write("good.bed", before);
  const std::string b =
      folder.write("b.bed", randomBed(23, 2000, 50000, "chrB"));
  for (const std::string threads : {"1", "4"}) {
    SCOPED_TRACE(threads + " threads");
    const auto run = workspace.run({"-a", a, "-b", b, "-wa", "-wb", "--threads",
                                    threads, "--block-records", "256"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "stabbing-intersect: " + a +
                           ":5001: end '9x9' is not a whole number\n");
    // Exactly the answer for the records before the bad line.
    const auto expected = workspace.run({"-a", good, "-b", b, "-wa", "-wb"});
    ASSERT_EQ(expected.status, 0);
    EXPECT_EQ(run.out, expected.out);
  }
}

// A bit flipped inside a gzip member garbles a line of A long before the
// member's check value is read: the run reported the line as malformed.
TEST(StabbingIntersectFailures,
     ALineGarbledByDamagedGzipIsReportedAsTheDamage) {
  Workspace workspace;
  ScratchFolder folder;
  // Some 60,000 lines make about a megabyte of text, nearly all of it after the garbled line. A
  // gzip member's check value comes at its end, so the bad line is met long before the damage can
  // be confirmed.
  const std::string text = countingBed(60000);
  const std::string damaged = folder.writeBytes(
      "damaged.bed.gz", garbledGzip(text, "chr1\t1000\t1009\n"));
  const std::string b = folder.write("b.bed", "chr1\t5\t20\n");
  // The damaged file is read as A on the default threads, as A on four threads, and as B, since
  // the two inputs are used in different ways.
  const std::vector<std::string> runs[] = {
      {"-a", damaged, "-b", b, "-c"},
      {"-a", damaged, "-b", b, "-c", "--threads", "4", "--block-records", "64"},
      {"-a", b, "-b", damaged, "-c"},
  };
  for (const auto &arguments : runs) {
    SCOPED_TRACE(arguments[1] + " " + arguments.back());
    const auto run = workspace.run(arguments);
    EXPECT_EQ(run.status, 1);
    // The reason must follow the file name directly. A message about the garbled line would have a
    // line number there and would not match.
    EXPECT_NE(run.err.find("stabbing-intersect: " + damaged +
                           ": corrupt gzip data: incorrect data check"),
              std::string::npos)
        << run.err;
  }
}

// A damaged block of a BGZF file, inflated on a worker, is reported as the
// same bytes read as a stream report it, after the same lines.
TEST(StabbingIntersectFailures, ADamagedBgzfBlockStopsAfterTheLinesBeforeIt) {
  Workspace workspace;
  ScratchFolder folder;
  // Stored blocks: a byte flipped in the text shows only in the check value.
  std::string bytes = bgzf(countingBed(6000), 1000, 0);
  // Steps over 40 whole blocks to the start of the next. Bytes 16 and 17 of a BGZF block hold its
  // total size less one, low byte first: 1,000 stored bytes make a block of 18 + 5 + 1000 + 8 =
  // 1031 bytes, written as 6 and 4, and 6 + 4 x 256 + 1 = 1031. The casts keep bytes above 127
  // from counting as negative where char is signed.
  std::size_t at = 0;
  for (int block = 0; block < 40; ++block)
    at += static_cast<unsigned char>(bytes[at + 16]) +
          static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 17])) *
              256 +
          1;
  // Skips the 18 bytes of the block's header and the 5 of the stored data's own header to reach
  // the text. Flipping a bit in either header would give another kind of error than a wrong check
  // value.
  bytes[at + 18 + 5 + 10] ^= 1;
  const std::string damaged = folder.writeBytes("damaged.bed.gz", bytes);
  // This interval overlaps every record of A: the first ends at 9, past 5, and the last starts at
  // 5999. Each line of A that is read thus leaves a line in the output.
  const std::string b = folder.write("b.bed", "chr1\t5\t20000\n");
  // Standard input gives the reference run. The setting stays for the runs below, which name the
  // damaged file as A instead.
  workspace.input = damaged;
  const auto stream = workspace.run({"-a", "-", "-b", b, "-wa", "-wb"});
  EXPECT_EQ(stream.status, 1);
  // The 40 sound blocks hold 40,000 bytes of text in lines of at most 15 bytes, so more than 2,600
  // lines come before the damage.
  EXPECT_GT(splitLines(stream.out).size(), 1000u);
  // Cuts off the program and input names, which differ between the two ways of reading. What
  // remains includes the "after line" count, so the runs below must also agree on how far they
  // got.
  const std::string reason = stream.err.substr(stream.err.find(": corrupt"));
  EXPECT_NE(reason.find("incorrect data check (after line"), std::string::npos)
      << stream.err;
  for (const std::string threads : {"1", "4"}) {
    const auto run =
        workspace.run({"-a", damaged, "-b", b, "-wa", "-wb", "--threads",
                       threads, "--block-records", "10"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "stabbing-intersect: " + damaged + reason);
    EXPECT_TRUE(run.out == stream.out) << threads << " threads";
  }
}

// A thread the system refused ended the run in std::terminate: the threads
// already started were destroyed unjoined. The run goes on with those made.
TEST(StabbingIntersectFailures, ThreadsTheSystemRefusesAreDoneWithout) {
  if (!addressSpaceLimitWorks)
    GTEST_SKIP() << "an address-space limit cannot work under AddressSanitizer";
  Workspace workspace;
  ScratchFolder folder;
  const std::string a =
      folder.write("a.bed", randomBed(41, 20000, 1000000, "x"));
  const std::string b =
      folder.write("b.bed", randomBed(42, 5000, 1000000, "y"));
  // Run without the limit on address space, so its answer does not depend on how many threads
  // could be started.
  const auto expected = workspace.run({"-a", a, "-b", b, "-c"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  // About a hundred thread stacks fill a gigabyte.
  const auto run = workspace.run({"-a", a, "-b", b, "-c", "--threads", "1000"},
                                 rlim_t{1} << 30);
  // std::terminate ends a process by SIGABRT, which would show here as a signal rather than as an
  // exit status.
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected.out);
}

TEST(StabbingIntersectFailures, FilesThatCannotBeReadOrParsed) {
  Workspace workspace;
  ScratchFolder folder;
  const std::string a = folder.write("a.bed", "chr1\t1\t5\n");
  const std::string b =
      folder.write("b.bed", "track x\nchr1\t1\t5\n# note\nchr1\t7\t3\n");
  const std::string b2 = folder.write("b2.bed", "chr1\t1\t5\nchr1\t1\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The second case gives B as two files with the fault in the later one, so the message must
  // carry that file's own name and line number, not a position in the two together.
  const Case failures[] = {
      {{"-a", a, "-b", b}, b + ":4: end 3 is before start 7"},
      {{"-a", a, "-b", a, "-b", b2},
       b2 + ":2: expected at least 3 tab-separated columns, found 2"},
      {{"-a", folder.path("none.bed"), "-b", a},
       folder.path("none.bed") + ": cannot open"},
      {{"-a", a, "-b", folder.path("none.bed")},
       folder.path("none.bed") + ": cannot open"},
  };
  for (const Case &c : failures) {
    const auto run = workspace.run(c.arguments);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Nothing may be written even where A is sound and B is at fault: an answer for A's record
    // would be incomplete without all of B.
    EXPECT_EQ(run.out, "");
  }
}

TEST(StabbingIntersectFailures, AnOutputThatCannotBeWrittenFails) {
  Workspace workspace;
  ScratchFolder folder;
  const std::string a = folder.write("a.bed", randomBed(31, 20000, 50000, "x"));
  const std::string b = folder.write("b.bed", randomBed(32, 5000, 50000, "y"));
  for (const std::string threads : {"1", "4"}) {
    // Files beyond 64 KiB cannot be written.
    const auto run = workspace.run(
        {"-a", a, "-b", b, "-wa", "-wb", "--threads", threads}, 0, 1 << 16);
    // A write past the file size limit raises SIGXFSZ, whose default action ends the process.
    // Status 1 therefore shows that the run lived on to see the failed write and report it. At
    // about 40 bytes a line, 64 KiB is full after some 1,600 lines.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("stabbing-intersect: cannot write the output: "),
              std::string::npos)
        << run.err;
  }
}

TEST(StabbingIntersectCommandLine, BadCommandLinesExitTwoAndHelpZero) {
  Workspace workspace;
  ScratchFolder folder;
  const std::string a = folder.write("a.bed", "chr1\t1\t5\n");
  // The same record under a name from which no format follows: refused as A in the table below,
  // and accepted further down once --format-a names the format.
  const std::string text = folder.write("a.txt", "chr1\t1\t5\n");
  // Covers missing inputs, modes that exclude each other, values missing or out of range, -names
  // with fewer names than B files, and formats that are unknown. 4294967296 is 2^32, one more than
  // 32 unsigned bits hold: cut down unchecked it would become 0.
  const std::vector<std::string> bad[] = {
      {"-a", a},
      {"-b", a},
      {"-a", a, "-b", a, "-c", "-u"},
      {"-a", a, "-b", a, "-c", "-wb"},
      {"-a", a, "-b", a, "-f", "1.5"},
      {"-a", a, "-b", a, "-f"},
      {"-a", a, "-b", a, "-s", "-S"},
      {"-a", a, "-b", a, "-wo", "-c"},
      {"-a", a, "-b", a, "-F", "0.5", "-r"},
      {"-a", a, "-b", a, "-F", "0.5", "-e"},
      {"-a", a, "-b", a, "-b", a, "-names", "x"},
      {"-a", a, "-b", a, "--threads", "many"},
      {"-a", a, "-b", a, "--threads", "4294967296"},
      {"-a", a, "-b", a, "-f", "1e40"},
      {"-a", text, "-b", a},
      {"-a", a, "-b", a, "--format-a", "sam"},
  };
  for (const auto &arguments : bad) {
    const auto run = workspace.run(arguments);
    // Status 2 keeps a refused command line apart from a fault in the data, which gives 1. The
    // files named here exist, so a failed open cannot stand in for the refusal.
    EXPECT_EQ(run.status, 2) << arguments.back();
    EXPECT_NE(run.err.find("(see stabbing-intersect --help)"),
              std::string::npos);
  }
  // bedtools' options this tool does not have yet say so.
#if !STABBING_WITH_HTSLIB
  // Built without htslib: BAM files are refused before anything is read.
  for (const std::vector<std::string> &bam :
       {std::vector<std::string>{"-abam", a, "-b", a},
        {"-a", a, "-b", "reads.bam"}}) {
    const auto run = workspace.run(bam);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("BAM is not supported in this build"),
              std::string::npos)
        << run.err;
  }
#endif
  const auto later = workspace.run({"-a", a, "-b", a, "-nobuf"});
  EXPECT_EQ(later.status, 2);
  EXPECT_NE(later.err.find("-nobuf is not supported yet"), std::string::npos)
      << later.err;
  const auto named =
      workspace.run({"-a", text, "--format-a", "bed", "-b", a, "-c"});
  // A is compared with itself, so its one record overlaps once and -c adds the column 1.
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "chr1\t1\t5\t1\n");
  // bedtools' -wa and -wb where A's lines are written alone change nothing.
  for (const std::vector<std::string> &mode :
       {std::vector<std::string>{"-u", "-wa"}, {"-u", "-wb"}, {"-c", "-wa"}}) {
    // mode[0] alone is the reference; mode[1] is the option that must be accepted and make no
    // difference.
    const auto plain = workspace.run({"-a", a, "-b", a, mode[0]});
    const auto also = workspace.run({"-a", a, "-b", a, mode[0], mode[1]});
    EXPECT_EQ(also.status, 0) << also.err;
    EXPECT_EQ(also.out, plain.out);
  }
  const auto help = workspace.run({"--help"});
  // Help that was asked for goes to standard output, while the hint after a bad command line is
  // looked for in the error text.
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("-wa -wb"), std::string::npos);
}

TEST(StabbingIntersectStandardInput, DashOrStdinReadsItOnceAsBed) {
  Workspace workspace;
  ScratchFolder folder;
  const std::string a = folder.write("a.bed", randomBed(51, 3000, 50000, "x"));
  const std::string b = folder.write("b.bed", randomBed(52, 1000, 50000, "y"));
  const auto expected = workspace.run({"-a", a, "-b", b, "-wa", "-wb"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  ASSERT_FALSE(expected.out.empty());
  // The same bytes that a file name gave above now come through standard input. No format is
  // named, so they have to be read as BED without a file extension to go by.
  workspace.input = a;
  for (const char *name : {"-", "stdin"}) {
    const auto run = workspace.run({"-a", name, "-b", b, "-wa", "-wb"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected.out) << name;
  }
  // Now B comes from standard input and A from its file; the expected output is still that of the
  // two named files.
  workspace.input = b;
  for (const char *name : {"-", "stdin"}) {
    const auto run = workspace.run({"-a", a, "-b", name, "-wa", "-wb"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected.out) << name;
  }
  // Another format when asked for; faults name standard input.
  workspace.input = folder.write("a.tsv", "chr1\t1\t10\nchr1\t5\n");
  const auto tsv = workspace.run({"-a", "stdin", "--format-a", "tsv", "-b",
                                  folder.write("c.bed", "chr1\t0\t1\n"), "-c"});
  EXPECT_EQ(tsv.status, 1);
  EXPECT_EQ(tsv.out, "chr1\t1\t10\t1\n");
  EXPECT_NE(tsv.err.find("standard input:2: expected at least 3"),
            std::string::npos)
      << tsv.err;
  // Standard input can be read only once: -a - -b - read all of it into B
  // and answered nothing.
  for (const std::vector<std::string> &twice :
       {std::vector<std::string>{"-a", "-", "-b", "-"},
        {"-a", "stdin", "-b", "-"},
        {"-a", "-", "-b", b, "stdin"},
        {"-a", a, "-b", "-", "-b", "stdin"}}) {
    const auto run = workspace.run(twice);
    // Status 2 and the empty output below show that the clash is found from the command line,
    // before an answer is written.
    EXPECT_EQ(run.status, 2) << twice[1] << " " << twice.back();
    EXPECT_NE(run.err.find("can be read only once"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
  }
  const auto help = workspace.run({"--help"});
  EXPECT_NE(help.out.find("The file - (or stdin) reads standard input, BED"),
            std::string::npos);
}

// bedtools 2.30 skips a column header before the first record of a file
// ("chrom  start  end", as many tools write); stabbing-intersect read it as
// a malformed record. bedtools itself is the reference.
TEST(StabbingIntersectHeaders, AColumnHeaderIsSkippedWhereBedtoolsSkipsIt) {
  const std::string bedtools = bedtoolsPath();
  if (bedtools.empty())
    GTEST_SKIP() << "bedtools is not installed";
  Workspace ours;
  Workspace theirs;
  // Both workspaces run the same arguments on the same files; only the program differs, apart from
  // the word intersect that bedtools needs first.
  theirs.program = bedtools;
  ScratchFolder folder;
  const std::string records = "chr1\t1\t10\tx\nchr1\t20\t30\ty\n";
  const std::string other = folder.write("other.bed", "chr1\t5\t25\n");
  const struct {
    const char *what;
    std::string firstLines;
    // Stands for both programs at once. Each is checked against it separately, so a bedtools that
    // behaves differently from this table fails the test too.
    bool skipped; // by both; otherwise refused by both
  } table[] = {
      {"tab-separated", "chrom\tstart\tend\n", true},
      {"space-separated", "chrom start end\n", true},
      {"in capitals, four columns", "CHROM\tSTART\tEND\tNAME\n", true},
      {"after a comment and a track line",
       "# made by x\ntrack name=t\nchrom\tstart\tend\n", true},
      {"numbers after chrom", "chrom\t1\t10\n", true},
      {"two of them", "chrom\tstart\nChrom\tend\n", true},
      {"a comment", "#chrom\tstart\tend\n", true},
      {"a sequence whose name starts with chrom", "chromosome\t1\t10\tz\n",
       true},
      {"a start that is no number", "chr1\tstart\tend\n", false},
      {"another first word", "seqname\tstart\tend\n", false},
      {"chrom alone", "chrom\n", false},
      {"chrom glued to more", "chromx\tstart\tend\n", false},
  };
  for (const auto &c : table) {
    SCOPED_TRACE(c.what);
    const std::string file = folder.write("headed.bed", c.firstLines + records);
    // The headed file is read as A, as A with its header lines written out, and as B, as skipping
    // the lines and repeating them are separate matters.
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"-a", file, "-b", other, "-c"},
          {"-a", file, "-b", other, "-wa", "-header"},
          {"-a", other, "-b", file, "-wa", "-wb"}}) {
      const auto mine = ours.run(arguments);
      const auto reference = theirs.run(with({"intersect"}, arguments));
      EXPECT_EQ(mine.status == 0, c.skipped) << mine.err;
      EXPECT_EQ(reference.status == 0, c.skipped) << reference.err;
      // Outputs are compared where both programs accept the file. Where they refuse it, the test
      // does not ask for the same message or the same partial output.
      if (c.skipped) {
        EXPECT_EQ(mine.out, reference.out) << arguments.back();
      }
    }
  }
  // After the first record it is a malformed line, as every other.
  const auto later = ours.run(
      {"-a", folder.write("later.bed", records + "chrom\tstart\tend\n"), "-b",
       other, "-c"});
  EXPECT_EQ(later.status, 1);
  EXPECT_NE(later.err.find("later.bed:3: start 'start' is not a whole number"),
            std::string::npos)
      << later.err;
}

/// The first line where two outputs differ, both ways, or "" when equal.
std::string firstDifference(const std::string &x, const std::string &y) {
  const std::vector<std::string> left = splitLines(x), right = splitLines(y);
  for (std::size_t k = 0; k < std::max(left.size(), right.size()); ++k) {
    const std::string a = k < left.size() ? left[k] : "(none)";
    const std::string b = k < right.size() ? right[k] : "(none)";
    if (a != b)
      return "line " + std::to_string(k + 1) + ": " + a + " | " + b;
  }
  return "";
}

/// text's lines sorted as sort -k1,1 -k2,2n sorts them.
std::string sortedBed(const std::string &text) {
  std::vector<std::string> lines = splitLines(text);
  // Names compare byte by byte, as sort does in the C locale, and starts compare as numbers, so 9
  // comes before 10. stoll stops at the tab after the start, so the rest of the line does not
  // matter. A line without a number in its second column would throw.
  const auto key = [](const std::string &line) {
    const auto tab = line.find('\t');
    return std::make_pair(line.substr(0, tab),
                          std::stoll(line.substr(tab + 1)));
  };
  std::stable_sort(lines.begin(), lines.end(),
                   [&](const std::string &x, const std::string &y) {
                     // Equal keys leave both comparisons false, and the stable sort then keeps
                     // such lines in the order randomBed made them.
                     return key(x) < key(y);
                   });
  std::string sorted;
  for (const std::string &line : lines)
    sorted += line + "\n";
  return sorted;
}

TEST(StabbingIntersectSorted, TheSweepWritesTheIndexedAnswerByteForByte) {
  Workspace workspace;
  ScratchFolder folder;
  // The third sequence differs in each file: chrA here, chrB and chrC in the two B files. In byte
  // order they follow chr1 and chr2, so the sweep meets sequences that just one input has, after
  // those that all of them share.
  const std::string a =
      folder.write("a.bed", sortedBed(randomBed(61, 4000, 30000, "chrA")));
  const std::string b1 =
      folder.write("b1.bed", sortedBed(randomBed(62, 3000, 30000, "chrB")));
  const std::string b2 =
      folder.write("b2.bed", sortedBed(randomBed(63, 500, 30000, "chrC")));
  const std::vector<std::string> modes[] = {
      {},
      {"-wa", "-wb"},
      {"-c"},
      {"-v"},
      {"-wao"},
      {"-loj"},
      {"-C"},
      {"-sortout", "-wb"},
      {"-f", "0.5", "-u"},
      {"-F", "0.3", "-wo"},
      {"-header", "-u", "--bedtools"},
  };
  for (const auto &mode : modes) {
    // Two B files after a single -b, so that the sweep has to take records from both and still
    // write them in the indexed run's order.
    const std::vector<std::string> files = {"-a", a, "-b", b1, b2};
    const auto indexed = workspace.run(with(files, mode));
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    // An empty answer would equal an empty sweep and prove nothing.
    ASSERT_FALSE(indexed.out.empty());
    const auto swept = workspace.run(with(with(files, mode), {"-sorted"}));
    EXPECT_EQ(swept.status, 0) << swept.err;
    // Names just the first differing line, where comparing the strings directly would print both
    // outputs on failure.
    EXPECT_EQ(firstDifference(swept.out, indexed.out), "")
        << (mode.empty() ? "" : mode[0]);
  }
}

TEST(StabbingIntersectSorted, AFileOutOfOrderStopsTheRunAtItsLine) {
  Workspace workspace;
  ScratchFolder folder;
  // Puts c2 before c1, against byte order, so a run that follows this file can be told from one
  // that goes by the names.
  const std::string genome = folder.write("g.txt", "c2\t1000\nc1\t1000\n");
  struct Case {
    const char *what;
    std::string a, b;
    std::vector<std::string> more;
    // Holds the start of the message from the file name on; the folder is put before it when it is
    // checked.
    std::string fault; // empty: accepted; else the file, line and reason
    std::string written;
  } cases[] = {
      {"sorted",
       "c1\t1\t9\nc1\t5\t9\nc2\t1\t9\n",
       "c1\t2\t3\nc2\t0\t2\n",
       {},
       "",
       "c1\t1\t9\t1\nc1\t5\t9\t0\nc2\t1\t9\t1\n"},
      {"a start going back",
       "c1\t5\t9\nc1\t1\t9\n",
       "c1\t2\t6\n",
       {},
       "a.bed:2: out of order for -sorted: starts before the record before "
       "it on c1",
       "c1\t5\t9\t1\n"},
      {"a sequence again",
       "c1\t1\t9\nc2\t1\t9\nc1\t20\t29\n",
       "c1\t2\t6\n",
       {},
       "a.bed:3: out of order for -sorted: sequence c1 again, after c2",
       "c1\t1\t9\t1\nc2\t1\t9\t0\n"},
      {"B's start going back",
       "c1\t1\t9\nc1\t50\t60\n",
       "c1\t2\t6\nc1\t1\t3\n",
       {},
       "b.bed:2: out of order for -sorted: starts before",
       ""},
      {"B out of order after A's end",
       "c1\t1\t9\n",
       "c1\t2\t6\nc2\t5\t6\nc2\t1\t2\n",
       {},
       "b.bed:3: out of order",
       "c1\t1\t9\t1\n"},
      {"the files in two orders",
       "c1\t1\t9\nc2\t1\t9\n",
       "c2\t1\t9\nc1\t1\t9\n",
       {},
       "b.bed:2: out of order for -sorted",
       "c1\t1\t9\t0\n"},
      {"the same order, not byte order",
       "c2\t1\t9\nc1\t1\t9\n",
       "c2\t1\t9\nc1\t1\t9\n",
       {},
       "",
       "c2\t1\t9\t1\nc1\t1\t9\t1\n"},
      {"a sequence only A has, out of byte order",
       "c1\t1\t9\nc3\t1\t9\nc2\t1\t9\n",
       "c1\t1\t9\nc2\t1\t9\n",
       {},
       "a.bed:3: out of order for -sorted",
       "c1\t1\t9\t1\nc3\t1\t9\t0\n"},
      {"the genome's order",
       "c2\t1\t9\nc1\t1\t9\n",
       "c1\t1\t9\n",
       {"-g", genome},
       "",
       "c2\t1\t9\t0\nc1\t1\t9\t1\n"},
      {"against the genome's order",
       "c1\t1\t9\nc2\t1\t9\n",
       "c1\t1\t9\n",
       {"-g", genome},
       "a.bed:2: out of order for -sorted: c2 after c1",
       "c1\t1\t9\t1\n"},
      {"a sequence the genome lacks",
       "c2\t1\t9\nc3\t1\t9\n",
       "c2\t1\t9\n",
       {"-g", genome},
       "a.bed:2: sequence c3 is not in the genome file",
       "c2\t1\t9\t1\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Both names are used again for each case, so the faults in the table can name a.bed and
    // b.bed. A case has to finish its run before the next one writes over them.
    const std::string a = folder.write("a.bed", c.a);
    const std::string b = folder.write("b.bed", c.b);
    const auto run =
        workspace.run(with({"-a", a, "-b", b, "-c", "-sorted"}, c.more));
    // Compared exactly and before the status is looked at: accepted or stopped, a run must have
    // written these lines and no more.
    EXPECT_EQ(run.out, c.written);
    if (c.fault.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
    } else {
      EXPECT_EQ(run.status, 1);
      // The fault text starts at the file name, so the folder's path is put in front to match the
      // full path in the message.
      EXPECT_NE(run.err.find(folder.path("") + c.fault), std::string::npos)
          << run.err;
    }
  }
}

} // namespace
} // namespace tamo
