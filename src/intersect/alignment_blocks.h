// AlignmentBlocks: A's BAM alignments read a block at a time as the BED12
// records bedtools makes of them, ready to be answered as text A's are.
#ifndef STABBING_INTERSECT_ALIGNMENT_BLOCKS_H
#define STABBING_INTERSECT_ALIGNMENT_BLOCKS_H

#include "intersect/bam_input.h"
#include "intersect/indexed_records.h"
#include "intersect/query_block.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stabbing::intersect {

/// A's alignments a block at a time, each as its BED12 line with its query
/// filled in (what QueryBlock::cut fills for text), and for BAM output
/// the block's alignments kept beside it. Reads through a BamReader it does
/// not own and looks sequences up in B; owns the alignments of one block
/// and their lines (blocks hold at most blockRecords alignments and about
/// blockBytes of lines), which the block points into until the next.
class AlignmentBlocks {
public:
  /// With widenZeroLength an alignment of no reference base is asked as
  /// [p - 1, p + 1), as bedtools reads it; keepAlignments keeps each
  /// block's alignments for alignment().
  AlignmentBlocks(BamReader &reader, const IndexedRecords &b,
                  bool widenZeroLength, std::size_t blockRecords,
                  bool keepAlignments);

  /// The next block, or false when A has ended. A fault reading A ends the
  /// block and A: fault() tells it, after the alignments before it.
  bool next(QueryBlock &block);
  const std::optional<DataError> &fault() const { return fault_; }
  static constexpr std::size_t blockBytes = std::size_t{1} << 17;
  /// The block's alignment k, when they are kept.
  const bam1_t &alignment(std::size_t k) const { return *alignments_[k]; }

private:
  static constexpr std::int64_t unknownCode = -2;
  void add(QueryBlock &block, const bam1_t &record);
  /// B's sequence code of one of A's reference ids, looked up once.
  std::int64_t codeOf(std::int32_t sequence);

  BamReader &reader_;
  const IndexedRecords &b_;
  bool widen_;
  std::size_t blockRecords_;
  bool keep_;
  bool ended_ = false;
  std::string text_; // the block's lines
  std::optional<DataError> fault_;
  std::vector<Alignment> alignments_; // the block's, or one used again
  std::vector<std::int64_t> codes_;   // by reference id
};

} // namespace stabbing::intersect

#endif
