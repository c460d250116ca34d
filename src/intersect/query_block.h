// QueryBlock: records of A cut from a chunk of its text and parsed, a block
// at a time, so that the columns answered from stay small whatever the
// chunk holds.
#ifndef STABBING_INTERSECT_QUERY_BLOCK_H
#define STABBING_INTERSECT_QUERY_BLOCK_H

#include <stabbing/interval_reader.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stabbing::intersect {

class IndexedRecords;

/// How far cutting a chunk of A's text into blocks has gone: where the next
/// line starts and how many lines lie before it, and what ended the cutting
/// early, if anything.
struct ChunkCut {
  /// A malformed line: its 1-based number within the chunk and its fault.
  struct Fault {
    std::int64_t line;
    std::string why;
  };

  std::size_t at = 0;       // into the chunk's text
  std::int64_t lines = 0;   // every line, records or not, before at
  std::int64_t records = 0; // of them
  std::optional<Fault> fault;
  bool ended = false; // GFF's "##FASTA": no records follow

  /// Nothing more to cut from a text of `size` bytes.
  bool done(std::size_t size) const { return at >= size || fault || ended; }
};

/// Up to a block's worth of A's record lines, each parsed to its query:
/// sequence code, half-open coordinates and where its coordinate fields lie
/// in its line. The lines stay in the chunk's text, which must outlive the
/// block's use; the block owns only its columns, about 50 bytes a record,
/// and keeps their memory from one block to the next.
struct QueryBlock {
  struct Line {
    std::size_t offset; // into the chunk's text
    std::size_t length;
  };

  // Entry k of each column, k < records(), is record k's; the columns are
  // longer, sized once for the largest block, so that filling them is
  // writing, not growing.
  const char *text = nullptr; // the chunk's text
  std::vector<Line> lines;
  std::vector<std::int64_t> codes, begins, ends;
  std::vector<std::uint32_t> coordinatesFrom, coordinatesTo;
  std::vector<char> zeroLength; // the record was [p, p) as read

  std::size_t records() const { return count; }
  std::string_view line(std::size_t k) const {
    return std::string_view(text + lines[k].offset, lines[k].length);
  }

  /// Empties the block, then cuts lines from text at cut.at on until it
  /// holds maxRecords records or cut is done: each record line parsed and
  /// looked up in records, every other line passed (RecordFormat::kindOf).
  /// A malformed line sets cut.fault and ends the block before it. With
  /// widenZeroLength a zero-length record is asked as [p - 1, p + 1).
  void cut(std::string_view text, ChunkCut &cut, std::size_t maxRecords,
           const RecordFormat &format, const IndexedRecords &records,
           bool widenZeroLength);

  /// Empties the block for records given one by one by add(), for A's
  /// records that are not read from text (BAM alignments).
  void restart() { count = 0; }
  /// Appends a record whose line lies at `line` in the text; set text once
  /// every line is in place.
  void add(Line line, std::int64_t code, std::int64_t begin, std::int64_t end,
           std::uint32_t from, std::uint32_t to, bool wasZeroLength);

private:
  void makeRoom(std::size_t records);

  std::size_t count = 0;
};

} // namespace stabbing::intersect

#endif
