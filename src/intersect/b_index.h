// indexFilesOfB: the -b files read and indexed, BAM ones as BED12 lines;
// bamLineShown: what -wb writes of such a line.
#ifndef STABBING_INTERSECT_B_INDEX_H
#define STABBING_INTERSECT_B_INDEX_H

#include "intersect/indexed_records.h"
#include "intersect/intersect_options.h"

#include <cstdio>
#include <memory>
#include <string_view>

namespace stabbing::intersect {

/// The -b files of the options in their order, indexed on `threads`
/// threads; a BAM file is read first as the BED12 lines of its mapped
/// alignments (bamAsBedLines), which the records keep. On an
/// unreadable or malformed file, says so on errors (naming program) and
/// returns nullptr.
std::unique_ptr<IndexedRecords> indexFilesOfB(const IntersectOptions &options,
                                              unsigned threads,
                                              std::FILE *errors,
                                              const char *program);

/// Whether the -b file path is BAM (a saved index never is), and whether
/// any is.
bool isBamB(const IntersectOptions &options, const std::string &path);
bool anyBamB(const IntersectOptions &options);

/// A BAM -b file's record as written after A's: its first six columns, as
/// bedtools writes a BAM B record (the BED12 line keeps the blocks -split
/// needs).
std::string_view bamLineShown(std::string_view line);

} // namespace stabbing::intersect

#endif
