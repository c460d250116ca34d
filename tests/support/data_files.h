// Test helper: small interval files written into a folder of their own,
// plain or gzip-compressed.
#ifndef STABBING_TESTS_SUPPORT_DATA_FILES_H
#define STABBING_TESTS_SUPPORT_DATA_FILES_H

#include <zlib.h>

#include <cstdint>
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

/// text as BGZF, as bgzip writes it but with at most blockText bytes of text
/// a block (bgzip puts 65,280), so that small texts make many blocks and
/// lines run across them; then the empty block that ends a BGZF file.
/// Level 0 stores the text as it is (see gzipMember).
inline std::string bgzf(const std::string &text, std::size_t blockText,
                        int level = Z_DEFAULT_COMPRESSION) {
  const auto block = [&](const std::string &part) {
    z_stream stream{};
    // -15: raw deflate, the header and trailer written here.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
      throw std::runtime_error("deflateInit2 failed");
    std::string data(deflateBound(&stream, static_cast<uLong>(part.size())),
                     '\0');
    std::string in = part;
    stream.next_in = reinterpret_cast<Bytef *>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef *>(data.data());
    stream.avail_out = static_cast<uInt>(data.size());
    deflate(&stream, Z_FINISH);
    data.resize(data.size() - stream.avail_out);
    deflateEnd(&stream);
    const auto little = [](std::uint32_t value, int bytes) {
      std::string out;
      for (int k = 0; k < bytes; ++k)
        out.push_back(static_cast<char>((value >> (8 * k)) & 0xff));
      return out;
    };
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(part.data()),
              static_cast<uInt>(part.size())));
    const auto size = static_cast<std::uint32_t>(18 + data.size() + 8);
    return std::string("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0", 16) +
           little(size - 1, 2) + data + little(crc, 4) +
           little(static_cast<std::uint32_t>(part.size()), 4);
  };
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); at += blockText)
    bytes += block(text.substr(at, blockText));
  return bytes + block("");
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
