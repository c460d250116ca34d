// Tests of the one interval reader: each format's half-open coordinates and
// the fields a tool rewrites, every malformed line, the lines that are not
// records (a column header only before the first record), the header kept
// for -header, and damaged gzip data told from the lines it garbles.
#include <stabbing/interval_reader.h>

#include "support/data_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stabbing {
namespace {

using namespace stabbing::testing;

// One line and what it must parse to. begin and end are 0-based with the end left out, so end -
// begin is the number of bases; coordinates is the text as the line itself writes it, in the
// format's own counting.
struct ParseCase {
  FileFormat format;
  const char *line;
  const char *sequence;
  std::int64_t begin, end;
  const char *coordinates; // the text between coordinatesFrom and To
};

TEST(RecordFormat, ReadsEachFormatAsHalfOpenAndFindsItsCoordinates) {
  // GFF and TSV starts drop by one: 3 to 8 becomes 2 to 8. A VCF record starts at POS - 1 and gets
  // REF's length, so POS 200 with ACGT is 199 to 203. For the <DEL> at 400, END=600 comes before
  // SVLEN and gives 600; at 1100, SVLEN=-50 comes first and gives 1099 + 50 = 1149. The sign of
  // SVLEN is dropped. In the last case <DEL> is the second allele, and REF's length of 1 counts
  // instead. The bound 4611686018427387902 is 2^62 - 2.
  const ParseCase cases[] = {
      {FileFormat::bed, "chr1\t10\t20", "chr1", 10, 20, "10\t20"},
      {FileFormat::bed, "chr1\t10\t20\tname\t0\t+", "chr1", 10, 20, "10\t20"},
      {FileFormat::bed, "chrX\t5\t5\tzero", "chrX", 5, 5, "5\t5"},
      {FileFormat::bed, "c\t0\t4611686018427387902", "c", 0,
       4611686018427387902, "0\t4611686018427387902"},
      {FileFormat::gff, "chr2\tsrc\tgene\t3\t8\t.\t+\t.\tID=g", "chr2", 2, 8,
       "3\t8"},
      {FileFormat::gff, "chr2\tsrc\texon\t10\t10\t.\t+\t.\tID=e", "chr2", 9, 10,
       "10\t10"},
      {FileFormat::tsv, "s\t1\t1", "s", 0, 1, "1\t1"},
      // VCF as bedtools reads it: REF's length, or a symbolic allele's END
      // or SVLEN, whichever INFO gives first; an insertion covers no base.
      {FileFormat::vcf, "c\t100\tid\tA\tG\t50\tPASS\t.", "c", 99, 100, "100"},
      {FileFormat::vcf, "c\t200\t.\tACGT\tA", "c", 199, 203, "200"},
      {FileFormat::vcf, "c\t300\t.\tA\tAGGG\t.\t.\t.", "c", 299, 300, "300"},
      {FileFormat::vcf, "c\t1000\t.\tA\tA[chr2:100[\t.\t.\t.", "c", 999, 1000,
       "1000"},
      {FileFormat::vcf,
       "c\t400\t.\tN\t<DEL>\t.\t.\tSVTYPE=DEL;END=600;SVLEN=-200", "c", 399,
       600, "400"},
      {FileFormat::vcf, "c\t1100\t.\tN\t<DEL>\t.\t.\tSVLEN=-50;END=1300", "c",
       1099, 1149, "1100"},
      {FileFormat::vcf, "c\t700\t.\tN\t<DUP>\t.\t.\tSVLEN=100", "c", 699, 799,
       "700"},
      {FileFormat::vcf, "c\t700\t.\tN\t<DEL>\t.\t.\tSVLEN=-100,-50", "c", 699,
       799, "700"},
      {FileFormat::vcf, "c\t800\t.\tN\t<INV>\t.\t.\tIMPRECISE;END=900", "c",
       799, 900, "800"},
      {FileFormat::vcf, "c\t1400\t.\tN\t<INS:ME>\t.\t.\tSVLEN=70", "c", 1399,
       1399, "1400"},
      {FileFormat::vcf, "c\t50\t.\tN\tA,<DEL>\t.\t.\tSVLEN=-9", "c", 49, 50,
       "50"},
  };
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(c.line);
    const RecordFormat format(c.format);
    ASSERT_EQ(format.kindOf(c.line), LineKind::record);
    IntervalRecord record;
    std::string why;
    ASSERT_TRUE(format.parse(c.line, record, why)) << why;
    EXPECT_EQ(record.line, c.line);
    EXPECT_EQ(record.sequence, c.sequence);
    EXPECT_EQ(record.begin, c.begin);
    EXPECT_EQ(record.end, c.end);
    const std::string_view line = c.line;
    // The two offsets count from the start of the line, and the second lies one past the text. For
    // BED they span start, tab and end; for VCF just POS.
    EXPECT_EQ(line.substr(record.coordinatesFrom,
                          record.coordinatesTo - record.coordinatesFrom),
              c.coordinates);
    if (c.format == FileFormat::vcf)
      continue; // the line is written as read
    // Written back, the coordinates read as they were given.
    char text[48];
    // Turns the half-open numbers back into the format's counting: a GFF record of 2 to 8 is
    // written as 3 and 8. The return value points past the last character, and the length is taken
    // from it, so no terminating NUL is needed.
    const char *end = format.writeCoordinates(text, record.begin, record.end);
    EXPECT_EQ(std::string_view(text, static_cast<std::size_t>(end - text)),
              c.coordinates);
  }
}

TEST(RecordFormat, NamesTheFaultOfAMalformedLine) {
  using namespace std::string_literals;
  // Both texts are std::string, with the s suffix where a NUL occurs, as a C string would end
  // there. The order of checks shows in some cases: -4611686018427387903 is refused for its size
  // before its sign, and a record from -3 to -3 for its position though it is empty. The limit is
  // 4611686018427387902, and the next number up is too large.
  const struct {
    FileFormat format;
    std::string line;
    std::string why;
  } cases[] = {
      {FileFormat::bed, "chr1\t10",
       "expected at least 3 tab-separated "
       "columns, found 2"},
      {FileFormat::bed, "chr1 1 5", "found 1"},
      {FileFormat::bed, "\t10\t20", "the sequence name is empty"},
      {FileFormat::bed, "chr1\tten\t20", "start 'ten' is not a whole number"},
      {FileFormat::bed, "chr1\t10\t20x", "end '20x' is not a whole number"},
      {FileFormat::bed, "chr1\t+10\t20", "start '+10' is not a whole number"},
      {FileFormat::bed, "chr1\t10\t", "end is empty"},
      {FileFormat::bed, "chr1\t-1\t20",
       "start -1 lies before the first base (0-based coordinates)"},
      {FileFormat::bed, "chr1\t-3\t-3", "start -3 lies before the first base"},
      {FileFormat::bed, "chr1\t20\t10", "end 10 is before start 20"},
      {FileFormat::bed, "chr1\t0\t99999999999999999999",
       "end '99999999999999999999' is too large (coordinates are at most "
       "4611686018427387902)"},
      {FileFormat::bed, "chr1\t0\t4611686018427387903", "is too large"},
      {FileFormat::bed, "chr1\t-4611686018427387903\t0", "is too large"},
      {FileFormat::bed, "chr1\t1\0002\t5"s,
       "start '1\0002' is not a whole number"s},
      {FileFormat::gff, "chr1\ts\tgene\t0\t8",
       "start 0 lies before the first base (1-based coordinates)"},
      {FileFormat::gff, "chr1\ts\tgene\t3", "expected at least 5"},
      {FileFormat::tsv, "s\t5\t4", "right 4 is before left 5"},
      {FileFormat::tsv, "s\t\t5", "left is empty"},
      {FileFormat::tsv, "s\t5", "expected at least 3 tab-separated columns"},
      {FileFormat::vcf, "c\t5\t.\tA", "expected at least 5"},
      {FileFormat::vcf, "c\t0\t.\tA\tG", "POS 0 lies before the first base"},
      {FileFormat::vcf, "c\tx\t.\tA\tG", "POS 'x' is not a whole number"},
      {FileFormat::vcf, "c\t5\t.\tN\t<NON_REF>\t.\t.\t.",
       "a symbolic allele needs END or SVLEN in INFO"},
      {FileFormat::vcf, "c\t5000\t.\tN\t<DEL>\t.\t.\tEND=1400;SVLEN=-200",
       "end 1400 is before POS 5000"},
      {FileFormat::vcf, "c\t5\t.\tN\t<DEL>\t.\t.\tEND=9x", "END '9x'"},
      {FileFormat::vcf, "c\t5\t.\tN\t<DEL>\t.\t.\tSVLEN=.", "SVLEN '.'"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    IntervalRecord record;
    std::string why;
    // parse does not throw: it returns false and puts the reason in why, without file or line,
    // which it is not given. A DataError from the reader carries those.
    EXPECT_FALSE(RecordFormat(c.format).parse(c.line, record, why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(RecordFormat, ReadsStrandsAndBlocksWhenAsked) {
  const unsigned both =
      RecordFormat::Extras::strand | RecordFormat::Extras::blocks;
  // Block starts are offsets from the record's begin: at 100, sizes 50, 50, 100 with offsets 0,
  // 200, 300 give 100 to 150, 300 to 350 and 400 to 500. A comma after the last number is allowed
  // but not needed. A strand column such as * or ++ reads as '.', as does a missing one.
  const struct {
    FileFormat format;
    const char *line;
    char strand;
    std::vector<RecordBlock> blocks;
  } cases[] = {
      {FileFormat::bed, "c\t1\t9", '.', {}},
      {FileFormat::bed, "c\t1\t9\tn\t0\t-", '-', {}},
      {FileFormat::bed, "c\t1\t9\tn\t0\t*", '.', {}},
      {FileFormat::bed, "c\t1\t9\tn\t0\t++", '.', {}},
      {FileFormat::gff, "c\ts\tg\t2\t9\t.\t+\t.\tID=x", '+', {}},
      {FileFormat::bed,
       "c\t100\t500\tt\t0\t+\t100\t500\t0\t3\t50,50,100,\t0,200,300,",
       '+',
       {{100, 150}, {300, 350}, {400, 500}}},
      {FileFormat::bed,
       "c\t10\t20\tt\t0\t-\t10\t20\t0\t1\t10\t0",
       '-',
       {{10, 20}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    IntervalRecord record;
    std::string why;
    ASSERT_TRUE(RecordFormat(c.format, false, both).parse(c.line, record, why))
        << why;
    EXPECT_EQ(record.strand, c.strand);
    ASSERT_EQ(record.blocks.size(), c.blocks.size());
    for (std::size_t k = 0; k < c.blocks.size(); ++k) {
      EXPECT_EQ(record.blocks[k].begin, c.blocks[k].begin);
      EXPECT_EQ(record.blocks[k].end, c.blocks[k].end);
    }
    // Not asked, not read.
    IntervalRecord plain;
    ASSERT_TRUE(RecordFormat(c.format).parse(c.line, plain, why));
    EXPECT_EQ(plain.strand, '.');
    EXPECT_TRUE(plain.blocks.empty());
  }
  // Three refused block lists: a count of 0 with empty lists, a count of 2 with one size, and a
  // block of size 9 at offset 1, which would run from 2 to 11 in a record of 1 to 9.
  for (const char *bad : {"c\t1\t9\tn\t0\t+\t1\t9\t0\t0\t\t",
                          "c\t1\t9\tn\t0\t+\t1\t9\t0\t2\t3\t0,4",
                          "c\t1\t9\tn\t0\t+\t1\t9\t0\t1\t9\t1"}) {
    IntervalRecord record;
    std::string why;
    EXPECT_FALSE(
        RecordFormat(FileFormat::bed, false, both).parse(bad, record, why))
        << bad;
    EXPECT_NE(why.find("block"), std::string::npos) << why;
  }
}

TEST(RecordFormat, AnEndMayBeLeftOutOfPlainFormLinesWhenAsked) {
  // With the flag set, a TSV line of two columns is a single point: 42 becomes 41 to 42, as if
  // written 42 to 42. An end that is given still counts, and the position is still checked against
  // the first base.
  const RecordFormat points(FileFormat::tsv, true);
  IntervalRecord record;
  std::string why;
  ASSERT_TRUE(points.parse("s\t42", record, why)) << why;
  EXPECT_EQ(record.begin, 41);
  EXPECT_EQ(record.end, 42);
  ASSERT_TRUE(points.parse("s\t3\t9", record, why)) << why;
  EXPECT_EQ(record.end, 9);
  EXPECT_FALSE(points.parse("s\t0", record, why));
  EXPECT_NE(why.find("left 0 lies before the first base"), std::string::npos);
  EXPECT_FALSE(points.parse("s", record, why));
  // The other formats always need both.
  EXPECT_FALSE(RecordFormat(FileFormat::bed, true).parse("s\t42", record, why));
}

TEST(RecordFormat, TellsRecordsFromOtherLines) {
  const RecordFormat bed(FileFormat::bed), gff(FileFormat::gff);
  for (const char *line : {"", "  \t", "#chrom\tstart", "track name=x",
                           "browser position chr1", "track"})
    EXPECT_EQ(bed.kindOf(line), LineKind::skipped) << line;
  // Names that only start like the keywords are sequences.
  for (const char *line : {"trackless\t1\t2", "browsers\t1\t2", "chr1\t1\t2"})
    EXPECT_EQ(bed.kindOf(line), LineKind::record) << line;
  // The same text means two things: in GFF it closes the records, in BED it is a comment like
  // other lines that start with #.
  EXPECT_EQ(gff.kindOf("##FASTA"), LineKind::endOfRecords);
  EXPECT_EQ(bed.kindOf("##FASTA"), LineKind::skipped);
}

// What a record gave, with its line in the text, counted from 1. The name is held as a string of
// its own, so a list of these does not depend on the reader or its record.
struct Read {
  std::string sequence;
  std::int64_t begin, end, line;
  friend bool operator==(const Read &, const Read &) = default;
  friend std::ostream &operator<<(std::ostream &out, const Read &r) {
    return out << r.sequence << ":[" << r.begin << "," << r.end << ")@"
               << r.line;
  }
};

// Reads to the end and keeps what each record gave. lineNumber() is asked right after next(), when
// it is the line of the record just read. A malformed line leaves through DataError, and the
// records found before it are lost to the caller.
std::vector<Read> readAll(IntervalReader &reader) {
  std::vector<Read> found;
  IntervalRecord record;
  while (reader.next(record))
    found.push_back({std::string(record.sequence), record.begin, record.end,
                     reader.lineNumber()});
  return found;
}

// bedtools 2.30 skips a column header before the first record: a line
// whose first word is "chrom" in any case, followed by a space or a tab.
TEST(IntervalReader, SkipsAColumnHeaderOnlyBeforeTheFirstRecord) {
  // Put after the headers to show that reading goes on. Its expected line number grows with the
  // lines skipped: 2 after one header, 5 after a comment, a track line, an empty line and a
  // header.
  const std::string record = "chr1\t1\t10\n";
  const struct {
    const char *what;
    std::string text;
    std::vector<Read> expected;
    std::int64_t skipped;
  } table[] = {
      {"tab-separated",
       "chrom\tstart\tend\n" + record,
       {{"chr1", 1, 10, 2}},
       1},
      {"space-separated",
       "chrom start end\n" + record,
       {{"chr1", 1, 10, 2}},
       1},
      {"in capitals", "CHROM\tSTART\tEND\n" + record, {{"chr1", 1, 10, 2}}, 1},
      {"with numbers", "chrom\t1\t10\n" + record, {{"chr1", 1, 10, 2}}, 1},
      {"after comments and a track line",
       "# made by x\ntrack name=t\n\nChrom\tstart\tend\n" + record,
       {{"chr1", 1, 10, 5}},
       4},
      {"two of them",
       "chrom\tstart\nchrom\tend\n" + record,
       {{"chr1", 1, 10, 3}},
       2},
      {"after a byte-order mark",
       "\xEF\xBB\xBF"
       "chrom\tstart\n" +
           record,
       {{"chr1", 1, 10, 2}},
       1},
      {"names that only start with chrom are sequences",
       "chromosome\t1\t10\nchrom1\t2\t5\nchrom_\t3\t4\n",
       {{"chromosome", 1, 10, 1}, {"chrom1", 2, 5, 2}, {"chrom_", 3, 4, 3}},
       0},
  };
  for (const auto &c : table) {
    SCOPED_TRACE(c.what);
    IntervalReader reader("memory.bed", c.text, FileFormat::bed);
    EXPECT_EQ(readAll(reader), c.expected);
    EXPECT_EQ(reader.skippedLines(), c.skipped);
    EXPECT_EQ(reader.records(), static_cast<std::int64_t>(c.expected.size()));
  }
  // Anywhere else, and alone, it is a malformed record as any other.
  const struct {
    const char *what;
    std::string text;
    std::int64_t line;
    const char *reason;
  } refused[] = {
      {"after a record", record + "chrom\tstart\tend\n", 2,
       "start 'start' is not a whole number"},
      {"the word alone", "chrom\n" + record, 1,
       "expected at least 3 tab-separated columns, found 1"},
      {"another word", "chromosome\tstart\tend\n" + record, 1,
       "start 'start' is not a whole number"},
      {"another name", "seqname\tstart\tend\n" + record, 1,
       "start 'start' is not a whole number"},
      {"a comma after it", "chrom,start,end\n" + record, 1, "found 1"},
      {"space before it", " chrom\tstart\tend\n" + record, 1,
       "start 'start' is not a whole number"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.what);
    IntervalReader reader("memory.bed", c.text, FileFormat::bed);
    try {
      readAll(reader);
      ADD_FAILURE() << "read";
    } catch (const DataError &error) {
      EXPECT_EQ(error.line(), c.line);
      EXPECT_NE(error.reason().find(c.reason), std::string::npos)
          << error.what();
    }
  }
  // Every format skips it.
  IntervalReader gff("memory.gff",
                     "chrom\tsource\tfeature\tstart\tend\nc\ts\tf\t2\t9\n",
                     FileFormat::gff);
  EXPECT_EQ(readAll(gff), (std::vector<Read>{{"c", 1, 9, 2}}));
}

TEST(IntervalReader, KeepsTheLinesBeforeTheFirstRecordWhenAsked) {
  const std::string text = "# one\ntrack x\n\n  \nchrom\tstart\tend\n"
                           "chr1\t1\t2\n# later\nchr1\t3\t4\n";
  ReadOptions options;
  options.keepHeader = true;
  IntervalReader reader("memory.bed", text, FileFormat::bed, options);
  std::string_view line;
  // nextUnparsed gives the next record's line as text and leaves the parsing to the caller. It
  // still steps over the lines that are not records and counts them.
  ASSERT_TRUE(reader.nextUnparsed(line));
  EXPECT_EQ(line, "chr1\t1\t2");
  EXPECT_EQ(reader.lineNumber(), 6);
  // Empty lines are left out, lines of spaces are kept.
  EXPECT_EQ(reader.takeHeader(), "# one\ntrack x\n  \nchrom\tstart\tend\n");
  EXPECT_EQ(reader.takeHeader(), "");
  ASSERT_TRUE(reader.nextUnparsed(line));
  EXPECT_EQ(line, "chr1\t3\t4");
  EXPECT_FALSE(reader.nextUnparsed(line));
  EXPECT_EQ(reader.takeHeader(), "");
  // The five lines before the first record and the comment between the two records. The empty line
  // counts here although the header leaves it out.
  EXPECT_EQ(reader.skippedLines(), 6);
  // Without the option nothing is kept.
  IntervalReader plain("memory.bed", text, FileFormat::bed);
  ASSERT_TRUE(plain.nextUnparsed(line));
  EXPECT_EQ(plain.takeHeader(), "");
}

TEST(IntervalReader, GffRecordsEndAtTheirSequenceData) {
  IntervalReader reader("memory.gff3",
                        "##gff-version 3\nc\ts\tf\t2\t9\n##FASTA\n>c\nACGT\n",
                        FileFormat::gff);
  EXPECT_EQ(readAll(reader), (std::vector<Read>{{"c", 1, 9, 2}}));
  EXPECT_EQ(reader.skippedLines(), 2);
  IntervalRecord record;
  // Once the records have ended, asking again still gives false and does not go on into the
  // sequence data.
  EXPECT_FALSE(reader.next(record));
}

TEST(IntervalReader, AClientsComplaintNamesTheFileAndLine) {
  IntervalReader reader("memory.tsv", "# x\ns\t1\t2\n", FileFormat::tsv);
  IntervalRecord record;
  ASSERT_TRUE(reader.next(record));
  try {
    reader.reject("too wide for us");
    ADD_FAILURE() << "returned";
  } catch (const DataError &error) {
    EXPECT_STREQ(error.what(), "memory.tsv:2: too wide for us");
  }
  EXPECT_FALSE(reader.next(record));
}

// A bit flipped inside a gzip member garbles a line before the member's
// check value is read: the damage was reported as that malformed line.
TEST(IntervalReader, AGarbledLineOfDamagedGzipDataIsReportedAsTheDamage) {
  // Far more than the reader inflates at once, the line near the start.
  std::string text;
  for (int k = 0; k < 60000; ++k)
    text += "chr1\t" + std::to_string(k) + "\t" + std::to_string(k + 9) + "\n";
  const std::string bytes = garbledGzip(text, "chr1\t1000\t1009\n");
  for (const Inflation inflation : {Inflation::fastest, Inflation::zlib}) {
    SCOPED_TRACE(inflation == Inflation::zlib ? "zlib" : "fastest");
    ReadOptions options;
    options.inflation = inflation;
    // Parsed by the reader, and by a client that parses for itself.
    for (const bool byClient : {false, true}) {
      IntervalReader reader("damaged.bed.gz", bytes, FileFormat::bed, options);
      IntervalRecord record;
      std::string why;
      try {
        // A client that parses for itself must call checkIntact when a line fails, before it
        // reports that line. The call throws if the data is damaged, so the blame goes to the gzip
        // data. With next() the same error comes without a further call.
        if (byClient) {
          std::string_view line;
          while (reader.nextUnparsed(line))
            if (!reader.format().parse(line, record, why))
              break;
          EXPECT_EQ(reader.lineNumber(), 1001);
          reader.checkIntact();
        } else {
          while (reader.next(record)) {
          }
        }
        ADD_FAILURE() << "read whole";
      } catch (const DataError &error) {
        // Damage belongs to no single line, so the line is 0; how far reading got is told in the
        // reason.
        EXPECT_EQ(error.line(), 0);
        EXPECT_EQ(error.reason(),
                  "corrupt gzip data: incorrect data check (after line 1001)");
      }
    }
    // The same line in whole data is malformed, and said to be.
    std::string bad = text;
    // The tab before 1000 becomes a backspace, which differs from it in one bit and leaves two
    // columns. The ten characters replaced are the name, the start and both tabs. Because the text
    // is compressed after the change, its check value fits and the line itself is to blame.
    bad.replace(bad.find("chr1\t1000\t"), 10, "chr1\b1000\t");
    const std::string wholeBytes = gzipMember({bad}, 0).bytes;
    IntervalReader whole("whole.bed.gz", wholeBytes, FileFormat::bed, options);
    try {
      readAll(whole);
      ADD_FAILURE() << "read whole";
    } catch (const DataError &error) {
      EXPECT_EQ(error.line(), 1001);
      EXPECT_NE(error.reason().find("expected at least 3"), std::string::npos);
    }
  }
  // Plain text has nothing to check.
  IntervalReader plain("plain.bed", "chr1\t1\t2\n", FileFormat::bed);
  EXPECT_NO_THROW(plain.checkIntact());
}

TEST(IntervalReader, StandardInputAndMissingFilesAreNamed) {
  const ScratchFolder folder;
  try {
    // The constructor itself opens the file and throws, so it stands inside the try, and no next()
    // is needed.
    IntervalReader reader(folder.path("none.bed"), FileFormat::bed);
    ADD_FAILURE() << "opened";
  } catch (const DataError &error) {
    EXPECT_EQ(error.line(), 0);
    EXPECT_NE(error.reason().find("cannot open"), std::string::npos);
  }
  IntervalReader input("-", FileFormat::bed);
  EXPECT_EQ(input.name(), "standard input");
}

TEST(FileFormats, ByNameAndExtension) {
  // Case is ignored and a .gz at the end is looked through, so x.gz has nothing left to name a
  // format. The last extension counts, not a dot in a folder's name, and bed without a dot is no
  // extension.
  const std::pair<const char *, std::optional<FileFormat>> table[] = {
      {"x.bed", FileFormat::bed},    {"dir.v2/x.BED.GZ", FileFormat::bed},
      {"x.gff", FileFormat::gff},    {"x.gff3.gz", FileFormat::gff},
      {"x.gtf", FileFormat::gff},    {"x.tsv", FileFormat::tsv},
      {"x.tsv.gz", FileFormat::tsv}, {"x.txt", std::nullopt},
      {"x.gz", std::nullopt},        {"bed", std::nullopt},
      {"x.bed.zip", std::nullopt},   {"-", std::nullopt},
  };
  for (const auto &[path, format] : table)
    EXPECT_EQ(formatOfPath(path), format) << path;
  EXPECT_EQ(formatByName("GFF3"), FileFormat::gff);
  EXPECT_EQ(formatByName("bam"), std::nullopt);
}

} // namespace
} // namespace stabbing
