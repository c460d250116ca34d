// Reading A's alignments into blocks of queries.
#include "intersect/alignment_blocks.h"

#include <algorithm>

namespace stabbing::intersect {

// A blockRecords of 0 becomes 1, since next() would otherwise read nothing and report A as ended.
// A negative reference count is raised to 0 before the cast, which would turn it into a huge size.
AlignmentBlocks::AlignmentBlocks(BamReader &reader, const IndexedRecords &b,
                                 bool widenZeroLength, std::size_t blockRecords,
                                 bool keepAlignments)
    : reader_(reader), b_(b), widen_(widenZeroLength),
      blockRecords_(blockRecords == 0 ? 1 : blockRecords),
      keep_(keepAlignments),
      codes_(
          static_cast<std::size_t>(std::max(0, sam_hdr_nref(&reader.header()))),
          unknownCode) {}

bool AlignmentBlocks::next(QueryBlock &block) {
  // Emptied, not replaced: a block used again keeps its buffers.
  block.restart();
  text_.clear();
  if (ended_)
    return false;
  try {
    while (block.records() < blockRecords_ && text_.size() < blockBytes) {
      // Kept alignments each take their own slot, the third going into slot 2; otherwise slot 0 is
      // overwritten every time. Slots outlive the block and are filled again by the next.
      const std::size_t k = keep_ ? block.records() : 0;
      if (k == alignments_.size())
        alignments_.push_back(newAlignment());
      if (!reader_.next(*alignments_[k])) {
        ended_ = true;
        break;
      }
      add(block, *alignments_[k]);
    }
  } catch (const DataError &error) {
    fault_ = error;
    ended_ = true;
  }
  // Set only now, because text_ may move its bytes while lines are appended.
  block.text = text_.data();
  // A fault with no alignment before it still returns true, so the caller gets to see fault(); the
  // call after that returns false.
  return block.records() > 0 || fault_;
}

void AlignmentBlocks::add(QueryBlock &block, const bam1_t &record) {
  const std::size_t offset = text_.size();
  const AlignmentBed bed = bedOfAlignment(record, reader_.header(), text_);
  std::int64_t begin = bed.begin, end = bed.end;
  const bool zeroLength = bed.mapped && begin == end;
  // Only the query widens, [100, 100) to [99, 101); the line keeps 100 twice.
  if (zeroLength && widen_) {
    --begin;
    ++end;
  }
  // An alignment without a place is on no sequence of B's.
  block.add({offset, text_.size() - offset},
            bed.mapped ? codeOf(bed.sequence) : -1, begin, end,
            bed.coordinatesFrom, bed.coordinatesTo, zeroLength);
}

std::int64_t AlignmentBlocks::codeOf(std::int32_t sequence) {
  std::int64_t &code = codes_[static_cast<std::size_t>(sequence)];
  if (code == unknownCode)
    code = b_.codeOf(sam_hdr_tid2name(&reader_.header(), sequence));
  return code;
}

} // namespace stabbing::intersect
