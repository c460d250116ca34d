// Chunked line reading through zlib.
#include "data/line_reader.h"

#include "data/data_error.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace tamo::data {

namespace {
constexpr std::size_t chunkSize = std::size_t{1} << 18;

gzFile handle(void *file) { return static_cast<gzFile>(file); }
} // namespace

LineReader::LineReader(std::string path)
    : path_(std::move(path)), buffer_(chunkSize) {
  errno = 0;
  file_ = gzopen(path_.c_str(), "rb");
  if (file_ == nullptr)
    throw DataError(path_, 0,
                    std::string("cannot open: ") +
                        (errno != 0 ? std::strerror(errno) : "out of memory"));
  gzbuffer(handle(file_), chunkSize);
}

LineReader::~LineReader() { gzclose(handle(file_)); }

bool LineReader::fill() {
  if (atEnd_)
    return false;
  const std::size_t rest = end_ - begin_;
  if (begin_ > 0 && rest > 0)
    std::memmove(buffer_.data(), buffer_.data() + begin_, rest);
  begin_ = 0;
  end_ = rest;
  if (buffer_.size() - end_ < chunkSize / 2)
    buffer_.resize(buffer_.size() * 2);
  const auto room = static_cast<unsigned>(buffer_.size() - end_);
  const int got = gzread(handle(file_), buffer_.data() + end_, room);
  if (got < 0) {
    int code = 0;
    const char *why = gzerror(handle(file_), &code);
    throw DataError(path_, lineNumber_ + 1,
                    std::string("cannot read: ") +
                        (code == Z_ERRNO ? std::strerror(errno) : why));
  }
  if (got == 0) {
    atEnd_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(got);
  return true;
}

bool LineReader::next(std::string_view &line) {
  std::size_t searched = begin_;
  while (true) {
    const void *found =
        std::memchr(buffer_.data() + searched, '\n', end_ - searched);
    if (found != nullptr) {
      const auto at = static_cast<std::size_t>(
          static_cast<const char *>(found) - buffer_.data());
      line = std::string_view(buffer_.data() + begin_, at - begin_);
      begin_ = at + 1;
      break;
    }
    const std::size_t scanned = end_ - begin_;
    if (!fill()) {
      if (begin_ == end_)
        return false;
      line = std::string_view(buffer_.data() + begin_, end_ - begin_);
      begin_ = end_;
      break;
    }
    searched = begin_ + scanned;
  }
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  ++lineNumber_;
  return true;
}

} // namespace tamo::data
