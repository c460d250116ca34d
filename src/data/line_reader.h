// LineReader: reads a text file, plain or gzip-compressed, one line at a time.
#ifndef STABBING_DATA_LINE_READER_H
#define STABBING_DATA_LINE_READER_H

#include "data/gzip_inflater.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace stabbing::data {

/// Reads a file, or standard input for the path "-", in large chunks and
/// hands out one line at a time without its line end ("\n" or "\r\n"). A
/// source that starts with the gzip magic bytes is inflated member after
/// member (ISA-L's igzip where the build has it, else zlib); anything else is
/// read as it is. A UTF-8 byte-order mark at the start is skipped. The reader
/// owns the descriptor (never standard input's), the inflate state and one
/// buffer that grows to the longest line; a line stays valid until the next
/// call.
///
/// Throws DataError with the file's name when it cannot be opened or read,
/// and when its gzip data is damaged: corrupt, cut short (the source ends
/// inside a member, its trailer included), or followed by bytes that are not
/// another gzip member. A damaged file never looks like a shorter one.
class LineReader {
public:
  /// The path "-" reads standard input (its name in messages is
  /// standardInputName).
  explicit LineReader(std::string path,
                      Inflation inflation = Inflation::fastest);
  /// Reads bytes, which must outlive the reader, as the content of a file
  /// called name.
  LineReader(std::string name, std::string_view bytes,
             Inflation inflation = Inflation::fastest);
  ~LineReader();
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;

  static constexpr const char *standardInputName = "standard input";

  /// The next line, or false at the end of the file.
  bool next(std::string_view &line);
  /// For clients that cut lines themselves: the next decoded bytes as they
  /// come, up to room of them, written at into; 0 at the end of the file.
  /// The byte-order mark and line ends are left in. Not mixed with next():
  /// lineNumber() then counts the line ends handed out, for messages.
  std::size_t readText(char *into, std::size_t room);
  /// Inflates the rest of the current gzip member, dropping it, so that its
  /// check value is verified: throws DataError when the data is damaged.
  /// Nothing for plain text. next() gives no more lines afterwards.
  void checkIntact();
  /// 1-based number of the line next() returned last.
  std::int64_t lineNumber() const { return lineNumber_; }
  /// The name messages give the file: its path, or standardInputName.
  const std::string &path() const { return path_; }

private:
  enum class Mode { unknown, plain, gzip };

  /// Moves the unread rest to the front and appends a chunk; false at the end.
  bool fill();
  /// Reads the first bytes and decides between plain text and gzip.
  void detect();
  std::size_t plainInto(char *into, std::size_t room);
  std::size_t inflateInto(char *into, std::size_t room);
  /// One call of the inflater inside the current member.
  std::size_t inflateStep(char *into, std::size_t room);
  /// Starts the member that follows the last one; false at the source's end.
  bool startNextMember();
  /// " (after line N)", for messages about the gzip data.
  std::string afterLastLine() const;
  /// Keeps the unconsumed raw bytes and reads more after them; false when
  /// the source has ended.
  bool refillRaw();
  /// Up to room bytes from the source; 0 at its end.
  std::size_t readSource(unsigned char *into, std::size_t room);
  [[noreturn]] void fail(const std::string &reason) const;

  std::string path_;
  int fd_ = -1;         // -1 for bytes held in memory
  bool ownsFd_ = false; // false for standard input
  std::string_view memory_;
  std::size_t memoryRead_ = 0;
  bool sourceEnded_ = false;

  Inflation inflation_;
  Mode mode_ = Mode::unknown;
  std::vector<unsigned char> raw_; // bytes read, not yet decoded
  std::size_t rawBegin_ = 0, rawEnd_ = 0;
  std::int64_t rawOffset_ = 0; // source offset of raw_[0]
  std::unique_ptr<GzipInflater> inflater_;
  bool inMember_ = false;

  std::vector<char> buffer_; // decoded text
  std::size_t begin_ = 0;    // first unread byte
  std::size_t end_ = 0;      // one past the last byte decoded
  bool atEnd_ = false;
  std::int64_t lineNumber_ = 0;
};

} // namespace stabbing::data

#endif
