// Chunked line reading: plain text as it is, gzip members inflated one after
// another.
#include "data/line_reader.h"

#include "data/data_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace stabbing::data {

namespace {
// Turns a byte source, a descriptor or bytes in memory, into decoded text. readSource brings the
// raw bytes, detect looks at the first two to choose the mode, and plainInto or inflateInto writes
// text either into buffer_ through fill, for next, or straight into the client's memory, for
// readText. Gzip input waits in raw_ between rawBegin_ and rawEnd_, while inMember_ tells whether
// inflateInto must look for another member first. To fill and readText 0 bytes mean the end, so
// inflateInto loops over steps that yield no text.
constexpr std::size_t chunkSize = std::size_t{1} << 18;
constexpr unsigned char gzipMagic[2] = {0x1f, 0x8b};
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

/// The line ends in [p, p + n), eight bytes at a time: a byte of a word
/// equal to '\n' becomes a one in its lane, and the lanes are summed at
/// most 255 words at a time, so that none overflows.
std::int64_t countLineEnds(const char *p, std::size_t n) {
  constexpr std::uint64_t ones = 0x0101010101010101, lows = ones * 0x7f;
  constexpr std::uint64_t pairs = 0x00ff00ff00ff00ff;
  std::int64_t total = 0;
  std::size_t k = 0;
  while (n - k >= 8) {
    // For 20 bytes stop is 16: two words go through the lanes and the last four bytes through the
    // loop at the end.
    const std::size_t stop = k + 8 * std::min<std::size_t>((n - k) / 8, 255);
    std::uint64_t lanes = 0;
    for (; k < stop; k += 8) {
      std::uint64_t word;
      // p + k need not be aligned for a 64-bit load; memcpy allows that.
      std::memcpy(&word, p + k, sizeof word);
      const std::uint64_t x = word ^ (ones * '\n');
      // x has a zero byte where the text has '\n'. Adding 0x7f to the low seven bits sets the top
      // bit unless they are 0, and or-ing x covers a top bit already set. No sum passes 0xfe, so
      // nothing carries into the next lane.
      lanes += (~(((x & lows) + lows) | x) >> 7) & ones;
    }
    // Neighbouring lanes are added into four 16-bit ones of at most 510, and the multiplication
    // gathers their sum, at most 2040, in the top 16 bits.
    const std::uint64_t wide = (lanes & pairs) + ((lanes >> 8) & pairs);
    total += static_cast<std::int64_t>((wide * 0x0001000100010001) >> 48);
  }
  for (; k < n; ++k)
    total += p[k] == '\n';
  return total;
}
} // namespace

LineReader::LineReader(std::string path, Inflation inflation)
    : path_(std::move(path)), inflation_(inflation), raw_(chunkSize),
      buffer_(chunkSize) {
  if (path_ == "-") {
    path_ = standardInputName;
    fd_ = STDIN_FILENO;
    return;
  }
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    throw DataError(path_, 0,
                    std::string("cannot open: ") + std::strerror(errno));
  ownsFd_ = true;
}

LineReader::LineReader(std::string name, std::string_view bytes,
                       Inflation inflation)
    : path_(std::move(name)), memory_(bytes), inflation_(inflation),
      raw_(chunkSize), buffer_(chunkSize) {}

LineReader::~LineReader() {
  if (ownsFd_)
    ::close(fd_);
}

void LineReader::fail(const std::string &reason) const {
  throw DataError(path_, 0, reason);
}

std::size_t LineReader::readSource(unsigned char *into, std::size_t room) {
  // Once the end has been seen the descriptor is not read again. A room of 0 must not reach read,
  // whose 0 would look like the end.
  if (sourceEnded_ || room == 0)
    return 0;
  if (fd_ < 0) {
    const std::size_t got = std::min(room, memory_.size() - memoryRead_);
    std::memcpy(into, memory_.data() + memoryRead_, got);
    memoryRead_ += got;
    sourceEnded_ = got == 0;
    return got;
  }
  ssize_t got;
  do
    got = ::read(fd_, into, room);
  while (got < 0 && errno == EINTR);
  if (got < 0)
    throw DataError(path_, lineNumber_ + 1,
                    std::string("cannot read: ") + std::strerror(errno));
  sourceEnded_ = got == 0;
  return static_cast<std::size_t>(got);
}

bool LineReader::refillRaw() {
  const std::size_t rest = rawEnd_ - rawBegin_;
  // Moving the rest to the front makes room for the read. rawOffset_ grows by the same amount, so
  // rawOffset_ + rawBegin_ remains the source position of the next unread byte.
  if (rawBegin_ > 0) {
    std::memmove(raw_.data(), raw_.data() + rawBegin_, rest);
    rawOffset_ += static_cast<std::int64_t>(rawBegin_);
    rawBegin_ = 0;
    rawEnd_ = rest;
  }
  const std::size_t got =
      readSource(raw_.data() + rawEnd_, raw_.size() - rawEnd_);
  rawEnd_ += got;
  return got > 0;
}

void LineReader::detect() {
  // One read may bring a single byte, from a pipe for instance, so this repeats until both magic
  // bytes are there or the source ends. A source of 0 or 1 bytes is plain.
  while (rawEnd_ - rawBegin_ < sizeof gzipMagic && refillRaw()) {
  }
  const bool gzip = rawEnd_ - rawBegin_ >= sizeof gzipMagic &&
                    raw_[rawBegin_] == gzipMagic[0] &&
                    raw_[rawBegin_ + 1] == gzipMagic[1];
  if (!gzip) {
    mode_ = Mode::plain;
    return;
  }
  try {
    inflater_ = makeGzipInflater(inflation_);
  } catch (const std::runtime_error &error) {
    fail(error.what());
  }
  inMember_ = true;
  mode_ = Mode::gzip;
}

std::size_t LineReader::plainInto(char *into, std::size_t room) {
  // First what the detection read, then straight from the source.
  if (rawEnd_ > rawBegin_) {
    const std::size_t got = std::min(room, rawEnd_ - rawBegin_);
    std::memcpy(into, raw_.data() + rawBegin_, got);
    rawBegin_ += got;
    return got;
  }
  return readSource(reinterpret_cast<unsigned char *>(into), room);
}

std::string LineReader::afterLastLine() const {
  return " (after line " + std::to_string(lineNumber_) + ")";
}

bool LineReader::startNextMember() {
  // A member has ended: the source ends too, or another member starts.
  while (rawEnd_ - rawBegin_ < sizeof gzipMagic && refillRaw()) {
  }
  if (rawBegin_ == rawEnd_)
    return false;
  if (rawEnd_ - rawBegin_ < sizeof gzipMagic ||
      raw_[rawBegin_] != gzipMagic[0] || raw_[rawBegin_ + 1] != gzipMagic[1])
    fail("bytes after the end of the gzip data, from byte " +
         std::to_string(rawOffset_ + static_cast<std::int64_t>(rawBegin_)) +
         ", are not another gzip member" + afterLastLine());
  inflater_->nextMember();
  inMember_ = true;
  return true;
}

std::size_t LineReader::inflateStep(char *into, std::size_t room) {
  if (rawBegin_ == rawEnd_)
    refillRaw();
  const GzipInflater::Step step = inflater_->inflate(
      raw_.data() + rawBegin_, rawEnd_ - rawBegin_, into, room);
  rawBegin_ += step.consumed;
  if (!step.corrupt.empty())
    fail("corrupt gzip data: " + step.corrupt + afterLastLine());
  // A step without progress needs more input. refillRaw also returns false when raw_ is full, so
  // sourceEnded_ is asked as well before the data is called cut short.
  if (step.memberEnded)
    inMember_ = false;
  else if (step.consumed == 0 && step.produced == 0 && !refillRaw() &&
           sourceEnded_)
    fail("the gzip data is cut short: the file ends inside a compressed "
         "member" +
         afterLastLine());
  return step.produced;
}

std::size_t LineReader::inflateInto(char *into, std::size_t room) {
  std::size_t produced = 0;
  while (produced == 0) {
    if (!inMember_ && !startNextMember())
      return 0;
    produced = inflateStep(into, room);
  }
  return produced;
}

void LineReader::checkIntact() {
  atEnd_ = true;
  if (mode_ != Mode::gzip)
    return;
  // What the member still holds is inflated into the text buffer and
  // dropped: no line is handed out after this.
  begin_ = end_ = 0;
  while (inMember_)
    inflateStep(buffer_.data(), buffer_.size());
}

bool LineReader::fill() {
  // At the end nothing is moved, so next can still hand out what lies between begin_ and end_.
  if (atEnd_)
    return false;
  const std::size_t rest = end_ - begin_;
  if (begin_ > 0 && rest > 0)
    std::memmove(buffer_.data(), buffer_.data() + begin_, rest);
  begin_ = 0;
  end_ = rest;
  // Keeps at least half a chunk, 131072 bytes, free. With 140000 unread bytes in a 262144-byte
  // buffer 122144 are free, so it doubles. The pointer into is taken afterwards because resize may
  // move the storage.
  if (buffer_.size() - end_ < chunkSize / 2)
    buffer_.resize(buffer_.size() * 2);
  if (mode_ == Mode::unknown)
    detect();
  char *into = buffer_.data() + end_;
  const std::size_t room = buffer_.size() - end_;
  const std::size_t got =
      mode_ == Mode::gzip ? inflateInto(into, room) : plainInto(into, room);
  if (got == 0) {
    atEnd_ = true;
    return false;
  }
  end_ += got;
  return true;
}

std::size_t LineReader::readText(char *into, std::size_t room) {
  if (atEnd_ || room == 0)
    return 0;
  if (mode_ == Mode::unknown)
    detect();
  const std::size_t got =
      mode_ == Mode::gzip ? inflateInto(into, room) : plainInto(into, room);
  atEnd_ = got == 0;
  lineNumber_ += countLineEnds(into, got);
  return got;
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
    // fill moves the unread bytes to the front, so the searched part is kept as a length, not a
    // position. A long line is then not scanned again from its start with every chunk.
    const std::size_t scanned = end_ - begin_;
    if (!fill()) {
      // Nothing left means that the text was empty or ended with a line end; otherwise the last
      // line has no '\n' and is handed out without one.
      if (begin_ == end_)
        return false;
      line = std::string_view(buffer_.data() + begin_, end_ - begin_);
      begin_ = end_;
      break;
    }
    searched = begin_ + scanned;
  }
  if (lineNumber_ == 0 && line.starts_with(byteOrderMark))
    line.remove_prefix(byteOrderMark.size());
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  ++lineNumber_;
  return true;
}

} // namespace stabbing::data
