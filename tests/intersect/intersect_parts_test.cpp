// Tests of -f's exact decimal test against bedtools' single precision, and of
// the record parser: each format's coordinates, the fields the output
// rewrites, and every malformed line.
#include "intersect/overlap_fraction.h"
#include "intersect/record_format.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace stabbing::intersect {
namespace {

TEST(OverlapFraction, DecidesExactlyOrInSinglePrecisionAsAsked) {
  struct Case {
    const char *fraction;
    std::int64_t overlap, length;
    bool exact, single;
  };
  // Where double arithmetic would err (0.3 * 10 > 3, 0.07 * 100 > 7) the
  // decimal is exact; where float rounds a fraction onto its bound bedtools
  // accepts what falls short (the single column, as bedtools 2.30 answers).
  const Case cases[] = {
      {"0.3", 3, 10, true, true},
      {"0.07", 7, 100, true, true},
      {"0.5", 1, 2, true, true},
      {"0.5", 2, 5, false, false},
      {"1", 10, 10, true, true},
      {"1.0", 9, 10, false, false},
      {"1E-9", 1, 1000000000, true, true},
      {"1e-9", 1, 1000000001, false, true},
      {"0.30000002", 3, 10, false, true},
      {"0.3000001", 3, 10, false, false},
      {"0.14285715", 1, 7, false, true},
      {"0.14285716", 1, 7, false, false},
      {".25", 1, 4, true, true},
      {"0.3", 2999999, 10000000, false, false},
      {"0.5", 8388608, 16777217, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fraction) + " of " + std::to_string(c.length) +
                 " with " + std::to_string(c.overlap));
    EXPECT_EQ(OverlapFraction(c.fraction, false).enough(c.overlap, c.length),
              c.exact);
    EXPECT_EQ(OverlapFraction(c.fraction, true).enough(c.overlap, c.length),
              c.single);
  }
  // The largest coordinates cannot overflow the exact test.
  const std::int64_t huge = std::int64_t{1} << 62;
  EXPECT_TRUE(
      OverlapFraction("0.999999999999999999", false).enough(huge, huge));
  EXPECT_FALSE(
      OverlapFraction("0.999999999999999999", false).enough(huge - 5, huge));
}

TEST(OverlapFraction, RejectsWhatIsNoFractionInRange) {
  for (const char *text : {"0", "0.0", "1.5", "2", "-0.5", "abc", "", "0.5x",
                           "1e", "0.1234567890123456789", "1e-50", "."}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(OverlapFraction(text, false), std::invalid_argument);
  }
}

struct ParseCase {
  data::FileFormat format;
  const char *line;
  const char *sequence;
  std::int64_t begin, end;
  const char *coordinates; // the text between coordinatesFrom and To
};

TEST(RecordFormat, ReadsEachFormatAsHalfOpenAndFindsItsCoordinates) {
  using data::FileFormat;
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
  };
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(c.line);
    const RecordFormat format(c.format);
    ASSERT_EQ(format.kindOf(c.line), LineKind::record);
    ParsedRecord record;
    std::string why;
    ASSERT_TRUE(format.parse(c.line, record, why)) << why;
    EXPECT_EQ(record.sequence, c.sequence);
    EXPECT_EQ(record.begin, c.begin);
    EXPECT_EQ(record.end, c.end);
    const std::string_view line = c.line;
    EXPECT_EQ(line.substr(record.coordinatesFrom,
                          record.coordinatesTo - record.coordinatesFrom),
              c.coordinates);
    // Written back, the coordinates read as they were given.
    char text[48];
    const char *end = format.writeCoordinates(text, record.begin, record.end);
    EXPECT_EQ(std::string_view(text, static_cast<std::size_t>(end - text)),
              c.coordinates);
  }
}

TEST(RecordFormat, NamesTheFaultOfAMalformedLine) {
  using data::FileFormat;
  const struct {
    FileFormat format;
    const char *line;
    const char *why;
  } cases[] = {
      {FileFormat::bed, "chr1\t10",
       "expected at least 3 tab-separated "
       "columns, found 2"},
      {FileFormat::bed, "\t10\t20", "the sequence name is empty"},
      {FileFormat::bed, "chr1\tten\t20", "start 'ten' is not a whole number"},
      {FileFormat::bed, "chr1\t10\t20x", "end '20x' is not a whole number"},
      {FileFormat::bed, "chr1\t10\t", "end is empty"},
      {FileFormat::bed, "chr1\t-1\t20", "start -1 is negative"},
      {FileFormat::bed, "chr1\t20\t10", "end 10 is before start 20"},
      {FileFormat::bed, "chr1\t0\t99999999999999999999", "is too large"},
      {FileFormat::bed, "chr1\t0\t4611686018427387903", "is too large"},
      {FileFormat::gff, "chr1\ts\tgene\t0\t8",
       "start 0 lies before the first "
       "base"},
      {FileFormat::gff, "chr1\ts\tgene\t3", "expected at least 5"},
      {FileFormat::tsv, "s\t5\t4", "right 4 is before left 5"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ParsedRecord record;
    std::string why;
    EXPECT_FALSE(RecordFormat(c.format).parse(c.line, record, why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(RecordFormat, TellsRecordsFromOtherLines) {
  const RecordFormat bed(data::FileFormat::bed), gff(data::FileFormat::gff);
  for (const char *line : {"", "  \t", "#chrom\tstart", "track name=x",
                           "browser position chr1", "track"})
    EXPECT_EQ(bed.kindOf(line), LineKind::skipped) << line;
  // Names that only start like the keywords are sequences.
  for (const char *line : {"trackless\t1\t2", "browsers\t1\t2", "chr1\t1\t2"})
    EXPECT_EQ(bed.kindOf(line), LineKind::record) << line;
  EXPECT_EQ(gff.kindOf("##FASTA"), LineKind::endOfRecords);
  EXPECT_EQ(bed.kindOf("##FASTA"), LineKind::skipped);
}

} // namespace
} // namespace stabbing::intersect
