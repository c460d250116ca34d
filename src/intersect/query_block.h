// QueryBlock and BlockReader: A's records read as a stream, a block of whole
// lines at a time, so that memory grows with the block and not with A.
#ifndef STABBING_INTERSECT_QUERY_BLOCK_H
#define STABBING_INTERSECT_QUERY_BLOCK_H

#include <stabbing/interval_reader.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stabbing::intersect {

class IndexedRecords;

/// A run of A's record lines as read (their text back to back), and, once
/// parse() ran, each record's query: sequence code, half-open coordinates
/// and where its coordinate fields lie in its line. A block owns all of it;
/// it costs about its lines' size plus 64 bytes a record.
struct QueryBlock {
  struct Line {
    std::uint64_t offset; // into text
    std::uint32_t length;
    std::int64_t number; // 1-based line number in the file
  };

  std::string text;
  std::vector<Line> lines;
  /// The lines A starts with that are not records, written before any
  /// output when -header asks for them (first block only).
  std::string header;
  /// A fault that ends A after this block's lines: reading failed, or (once
  /// parse ran) a line of this block is malformed; then only the records
  /// before that line are answered.
  std::optional<DataError> fault;

  // Filled by parse(), one entry per record answered.
  std::vector<std::int64_t> codes, begins, ends;
  std::vector<std::uint32_t> coordinatesFrom, coordinatesTo;
  std::vector<bool> zeroLength; // the record was [p, p) as read

  std::size_t records() const { return begins.size(); }
  std::string_view line(std::size_t k) const {
    return std::string_view(text.data() + lines[k].offset, lines[k].length);
  }

  /// Parses every line in order; a malformed one sets fault (naming the
  /// file `name`) and stops there. With widenZeroLength a zero-length record
  /// is asked as [p - 1, p + 1).
  void parse(const RecordFormat &format, const IndexedRecords &records,
             bool widenZeroLength, const std::string &name);
};

/// Reads A through an IntervalReader and hands out blocks of at most
/// blockRecords record lines and about blockBytes of text. Only splits lines
/// and sorts out the ones that are not records: parsing is left to
/// QueryBlock::parse, which may run on another thread. Owns the reader; one
/// block's text at a time.
class BlockReader {
public:
  BlockReader(std::string path, FileFormat format, std::size_t blockRecords,
              bool keepHeader);

  /// The next block, or false when A has ended. A block carrying a fault is
  /// the last one.
  bool next(QueryBlock &block);
  static constexpr std::size_t blockBytes = std::size_t{1} << 17;
  /// The name messages give A; set before the first block is handed out and
  /// never changed after, so that any thread may read it then.
  const std::string &name() const { return name_; }
  /// After a malformed line of A: the damage of A's gzip data that made it,
  /// if the data is damaged (see IntervalReader::checkIntact). Nothing more
  /// is read.
  std::optional<DataError> damage();

private:
  std::string path_;
  std::string name_;
  FileFormat format_;
  std::size_t blockRecords_;
  bool keepHeader_;
  bool headerTaken_ = false;
  bool ended_ = false;
  std::unique_ptr<IntervalReader> reader_;
  std::optional<DataError> readFault_; // reading A failed
};

} // namespace stabbing::intersect

#endif
