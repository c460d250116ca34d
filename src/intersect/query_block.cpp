// Reading A in blocks and parsing a block's records.
#include "intersect/query_block.h"

#include "intersect/indexed_records.h"

namespace stabbing::intersect {

void QueryBlock::parse(const RecordFormat &format,
                       const IndexedRecords &records, bool widenZeroLength,
                       const std::string &name) {
  const std::size_t n = lines.size();
  codes.resize(n);
  begins.resize(n);
  ends.resize(n);
  coordinatesFrom.resize(n);
  coordinatesTo.resize(n);
  zeroLength.assign(n, false);
  IntervalRecord record;
  std::string why;
  // Consecutive records mostly share their sequence: one lookup per run.
  std::string_view lastSequence;
  std::int64_t lastCode = -1;
  for (std::size_t k = 0; k < n; ++k) {
    if (!format.parse(line(k), record, why)) {
      fault.emplace(name, lines[k].number, why);
      for (auto *column : {&codes, &begins, &ends})
        column->resize(k);
      coordinatesFrom.resize(k);
      coordinatesTo.resize(k);
      zeroLength.resize(k);
      lines.resize(k);
      return;
    }
    if (k == 0 || record.sequence != lastSequence) {
      lastSequence = record.sequence;
      lastCode = records.codeOf(record.sequence);
    }
    codes[k] = lastCode;
    if (record.begin == record.end) {
      zeroLength[k] = true;
      if (widenZeroLength) {
        --record.begin;
        ++record.end;
      }
    }
    begins[k] = record.begin;
    ends[k] = record.end;
    coordinatesFrom[k] = record.coordinatesFrom;
    coordinatesTo[k] = record.coordinatesTo;
  }
}

BlockReader::BlockReader(std::string path, FileFormat format,
                         std::size_t blockRecords, bool keepHeader)
    : path_(std::move(path)), name_(path_), format_(format),
      blockRecords_(blockRecords == 0 ? 1 : blockRecords),
      keepHeader_(keepHeader) {}

bool BlockReader::next(QueryBlock &block) {
  // Emptied, not replaced: a block used again keeps its buffers.
  block.text.clear();
  block.lines.clear();
  block.header.clear();
  block.fault.reset();
  if (ended_)
    return false;
  try {
    if (!reader_) {
      ReadOptions options;
      options.keepHeader = keepHeader_;
      reader_ = std::make_unique<IntervalReader>(path_, format_, options);
      name_ = reader_->name();
    }
    std::string_view line;
    // Long lines make short blocks: a block's text stays near blockBytes,
    // so that the blocks in flight hold little whatever A's lines are.
    while (block.lines.size() < blockRecords_ &&
           block.text.size() < blockBytes) {
      if (!reader_->nextUnparsed(line)) {
        ended_ = true;
        break;
      }
      block.lines.push_back({block.text.size(),
                             static_cast<std::uint32_t>(line.size()),
                             reader_->lineNumber()});
      block.text.append(line);
    }
  } catch (const DataError &error) {
    block.fault = error;
    readFault_ = error;
    ended_ = true;
  }
  // The lines before A's first record, which the reader has passed once it
  // handed out a record or ended.
  if (reader_ && !headerTaken_) {
    block.header = reader_->takeHeader();
    headerTaken_ = true;
  }
  return !block.lines.empty() || !block.header.empty() || block.fault;
}

std::optional<DataError> BlockReader::damage() {
  if (!readFault_ && reader_) {
    try {
      reader_->checkIntact();
    } catch (const DataError &error) {
      readFault_ = error;
    }
  }
  ended_ = true;
  return readFault_;
}

} // namespace stabbing::intersect
