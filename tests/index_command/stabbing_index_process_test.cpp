// `stabbing index` as a process: the saved index it writes makes `stabbing
// intersect -b FILE.sidx` write exactly what -b FILE writes, in every mode;
// its bad command lines, and saved files intersect refuses.
#include "intersect/random_files.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

const char *stabbing::testing::programUnderTest() {
  return STABBING_COMMAND_PATH;
}

namespace stabbing {
namespace {

using namespace stabbing::testing;
namespace fs = std::filesystem;
const fs::path cases = STABBING_INTERSECT_CASES;

/// The modes of the intersect cases, each as its arguments.
std::vector<std::vector<std::string>> modes() {
  std::vector<std::vector<std::string>> all;
  std::ifstream in(cases / "modes.tsv");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line.substr(line.find('\t') + 1));
    std::vector<std::string> arguments;
    for (std::string word; words >> word;)
      arguments.push_back(word);
    all.push_back(arguments);
  }
  return all;
}

void write(const fs::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

/// Runs intersect with -b b and with -b the saved index of b, in every mode
/// (with --bedtools where asked), and expects the same output.
void expectSameAsText(const Workspace &workspace, const std::string &a,
                      const std::string &b, bool bedtools) {
  std::vector<std::string> index{"index", "-i", b, "-o", "b.sidx"};
  if (bedtools)
    index.push_back("--bedtools");
  const ProcessResult indexed = workspace.run(index);
  ASSERT_EQ(indexed.status, 0) << indexed.err;
  for (std::vector<std::string> mode : modes()) {
    if (bedtools)
      mode.push_back("--bedtools");
    std::vector<std::string> fromText{"intersect", "-a", a, "-b", b};
    fromText.insert(fromText.end(), mode.begin(), mode.end());
    std::vector<std::string> fromSaved = fromText;
    fromSaved[4] = "b.sidx";
    const ProcessResult want = workspace.run(fromText);
    const ProcessResult got = workspace.run(fromSaved);
    std::string shown;
    for (const std::string &word : mode)
      shown += word + " ";
    EXPECT_EQ(got.status, want.status) << b << " " << shown << got.err;
    EXPECT_EQ(got.out, want.out) << b << " " << shown;
  }
}

TEST(StabbingIndexTest, SavedBAnswersAsItsTextInEveryMode) {
  for (const char *name : {"crlf", "gff", "headers", "nested", "sequences",
                           "touching", "wide", "zero-length"}) {
    SCOPED_TRACE(name);
    Workspace workspace;
    std::string a;
    for (const auto &entry : fs::directory_iterator(cases / name)) {
      const std::string file = entry.path().filename().string();
      if (file.starts_with("a.") || file == "b.bed")
        fs::copy(entry.path(), workspace.path(file));
      if (file.starts_with("a."))
        a = file;
    }
    ASSERT_NO_FATAL_FAILURE(expectSameAsText(workspace, a, "b.bed", false));
    ASSERT_NO_FATAL_FAILURE(expectSameAsText(workspace, a, "b.bed", true));
  }
}

TEST(StabbingIndexTest, RandomFilesAnswerAsTheirText) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    Workspace workspace;
    write(workspace.path("a.bed"), randomBed(seed, 3000, 20000, "chrA"));
    write(workspace.path("b.bed"), randomBed(seed + 100, 5000, 20000, "chrB"));
    ASSERT_NO_FATAL_FAILURE(
        expectSameAsText(workspace, "a.bed", "b.bed", seed % 2 == 0));
  }
}

// -sorted with a saved B used to read the saved file as text and stop at
// its first line; the index answers in B's order, as the sweep writes.
TEST(StabbingIndexTest, SortedWithASavedBWritesTheSweepsLines) {
  Workspace workspace;
  write(workspace.path("a.bed"), "chr1\t120\t180\tq\t0\t+\n"
                                 "chr2\t5\t15\tr\t0\t-\n");
  write(workspace.path("b.bed"), "chr1\t100\t200\ta\t0\t+\n"
                                 "chr1\t150\t250\tb\t0\t-\n"
                                 "chr2\t10\t20\tc\t0\t+\n");
  ASSERT_EQ(workspace.run({"index", "-i", "b.bed", "-o", "b.sidx"}).status, 0);
  for (const char *mode : {"-wb", "-c", "-v"}) {
    const ProcessResult want = workspace.run(
        {"intersect", "-a", "a.bed", "-b", "b.bed", "-sorted", "-s", mode});
    const ProcessResult got = workspace.run(
        {"intersect", "-a", "a.bed", "-b", "b.sidx", "-sorted", "-s", mode});
    EXPECT_EQ(want.status, 0) << mode << want.err;
    EXPECT_EQ(got.status, 0) << mode << got.err;
    EXPECT_EQ(got.out, want.out) << mode;
  }
}

// The commands besides intersect took no saved index ("the format does not
// follow from its name"), and read zero-length records as bedtools does,
// which refused every index made without --bedtools.
TEST(StabbingIndexTest, ASavedBAnswersEveryCommandAsItsText) {
  Workspace workspace;
  write(workspace.path("a.bed"), "chr1\t120\t180\tq\t0\t+\n"
                                 "chr1\t400\t420\ts\t0\t+\n"
                                 "chr2\t5\t15\tr\t0\t-\n");
  write(workspace.path("b.bed"), "chr1\t100\t200\ta\t0\t+\n"
                                 "chr1\t150\t250\tb\t0\t-\n"
                                 "chr1\t300\t310\td\t0\t-\n"
                                 "chr2\t10\t20\tc\t0\t+\n");
  write(workspace.path("z.bed"), "chr1\t100\t200\ta\t0\t+\n"
                                 "chr1\t160\t160\tz\t0\t+\n");
  ASSERT_EQ(workspace.run({"index", "-i", "b.bed", "-o", "b.sidx"}).status, 0);
  ASSERT_EQ(
      workspace.run({"index", "-i", "z.bed", "-o", "z.sidx", "--bedtools"})
          .status,
      0);
  const std::vector<std::vector<std::string>> commands = {
      {"intersect", "-wa", "-wb"},
      {"intersect", "-c", "--bedtools"},
      {"closest", "-d", "-t", "first"},
      {"closest", "-D", "b", "-k", "2"},
      {"window", "-w", "60", "-sm"},
      {"window", "-u"},
      {"coverage"},
      {"coverage", "-s"},
      {"subtract"},
      {"subtract", "-A"},
  };
  for (const char *b : {"b", "z"})
    for (const std::vector<std::string> &command : commands) {
      if (std::string(b) == "z" && command[0] == "intersect" &&
          command.back() != "--bedtools")
        continue; // indexed with --bedtools: intersect needs it too
      const std::string text = std::string(b) + ".bed";
      const std::string saved = std::string(b) + ".sidx";
      const ProcessResult want =
          workspace.run(with(command, {"-a", "a.bed", "-b", text}));
      const ProcessResult got =
          workspace.run(with(command, {"-a", "a.bed", "-b", saved}));
      std::string shown;
      for (const std::string &word : command)
        shown += word + " ";
      shown += "-b " + saved;
      EXPECT_EQ(want.status, 0) << shown << want.err;
      EXPECT_EQ(got.status, 0) << shown << got.err;
      EXPECT_EQ(got.out, want.out) << shown;
    }
}

TEST(StabbingIndexTest, BadCommandLinesAndRefusedFiles) {
  Workspace workspace;
  // The zero-length record makes an index without --bedtools refused
  // where zero-length records are read as bedtools reads them.
  write(workspace.path("b.bed"), "chr1\t10\t20\nchr1\t15\t30\nchr1\t25\t25\n");
  write(workspace.path("a.bed"), "chr1\t12\t13\n");
  ASSERT_EQ(workspace.run({"index", "-i", "b.bed", "-o", "b.sidx"}).status, 0);
  {
    // A saved index that is damaged, or not made by the index command.
    std::string bytes = readFile(workspace.path("b.sidx"));
    bytes[bytes.size() / 2] ^= 1;
    write(workspace.path("damaged.sidx"), bytes);
    write(workspace.path("cut.sidx"), bytes.substr(0, 100));
  }
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } table[] = {
      {{"index", "-i", "b.bed"}, 2, "both -i FILE and -o FILE.sidx are needed"},
      {{"index", "-i", "b.bed", "-o", "b.idx"}, 2, "must end in .sidx"},
      {{"index", "-i", "b.sidx", "-o", "c.sidx"},
       2,
       "is a saved index already"},
      {{"index", "-i", "b.txt", "-o", "c.sidx"}, 2, "give --format"},
      {{"index", "-i", "absent.bed", "-o", "c.sidx"}, 1, "absent.bed"},
      {{"index", "-i", "b.bed", "-o", "no/such/folder/c.sidx"},
       1,
       "cannot write it"},
      {{"intersect", "-a", "a.bed", "-b", "b.sidx", "--bedtools"},
       1,
       "b.sidx: indexed without --bedtools, and it holds zero-length"},
      {{"closest", "-a", "a.bed", "-b", "b.sidx"},
       1,
       "b.sidx: indexed without --bedtools, and it holds zero-length"},
      {{"intersect", "-a", "a.bed", "-b", "b.sidx", "b.bed"},
       1,
       "b.sidx: a saved index is read alone"},
      {{"intersect", "-a", "a.bed", "-b", "damaged.sidx"},
       1,
       "damaged.sidx: damaged: the checksum of"},
      {{"intersect", "-a", "a.bed", "-b", "cut.sidx"},
       1,
       "cut.sidx: cut or extended"},
  };
  for (const auto &[arguments, status, message] : table) {
    const ProcessResult result = workspace.run(arguments);
    EXPECT_EQ(result.status, status) << message << ": " << result.err;
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  }
  const ProcessResult help = workspace.run({"help", "index"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(
      help.out.starts_with("usage: stabbing index -i FILE -o FILE.sidx"))
      << help.out;
}

} // namespace
} // namespace stabbing
