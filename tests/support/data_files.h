// Test helper: small interval files written into a folder of their own,
// plain or gzip-compressed.
#ifndef STABBING_TESTS_SUPPORT_DATA_FILES_H
#define STABBING_TESTS_SUPPORT_DATA_FILES_H

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace stabbing::testing {

/// One gzip member holding the parts one after another, and where each part
/// ends in its bytes: every part but the last ends with a full flush, so the
/// bytes up to ends[k] decode to exactly parts 0..k (and then end before the
/// member's end, as a file cut there does). Level 0 stores the text as it
/// is, so that a byte flipped in it decodes to a text with that byte
/// flipped, which only the member's check value tells.
struct GzipMember {
  std::string bytes;
  std::vector<std::size_t> ends;
};

inline GzipMember gzipMember(const std::vector<std::string> &parts,
                             int level = Z_DEFAULT_COMPRESSION) {
  z_stream stream{};
  // 15 + 16: a gzip wrapper around the deflate data.
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  GzipMember member;
  std::vector<unsigned char> out(1 << 16);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    std::string part = parts[k];
    stream.next_in = reinterpret_cast<Bytef *>(part.data());
    stream.avail_in = static_cast<uInt>(part.size());
    const int flush = k + 1 < parts.size() ? Z_FULL_FLUSH : Z_FINISH;
    int status;
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      status = deflate(&stream, flush);
      member.bytes.append(reinterpret_cast<const char *>(out.data()),
                          out.size() - stream.avail_out);
    } while (stream.avail_out == 0 ||
             (flush == Z_FINISH && status != Z_STREAM_END));
    member.ends.push_back(member.bytes.size());
  }
  deflateEnd(&stream);
  return member;
}

/// text as one stored gzip member (see gzipMember) in which the first tab
/// of `line`, a line of text found once in it, has its lowest bit flipped:
/// the data decodes, that line with two fields run together, and only the
/// member's check value shows the damage.
inline std::string garbledGzip(const std::string &text,
                               const std::string &line) {
  std::string bytes = gzipMember({text}, 0).bytes;
  const std::size_t at = bytes.find(line);
  if (at == std::string::npos || line.find('\t') == std::string::npos)
    throw std::logic_error("garbledGzip: the line is not stored whole");
  bytes[at + line.find('\t')] ^= 1;
  return bytes;
}

/// A fresh temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "stabbing-data-XXXXXX")
            .string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;

  /// Writes bytes to name in the folder as they are; returns the full path.
  std::string writeBytes(const std::string &name,
                         const std::string &bytes) const {
    const std::string path = (root_ / name).string();
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
  }

  /// Writes content to name in the folder, gzip-compressed when the name
  /// ends in ".gz"; returns the full path.
  std::string write(const std::string &name, const std::string &content) const {
    const std::string path = (root_ / name).string();
    if (name.ends_with(".gz")) {
      gzFile file = gzopen(path.c_str(), "wb");
      if (file == nullptr ||
          gzwrite(file, content.data(),
                  static_cast<unsigned>(content.size())) !=
              static_cast<int>(content.size()) ||
          gzclose(file) != Z_OK)
        throw std::runtime_error("cannot write " + path);
    } else {
      std::ofstream out(path, std::ios::binary);
      out << content;
    }
    return path;
  }

  std::string path(const std::string &name) const {
    return (root_ / name).string();
  }

private:
  std::filesystem::path root_;
};

} // namespace stabbing::testing

#endif
