// LineReader: reads a text file, plain or gzip-compressed, one line at a time.
#ifndef TAMO_DATA_LINE_READER_H
#define TAMO_DATA_LINE_READER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamo::data {

/// Reads a file through zlib, which passes plain files through unchanged, in
/// large chunks, and hands out one line at a time without its line end ("\n"
/// or "\r\n"). The reader owns the zlib handle and one buffer that grows to
/// the longest line; a line stays valid until the next call. Opening or
/// reading failures throw DataError with the file name.
class LineReader {
public:
  explicit LineReader(std::string path);
  ~LineReader();
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;

  /// The next line, or false at the end of the file.
  bool next(std::string_view &line);
  /// 1-based number of the line next() returned last.
  std::int64_t lineNumber() const { return lineNumber_; }
  const std::string &path() const { return path_; }

private:
  /// Moves the unread rest to the front and appends a chunk; false at the end.
  bool fill();

  std::string path_;
  void *file_ = nullptr; // gzFile
  std::vector<char> buffer_;
  std::size_t begin_ = 0; // first unread byte
  std::size_t end_ = 0;   // one past the last byte read
  bool atEnd_ = false;
  std::int64_t lineNumber_ = 0;
};

} // namespace tamo::data

#endif
