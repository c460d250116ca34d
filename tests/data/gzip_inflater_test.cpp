// Tests of the two inflaters, ISA-L's (where the build has it) and zlib's:
// a member whole, in pieces, and with any one of its bits flipped.
#include "data/gzip_inflater.h"

#include "support/data_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stabbing::data {
namespace {

using namespace stabbing::testing;

/// How inflating one member ended.
enum class Outcome { whole, damaged, unfinished };

/// Inflates bytes as one member, at most `piece` input bytes a call.
Outcome inflateMember(Inflation inflation, const std::string &bytes,
                      std::size_t piece, std::string &text) {
  const auto inflater = makeGzipInflater(inflation);
  std::vector<char> room(1 << 12);
  std::size_t at = 0;
  while (true) {
    const std::size_t given = std::min(piece, bytes.size() - at);
    const GzipInflater::Step step = inflater->inflate(
        reinterpret_cast<const unsigned char *>(bytes.data()) + at, given,
        room.data(), room.size());
    at += step.consumed;
    text.append(room.data(), step.produced);
    if (!step.corrupt.empty())
      return Outcome::damaged;
    if (step.memberEnded)
      return Outcome::whole;
    if (step.consumed == 0 && step.produced == 0 && at == bytes.size())
      return Outcome::unfinished;
  }
}

const char *nameOf(Inflation inflation) {
  return inflation == Inflation::zlib ? "zlib" : "fastest";
}

TEST(GzipInflater, InflatesAMemberWholeFromPiecesOfAnySize) {
  std::string text;
  for (int k = 0; k < 20000; ++k)
    text += "chr" + std::to_string(k % 5) + "\t" + std::to_string(k) + "\n";
  for (const int level : {0, 6}) {
    const std::string bytes = gzipMember({text}, level).bytes;
    for (const Inflation inflation : {Inflation::fastest, Inflation::zlib})
      for (const std::size_t piece :
           {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
        SCOPED_TRACE(std::string(nameOf(inflation)) + ", level " +
                     std::to_string(level) + ", pieces of " +
                     std::to_string(piece));
        std::string out;
        EXPECT_EQ(inflateMember(inflation, bytes, piece, out), Outcome::whole);
        EXPECT_EQ(out, text);
      }
  }
}

// Whichever bit is flipped, no inflater ends the member cleanly with other
// text than was packed: the data, its check value and its length are
// checked (a bit of the header's time stamp or flags may change nothing).
TEST(GzipInflater, EveryFlippedBitIsDamageOrChangesNothing) {
  std::string text;
  for (int k = 0; k < 60; ++k)
    text += "chr1\t" + std::to_string(k * 7) + "\t" +
            std::to_string(k * 7 + 30) + "\n";
  for (const int level : {0, 6}) {
    const std::string bytes = gzipMember({text}, level).bytes;
    for (const Inflation inflation : {Inflation::fastest, Inflation::zlib}) {
      SCOPED_TRACE(std::string(nameOf(inflation)) + ", level " +
                   std::to_string(level));
      int damaged = 0;
      for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        std::string flipped = bytes;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << bit % 8));
        std::string out;
        const Outcome outcome = inflateMember(inflation, flipped, 4096, out);
        if (outcome == Outcome::whole)
          EXPECT_EQ(out, text) << "bit " << bit << " of " << bytes.size() * 8;
        else
          ++damaged;
      }
      EXPECT_GT(damaged, static_cast<int>(bytes.size() * 8 * 9 / 10));
    }
  }
}

} // namespace
} // namespace stabbing::data
