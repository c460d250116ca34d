// Tests of the saved index: a file read back answers as the index it was
// saved from, and a damaged, cut or foreign file is refused with its reason.
#include "index/random_records.h"
#include "index/saved_file.h"

#include <stabbing/interval_index.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace stabbing {
namespace {

using index_internal::SavedHeader;
using index_internal::SavedSectionEntry;
using index_testing::bothWaysBuilt;
using index_testing::bound;
using index_testing::buildWithBuilder;
using index_testing::endpointsAndNeighbours;
using index_testing::probes;
using index_testing::randomSet;
using index_testing::RandomSet;
using index_testing::Record;

/// A folder of its own for a test's files, removed afterwards.
class Scratch {
public:
  // The process id keeps test programs running at the same time apart. Within one process each
  // Scratch gets the same folder, so only one may be alive at a time; create_directories accepts a
  // folder that already exists.
  Scratch()
      : folder_(std::filesystem::temp_directory_path() /
                ("saved-index-test-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
  }
  // Tests declare their Scratch ahead of the indexes they open, so reverse destruction order lets
  // go of those indexes before the folder is removed.
  ~Scratch() { std::filesystem::remove_all(folder_); }
  // Only composes the path; no file is created, which lets a test ask for one that is absent.
  std::string path(const std::string &name) const {
    return (folder_ / name).string();
  }

private:
  std::filesystem::path folder_;
};

// Binary mode keeps line-end translation from altering bytes. A file that cannot be opened reads
// as empty, so a failed save shows up as a difference in the comparison with saveTo.
std::vector<std::byte> readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string text((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

// Truncation matters because tests rewrite one path with shorter contents; old bytes left at the
// end would undo a cut. The stream closes on return, so the file is complete before the caller
// opens it.
void writeAll(const std::string &path, std::span<const std::byte> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

/// Every answer of two indexes over the same records, asked on every
/// sequence at every point and over intervals between them, both sides.
void expectSameAnswers(const IntervalIndex &built, const IntervalIndex &read,
                       const std::vector<std::string> &sequences,
                       const std::vector<std::int64_t> &at) {
  // A failed ASSERT leaves only this function, which is why callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_EQ(read.size(), built.size());
  ASSERT_EQ(read.convention(), built.convention());
  ASSERT_EQ(read.sequenceNames(), built.sequenceNames());
  std::vector<RecordId> want, got;
  for (const std::string &name : sequences) {
    ASSERT_EQ(read.sequenceCode(name), built.sequenceCode(name));
    for (std::size_t k = 0; k < at.size(); ++k) {
      // Pairs each point with another one spread over the list, without drawing random numbers:
      // with 10 points, k = 2 takes point 17 % 10 = 7. An empty list never reaches the modulo, as
      // the loop does not run.
      const std::int64_t q = at[k], e = at[(k * 7 + 3) % at.size()];
      // The partner may lie on either side, so the two are put in order; they can also be equal,
      // which asks about an interval of no length.
      const std::int64_t b = std::min(q, e), end = std::max(q, e);
      built.stab(name, q, want);
      read.stab(name, q, got);
      ASSERT_EQ(got, want) << name << " at " << q;
      built.overlap(name, b, end, want);
      read.overlap(name, b, end, got);
      ASSERT_EQ(got, want) << name << " over " << b << ".." << end;
      ASSERT_EQ(read.countOverlap(name, b, end),
                built.countOverlap(name, b, end));
      ASSERT_EQ(read.anyStab(name, q), built.anyStab(name, q));
      for (const Side side : {Side::before, Side::after}) {
        auto wantCursor = built.sequence(name).nearestCursor(side, b, end);
        auto gotCursor = read.sequence(name).nearestCursor(side, b, end);
        // Both cursors advance in step, and the gap is compared before the loop may end. The read
        // cursor must therefore run out at the very step where the built one does; stopping early
        // or going on longer fails the comparison.
        while (true) {
          const auto wantGap = wantCursor.next(want);
          ASSERT_EQ(gotCursor.next(got), wantGap);
          ASSERT_EQ(got, want);
          if (!wantGap)
            break;
        }
      }
    }
  }
}

/// The file, its bytes read back in place and copied: three ways in.
void expectEveryWayBack(const IntervalIndex &built, const std::string &path,
                        const std::vector<std::string> &sequences,
                        const std::vector<std::int64_t> &at) {
  built.save(path);
  ASSERT_NO_FATAL_FAILURE(
      expectSameAnswers(built, IntervalIndex::open(path), sequences, at));
  // The buffer is sized by savedSize beforehand, and shared ownership lets the same vector be
  // passed below both as the bytes to read and as the second argument.
  auto bytes = std::make_shared<std::vector<std::byte>>(built.savedSize());
  built.saveTo(*bytes);
  // Vector equality includes the length, so this also checks savedSize against the real size of
  // the file.
  EXPECT_EQ(*bytes, readAll(path)) << "save and saveTo write the same bytes";
  ASSERT_NO_FATAL_FAILURE(expectSameAnswers(
      built, IntervalIndex::fromBytes(*bytes, bytes), sequences, at));
  // Not aligned to 8: copied first.
  std::vector<std::byte> shifted(bytes->size() + 1);
  // One spare byte in front moves the contents off the allocation's alignment: a buffer at 0x1000
  // is read from 0x1001. The buffer outlives the index read from it.
  std::memcpy(shifted.data() + 1, bytes->data(), bytes->size());
  ASSERT_NO_FATAL_FAILURE(expectSameAnswers(
      built, IntervalIndex::fromBytes(std::span(shifted).subspan(1), bytes),
      sequences, at));
}

class SavedIndexAgainstBuilt : public ::testing::TestWithParam<Convention> {};

TEST_P(SavedIndexAgainstBuilt, RandomSetsReadBackAnswerTheSame) {
  const Convention c = GetParam();
  const Scratch scratch;
  // Each convention has its own fixed seed, so the two runs see different sets and a failure can
  // be repeated.
  std::mt19937_64 random(c == Convention::closed ? 81 : 82);
  for (int round = 0; round < 40; ++round) {
    const RandomSet set = randomSet(random, c);
    // Odd rounds pass explicit ids, r.id * 3 + 1, so record 2 gets id 7; even rounds add records
    // without ids.
    const IntervalIndex built = buildWithBuilder(c, set, round % 2 == 1);
    ASSERT_NO_FATAL_FAILURE(
        expectEveryWayBack(built, scratch.path("random.sidx"), set.sequences,
                           probes(random, set)));
  }
}

/// Records at both ends of the bounds (64-bit keys), ids past 32 bits, and
/// hundreds of sequences with codes that are not their slots.
TEST_P(SavedIndexAgainstBuilt, ExtremesAndManySequencesReadBackTheSame) {
  const Convention c = GetParam();
  const Scratch scratch;
  std::vector<Record> extremes;
  // Begins rise by squares while ends fall by 3, so each record lies inside the one before it: k =
  // 2 spans -bound + 4 to bound - 6. The ids start at 2^40.
  for (std::int64_t k = 0; k < 20; ++k)
    extremes.push_back(
        {"chr1", -bound + k * k, bound - 3 * k, (std::int64_t{1} << 40) + k});
  // A point at each bound, one with a negative id. Under the half-open convention such a record
  // contains no position.
  extremes.push_back({"chr2", -bound, -bound, -5});
  extremes.push_back({"chr2", bound, bound, 7});
  for (const IntervalIndex &built :
       bothWaysBuilt(c, extremes, {"chr1", "chr2"}))
    ASSERT_NO_FATAL_FAILURE(expectEveryWayBack(
        built, scratch.path("extremes.sidx"), {"chr1", "chr2"},
        endpointsAndNeighbours(extremes, {-bound, 0, bound})));

  std::mt19937_64 random(83);
  std::vector<std::int64_t> begins, ends, codes;
  std::vector<std::string> names;
  std::vector<Record> all;
  for (int s = 0; s < 300; ++s) {
    // Codes fall from 1000 to 103 in steps of 3, so the order in which they appear is the reverse
    // of their numeric order.
    const std::int64_t code = 1000 - 3 * s; // not 0, 1, ...
    // No names are passed to fromColumns below, so the queries use the code's decimal text as the
    // sequence name.
    names.push_back(std::to_string(code));
    // Runs 0 to 39 times. A sequence that draws 0 stays in names but never enters the columns, so
    // the built and the read index must also agree on a sequence without records.
    for (std::size_t j = random() % 40; j-- > 0;) {
      const auto b = static_cast<std::int64_t>(random() % 1000);
      const std::int64_t e = b + static_cast<std::int64_t>(random() % 50);
      begins.push_back(b);
      ends.push_back(e);
      codes.push_back(code);
      all.push_back({names.back(), b, e, static_cast<RecordId>(all.size())});
    }
  }
  const IntervalIndex many = IntervalIndex::fromColumns(c, begins, ends, codes);
  ASSERT_NO_FATAL_FAILURE(expectEveryWayBack(
      many, scratch.path("many.sidx"), names, endpointsAndNeighbours(all, {})));
}

INSTANTIATE_TEST_SUITE_P(BothConventions, SavedIndexAgainstBuilt,
                         ::testing::Values(Convention::closed,
                                           Convention::halfOpen),
                         [](const auto &info) {
                           // The returned text becomes part of the test's name, where googletest
                           // accepts only letters, digits and underscores.
                           return info.param == Convention::closed
                                      ? std::string("Closed")
                                      : std::string("HalfOpen");
                         });

TEST(SavedIndexTest, EmptyIndexAndExtraSectionsReadBack) {
  const Scratch scratch;
  const std::string path = scratch.path("empty.sidx");
  IntervalIndex().save(path);
  const IntervalIndex empty = IntervalIndex::open(path);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.countStab("chr1", 5), 0);
  EXPECT_EQ(empty.savedSection("lines"), std::nullopt);

  IntervalIndex::Builder builder(Convention::halfOpen);
  builder.add("chr1", 10, 20);
  const IntervalIndex built = builder.build();
  const std::string text = "chr1\t10\t20\n";
  // The section only views the bytes of text, so text must stay alive and unchanged until save
  // returns.
  const std::vector<IntervalIndex::SavedSection> extra{
      {"lines", std::as_bytes(std::span(text))}, {"nothing", {}}};
  built.save(path, extra);
  const IntervalIndex read = IntervalIndex::open(path);
  const auto lines = read.savedSection("lines");
  ASSERT_TRUE(lines);
  EXPECT_EQ(
      std::string(reinterpret_cast<const char *>(lines->data()), lines->size()),
      text);
  // A section saved without bytes is still present with size 0, whereas an unknown name gives
  // nullopt.
  EXPECT_EQ(read.savedSection("nothing")->size(), 0u);
  EXPECT_EQ(built.savedSection("lines"), std::nullopt); // built, not read

  // Passes only if save throws std::invalid_argument with the expected words in its message.
  // Returning normally reaches ADD_FAILURE, and an exception of another type escapes and fails the
  // test.
  const auto refuses = [&](const std::string &name, const char *message) {
    const std::vector<IntervalIndex::SavedSection> bad{{name, {}}};
    try {
      built.save(path, bad);
      ADD_FAILURE() << "took the section name " << name;
    } catch (const std::invalid_argument &error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos)
          << error.what();
    }
  };
  refuses("places", "is taken");
  // This name has 19 characters, over the limit of 15; the empty one below falls short of the
  // minimum of 1.
  refuses("a name far too long", "1 to 15 bytes");
  refuses("", "1 to 15 bytes");
}

/// The message of the error opening path throws, or "" when it opens.
std::string openError(const std::string &path) {
  // Callers look for the path in the result, so a damaged file that opens after all, giving "",
  // fails their check. Exceptions other than runtime_error pass through.
  try {
    IntervalIndex::open(path);
    return "";
  } catch (const std::runtime_error &error) {
    return error.what();
  }
}

/// A file of a few sequences, wide and narrow, with tables and without.
std::vector<std::byte> aSavedFile(const std::string &path) {
  std::vector<std::int64_t> begins, ends, codes;
  for (std::int64_t k = 0; k < 400; ++k) {
    // Code 0 gets the wide sequence: k = 3 begins at 30 * 2^28, already past 2^32. Codes 1 and 2
    // stay below 4000.
    begins.push_back(k * 10 * (k % 3 == 0 ? std::int64_t{1} << 28 : 1));
    ends.push_back(begins.back() + 15);
    codes.push_back(k % 3);
  }
  // Code 7 has a single record, the smallest sequence in the file.
  begins.push_back(5);
  ends.push_back(9);
  codes.push_back(7);
  IntervalIndex::fromColumns(Convention::halfOpen, begins, ends, codes)
      .save(path);
  return readAll(path);
}

/// Where each section of a saved file lies.
std::vector<SavedSectionEntry> tableOf(const std::vector<std::byte> &file) {
  // Copied out with memcpy because the byte vector holds no SavedHeader object. The section table
  // is read from directly behind the header. Give this an undamaged file only: sectionCount is
  // used as it stands, without comparing it to the file's size.
  SavedHeader header;
  std::memcpy(&header, file.data(), sizeof header);
  std::vector<SavedSectionEntry> table(header.sectionCount);
  std::memcpy(table.data(), file.data() + sizeof header,
              table.size() * sizeof(SavedSectionEntry));
  return table;
}

// Every damaged file is refused with a reason naming the file, never read:
// a checksum or a size catches each.
TEST(SavedIndexTest, CutFilesAreRefusedAtEverySectionBoundary) {
  const Scratch scratch;
  const std::string path = scratch.path("cut.sidx");
  // The intact bytes are kept in memory, since the loop below overwrites the same path with each
  // cut.
  const std::vector<std::byte> file = aSavedFile(path);
  std::vector<std::size_t> cuts{0, 1, 8, 63, 64, file.size() - 1};
  // Cuts at both the start and the end of each section. An end equal to the file size is left out,
  // because keeping the whole file is no cut and it would open.
  for (const SavedSectionEntry &entry : tableOf(file))
    for (const std::uint64_t at : {entry.offset, entry.offset + entry.bytes})
      if (at > 0 && at < file.size())
        cuts.push_back(static_cast<std::size_t>(at));
  for (const std::size_t cut : cuts) {
    writeAll(path, std::span(file).first(cut));
    const std::string message = openError(path);
    EXPECT_NE(message.find(path + ": "), std::string::npos)
        << cut << ": " << message;
    // Where the cut falls decides which check notices it, so any of the three reasons will do.
    EXPECT_TRUE(message.find("cut") != std::string::npos ||
                message.find("empty") != std::string::npos ||
                message.find("magic number") != std::string::npos)
        << cut << ": " << message;
  }
}

TEST(SavedIndexTest, AFlippedByteInAnySectionIsRefused) {
  const Scratch scratch;
  const std::string path = scratch.path("flipped.sidx");
  const std::vector<std::byte> file = aSavedFile(path);
  // Each entry is the offset to damage and the section name that a checksum message must then
  // give.
  std::vector<std::pair<std::size_t, std::string>> flips;
  for (std::size_t at : {9, 20, 40, 56, 70}) // header fields, the table
    flips.push_back({at, "header"});
  for (const SavedSectionEntry &entry : tableOf(file)) {
    const std::string name(entry.name);
    // The first, middle and last byte: a section at 128 with 24 bytes is hit at 128, 140 and 151.
    // Empty sections are skipped, as offset + bytes - 1 would fall before them. Damage in "names"
    // is expected to be reported as "header".
    for (const std::uint64_t at : {entry.offset, entry.offset + entry.bytes / 2,
                                   entry.offset + entry.bytes - 1})
      if (entry.bytes > 0)
        flips.push_back(
            {static_cast<std::size_t>(at), name == "names" ? "header" : name});
  }
  for (const auto &[at, section] : flips) {
    // A fresh copy each time, so exactly one byte differs from the intact file.
    std::vector<std::byte> damaged = file;
    // Flipping one bit changes the byte whatever its value, for example 0x41 to 0x51.
    damaged[at] ^= std::byte{0x10};
    writeAll(path, damaged);
    const std::string message = openError(path);
    EXPECT_NE(message.find(path + ": "), std::string::npos) << at;
    EXPECT_TRUE(message.find("damaged") != std::string::npos ||
                message.find("cut") != std::string::npos ||
                message.find("byte order") != std::string::npos ||
                message.find("version") != std::string::npos)
        << at << " in " << section << ": " << message;
    // The section's name is checked only when a checksum caught the damage; the other accepted
    // reasons need not name a section.
    if (message.find("checksum of section") != std::string::npos) {
      EXPECT_NE(message.find("'" + section + "'"), std::string::npos)
          << at << ": " << message;
    }
  }
}

/// Rewrites a header field and its checksum, as another build would.
std::vector<std::byte>
withHeader(std::vector<std::byte> file,
           const std::function<void(SavedHeader &)> &change) {
  SavedHeader header;
  std::memcpy(&header, file.data(), sizeof header);
  change(header);
  // The checksum field lies within the bytes being summed, so it is zeroed and written to the file
  // before the sum is taken, then the header is written again with the result. Without the
  // zeroing, the old checksum would enter the new one. As the sum fits, the refusal must come from
  // the changed field itself.
  header.headerChecksum = 0;
  std::memcpy(file.data(), &header, sizeof header);
  // The length comes from headerBytes in the header, not from sizeof header, so the sum can reach
  // past the struct.
  header.headerChecksum = index_internal::checksumOf(
      std::span(file).first(static_cast<std::size_t>(header.headerBytes)));
  std::memcpy(file.data(), &header, sizeof header);
  return file;
}

TEST(SavedIndexTest, ForeignFilesAreRefusedWithTheirReason) {
  const Scratch scratch;
  const std::string path = scratch.path("foreign.sidx");
  const std::vector<std::byte> file = aSavedFile(path);
  const std::string bed = "chr1\t10\t20\nchr1\t30\t40\n";
  // Each message is matched directly behind the path and ": ", so it must be how the reason
  // begins, not merely occur somewhere.
  const struct {
    const char *name;
    std::vector<std::byte> bytes;
    const char *message;
  } cases[] = {
      {"empty", {}, "the file is empty"},
      {"a BED file",
       std::vector<std::byte>(
           reinterpret_cast<const std::byte *>(bed.data()),
           reinterpret_cast<const std::byte *>(bed.data() + bed.size())),
       "not a saved interval index"},
      {"a later version",
       withHeader(file, [](SavedHeader &h) { h.version = 2; }),
       "saved in format version 2; this library reads version 1 only"},
      {"the other byte order",
       withHeader(file, [](SavedHeader &h) { h.byteOrder = 0x04030201; }),
       "saved in the other byte order"},
      {"a convention of neither kind",
       withHeader(file, [](SavedHeader &h) { h.convention = 7; }),
       "damaged: its convention is neither closed nor half-open"},
      {"codes said to be slots",
       withHeader(file, [](SavedHeader &h) { h.flags = 1; }),
       "damaged: its sequence codes and names differ in number"},
  };
  for (const auto &test : cases) {
    writeAll(path, test.bytes);
    const std::string message = openError(path);
    EXPECT_NE(message.find(path + ": " + test.message), std::string::npos)
        << test.name << ": " << message;
  }
  EXPECT_NE(openError(scratch.path("absent.sidx")).find("cannot open it"),
            std::string::npos);
  // Bytes given are named as such.
  try {
    // With no path to name, the message must begin its reason after "the saved index given"
    // instead.
    IntervalIndex::fromBytes(std::span(file).first(100));
    ADD_FAILURE() << "read a cut buffer";
  } catch (const std::runtime_error &error) {
    EXPECT_NE(std::string(error.what()).find("the saved index given: cut"),
              std::string::npos)
        << error.what();
  }
}

} // namespace
} // namespace stabbing
