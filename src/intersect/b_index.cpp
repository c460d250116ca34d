// Reading and indexing the -b files, BAM ones through htslib.
#include "intersect/b_index.h"

#include "intersect/bam_intersect.h"

#include <algorithm>

namespace stabbing::intersect {

std::unique_ptr<IndexedRecords> indexFilesOfB(const IntersectOptions &options,
                                              unsigned threads,
                                              std::FILE *errors,
                                              const char *program) {
  try {
    // parseIntersectOptions made sure that every file's format is known;
    // a saved index says its format itself.
    std::vector<InputFile> files;
    for (const std::string &path : options.bPaths) {
      if (isBamB(options, path)) {
        files.push_back({path, FileFormat::bed,
                         std::make_shared<const std::string>(
                             bamAsBedLines(path, threads))});
      } else {
        files.push_back(
            {path, formatOf(path, options.bFormat).value_or(FileFormat::bed)});
      }
    }
    return std::make_unique<IndexedRecords>(files, options.bedtools, threads);
  } catch (const DataError &error) {
    std::fprintf(errors, "%s: %s\n", program, error.what());
    return nullptr;
  }
}

bool isBamB(const IntersectOptions &options, const std::string &path) {
  return !IndexedRecords::isSaved(path) && isBam(path, options.bBam);
}

bool anyBamB(const IntersectOptions &options) {
  return std::any_of(
      options.bPaths.begin(), options.bPaths.end(),
      [&](const std::string &path) { return isBamB(options, path); });
}

std::string_view bamLineShown(std::string_view line) {
  // The line up to its sixth tab.
  std::size_t from = 0;
  for (int tabs = 0; tabs < 6; ++tabs) {
    const std::size_t tab = line.find('\t', from);
    if (tab == std::string_view::npos)
      return line;
    from = tab + 1;
  }
  return line.substr(0, from - 1);
}

} // namespace stabbing::intersect
