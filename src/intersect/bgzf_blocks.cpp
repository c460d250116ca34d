// Finding and inflating the blocks of BGZF files.
#include "intersect/bgzf_blocks.h"

#include "data/gzip_inflater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace stabbing::intersect {

namespace {

// Maps a BGZF file by stepping from block header to block header, then inflates ranges of blocks
// from that map. The table of starts and text sizes is built without inflating anything, and is
// given up at the first block that does not fit. A range's compressed bytes are later fetched with
// pread, which leaves the descriptor's offset alone, and each inflated block is checked against
// the table.
constexpr std::size_t headerBytes = 18; // with the extra field bgzip writes
constexpr std::size_t trailerBytes = 8;

std::uint32_t little(const unsigned char *at, int bytes) {
  std::uint32_t value = 0;
  for (int k = bytes - 1; k >= 0; --k)
    value = value << 8 | at[k];
  return value;
}

/// The size of the BGZF block whose header is h, or 0 when it is none: the
/// gzip magic, deflate, an extra field of one "BC" subfield giving the
/// block's size less one.
std::size_t blockSize(const unsigned char *h) {
  if (h[0] != 0x1f || h[1] != 0x8b || h[2] != 8 || (h[3] & 4) == 0 ||
      little(h + 10, 2) != 6 || h[12] != 'B' || h[13] != 'C' ||
      little(h + 14, 2) != 2)
    return 0;
  // The field holds the size less one: bytes 1b 00 give 27, so a block of 28 bytes. A size under
  // 26 could not hold header and trailer, and the trailer would be looked for inside the header.
  const std::size_t size = std::size_t{little(h + 16, 2)} + 1;
  return size >= headerBytes + trailerBytes ? size : 0;
}

/// Reads size bytes at offset, all of them or false.
bool readAt(int fd, void *into, std::size_t size, std::size_t offset) {
  auto *at = static_cast<unsigned char *>(into);
  while (size > 0) {
    const ssize_t got = ::pread(fd, at, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR)
      continue;
    // 0 means the file ended before size bytes came; errno is then not set, which inflate uses to
    // tell the two failures apart.
    if (got <= 0)
      return false;
    at += got;
    offset += static_cast<std::size_t>(got);
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

} // namespace

std::optional<BgzfBlocks> BgzfBlocks::of(const std::string &path) {
  BgzfBlocks blocks;
  // blocks owns the descriptor from here, so each early return below closes it through the
  // destructor.
  blocks.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (blocks.fd_ < 0 || ::fstat(blocks.fd_, &status) != 0 ||
      !S_ISREG(status.st_mode))
    return std::nullopt;
  const auto size = static_cast<std::size_t>(status.st_size);
  // Each read takes the trailer of one block and the header of the next.
  unsigned char bytes[trailerBytes + headerBytes];
  std::size_t at = 0;
  while (at < size) {
    if (size - at < headerBytes + trailerBytes ||
        !readAt(blocks.fd_, bytes + trailerBytes, headerBytes, at))
      return std::nullopt;
    const std::size_t block = blockSize(bytes + trailerBytes);
    if (block == 0 || block > size - at)
      return std::nullopt;
    if (!readAt(blocks.fd_, bytes, trailerBytes, at + block - trailerBytes))
      return std::nullopt;
    blocks.starts_.push_back(at);
    // A gzip trailer is a checksum in 4 bytes, then the text's length in 4, low byte first.
    blocks.textBytes_.push_back(little(bytes + 4, 4));
    // block is at least 26 and at most what is left, so the loop moves forward and ends with at
    // equal to size.
    at += block;
  }
  if (blocks.starts_.empty())
    return std::nullopt;
  blocks.end_ = size;
  return blocks;
}

BgzfBlocks::~BgzfBlocks() {
  if (fd_ >= 0)
    ::close(fd_);
}

// The source is left with -1, so its destructor does not close the descriptor that moved.
BgzfBlocks::BgzfBlocks(BgzfBlocks &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), starts_(std::move(other.starts_)),
      textBytes_(std::move(other.textBytes_)), end_(other.end_) {}

BgzfBlocks &BgzfBlocks::operator=(BgzfBlocks &&other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(starts_, other.starts_);
  std::swap(textBytes_, other.textBytes_);
  std::swap(end_, other.end_);
  return *this;
}

bool BgzfBlocks::inflate(std::size_t from, std::size_t to,
                         data::GzipInflater &inflater,
                         RawArray<unsigned char> &scratch, TextBuffer &text,
                         std::string &why) const {
  const std::size_t bytes = start(to) - start(from);
  scratch.clear();
  errno = 0;
  if (!readAt(fd_, scratch.room(bytes), bytes, start(from))) {
    why = std::string("cannot read: ") +
          (errno != 0 ? std::strerror(errno) : "the file has become shorter");
    return false;
  }
  scratch.grew(bytes);
  for (std::size_t k = from; k < to; ++k) {
    const unsigned char *in = scratch.data() + (start(k) - start(from));
    const std::size_t inSize = start(k + 1) - start(k);
    // One byte more than the trailer says: a block holding more is corrupt.
    const std::size_t room = std::size_t{textBytes_[k]} + 1;
    char *out = text.room(room);
    std::size_t consumed = 0, produced = 0;
    inflater.nextMember();
    while (true) {
      const data::GzipInflater::Step step = inflater.inflate(
          in + consumed, inSize - consumed, out + produced, room - produced);
      consumed += step.consumed;
      produced += step.produced;
      if (!step.corrupt.empty()) {
        why = "corrupt gzip data: " + step.corrupt;
        return false;
      }
      if (step.memberEnded)
        break;
      // No progress before the member's end means that the input ran out or that the room, spare
      // byte included, is full; without this test the loop would not end.
      if (step.consumed == 0 && step.produced == 0) {
        why = "corrupt gzip data: a block ends inside its compressed data";
        return false;
      }
    }
    if (produced != textBytes_[k] || consumed != inSize) {
      why = "corrupt gzip data: a block's size does not match its data";
      return false;
    }
    // Counted only once the sizes agree, so a bad block's output stays outside text.
    text.grew(produced);
  }
  return true;
}

} // namespace stabbing::intersect
