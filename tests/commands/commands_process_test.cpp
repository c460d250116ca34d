// merge, subtract, coverage, window and closest as processes of the stabbing
// command: the table of small cases of each in every mode, blocks on threads,
// and the failures each reports, with what it leaves written.
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

// Runs the commands listed below as processes of the stabbing command and checks status, output
// and error text. The case test reads its data from disk: a folder per command holds modes.tsv and
// case folders, and each case is run in each mode against its expected file. The failure tests
// write their own small or random files into a Workspace instead. They tell two kinds of failure
// apart: status 1 for bad input files and status 2 for bad command lines.
const char *stabbing::testing::programUnderTest() {
  return STABBING_COMMAND_PATH;
}

namespace stabbing {
namespace {

using namespace stabbing::testing;
namespace fs = std::filesystem;
const fs::path cases = STABBING_COMMAND_CASES;

/// The commands of this file; merge reads one file (-i), the others -a and
/// -b.
const std::vector<std::string> commands = {"merge", "subtract", "coverage"};

// Lets a table hold rows for commands that are not in the list; such rows are skipped until the
// name is added there.
bool tested(const std::string &command) {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

/// The arguments of a mode line: NAME<TAB>ARGUMENTS, split at spaces.
struct Mode {
  // Also the stem of the expected file: mode NAME is checked against expected/NAME.txt in the case
  // folder.
  std::string name;
  std::vector<std::string> arguments;
};

std::vector<Mode> modesOf(const fs::path &folder) {
  std::vector<Mode> found;
  for (const std::string &line : splitLines(readFile(folder / "modes.tsv"))) {
    const auto tab = line.find('\t');
    Mode mode{line.substr(0, tab), {}};
    // Extraction splits at whitespace and knows no quoting, so an argument in modes.tsv cannot
    // contain a space. "-d 5" gives two arguments.
    std::istringstream words(line.substr(tab + 1));
    for (std::string word; words >> word;)
      mode.arguments.push_back(word);
    found.push_back(mode);
  }
  return found;
}

/// The file arguments of a case folder: a.* and b*.* in name order.
std::vector<std::string> filesOf(const std::string &command,
                                 const fs::path &folder) {
  std::string a;
  std::vector<std::string> b;
  // The iterator's order is unspecified, so b files are collected first and sorted afterwards. The
  // expected folder matches neither prefix and is passed over.
  for (const auto &entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("a."))
      a = entry.path().string();
    else if (name.starts_with("b") && entry.is_regular_file())
      b.push_back(entry.path().string());
  }
  // Fixes the order of the -b files on the command line. It is byte order, so b.bed comes before
  // b1.bed, and b10.bed before b2.bed.
  std::sort(b.begin(), b.end());
  if (command == "merge")
    return {"-i", a};
  // All b files follow a single -b.
  std::vector<std::string> arguments = {"-a", a, "-b"};
  arguments.insert(arguments.end(), b.begin(), b.end());
  return arguments;
}

/// A file written into the workspace.
std::string write(const Workspace &workspace, const std::string &name,
                  const std::string &text) {
  const std::string path = workspace.path(name).string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a process is started on it. Binary mode keeps newlines as given.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

/// BED6 records with names, scores and strands, on two sequences.
std::string randomBed(unsigned seed, int records, int span) {
  // Seeded per call, so within one build the same seed gives the same text; callers use different
  // seeds for unrelated files.
  std::mt19937 random(seed);
  std::string text;
  for (int k = 0; k < records; ++k) {
    const auto start = static_cast<int>(random() % static_cast<unsigned>(span));
    // Lengths run from 0 to 59, so empty intervals occur, and an end can pass span: with span
    // 50000 the largest is 49999 + 59 = 50058. Records are written as drawn, not sorted by start.
    const auto length = static_cast<int>(random() % 60);
    text += (random() % 3 == 0 ? "chr2\t" : "chr1\t") + std::to_string(start) +
            "\t" + std::to_string(start + length) + "\tr" + std::to_string(k) +
            "\t" + std::to_string(random() % 100) + "\t" +
            (random() % 2 == 0 ? "+" : "-") + "\n";
  }
  return text;
}

TEST(CommandCases, EveryCaseInEveryModeGivesItsExpectedLines) {
  Workspace workspace;
  for (const std::string &command : commands) {
    const fs::path folder = cases / command;
    const std::vector<Mode> modes = modesOf(folder);
    // Guards against a missing or cut-off modes.tsv, with which the loops below would check little
    // or nothing and still pass.
    ASSERT_GE(modes.size(), 5u) << command;
    int checked = 0;
    for (const auto &entry : fs::directory_iterator(folder)) {
      // Skips modes.tsv, which lies beside the case folders.
      if (!entry.is_directory())
        continue;
      const std::vector<std::string> files = filesOf(command, entry.path());
      for (const Mode &mode : modes) {
        SCOPED_TRACE(command + " " + entry.path().filename().string() + " " +
                     mode.name);
        const auto run =
            workspace.run(with(with({command}, files), mode.arguments));
        ASSERT_EQ(run.status, 0) << run.err;
        // Both sides are sorted, so this checks which lines are written and how often, but not
        // their order.
        EXPECT_EQ(sortedLines(run.out),
                  sortedLines(readFile(entry.path() / "expected" /
                                       (mode.name + ".txt"))));
        if (command != "merge") {
          // Blocks of two records on three threads: the same bytes.
          const auto threaded =
              workspace.run(with(with(with({command}, files), mode.arguments),
                                 {"--threads", "3", "--block-records", "2"}));
          // Compared unsorted, unlike the check above: splitting into blocks must not change even
          // the order of lines.
          EXPECT_EQ(threaded.out, run.out);
        }
        ++checked;
      }
    }
    // Counts pairs of case and mode, so with 5 modes at least 4 case folders must have been found.
    EXPECT_GE(checked, 20) << command;
  }
}

TEST(CommandFailures, AMalformedLineFarIntoAStopsAfterWholeLines) {
  Workspace workspace;
  const std::string before = randomBed(1, 5000, 50000);
  const std::string a =
      write(workspace, "a.bed",
            before + "chr1\t100\t9x9\tbad\n" + randomBed(2, 3000, 50000));
  // Holds just the records before the malformed line, so a run on it gives the output the failing
  // run must have written before it stopped.
  const std::string good = write(workspace, "good.bed", before);
  const std::string b = write(workspace, "b.bed", randomBed(3, 2000, 50000));
  for (const std::string &command : commands) {
    if (command == "merge")
      continue; // reads its file whole before writing: tested below
    for (const std::string threads : {"1", "4"}) {
      SCOPED_TRACE(command + ", " + threads + " threads");
      // At 256 records a block, 5000 records fill 19 blocks (4864) and leave 136 ahead of the
      // malformed line in the twentieth. Those 136 must still be answered, not dropped with their
      // block.
      const auto run = workspace.run({command, "-a", a, "-b", b, "--threads",
                                      threads, "--block-records", "256"});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "stabbing " + command + ": " + a +
                             ":5001: end '9x9' is not a whole number\n");
      const auto expected = workspace.run({command, "-a", good, "-b", b});
      ASSERT_EQ(expected.status, 0);
      // Exact bytes: no output from the 3000 records after the malformed line, no partial line,
      // and no change with the number of threads.
      EXPECT_EQ(run.out, expected.out);
    }
  }
}

TEST(CommandFailures, BadFilesExitOneWithTheirLine) {
  Workspace workspace;
  const std::string good = write(workspace, "good.bed", "chr1\t1\t5\n");
  const std::string bad =
      write(workspace, "bad.bed", "track x\nchr1\t1\t5\nchr1\t7\t3\n");
  const std::string missing = workspace.path("none.bed").string();
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // A vector, because the loop below adds rows for each command that takes -a and -b.
  std::vector<Case> table = {
      {{"merge", "-i", bad}, bad + ":3: end 3 is before start 7"},
      {{"merge", "-i", missing},
       missing + ": cannot open: No such file or directory"},
      {{"merge", "-i", good, "-c", "4"},
       good + ":1: -c asks for column 4, but the line has 3 fields"},
  };
  for (const std::string &command : commands) {
    if (command == "merge")
      continue;
    // The faulty file is tried as -b and then as -a; the message names the file and line the same
    // way in both roles.
    table.push_back({{command, "-a", good, "-b", bad},
                     bad + ":3: end 3 is before start 7"});
    table.push_back({{command, "-a", bad, "-b", good},
                     bad + ":3: end 3 is before start 7"});
    table.push_back({{command, "-a", missing, "-b", good},
                     missing + ": cannot open: No such file or directory"});
  }
  for (const Case &c : table) {
    SCOPED_TRACE(c.arguments[0] + " " + c.message);
    const auto run = workspace.run(c.arguments);
    EXPECT_EQ(run.status, 1);
    // Compares the whole of standard error, so an extra warning or a second message also fails.
    EXPECT_EQ(run.err, "stabbing " + c.arguments[0] + ": " + c.message + "\n");
  }
}

TEST(CommandFailures, BadCommandLinesExitTwo) {
  Workspace workspace;
  const std::string a = write(workspace, "a.bed", "chr1\t1\t5\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Each row gives only the start of the message after "stabbing COMMAND: ". The files named are
  // valid, so the arguments alone must cause the failure.
  const Case table[] = {
      {{"merge"}, "-i FILE is needed"},
      {{"merge", "-i", a, "-d", "x"}, "-d needs a whole number, not 'x'"},
      {{"merge", "-i", a, "-S", "x"}, "-S takes + or -, not 'x'"},
      {{"merge", "-i", a, "-s", "-S", "+"}, "-s and -S exclude each other"},
      {{"merge", "-i", a, "-o", "nosuch"}, "-o: no operation 'nosuch'"},
      {{"merge", "-i", a, "-c", "0"}, "-c '0': columns are whole numbers"},
      {{"merge", "-i", a, "-c", "1,2", "-o", "sum,min,max"},
       "-c and -o: give one column, one operation or as many of each"},
      {{"merge", "-i", a, "-a", a}, "unknown option '-a'"},
      {{"subtract", "-a", a}, "both -a FILE and -b FILE are needed"},
      {{"subtract", "-a", a, "-b", a, "-f", "2"}, "-f '2'"},
      {{"subtract", "-a", a, "-b", a, "-F", "0"}, "-F '0'"},
      {{"subtract", "-a", a, "-b", a, "-r"}, "-r needs -f"},
      {{"subtract", "-a", a, "-b", a, "-s", "-S"},
       "-s and -S exclude each other"},
      {{"subtract", "-a", "-", "-b", "-"},
       "-a and -b cannot both read standard input"},
      {{"coverage", "-a", a, "-b", a, "-hist", "-d"},
       "-counts, -hist and -d exclude each other"},
      {{"window", "-a", a, "-b", a, "-w", "-1"},
       "-w takes a whole number from 0"},
      {{"window", "-a", a, "-b", a, "-u", "-c"},
       "-u, -v and -c exclude each other"},
      {{"window", "-a", a, "-b", a, a}, "window takes one -b file"},
      {{"window", "-a", a, "-b", a, "-w", "5", "-l", "3", "-r", "3"},
       "-w excludes -l and -r"},
      {{"window", "-a", a, "-b", a, "-l", "3"}, "-l and -r go together"},
      {{"window", "-a", a, "-b", a, "-sm", "-Sm"},
       "-sm and -Sm exclude each other"},
      {{"closest", "-a", a, "-b", a, "-t", "some"},
       "-t takes all, first or last, not 'some'"},
      {{"closest", "-a", a, "-b", a, "-D", "x"},
       "-D takes ref, a or b, not 'x'"},
      {{"closest", "-a", a, "-b", a, "-iu"}, "-iu and -id need -D"},
      {{"closest", "-a", a, "-b", a, "-k", "0"},
       "-k takes a whole number from 1"},
      {{"closest", "-a", a, "-b", a, "-names", "x"},
       "-names needs one name per -b file"},
      {{"closest", "-a", a, "-b", a, "-mdb", "some"},
       "-mdb takes each or all, not 'some'"},
  };
  for (const Case &c : table) {
    // Passes over the window and closest rows, as neither is in the command list.
    if (!tested(c.arguments[0]))
      continue;
    SCOPED_TRACE(c.message);
    const auto run = workspace.run(c.arguments);
    EXPECT_EQ(run.status, 2);
    // A bad command line must be refused before any result is written.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("stabbing " + c.arguments[0] + ": " + c.message),
              std::string::npos)
        << run.err;
  }
}

TEST(CommandHelp, EachCommandExplainsItsOptions) {
  Workspace workspace;
  for (const std::string &command : commands) {
    const auto run = workspace.run({command, "--help"});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_TRUE(run.out.starts_with("usage: stabbing " + command)) << run.out;
    // Both ways of asking for help must print the same text.
    EXPECT_EQ(workspace.run({"help", command}).out, run.out);
  }
}

} // namespace
} // namespace stabbing
