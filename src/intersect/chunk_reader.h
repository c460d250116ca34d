// TextChunk and ChunkReader: A read as a stream of chunks of whole lines,
// so that memory grows with the chunk and not with A, and cutting and
// parsing the lines is left to whichever thread answers the chunk.
#ifndef STABBING_INTERSECT_CHUNK_READER_H
#define STABBING_INTERSECT_CHUNK_READER_H

#include "intersect/bgzf_blocks.h"
#include "intersect/mapped_file.h"
#include "intersect/raw_array.h"

#include <stabbing/interval_reader.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace stabbing::data {
class GzipInflater;
class LineReader;
} // namespace stabbing::data

namespace stabbing::intersect {

/// A run of A's text that starts at a line's start and ends after a line's
/// end (or at A's end), with what the reader found before it. The text is
/// either in the chunk's own bytes, kept from one chunk to the next when
/// the chunk is used again, or in the reader's mapping of A.
struct TextChunk {
  TextBuffer bytes;
  std::string_view text;
  /// The lines before A's first record, when -header keeps them (first
  /// chunk only): written before any output.
  std::string header;
  /// Lines of A before this chunk's text that no chunk holds: the lines
  /// before the first record (first chunk only).
  std::int64_t linesBefore = 0;
  /// Reading A failed after this text: the last chunk.
  std::optional<DataError> fault;
  /// A BGZF chunk's blocks [blocksFrom, blocksTo), inflated into its text
  /// where it is answered (ChunkReader::inflate); none for text read here.
  std::size_t blocksFrom = 0, blocksTo = 0;
  /// Inflating them met damage, after this text: why, without the line it
  /// follows, which only the chunks before can tell. The last chunk.
  std::string damage;
};

/// What one thread inflates BGZF chunks with, kept from chunk to chunk.
struct Inflating {
  Inflating();
  ~Inflating();
  std::unique_ptr<data::GzipInflater> inflater;
  RawArray<unsigned char> compressed;
  TextBuffer following; // the blocks after a chunk, for its last line
};

/// Reads A (plain or gzip-compressed, or standard input for "-") and hands
/// out chunks of about chunkBytes of text. Only finds the last line end of
/// each: the lines in between are cut where the chunk is answered. The
/// lines before the first record (a byte-order mark, comments, a column
/// header) are passed here, as IntervalReader passes them, so that from the
/// first record on a line's meaning depends on itself alone.
///
/// A plain file is mapped (see MappedFile): a chunk is a view of the
/// mapping, costing nothing to hand out, and release() gives its pages back
/// once it is answered. A BGZF file hands out runs of blocks, inflated by
/// whoever answers them (inflate()): a chunk's lines are those that start
/// after the first line end of its text, and its last line is completed
/// from the blocks after it. Anything else is read through a LineReader
/// into the chunk's bytes. Owns the mapping, the blocks or the line reader,
/// and the partial line carried to the next chunk.
class ChunkReader {
public:
  ChunkReader(std::string path, FileFormat format, bool keepHeader,
              std::size_t chunkBytes);
  ~ChunkReader();
  ChunkReader(const ChunkReader &) = delete;
  ChunkReader &operator=(const ChunkReader &) = delete;

  /// The next chunk, or false when A has ended. A chunk carrying a fault is
  /// the last one.
  bool next(TextChunk &chunk);
  /// The name messages give A; set before the first chunk is handed out and
  /// never changed after, so that any thread may read it then.
  const std::string &name() const { return name_; }
  /// Gives back the pages of a chunk's text that is answered, when it is in
  /// the mapping. Any thread may call it.
  void release(const TextChunk &chunk) const;
  /// Inflates a BGZF chunk's blocks into its text; nothing for any other.
  /// Any thread may call it, each with its own scratch.
  void inflate(TextChunk &chunk, Inflating &scratch) const;
  /// After a malformed line of A: the damage of A's gzip data that made it,
  /// if the data is damaged, or the fault reading met. Nothing more is
  /// read.
  std::optional<DataError> damage();

private:
  /// Reads on until bytes holds at least `want` bytes or A ends.
  void read(TextBuffer &bytes, std::size_t want);
  /// Moves the partial line at the end of bytes to carry_; false when
  /// bytes holds no line end and A goes on.
  bool cutAtLastLine(TextBuffer &bytes);
  /// Passes the lines before the first record in the first chunk.
  void takeHead(TextChunk &chunk);
  /// Reads on through the line reader.
  void nextRead(TextChunk &chunk);
  void nextMapped(TextChunk &chunk);
  void nextBlocks(TextChunk &chunk);
  /// Appends the text after `block` up to its first line end to text, or
  /// all of it; false with why on damage.
  bool completeLastLine(std::size_t block, TextBuffer &text, Inflating &scratch,
                        std::string &why) const;

  std::string path_;
  std::string name_;
  FileFormat format_;
  bool keepHeader_;
  std::size_t chunkBytes_;
  bool opened_ = false;
  std::optional<MappedFile> mapped_;
  std::size_t mappedAt_ = 0; // where the next chunk starts in the mapping
  std::optional<BgzfBlocks> blocks_;
  std::size_t nextBlock_ = 0;
  Inflating inflating_; // the reader's own, for the first chunk
  std::unique_ptr<data::LineReader> lines_;
  std::string carry_;  // the start of a line the next chunk ends
  bool atEnd_ = false; // the line reader has ended
  bool headTaken_ = false;
  bool ended_ = false; // no chunk is handed out any more
  std::optional<DataError> readFault_;
};

/// The text a chunk of A at aPath holds when `threads` threads answer it:
/// on threads, enough that handing it over costs little beside answering
/// it, and few enough bytes that every thread gets some when A is small; on
/// one, about 256 KiB, which keeps the memory small. Small blocks
/// (blockRecords records) make small chunks.
std::size_t chunkBytesFor(const std::string &aPath, std::size_t blockRecords,
                          unsigned threads);

} // namespace stabbing::intersect

#endif
