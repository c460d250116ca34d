// Interval files: BED, GFF3, GTF and a plain closed form, read into closed
// intervals [left, right] grouped by sequence name.
#ifndef STABBING_DATA_INTERVAL_FILE_H
#define STABBING_DATA_INTERVAL_FILE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace stabbing::data {

/// The column layouts the readers understand.
/// - bed: sequence, start, end (0-based, half-open); the closed interval is
///   [start + 1, end]; a record with start = end contains no point and is
///   left out (and counted), its position still checked. Columns after the
///   third are ignored.
/// - gff (GFF3 and GTF alike): columns 1, 4 and 5, 1-based closed, unchanged.
///   A "##FASTA" line ends the features.
/// - tsv: sequence, left, right, 1-based closed.
enum class FileFormat { bed, gff, tsv };

/// The format a file name implies: .bed, .gff, .gff3, .gtf or .tsv, each
/// optionally followed by .gz (case does not matter); none for anything else.
std::optional<FileFormat> formatOfPath(std::string_view path);
/// A format by the name an option gives it: "bed", "gff", "gff3", "gtf",
/// "tsv".
std::optional<FileFormat> formatByName(std::string_view name);

/// Sequence (chromosome) names and their indices 0, 1, ... in order of first
/// appearance. Interval and point files read into one dictionary, so that a
/// point's index names its sequence's intervals; a sequence seen only among
/// the points gets an index with no intervals.
class SequenceDictionary {
public:
  std::uint32_t indexOf(std::string_view name);
  const std::string &name(std::uint32_t index) const { return names_[index]; }
  std::size_t size() const { return names_.size(); }

private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t> indices_;
  std::uint32_t last_ = 0; // files are grouped by sequence: asked again soon
};

/// A closed interval [left, right] of one sequence; 1 <= left <= right <=
/// 2^31 - 1.
struct SequenceInterval {
  std::uint32_t sequence;
  std::int32_t left;
  std::int32_t right;
};

/// What a load read: records kept, lines skipped (blank lines, "#" lines,
/// "track" and "browser" lines), and zero-length BED records left out.
struct LoadCounts {
  std::int64_t records = 0;
  std::int64_t skippedLines = 0;
  std::int64_t zeroLength = 0;
};

/// The intervals of one file in file order: an interval's position in
/// `intervals` is its id.
struct IntervalFile {
  std::vector<SequenceInterval> intervals;
  LoadCounts counts;
};

/// How a line of a points file gives its point.
enum class LineUse {
  interval, ///< the whole record, as an interval
  start,    ///< the first base only; a tsv line may then have two columns
};

class LineReader;

/// Reads path (plain or gzip-compressed; "-" for standard input) in the
/// given format, naming sequences through dictionary. Throws DataError
/// naming the file and line for a line with too few columns, a number that
/// does not parse, a closed coordinate outside 1..2^31 - 1 (for a
/// zero-length BED record, a position outside 0..2^31 - 1), an end before
/// its start or an empty sequence name; and naming the file when it cannot
/// be opened or read, or its gzip data is damaged (see LineReader).
IntervalFile readIntervalFile(const std::string &path, FileFormat format,
                              SequenceDictionary &dictionary,
                              LineUse use = LineUse::interval);

/// The same from a reader already open, read to its end.
IntervalFile readIntervals(LineReader &reader, FileFormat format,
                           SequenceDictionary &dictionary,
                           LineUse use = LineUse::interval);

} // namespace stabbing::data

#endif
