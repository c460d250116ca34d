// RecordFormat: where a line of an interval file keeps its sequence and
// coordinates, and how they read as half-open 0-based [begin, end).
#ifndef STABBING_INTERSECT_RECORD_FORMAT_H
#define STABBING_INTERSECT_RECORD_FORMAT_H

#include "data/interval_file.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace stabbing::intersect {

/// One record line taken apart. The views point into the line; coordinates
/// are half-open and 0-based whatever the file's convention.
struct ParsedRecord {
  std::string_view sequence;
  std::int64_t begin = 0;
  std::int64_t end = 0;
  /// The bytes of the line holding the two coordinate fields (they are
  /// adjacent in every format): [coordinatesFrom, coordinatesTo).
  std::uint32_t coordinatesFrom = 0;
  std::uint32_t coordinatesTo = 0;
};

/// What a line is to the reader.
enum class LineKind {
  record,
  skipped,      ///< blank, "#", "track" or "browser": not a record
  endOfRecords, ///< GFF's "##FASTA": sequence data follows, no records
};

/// The column layout of one format. Stateless and cheap to copy; parse()
/// is safe to call from any number of threads.
class RecordFormat {
public:
  explicit RecordFormat(data::FileFormat format);

  data::FileFormat format() const { return format_; }

  /// Whether a line is a record, and if not, what it is.
  LineKind kindOf(std::string_view line) const;

  /// Parses a record line; on failure returns false and sets why.
  bool parse(std::string_view line, ParsedRecord &record,
             std::string &why) const;

  /// The coordinate fields as the file writes half-open [begin, end):
  /// "begin<TAB>end" in the file's own convention, appended at out.
  /// Returns one past the last byte written; out needs 41 bytes.
  char *writeCoordinates(char *out, std::int64_t begin, std::int64_t end) const;

private:
  /// The quick scan of a well-formed line with coordinates of at most 18
  /// digits; false leaves the line to the careful parse.
  bool parseCommon(std::string_view line, ParsedRecord &record) const;

  data::FileFormat format_;
  unsigned sequenceField_ = 0;
  unsigned firstField_ = 1;      // the second coordinate follows it
  std::int64_t firstOffset_ = 0; // file start = begin + firstOffset_
};

} // namespace stabbing::intersect

#endif
