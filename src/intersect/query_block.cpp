// Cutting A's text into blocks of parsed records.
#include "intersect/query_block.h"

#include "intersect/indexed_records.h"
#include "intersect/record_lines.h"

#include <algorithm>

namespace stabbing::intersect {

void QueryBlock::cut(std::string_view chunk, ChunkCut &cut,
                     std::size_t maxRecords, const RecordFormat &format,
                     const IndexedRecords &records, bool widenZeroLength) {
  text = chunk.data();
  count = 0;
  // Room for a block as large as the chunk can give, at most maxRecords.
  const std::size_t most = std::min(
      maxRecords, (chunk.size() - std::min(cut.at, chunk.size())) / 2 + 1);
  // The loop writes the columns by index, so they must hold most entries first. With 100 bytes
  // left and a larger maxRecords that is 100 / 2 + 1 = 51.
  makeRoom(most);
  IntervalRecord record;
  std::string why;
  // Consecutive records mostly share their sequence: one lookup per run.
  std::string_view lastSequence;
  std::int64_t lastCode = -1;
  while (count < most && !cut.done(chunk.size())) {
    const std::size_t start = cut.at;
    const std::string_view line = cutLine(chunk, cut.at);
    // Counted before the line is judged, so skipped lines count too and a fault carries its own
    // 1-based number.
    ++cut.lines;
    const LineKind kind = format.kindOf(line);
    if (kind == LineKind::skipped)
      continue;
    if (kind == LineKind::endOfRecords) {
      cut.ended = true;
      break;
    }
    if (!format.parse(line, record, why)) {
      // Records already cut stay in the block, and a set fault makes done() true, so later calls
      // with this cut add nothing.
      cut.fault = ChunkCut::Fault{cut.lines, std::move(why)};
      break;
    }
    if (count == 0 || !sameName(record.sequence, lastSequence)) {
      lastSequence = record.sequence;
      lastCode = records.codeOf(record.sequence);
    }
    // Taken before widening, which would hide it: [7, 7) is asked as [6, 8) but still marked in
    // zeroLength.
    const bool empty = record.begin == record.end;
    if (empty && widenZeroLength) {
      --record.begin;
      ++record.end;
    }
    ++cut.records;
    const std::size_t k = count++;
    lines[k] = {start, line.size()};
    codes[k] = lastCode;
    begins[k] = record.begin;
    ends[k] = record.end;
    coordinatesFrom[k] = record.coordinatesFrom;
    coordinatesTo[k] = record.coordinatesTo;
    zeroLength[k] = empty;
  }
}

void QueryBlock::add(Line line, std::int64_t code, std::int64_t begin,
                     std::int64_t end, std::uint32_t from, std::uint32_t to,
                     bool wasZeroLength) {
  // Growth doubles from 64 records: 64, 128, 256. After restart() the columns keep their size and
  // are filled again from 0.
  if (count == lines.size())
    makeRoom(std::max<std::size_t>(64, 2 * count));
  const std::size_t k = count++;
  lines[k] = line;
  codes[k] = code;
  begins[k] = begin;
  ends[k] = end;
  coordinatesFrom[k] = from;
  coordinatesTo[k] = to;
  zeroLength[k] = wasZeroLength;
}

void QueryBlock::makeRoom(std::size_t records) {
  // The size of lines stands for every column's, so all must be resized together; they never
  // shrink here, which keeps their memory between blocks.
  if (lines.size() >= records)
    return;
  lines.resize(records);
  for (auto *column : {&codes, &begins, &ends})
    column->resize(records);
  coordinatesFrom.resize(records);
  coordinatesTo.resize(records);
  zeroLength.resize(records);
}

} // namespace stabbing::intersect
