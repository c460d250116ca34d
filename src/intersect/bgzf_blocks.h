// BgzfBlocks: the members of a BGZF file, found from their headers alone,
// so that they can be inflated apart, each on any thread.
#ifndef STABBING_INTERSECT_BGZF_BLOCKS_H
#define STABBING_INTERSECT_BGZF_BLOCKS_H

#include "intersect/raw_array.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stabbing::data {
class GzipInflater;
}

namespace stabbing::intersect {

/// Where the blocks of a BGZF file (as bgzip and htslib write it: gzip
/// members of at most 64 KiB, each giving its own size in an extra field)
/// lie, and how much text each holds. Reads the file through a descriptor
/// it owns, with pread, so that any number of threads may inflate blocks at
/// once; the table costs 12 bytes a block (about 64 KiB of text).
class BgzfBlocks {
public:
  /// The blocks of the regular file at path when every member is a BGZF
  /// block and the last ends where the file does; none otherwise (another
  /// file, plain gzip, a member cut short, bytes after the last), so that
  /// such a file is read as a stream and reported as it always is. Reads a
  /// few bytes around each block's start, one call a block.
  static std::optional<BgzfBlocks> of(const std::string &path);
  ~BgzfBlocks();
  BgzfBlocks(BgzfBlocks &&other) noexcept;
  BgzfBlocks &operator=(BgzfBlocks &&other) noexcept;
  BgzfBlocks(const BgzfBlocks &) = delete;
  BgzfBlocks &operator=(const BgzfBlocks &) = delete;

  std::size_t size() const { return starts_.size(); }
  /// Where block k starts; start(size()) is the end of the data.
  std::size_t start(std::size_t k) const {
    return k < starts_.size() ? starts_[k] : end_;
  }
  /// The bytes of text block k holds, as its trailer says.
  std::size_t textBytes(std::size_t k) const { return textBytes_[k]; }

  /// Appends the text of blocks [from, to) to text, their compressed bytes
  /// read into scratch; on corrupt data or a failed read returns false with
  /// the reason in why ("corrupt gzip data: ..."), text then holding the
  /// blocks before the bad one.
  bool inflate(std::size_t from, std::size_t to, data::GzipInflater &inflater,
               RawArray<unsigned char> &scratch, TextBuffer &text,
               std::string &why) const;

private:
  BgzfBlocks() = default;
  int fd_ = -1;
  std::vector<std::uint64_t> starts_;
  std::vector<std::uint32_t> textBytes_;
  std::size_t end_ = 0;
};

} // namespace stabbing::intersect

#endif
