// MappedFile: a plain regular file mapped into memory read-only, so that
// its text is used where the page cache holds it instead of being copied.
#ifndef STABBING_INTERSECT_MAPPED_FILE_H
#define STABBING_INTERSECT_MAPPED_FILE_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace stabbing::intersect {

/// A regular file's bytes mapped read-only: reading them costs a page
/// table entry per page touched instead of a copy and a fresh page. Only
/// files that do not start with the gzip magic bytes are mapped, so that
/// the text is the file's bytes; standard input, pipes and compressed files
/// are read as streams. Owns the mapping. Changing the file while it is
/// mapped changes what is read, and cutting it short ends the process
/// (SIGBUS), as it does for any program that maps its input.
class MappedFile {
public:
  /// Maps path when it is a regular, not compressed file; nothing when it
  /// is not, or cannot be opened (reading it as a stream then says why).
  /// whole: all of it is read soon, so its pages are mapped at once.
  static std::optional<MappedFile> ofPlainFile(const std::string &path,
                                               bool whole);

  ~MappedFile();
  MappedFile(MappedFile &&other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  MappedFile &operator=(MappedFile &&other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;

  std::string_view text() const {
    return {static_cast<const char *>(data_), size_};
  }
  /// Unmaps the whole pages inside bytes [from, to) of the text, which are
  /// read no more: the process's resident size then follows what it reads
  /// now, not what it has read. The file's pages stay in the page cache.
  void release(std::size_t from, std::size_t to) const;

private:
  MappedFile(void *data, std::size_t size) : data_(data), size_(size) {}
  void *data_ = nullptr;
  std::size_t size_ = 0;
};

} // namespace stabbing::intersect

#endif
