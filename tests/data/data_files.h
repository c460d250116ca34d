// Test helper: small interval files written into a folder of their own,
// plain or gzip-compressed.
#ifndef TAMO_TESTS_DATA_DATA_FILES_H
#define TAMO_TESTS_DATA_DATA_FILES_H

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace tamo {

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

} // namespace tamo

#endif
