// Mapping plain files read-only.
#include "intersect/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace stabbing::intersect {

// Returns nothing, without a message, for "-", a failed open, a file that is not regular, gzip
// data or a failed mmap, so the caller has a single fallback to handle.
std::optional<MappedFile> MappedFile::ofPlainFile(const std::string &path,
                                                  bool whole) {
  if (path == "-")
    return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  struct stat status {};
  std::optional<MappedFile> mapped;
  unsigned char magic[2] = {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      !(::pread(fd, magic, 2, 0) == 2 && magic[0] == 0x1f &&
        magic[1] == 0x8b)) {
    const auto size = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of zero, so an empty file becomes a null mapping of size 0, which
    // still counts as mapped.
    if (size == 0) {
      mapped.emplace(MappedFile(nullptr, 0));
    } else {
      void *data = ::mmap(nullptr, size, PROT_READ,
                          MAP_PRIVATE | (whole ? MAP_POPULATE : 0), fd, 0);
      if (data != MAP_FAILED)
        mapped.emplace(MappedFile(data, size));
    }
  }
  ::close(fd);
  return mapped;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr)
    ::munmap(data_, size_);
}

// Rounds from up and to down, so pages partly outside the range stay: with 4096-byte pages, [5000,
// 13000) drops only [8192, 12288).
void MappedFile::release(std::size_t from, std::size_t to) const {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t first = (from + page - 1) / page * page;
  const std::size_t last = std::min(to, size_) / page * page;
  if (data_ != nullptr && first < last)
    ::madvise(static_cast<char *>(data_) + first, last - first, MADV_DONTNEED);
}

} // namespace stabbing::intersect
