// Tests of the closed 32-bit intervals made from the reader's records: every
// format, the lines skipped, what 32 bits cannot hold, and files that are
// damaged or long.
#include "data/interval_file.h"

#include "support/data_files.h"

#include <gtest/gtest.h>

#include <ostream>

namespace stabbing::data {
namespace {

using namespace stabbing::testing;

using namespace std::string_literals;

// An interval with its sequence name in place of the dictionary's id, so that tables can spell out
// what they expect. Both ends belong to the interval: [100,100] covers one base. The stream
// operator is what GoogleTest prints when two lists differ.
struct Named {
  std::string sequence;
  std::int32_t left, right;
  friend bool operator==(const Named &, const Named &) = default;
  friend std::ostream &operator<<(std::ostream &out, const Named &n) {
    return out << n.sequence << ":[" << n.left << "," << n.right << "]";
  }
};

// Turns ids back into names. The dictionary must be the one the file was read with, since the ids
// mean nothing in another. The order of the file's intervals is kept, so a comparison also checks
// that records come out in the order they were read.
std::vector<Named> named(const IntervalFile &file,
                         const SequenceDictionary &dictionary) {
  std::vector<Named> result;
  for (const SequenceInterval &i : file.intervals)
    result.push_back({dictionary.name(i.sequence), i.left, i.right});
  return result;
}

struct ReadCase {
  const char *what;
  const char *fileName; // its extension chooses the format
  std::string content;
  std::vector<Named> expected;
  std::int64_t skipped;
  std::int64_t zeroLength;
};

TEST(IntervalFileTest, ReadsEachFormatIntoClosedIntervals) {
  // BED counts from 0 and leaves its end out, so only the start moves: 0 to 10 becomes [1,10], and
  // 99 to 100 becomes [100,100]. GFF and TSV numbers stay as they are. The six skipped lines of
  // b.bed are a browser line, a track line, two comments, an empty line and one of blanks. In
  // h.gff3 the count is 2, for the version line and ##FASTA; what follows ##FASTA is not counted.
  const ReadCase table[] = {
      {"bed: half-open to closed, extra columns ignored",
       "a.bed",
       "chr1\t0\t10\tname\t0\t+\nchr1\t99\t100\nchr2\t5\t7\n",
       {{"chr1", 1, 10}, {"chr1", 100, 100}, {"chr2", 6, 7}},
       0,
       0},
      {"bed: headers, comments, track and browser lines, blank lines",
       "b.bed",
       "browser position chr1:1-100\ntrack name=x\n# comment\n\n  \t\n"
       "chr1\t1\t2\n#chr1\t5\t6\n",
       {{"chr1", 2, 2}},
       6,
       0},
      {"bed: a sequence named like a keyword is data",
       "c.bed",
       "tracks\t1\t4\n",
       {{"tracks", 2, 4}},
       0,
       0},
      {"bed: zero-length records counted and left out",
       "d.bed",
       "chr1\t5\t5\nchr1\t5\t6\nchr1\t0\t0\n",
       {{"chr1", 6, 6}},
       0,
       2},
      {"bed: CRLF line ends, no line end at the close",
       "e.bed",
       "track x\r\nchr1\t10\t20\r\n\r\nchr1\t30\t40",
       {{"chr1", 11, 20}, {"chr1", 31, 40}},
       2,
       0},
      {"bed: the largest coordinates",
       "f.bed",
       "chr1\t2147483646\t2147483647\nchr1\t0\t2147483647\n",
       {{"chr1", 2147483647, 2147483647}, {"chr1", 1, 2147483647}},
       0,
       0},
      {"gzip-compressed bed",
       "g.bed.gz",
       "chr1\t0\t10\nchr3\t4\t9\n",
       {{"chr1", 1, 10}, {"chr3", 5, 9}},
       0,
       0},
      {"gff3: columns 1, 4 and 5, closed, until ##FASTA",
       "h.gff3",
       "##gff-version 3\nctg1\tsrc\tgene\t1000\t9000\t.\t+\t.\tID=g1\n"
       "ctg1\tsrc\tmRNA\t1050\t1050\t.\t+\t.\tParent=g1\n##FASTA\n>ctg1\n"
       "ACGT\n",
       {{"ctg1", 1000, 9000}, {"ctg1", 1050, 1050}},
       2,
       0},
      {"gtf, compressed, CRLF",
       "i.GTF.gz",
       "#!genome-build x\r\n1\thavana\texon\t11869\t12227\t.\t+\t.\t"
       "gene_id \"G\";\r\n",
       {{"1", 11869, 12227}},
       1,
       0},
      {"plain closed tsv, several sequences interleaved",
       "j.tsv",
       "s1\t3\t3\ns2\t1\t9\ns1\t2\t8\textra\n",
       {{"s1", 3, 3}, {"s2", 1, 9}, {"s1", 2, 8}},
       0,
       0},
  };
  ScratchFolder folder;
  for (const ReadCase &c : table) {
    const std::string path = folder.write(c.fileName, c.content);
    const auto format = formatOfPath(path);
    // An assertion, not an expectation: the optional is dereferenced below and must hold a value.
    // i.GTF.gz shows that neither capitals nor a .gz ending hide the format.
    ASSERT_TRUE(format.has_value()) << c.what;
    SequenceDictionary dictionary;
    const IntervalFile file = readIntervalFile(path, *format, dictionary);
    EXPECT_EQ(named(file, dictionary), c.expected) << c.what;
    // The record count covers just the intervals kept. In d.bed three data lines give one record
    // and a zeroLength of 2.
    EXPECT_EQ(file.counts.records, static_cast<std::int64_t>(c.expected.size()))
        << c.what;
    EXPECT_EQ(file.counts.skippedLines, c.skipped) << c.what;
    EXPECT_EQ(file.counts.zeroLength, c.zeroLength) << c.what;
  }
}

struct BadCase {
  const char *what;
  // Given here because the file is written as bad.txt, whose extension names no format.
  FileFormat format;
  std::string content;
  std::int64_t line;
  const char *reason; // a part of the message
};

TEST(IntervalFileTest, MalformedLinesStopTheLoadWithTheirLineNumber) {
  const std::string good = "# header\nchr1\t1\t5\n";
  // The limits follow from closed 32-bit ends, at most 2147483647. A BED start of 2147483647 would
  // become a left end of 2147483648, so it is refused although the number itself fits. Zero-length
  // records pass the same range checks before they are left out. In the NUL case the octal escape
  // ends after three digits, so the 2 is a character of its own, and the s suffix keeps the string
  // whole past the NUL. The UTF-8 case expects escapes for the control byte and the stray 0xFF,
  // while the valid pair C3 A9 passes through.
  const BadCase table[] = {
      {"too few columns", FileFormat::bed, good + "chr1\t5\n", 3,
       "expected at least 3 tab-separated columns, found 2"},
      {"space-separated", FileFormat::bed, good + "chr1 1 5\n", 3, "found 1"},
      {"gff with four columns", FileFormat::gff, "c\ts\tt\t5\n", 1,
       "expected at least 5"},
      {"start not a number", FileFormat::bed, good + "chr1\tx1\t5\n", 3,
       "start 'x1' is not a whole number"},
      {"trailing garbage", FileFormat::tsv, good + "chr1\t1\t5kb\n", 3,
       "right '5kb' is not a whole number"},
      {"empty number", FileFormat::tsv, "chr1\t\t5\n", 1, "left is empty"},
      {"a fraction", FileFormat::gff, "c\ts\tt\t1.5\t9\n", 1,
       "start '1.5' is not a whole number"},
      {"beyond 32 bits", FileFormat::bed, good + "chr1\t1\t2147483648\n", 3,
       "end 2147483648 does not fit in 32 bits"},
      {"beyond 64 bits", FileFormat::tsv, "c\t1\t99999999999999999999\n", 1,
       "is too large"},
      {"bed start past the last closed coordinate", FileFormat::bed,
       "chr1\t2147483647\t2147483648\n", 1, "start 2147483647 does not fit"},
      {"negative bed start", FileFormat::bed, "chr1\t-1\t4\n", 1,
       "start -1 lies before the first base"},
      {"gff start 0", FileFormat::gff, "c\ts\tt\t0\t9\n", 1,
       "start 0 lies before the first base"},
      {"end before start", FileFormat::bed, good + good + "chr1\t9\t4\n", 5,
       "end 4 is before start 9"},
      {"tsv right before left", FileFormat::tsv, "c\t9\t8\n", 1,
       "right 8 is before left 9"},
      {"empty sequence name", FileFormat::tsv, "\t1\t2\n", 1,
       "sequence name is empty"},
      {"CRLF does not hide the line", FileFormat::bed,
       "chr1\t1\t2\r\nchr1\t3\r\n", 2, "found 2"},
      {"zero-length record at a negative position", FileFormat::bed,
       good + "chr1\t-3\t-3\n", 3, "start -3 lies before the first base"},
      {"zero-length record beyond 32 bits", FileFormat::bed,
       "chr1\t2147483648\t2147483648\n", 1,
       "end 2147483648 does not fit in 32 bits"},
      {"a NUL byte is shown, not cut at", FileFormat::bed, "chr1\t1\0002\t5\n"s,
       1, "start '1\\x002' is not a whole number"},
      {"control bytes and broken UTF-8 are shown as bytes", FileFormat::tsv,
       "c\t\x1b[31m\xff\xc3\xa9\t5\n", 1,
       "left '\\x1B[31m\\xFF\xc3\xa9' is not a whole number"},
  };
  ScratchFolder folder;
  for (const BadCase &c : table) {
    const std::string path = folder.write("bad.txt", c.content);
    SequenceDictionary dictionary;
    try {
      readIntervalFile(path, c.format, dictionary);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const DataError &error) {
      EXPECT_EQ(error.file(), path) << c.what;
      EXPECT_EQ(error.line(), c.line) << c.what;
      EXPECT_NE(error.reason().find(c.reason), std::string::npos)
          << c.what << ": " << error.reason();
      EXPECT_NE(std::string(error.what())
                    .find(path + ":" + std::to_string(c.line) + ": "),
                std::string::npos)
          << error.what();
    }
  }
}

TEST(IntervalFileTest, MissingAndCorruptFilesAreNamed) {
  ScratchFolder folder;
  SequenceDictionary dictionary;
  const std::string missing = folder.path("missing.bed");
  try {
    readIntervalFile(missing, FileFormat::bed, dictionary);
    ADD_FAILURE() << "a missing file loaded";
  } catch (const DataError &error) {
    EXPECT_EQ(error.file(), missing);
    EXPECT_EQ(error.line(), 0);
    EXPECT_NE(error.reason().find("cannot open"), std::string::npos);
  }
  // A gzip stream cut short: zlib reports it when the data runs out.
  std::string content;
  for (int k = 0; k < 5000; ++k)
    content +=
        "chr1\t" + std::to_string(k) + "\t" + std::to_string(k + 9) + "\n";
  const std::string whole = folder.write("whole.bed.gz", content);
  std::ifstream in(whole, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const std::string cut =
      folder.write("cut.bed", bytes.substr(0, bytes.size() / 2));
  EXPECT_THROW(readIntervalFile(cut, FileFormat::bed, dictionary), DataError);
}

/// 2 × 2500 BED lines, the second half in its own flushed part.
std::vector<std::string> twoHalves() {
  // Sequence names repeat chr0, chr1, chr2. The first half starts with chr0, the second with chr1,
  // because 2500 % 3 is 1; a test below relies on this for the first name it expects.
  std::string first, second;
  for (int k = 0; k < 5000; ++k)
    (k < 2500 ? first : second) += "chr" + std::to_string(k % 3) + "\t" +
                                   std::to_string(k) + "\t" +
                                   std::to_string(k + 7) + "\n";
  return {first, second};
}

TEST(IntervalFileTest, DamagedGzipDataStopsTheLoadSayingWhatIsWrong) {
  // ends[0] is where the compressed bytes of the first part stop, so cutting there leaves exactly
  // the first 2500 lines readable. No line looks broken, and only the missing rest of the member
  // tells that data is gone.
  const GzipMember whole = gzipMember(twoHalves());
  // More than the reader inflates at once.
  std::string manyLines;
  for (int k = 0; k < 60000; ++k)
    manyLines +=
        "chr1\t" + std::to_string(k) + "\t" + std::to_string(k + 7) + "\n";
  const std::string garbled = "chr1\t1000\t1007\n";
  // Cut between the parts, the last line reads chr1, 100, 500 where 5000 was written. It would
  // parse as a valid record, so the cut must be noticed before the unfinished line is accepted.
  const GzipMember inNumber = gzipMember({"chr1\t5\t9\nchr1\t100\t500", "0\n"});
  std::string flipped = whole.bytes;
  // All eight bits of the middle byte are turned over. The operator ~ yields an int, hence the
  // cast back. What the inflater trips over depends on the byte hit, so the table expects just the
  // start of the message.
  flipped[flipped.size() / 2] = static_cast<char>(~flipped[flipped.size() / 2]);
  // A gzip member ends in eight bytes, its check value and its length, so a file that lacks all 8
  // or just the last 1 counts as cut short.
  const struct {
    const char *what;
    std::string bytes;
    std::string reason;
  } table[] = {
      {"cut at a line end, half the records gone",
       whole.bytes.substr(0, whole.ends[0]),
       "the gzip data is cut short: the file ends inside a compressed member "
       "(after line 2500)"},
      {"cut inside a number", inNumber.bytes.substr(0, inNumber.ends[0]),
       "cut short"},
      {"missing its trailer", whole.bytes.substr(0, whole.bytes.size() - 8),
       "cut short"},
      {"missing its last byte", whole.bytes.substr(0, whole.bytes.size() - 1),
       "cut short"},
      {"cut inside its header", whole.bytes.substr(0, 5), "cut short"},
      {"plain text after the last member", whole.bytes + "chr1\t1\t2\n",
       "bytes after the end of the gzip data, from byte " +
           std::to_string(whole.bytes.size()) +
           ", are not another gzip member (after line 5000)"},
      {"zeros after the last member", whole.bytes + std::string(4, '\0'),
       "are not another gzip member"},
      {"one byte after the last member", whole.bytes + "x",
       "are not another gzip member"},
      {"a damaged byte", flipped, "corrupt gzip data: "},
      // Stored data decodes garbled: only the check value at the member's
      // end tells; the garbled line was reported instead.
      {"a flipped bit that garbles a line", garbledGzip(manyLines, garbled),
       "corrupt gzip data: incorrect data check (after line 1001)"},
  };
  const ScratchFolder folder;
  for (const auto &c : table) {
    const std::string path = folder.writeBytes("damaged.bed.gz", c.bytes);
    // From the file, and from memory through each inflater the build has.
    for (const int from : {0, 1, 2}) {
      const bool inMemory = from > 0;
      // 0 reads the file; 1 and 2 read from memory, with the fastest inflater and with zlib. For 0
      // the choice made here is not used.
      const Inflation inflation =
          from == 2 ? Inflation::zlib : Inflation::fastest;
      SequenceDictionary dictionary;
      try {
        if (inMemory) {
          ReadOptions options;
          options.inflation = inflation;
          IntervalReader reader("damaged.bed.gz", c.bytes, FileFormat::bed,
                                options);
          readIntervals(reader, dictionary);
        } else {
          readIntervalFile(path, FileFormat::bed, dictionary);
        }
        ADD_FAILURE() << c.what << ": loaded (" << from << ")";
      } catch (const DataError &error) {
        EXPECT_NE(error.reason().find(c.reason), std::string::npos)
            << c.what << " (" << from << "): " << error.what();
        EXPECT_EQ(error.file(), inMemory ? "damaged.bed.gz" : path) << c.what;
      }
    }
  }
}

TEST(IntervalFileTest, WholeMembersAndAByteOrderMarkReadWhole) {
  const std::vector<std::string> halves = twoHalves();
  const GzipMember first = gzipMember({halves[0]});
  const GzipMember second = gzipMember({halves[1]});
  // A member that inflates to nothing. The reader must go on to the next one and not take the lack
  // of output for the end.
  const GzipMember empty = gzipMember({""});
  const GzipMember flushed = gzipMember(halves);
  const std::string bom = "\xEF\xBB\xBF";
  // 2501 is the chrM line plus the 2500 of the first half. The first name shows that the mark is
  // gone: left in place it would be part of chrM.
  const struct {
    const char *what;
    std::string bytes;
    std::int64_t records;
    std::string firstSequence;
  } table[] = {
      {"two members", first.bytes + second.bytes, 5000, "chr0"},
      {"an empty member between two", first.bytes + empty.bytes + second.bytes,
       5000, "chr0"},
      {"one member with a flush inside", flushed.bytes, 5000, "chr0"},
      {"byte-order mark, plain", bom + "chrM\t0\t5\n" + halves[0], 2501,
       "chrM"},
      {"byte-order mark inside gzip", gzipMember({bom + halves[1]}).bytes, 2500,
       "chr1"},
      {"byte-order mark alone", bom, 0, ""},
      {"empty file", "", 0, ""},
  };
  const ScratchFolder folder;
  for (const auto &c : table) {
    SequenceDictionary dictionary;
    // The name has no .gz even where the bytes are compressed, so the reader must tell gzip data
    // by its content.
    const IntervalFile file = readIntervalFile(
        folder.writeBytes("whole.bed", c.bytes), FileFormat::bed, dictionary);
    EXPECT_EQ(file.counts.records, c.records) << c.what;
    if (!file.intervals.empty()) {
      EXPECT_EQ(dictionary.name(file.intervals[0].sequence), c.firstSequence)
          << c.what;
    }
    for (const Inflation inflation : {Inflation::fastest, Inflation::zlib}) {
      SequenceDictionary again;
      ReadOptions options;
      options.inflation = inflation;
      IntervalReader reader("memory", c.bytes, FileFormat::bed, options);
      EXPECT_EQ(readIntervals(reader, again).counts.records, c.records)
          << c.what << ", in memory";
    }
  }
  // A mark later in the file is data: it stays in the sequence name.
  SequenceDictionary dictionary;
  const IntervalFile later = readIntervalFile(
      folder.writeBytes("later.tsv", "a\t1\t2\n" + bom + "b\t1\t2\n"),
      FileFormat::tsv, dictionary);
  EXPECT_EQ(dictionary.name(later.intervals[1].sequence), bom + "b");
}

TEST(IntervalFileTest, LongFilesAndLongLinesReadWhole) {
  // More than one read chunk, and one line longer than a chunk.
  std::string content;
  std::vector<Named> expected;
  for (int k = 0; k < 40000; ++k) {
    content += "chromosome_" + std::to_string(k % 7) + "\t" +
               std::to_string(k) + "\t" + std::to_string(k + 100) + "\n";
    // BED start k becomes the closed left end k + 1 and the end stays: k = 0 gives [1,100].
    expected.push_back({"chromosome_" + std::to_string(k % 7), k + 1, k + 100});
  }
  // The long line comes last, and its 600000 characters sit in a fourth column that the load
  // ignores, so it is still the record [2,2].
  content += "chrL\t1\t2\t" + std::string(600000, 'x') + "\n";
  expected.push_back({"chrL", 2, 2});
  ScratchFolder folder;
  for (const char *name : {"long.bed", "long.bed.gz"}) {
    SequenceDictionary dictionary;
    const IntervalFile file = readIntervalFile(folder.write(name, content),
                                               FileFormat::bed, dictionary);
    EXPECT_EQ(named(file, dictionary), expected) << name;
    // k % 7 gives seven names and chrL is the eighth; a name split at a chunk's edge would add
    // more.
    EXPECT_EQ(dictionary.size(), 8u);
  }
}

} // namespace
} // namespace stabbing::data
