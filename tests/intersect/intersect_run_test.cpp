// The threaded pipeline run in process (so that ThreadSanitizer sees it):
// any number of threads and any block size write the one-thread output,
// BGZF blocks inflated on the threads too, and a fault in A stops every
// thread with everything before it written.
#include "intersect/intersect_options.h"
#include "intersect/intersect_run.h"
#include "random_files.h"

#include "support/data_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace stabbing::intersect {
namespace {

using namespace stabbing::testing;

// Reads in binary so that outputs compare byte for byte. A file that cannot be opened reads as "",
// so two failed reads would compare equal; ThreadsGiveTheOneThreadOutput rules that out by
// asserting that its expected text is not empty.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

/// Runs the options with output to a file; returns (status, output).
std::pair<int, std::string> runInto(const IntersectOptions &options,
                                    const std::string &path) {
  // O_TRUNC matters because the tests write many.txt and packed.txt again for one setting after
  // another: a shorter output would otherwise keep the tail of the longer one before it.
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(out, 0);
  // Messages go to an unnamed temporary file that disappears on fclose, so these tests judge a
  // fault by status and output alone.
  std::FILE *errors = std::tmpfile();
  const int status = runIntersect(options, out, errors);
  std::fclose(errors);
  ::close(out);
  return {status, readFile(path)};
}

// Holds the paths of A and B, which tests replace with files of their own. options() reads a_ and
// b_ when called, so a replacement counts just for options built after it.
class IntersectRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    a_ = folder_.write("a.bed", randomBed(1, 3000, 20000, "chrA"));
    b_ = folder_.write("b.bed", randomBed(2, 800, 20000, "chrB"));
  }
  IntersectOptions options(std::vector<std::string> modeArguments) const {
    std::vector<std::string> arguments = {"stabbing-intersect", "-a", a_, "-b",
                                          b_};
    arguments.insert(arguments.end(), modeArguments.begin(),
                     modeArguments.end());
    std::vector<const char *> argv;
    // argv points into the strings of arguments, so that vector has to be complete before this
    // loop; a later insertion could move the strings and leave the pointers dangling.
    for (const std::string &a : arguments)
      argv.push_back(a.c_str());
    return parseIntersectOptions(static_cast<int>(argv.size()), argv.data());
  }
  ScratchFolder folder_;
  std::string a_, b_;
};

TEST_F(IntersectRunTest, ThreadsGiveTheOneThreadOutput) {
  for (const auto &mode : std::vector<std::vector<std::string>>{
           {"-wa", "-wb"}, {"-c"}, {"-u", "-f", "0.5"}, {}}) {
    IntersectOptions one = options(mode);
    const auto [status, expected] = runInto(one, folder_.path("one.txt"));
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(expected.empty());
    // The 3,000 records of A make at least 60 blocks of 50 and 3,000 blocks of one, while a block
    // of 100,000 is larger than the whole file and leaves the second thread little to share.
    for (const auto &[threads, block] :
         {std::pair{4u, 50u}, std::pair{3u, 1u}, std::pair{2u, 100000u}}) {
      IntersectOptions many = options(mode);
      many.threads = threads;
      many.blockRecords = block;
      const auto [manyStatus, output] = runInto(many, folder_.path("many.txt"));
      EXPECT_EQ(manyStatus, 0);
      EXPECT_EQ(output, expected) << threads << " threads, blocks of " << block;
    }
  }
}

TEST_F(IntersectRunTest, BgzfBlocksInflatedOnTheThreadsGiveTheOneThreadOutput) {
  const auto [status, expected] =
      runInto(options({"-wa", "-wb"}), folder_.path("one.txt"));
  ASSERT_EQ(status, 0);
  // Seed 1 repeats the text SetUp wrote, so the plain file's answer above stays the expected one.
  // Blocks of 500 bytes cut the text without regard to line ends.
  a_ = folder_.writeBytes("a.bed.gz",
                          bgzf(randomBed(1, 3000, 20000, "chrA"), 500));
  for (const auto &[threads, block] :
       {std::pair{1u, 4096u}, std::pair{4u, 10u}, std::pair{3u, 1u}}) {
    IntersectOptions packed = options({"-wa", "-wb"});
    packed.threads = threads;
    packed.blockRecords = block;
    const auto [packedStatus, output] =
        runInto(packed, folder_.path("packed.txt"));
    EXPECT_EQ(packedStatus, 0);
    EXPECT_TRUE(output == expected)
        << threads << " threads, blocks of " << block;
  }
}

TEST_F(IntersectRunTest, BlocksWithManyOverlapsAreWrittenInTurn) {
  // Every record of chr1 and chr2 overlaps sixteen spanning ones: blocks
  // write megabytes, more than a block may hold back before its turn.
  std::string spanning;
  // Odd k gives chr1 and even k chr2, sixteen lines for each. They reach 30000, past the highest
  // end randomBed can give here, 19999 + 500 = 20499.
  for (int k = 0; k < 32; ++k)
    spanning += std::string(k % 2 ? "chr1" : "chr2") + "\t0\t30000\tspan\n";
  a_ = folder_.write("a.bed", randomBed(5, 30000, 20000, "chrA"));
  b_ = folder_.write("b.bed", randomBed(6, 500, 20000, "chrB") + spanning);
  const auto [status, expected] =
      runInto(options({"-wa", "-wb"}), folder_.path("one.txt"));
  ASSERT_EQ(status, 0);
  // Makes sure the output is as large as the case needs. About 20,000 of the 30,000 records lie on
  // chr1 or chr2; with sixteen lines of some 40 bytes for each, well over 8 MiB is expected.
  ASSERT_GT(expected.size(), std::size_t{8} << 20);
  for (const auto &[threads, block] :
       {std::pair{3u, 10000u}, std::pair{8u, 2000u}}) {
    IntersectOptions many = options({"-wa", "-wb"});
    many.threads = threads;
    many.blockRecords = block;
    const auto [manyStatus, output] = runInto(many, folder_.path("many.txt"));
    EXPECT_EQ(manyStatus, 0);
    EXPECT_TRUE(output == expected)
        << threads << " threads, blocks of " << block;
  }
}

TEST_F(IntersectRunTest, AFaultStopsEveryThreadAfterTheLinesBeforeIt) {
  std::string text = randomBed(3, 2000, 20000, "chrA");
  const std::string good = text;
  text += "chr1\t5\tfive\n" + randomBed(4, 2000, 20000, "chrA");
  a_ = folder_.write("a.bed", text);
  IntersectOptions faulty = options({"-wa", "-wb"});
  faulty.threads = 4;
  // 2,000 is no multiple of 64 (31 x 64 = 1984), so counted from the first record the bad line
  // falls inside a block, and the 16 good records ahead of it there must still be written.
  faulty.blockRecords = 64;
  const auto [status, output] = runInto(faulty, folder_.path("faulty.txt"));
  EXPECT_EQ(status, 1);
  // The reference holds just the lines before the bad one, so an answer for a record after it,
  // from a thread that had run ahead, would show as extra output.
  a_ = folder_.write("good.bed", good);
  const auto [goodStatus, expected] =
      runInto(options({"-wa", "-wb"}), folder_.path("good.txt"));
  ASSERT_EQ(goodStatus, 0);
  EXPECT_EQ(output, expected);
}

} // namespace
} // namespace stabbing::intersect
