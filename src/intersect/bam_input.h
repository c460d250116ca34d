// BamReader and bedOfAlignment: BAM files read with htslib, and the BED12
// record bedtools intersect makes of each alignment.
#ifndef STABBING_INTERSECT_BAM_INPUT_H
#define STABBING_INTERSECT_BAM_INPUT_H

#include <htslib/sam.h>
#include <htslib/thread_pool.h>

#include <cstdint>
#include <memory>
#include <string>

namespace stabbing::intersect {

/// htslib's threads for one run, shared by its BAM files to inflate and
/// deflate BGZF blocks; none for one thread. Owns the pool, which must
/// outlive every file attached to it.
class HtsThreads {
public:
  explicit HtsThreads(unsigned threads);
  ~HtsThreads();
  HtsThreads(const HtsThreads &) = delete;
  HtsThreads &operator=(const HtsThreads &) = delete;
  /// Attaches the pool to a file opened with htslib; nothing without one.
  void attach(htsFile *file);

private:
  htsThreadPool pool_{nullptr, 0};
};

/// htslib's objects, freed by their own functions.
struct HtsDeleter {
  void operator()(htsFile *file) const { hts_close(file); }
  void operator()(sam_hdr_t *header) const { sam_hdr_destroy(header); }
  void operator()(bam1_t *record) const { bam_destroy1(record); }
};
using Alignment = std::unique_ptr<bam1_t, HtsDeleter>;
/// A new empty alignment; throws std::bad_alloc when there is no memory.
Alignment newAlignment();

/// Reads one BAM file, or standard input ("-"), alignment by alignment.
/// Owns the open file and its header; one thread at a time.
class BamReader {
public:
  /// Throws DataError when the file cannot be opened, is not BAM or its
  /// header cannot be read.
  BamReader(const std::string &path, HtsThreads &threads);

  /// The next alignment into record, or false at the end. Throws DataError
  /// for damaged or cut-short data.
  bool next(bam1_t &record);
  const sam_hdr_t &header() const { return *header_; }
  /// The name messages give the file: its path, or "standard input".
  const std::string &name() const { return name_; }

private:
  std::string name_;
  std::unique_ptr<htsFile, HtsDeleter> file_;
  std::unique_ptr<sam_hdr_t, HtsDeleter> header_;
  std::int64_t read_ = 0;
};

/// An alignment's record as the BED12 line appended by bedOfAlignment.
struct AlignmentBed {
  bool mapped = false;        // else no extent: it overlaps nothing
  std::int32_t sequence = -1; // the header's reference id, -1 for none
  std::int64_t begin = 0, end = 0;
  /// The bytes of the line holding "start<TAB>end", from its start.
  std::uint32_t coordinatesFrom = 0, coordinatesTo = 0;
};

/// Appends to out, without a line end, the BED12 line bedtools intersect
/// makes of an alignment: reference, start, end (from the CIGAR), the read's
/// name with /1 or /2 for the first or last read of a template, MAPQ,
/// strand, the extent again, "0,0,0" and the blocks the alignment's N
/// operations separate (a deletion stays inside its block). An unmapped
/// alignment becomes bedtools' line for it, with -1 for coordinates.
AlignmentBed bedOfAlignment(const bam1_t &record, const sam_hdr_t &header,
                            std::string &out);

} // namespace stabbing::intersect

#endif
