// Reading A's alignments into blocks of queries.
#include "intersect/alignment_blocks.h"

#include <algorithm>

namespace stabbing::intersect {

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
  block.text.clear();
  block.lines.clear();
  block.header.clear();
  block.fault.reset();
  for (auto *column : {&block.codes, &block.begins, &block.ends})
    column->clear();
  block.coordinatesFrom.clear();
  block.coordinatesTo.clear();
  block.zeroLength.clear();
  if (ended_)
    return false;
  try {
    while (block.lines.size() < blockRecords_ &&
           block.text.size() < BlockReader::blockBytes) {
      const std::size_t k = keep_ ? block.lines.size() : 0;
      if (k == alignments_.size())
        alignments_.push_back(newAlignment());
      if (!reader_.next(*alignments_[k])) {
        ended_ = true;
        break;
      }
      add(block, *alignments_[k]);
    }
  } catch (const DataError &error) {
    block.fault = error;
    ended_ = true;
  }
  return !block.lines.empty() || block.fault;
}

void AlignmentBlocks::add(QueryBlock &block, const bam1_t &record) {
  const std::size_t offset = block.text.size();
  const AlignmentBed bed = bedOfAlignment(record, reader_.header(), block.text);
  block.lines.push_back({offset,
                         static_cast<std::uint32_t>(block.text.size() - offset),
                         ++number_});
  std::int64_t begin = bed.begin, end = bed.end;
  const bool zeroLength = bed.mapped && begin == end;
  if (zeroLength && widen_) {
    --begin;
    ++end;
  }
  // An alignment without a place is on no sequence of B's.
  block.codes.push_back(bed.mapped ? codeOf(bed.sequence) : -1);
  block.begins.push_back(begin);
  block.ends.push_back(end);
  block.coordinatesFrom.push_back(bed.coordinatesFrom);
  block.coordinatesTo.push_back(bed.coordinatesTo);
  block.zeroLength.push_back(zeroLength);
}

std::int64_t AlignmentBlocks::codeOf(std::int32_t sequence) {
  std::int64_t &code = codes_[static_cast<std::size_t>(sequence)];
  if (code == unknownCode)
    code = b_.codeOf(sam_hdr_tid2name(&reader_.header(), sequence));
  return code;
}

} // namespace stabbing::intersect
