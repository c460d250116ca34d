// Interval files as the benchmark's structures take them: closed 32-bit
// intervals [left, right] grouped by sequence name, made from the records
// of IntervalReader.
#ifndef STABBING_DATA_INTERVAL_FILE_H
#define STABBING_DATA_INTERVAL_FILE_H

#include <stabbing/interval_reader.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace stabbing::data {

/// The reader's formats (public, in <stabbing/interval_reader.h>), by the
/// names the project's code has always used.
using stabbing::FileFormat;
using stabbing::formatByName;
using stabbing::formatOfPath;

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

/// What a load read: records kept, lines skipped (see IntervalReader), and
/// zero-length BED records left out.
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

/// The reader's options for a file read as `use` says.
ReadOptions readOptionsFor(LineUse use);

/// Reads path (plain or gzip-compressed; "-" for standard input) in the
/// given format, naming sequences through dictionary. Record [begin, end)
/// becomes the closed [begin + 1, end]; a zero-length BED record contains no
/// point and is left out (and counted). Throws DataError as IntervalReader
/// does, and for a coordinate that 32 bits do not hold: a closed coordinate
/// outside 1..2^31 - 1, or a zero-length record's position outside
/// 0..2^31 - 1.
IntervalFile readIntervalFile(const std::string &path, FileFormat format,
                              SequenceDictionary &dictionary,
                              LineUse use = LineUse::interval);

/// The same from a reader already open (made with readOptionsFor(use)),
/// read to its end.
IntervalFile readIntervals(IntervalReader &reader,
                           SequenceDictionary &dictionary,
                           LineUse use = LineUse::interval);

} // namespace stabbing::data

#endif
