// BamWriter: alignments written as BAM with htslib to a descriptor, every
// failure reported.
#ifndef STABBING_INTERSECT_BAM_OUTPUT_H
#define STABBING_INTERSECT_BAM_OUTPUT_H

#include "intersect/bam_input.h"

#include <memory>
#include <string>

namespace stabbing::intersect {

/// Writes a BAM stream, a header and then alignments, to a descriptor it
/// does not own (it writes through a duplicate, which it closes): compressed
/// at htslib's default level, or with uncompressed BGZF blocks (level 0, as
/// bedtools -ubam writes them). A failure to open, write or close is
/// reported by write or close returning false, with why() telling the
/// reason; nothing is written after it.
class BamWriter {
public:
  BamWriter(int descriptor, const sam_hdr_t &header, bool uncompressed,
            HtsThreads &threads);

  bool write(const bam1_t &record);
  /// Writes what is buffered and closes the stream; false when that or an
  /// earlier step failed.
  bool close();
  const std::string &why() const { return why_; }

private:
  /// Keeps the first failure's reason: errno's, else what.
  bool fail(const char *what);

  std::unique_ptr<htsFile, HtsDeleter> file_;
  const sam_hdr_t &header_;
  std::string why_;
};

} // namespace stabbing::intersect

#endif
