// Record lines cut from text held in memory: a file's lines before its first
// record, and one line after another.
#ifndef STABBING_INTERSECT_RECORD_LINES_H
#define STABBING_INTERSECT_RECORD_LINES_H

#include <stabbing/interval_reader.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace stabbing::intersect {

/// The line at byte `at` of text without its "\n" or "\r\n", as LineReader
/// hands lines out; moves at past the line's end. REQUIRES: at < text.size().
inline std::string_view cutLine(std::string_view text, std::size_t &at) {
  const char *from = text.data() + at;
  const std::size_t rest = text.size() - at;
  const void *end = std::memchr(from, '\n', rest);
  std::size_t length =
      end == nullptr
          ? rest
          : static_cast<std::size_t>(static_cast<const char *>(end) - from);
  at += end == nullptr ? length : length + 1;
  if (length > 0 && from[length - 1] == '\r')
    --length;
  return {from, length};
}

/// Whether two sequence names are the same: names are short, and asked
/// about once a line, so they are compared here rather than by a call.
inline bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k])
      return false;
  return true;
}

/// Where the records of a file's text start. What comes before its first
/// record is read as IntervalReader reads it (a byte-order mark, skipped
/// lines, the column header); from the first record on, every line is a
/// record unless RecordFormat::kindOf says otherwise.
struct RecordsStart {
  /// The first record line's offset in the text; its size when none.
  std::size_t offset = 0;
  /// The lines before it.
  std::int64_t linesBefore = 0;
  /// With keepHeader: the lines before it that are not blank, each with
  /// "\n".
  std::string header;
  /// No record line, and the text might go on: the start lies further on.
  bool needMore = false;
  /// The records ended (GFF's "##FASTA") before any.
  bool ended = false;
};

/// The start of the records of text, which holds whole lines from the
/// beginning of the file `name` (the whole file when whole). Cost: the
/// lines before the first record, read through an IntervalReader.
RecordsStart findRecordsStart(const std::string &name, std::string_view text,
                              FileFormat format, bool keepHeader, bool whole);

} // namespace stabbing::intersect

#endif
