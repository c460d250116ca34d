// IntervalReader: interval files (BED, GFF3 and GTF, VCF, a plain closed
// form), plain or gzip-compressed (bgzip's too), read record by record as
// half-open 0-based 64-bit intervals, each with the line it came from.
//
// Synopsis
//
//   stabbing::IntervalReader reader("genes.bed.gz", stabbing::FileFormat::bed);
//   stabbing::IntervalRecord record;
//   while (reader.next(record))             // throws stabbing::DataError
//     use(record.sequence, record.begin, record.end, record.line);
//
//   stabbing::formatOfPath("x.gff3.gz")     // FileFormat::gff, by the name
//   IntervalReader("-", FileFormat::bed)    // standard input
//   IntervalReader("name", bytes, FileFormat::tsv)   // bytes held in memory
//
//   // Lines now, parsed later on other threads:
//   std::string_view line;
//   while (reader.nextUnparsed(line)) keep(line);
//   reader.format().parse(kept, record, why);        // from any thread
//
// Example: the bases a BED file covers, sequence by sequence.
//
//   #include <stabbing/interval_reader.h>
//   #include <cstdio>
//   #include <map>
//   #include <string>
//
//   int main(int argc, char **argv) {
//     try {
//       stabbing::IntervalReader reader(argc > 1 ? argv[1] : "-",
//                                       stabbing::FileFormat::bed);
//       std::map<std::string, long long> bases;
//       stabbing::IntervalRecord record;
//       while (reader.next(record))
//         bases[std::string(record.sequence)] += record.end - record.begin;
//       for (const auto &[sequence, total] : bases)
//         std::printf("%s\t%lld\n", sequence.c_str(), total);
//     } catch (const stabbing::DataError &error) {
//       std::fprintf(stderr, "%s\n", error.what());
//       return 1;
//     }
//   }
//
// What it reads. Lines end in "\n" or "\r\n"; a UTF-8 byte-order mark at
// the start is skipped. A source starting with the gzip magic bytes is
// inflated member after member (ISA-L's igzip where the library was built
// with it, else zlib), whatever its name. Fields are separated by tabs.
// - bed: sequence, start, end, 0-based half-open as written; later columns
//   are kept in the line. A record with start = end holds no base and is
//   read as it is.
// - gff (GFF3 and GTF alike): columns 1, 4 and 5, 1-based closed: begin is
//   start - 1. A "##FASTA" line ends the records.
// - tsv: sequence, left, right, 1-based closed.
// - vcf: CHROM and POS, REF and ALT, INFO; a record covers
//   [POS - 1, POS - 1 + length of REF), as bedtools reads it. A symbolic
//   ALT ("<DEL>", the first allele starting with "<") covers instead up to
//   the INFO key END or the length in SVLEN, whichever INFO gives first;
//   one of them is needed, but for "<INS...>", which covers no base.
//
// Extras. A RecordFormat asked for them (RecordFormat::Extras) also fills
// a record's strand (BED's column 6, GFF's column 7) and its blocks
// (BED12's columns 10 to 12, checked against the record's extent).
// Not records, and skipped: blank lines, lines starting with "#", lines
// whose first word is "track" or "browser", and among the lines before the
// first record a column header, a line whose first word is "chrom" in any
// case ("chrom\tstart\tend"), as bedtools skips it. Any other line must be
// a record: coordinates are whole numbers of at most
// RecordFormat::largestCoordinate, a start at or after the first base, an
// end at or after its start; a malformed line throws DataError naming the
// file, the line and its fault.
//
// Damage. A gzip file that is cut short, whose data is corrupt (the
// inflater or a member's check value shows it) or that is followed by
// anything but another member throws DataError saying so. A malformed line
// in gzip data is first checked against the rest of its member, so that a
// damaged file is reported as damaged and not as the line it garbled.
//
// Costs. One buffer of 256 KiB that grows to the longest line, another for
// compressed input, and the inflater's state; a line and its record stay
// valid until the next call. Reading splits lines with memchr; the common
// record (coordinates of at most 18 digits, nothing unusual) is parsed in
// one pass over its first fields, other lines are taken apart carefully, to
// name their fault. next() takes about 40 ns a BED line of 40 bytes read
// from the page cache, about 100 ns from gzip data.
//
// Thread safety. A reader is used by one thread at a time. A RecordFormat
// holds no state that changes: any number of threads may parse with one.
#ifndef STABBING_INTERVAL_READER_H
#define STABBING_INTERVAL_READER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace stabbing {

/// The column layouts the reader understands (see above).
enum class FileFormat { bed, gff, tsv, vcf };

/// The format a file name implies: .bed, .gff, .gff3, .gtf, .tsv or .vcf, each
/// optionally followed by .gz (case does not matter); none for anything else.
std::optional<FileFormat> formatOfPath(std::string_view path);
/// A format by the name an option gives it: "bed", "gff", "gff3", "gtf",
/// "tsv", "vcf" (case does not matter).
std::optional<FileFormat> formatByName(std::string_view name);

/// Which library inflates gzip data: fastest is ISA-L's igzip where the
/// library was built with it (two to four times zlib's speed), else zlib.
enum class Inflation { fastest, zlib };

/// Why a file could not be read, and where. line is 0 when the fault is not
/// on one line (the file cannot be opened, its gzip data is damaged). what()
/// reads "FILE:LINE: REASON" (or "FILE: REASON"), with every byte a
/// terminal would not show as a character, in the name and the reason,
/// written as \xNN.
class DataError : public std::runtime_error {
public:
  DataError(std::string file, std::int64_t line, std::string reason);

  /// The file's name as given.
  const std::string &file() const { return file_; }
  std::int64_t line() const { return line_; }
  /// The reason, made printable.
  const std::string &reason() const { return reason_; }

private:
  std::string file_;
  std::int64_t line_;
  std::string reason_;
};

/// One block of a BED12 record, half-open and 0-based on the sequence.
struct RecordBlock {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

/// One record line taken apart; the views point into the line, which stays
/// valid as long as whoever handed it out says (the reader: until its next
/// call). Columns after the coordinates stay in line, untouched, but for the
/// extras (strand, blocks), filled only for the clients that ask the
/// RecordFormat for them.
struct IntervalRecord {
  /// The whole line as read, without its line end.
  std::string_view line;
  std::string_view sequence;
  /// Half-open and 0-based, whatever the file's convention.
  std::int64_t begin = 0;
  std::int64_t end = 0;
  /// The bytes of line that hold the coordinate fields (adjacent in every
  /// format), [coordinatesFrom, coordinatesTo): what a tool rewrites when it
  /// prints a line with other coordinates.
  std::uint32_t coordinatesFrom = 0;
  std::uint32_t coordinatesTo = 0;
  /// Extras::strand: '+', '-', or '.' for anything else and for a column
  /// the line does not have.
  char strand = '.';
  /// Extras::blocks: a BED12 record's blocks in the line's order; empty for
  /// any other record (which is one block, [begin, end)).
  std::vector<RecordBlock> blocks;
};

/// What a line is, taken alone.
enum class LineKind {
  record,
  skipped,      ///< blank, "#", "track" or "browser": not a record
  endOfRecords, ///< GFF's "##FASTA": sequence data follows, no records
};

/// The column layout of one format, and the parser of its record lines.
/// Small, cheap to copy, and never changed once made.
class RecordFormat {
public:
  /// The largest coordinate read. Well inside the index's bounds (2^62), so
  /// that widening a zero-length record by one on each side never leaves
  /// them.
  static constexpr std::int64_t largestCoordinate = (std::int64_t{1} << 62) - 2;

  /// What parse() fills beyond the coordinates, as flags.
  enum Extras : unsigned { none = 0, strand = 1, blocks = 2 };

  /// endOptional, for tsv only (ignored otherwise): a line of two columns,
  /// "sequence<TAB>position", is the one base [position, position].
  explicit RecordFormat(FileFormat format, bool endOptional = false,
                        unsigned extras = Extras::none);
  /// The same format asked for other extras.
  RecordFormat withExtras(unsigned extras) const;

  FileFormat format() const { return format_; }
  /// What the file's start adds to begin: 0 for BED, 1 for the 1-based
  /// formats.
  std::int64_t startOffset() const { return startOffset_; }
  /// The coordinates' names in messages: "start" and "end", "left" and
  /// "right" in tsv.
  const char *startName() const;
  const char *endName() const;

  /// Whether a line is a record, and if not, what it is. The column header
  /// a reader skips before the first record is a record to this test.
  LineKind kindOf(std::string_view line) const;

  /// Parses a record line into record (its line included); on a malformed
  /// line returns false and sets why.
  bool parse(std::string_view line, IntervalRecord &record,
             std::string &why) const;

  /// The number of tab-separated columns of a line.
  static std::size_t columns(std::string_view line);

  /// The coordinate fields of half-open [begin, end) as the file writes
  /// them, "start<TAB>end" in its own convention, written at out. Returns one
  /// past the last byte written; out needs 41 bytes.
  char *writeCoordinates(char *out, std::int64_t begin, std::int64_t end) const;

private:
  /// The quick scan of a well-formed line with coordinates of at most 18
  /// digits; false leaves the line to the careful parse.
  bool parseCommon(std::string_view line, IntervalRecord &record) const;
  bool parseCarefully(std::string_view line, IntervalRecord &record,
                      std::string &why) const;
  bool parseVcf(std::string_view line, IntervalRecord &record,
                std::string &why) const;
  bool parseExtras(std::string_view line, IntervalRecord &record,
                   std::string &why) const;

  FileFormat format_;
  unsigned extras_ = Extras::none;
  unsigned startField_ = 1;      // the end follows it
  std::int64_t startOffset_ = 0; // file start = begin + startOffset_
  bool endOptional_ = false;
};

/// How a reader reads.
struct ReadOptions {
  /// See RecordFormat: a tsv line may give a sequence and one position.
  bool endOptional = false;
  /// Keep the lines before the first record that are not records (blank
  /// ones left out), for takeHeader().
  bool keepHeader = false;
  Inflation inflation = Inflation::fastest;
  /// RecordFormat::Extras that next() fills.
  unsigned extras = RecordFormat::Extras::none;
};

/// Reads one file, or standard input, from its first line to its last (or
/// GFF's "##FASTA"). Owns the file's descriptor (never standard input's),
/// its buffers and the inflater.
class IntervalReader {
public:
  /// The path "-" reads standard input, named "standard input" in messages.
  /// Throws DataError when the file cannot be opened.
  IntervalReader(const std::string &path, FileFormat format,
                 ReadOptions options = {});
  /// Reads bytes, which must outlive the reader, as the content of a file
  /// called name.
  IntervalReader(std::string name, std::string_view bytes, FileFormat format,
                 ReadOptions options = {});
  ~IntervalReader();
  IntervalReader(const IntervalReader &) = delete;
  IntervalReader &operator=(const IntervalReader &) = delete;

  /// The next record, or false at the end of the records. Throws DataError
  /// for a malformed line, a file that cannot be read or damaged gzip data.
  bool next(IntervalRecord &record);

  /// The next record line as it is, not parsed, or false at the end of the
  /// records: for clients that parse elsewhere (format().parse, on other
  /// threads). The line stays valid until the next call. Throws DataError
  /// as next() does, but for malformed lines.
  bool nextUnparsed(std::string_view &line);

  /// Throws the client's own complaint about the line last handed out as a
  /// DataError naming the file and the line; or, when the file's gzip data
  /// is damaged (checkIntact), that damage instead. Nothing more is read.
  [[noreturn]] void reject(const std::string &reason);

  /// Reads the gzip data of the current member to its end, discarding it,
  /// and throws DataError when it is damaged; does nothing for plain text.
  /// For a client that found a malformed line itself and wants to tell
  /// whether damage made it. Nothing more is read afterwards.
  void checkIntact();

  /// The 1-based number of the record line handed out last.
  std::int64_t lineNumber() const { return lineNumber_; }
  /// The name messages give the file: its path, or "standard input".
  const std::string &name() const;
  const RecordFormat &format() const { return format_; }
  /// Record lines handed out, and lines skipped, so far.
  std::int64_t records() const { return records_; }
  std::int64_t skippedLines() const { return skipped_; }

  /// With keepHeader: the lines before the first record that are not
  /// records, each with "\n"; emptied by the call. Complete once the first
  /// record was handed out or the records ended.
  std::string takeHeader();

private:
  struct Lines;

  std::unique_ptr<Lines> lines_;
  RecordFormat format_;
  bool keepHeader_;
  bool ended_ = false;
  std::int64_t lineNumber_ = 0;
  std::int64_t records_ = 0;
  std::int64_t skipped_ = 0;
  std::string header_;
  std::string why_;
};

} // namespace stabbing

#endif
