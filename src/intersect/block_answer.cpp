// The output modes.
#include "intersect/block_answer.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace tamo::intersect {

namespace {

void writeLine(std::string_view line, OutputBuffer &out) {
  char *at = out.room(line.size() + 1);
  std::memcpy(at, line.data(), line.size());
  at[line.size()] = '\n';
  out.commit(at + line.size() + 1);
}

} // namespace

BlockAnswerer::BlockAnswerer(const IndexedRecords &b,
                             const IntersectOptions &options,
                             const RecordFormat &aFormat)
    : b_(b), options_(options), aFormat_(aFormat),
      fileColumn_(b.fileCount() > 1) {
  if (options.fraction)
    fraction_.emplace(*options.fraction, options.bedtools);
}

void BlockAnswerer::answer(const QueryBlock &block, OutputBuffer &out) const {
  if (block.records() == 0)
    return;
  if (options_.report != Report::pairs && !fraction_)
    answerByCounts(block, out);
  else
    answerByListing(block, out);
}

void BlockAnswerer::answerByCounts(const QueryBlock &block,
                                   OutputBuffer &out) const {
  const std::size_t n = block.records();
  const IntervalIndex &index = b_.index();
  if (options_.report == Report::count) {
    std::vector<std::int64_t> counts(n);
    index.countOverlapBatch(block.begins, block.ends, block.codes, counts, 1);
    for (std::size_t k = 0; k < n; ++k) {
      const std::string_view line = block.line(k);
      char *at = out.room(line.size() + 24);
      std::memcpy(at, line.data(), line.size());
      at += line.size();
      *at++ = '\t';
      at = std::to_chars(at, at + 21, counts[k]).ptr;
      *at++ = '\n';
      out.commit(at);
    }
    return;
  }
  const auto any = std::make_unique<bool[]>(n);
  index.anyOverlapBatch(block.begins, block.ends, block.codes,
                        std::span<bool>(any.get(), n), 1);
  const bool wanted = options_.report == Report::any;
  for (std::size_t k = 0; k < n; ++k)
    if (any[k] == wanted)
      writeLine(block.line(k), out);
}

bool BlockAnswerer::counts(const QueryBlock &block, std::size_t k,
                           RecordId id) const {
  if (!fraction_)
    return true;
  const std::int64_t begin = block.begins[k], end = block.ends[k];
  const std::int64_t overlap =
      std::min(end, b_.end(id)) - std::max(begin, b_.begin(id));
  return fraction_->enough(overlap, end - begin);
}

void BlockAnswerer::answerByListing(const QueryBlock &block,
                                    OutputBuffer &out) const {
  const std::size_t n = block.records();
  const Hits hits =
      b_.index().overlapBatch(block.begins, block.ends, block.codes, 1);
  std::size_t h = 0;
  for (std::size_t k = 0; k < n; ++k) {
    std::int64_t found = 0;
    for (; h < hits.size() && hits.queries[h] == static_cast<std::int64_t>(k);
         ++h) {
      const RecordId id = hits.ids[h];
      if (!counts(block, k, id))
        continue;
      ++found;
      if (options_.report == Report::pairs)
        writePair(block, k, id, out);
    }
    switch (options_.report) {
    case Report::pairs:
      break;
    case Report::count: {
      const std::string_view line = block.line(k);
      char *at = out.room(line.size() + 24);
      std::memcpy(at, line.data(), line.size());
      at += line.size();
      *at++ = '\t';
      at = std::to_chars(at, at + 21, found).ptr;
      *at++ = '\n';
      out.commit(at);
      break;
    }
    case Report::any:
      if (found > 0)
        writeLine(block.line(k), out);
      break;
    case Report::none:
      if (found == 0)
        writeLine(block.line(k), out);
      break;
    }
  }
}

void BlockAnswerer::writePair(const QueryBlock &block, std::size_t k,
                              RecordId id, OutputBuffer &out) const {
  const std::string_view line = block.line(k);
  const std::string_view other =
      options_.writeB ? b_.line(id) : std::string_view();
  // A's line, or as much again for its rewritten coordinates, then the
  // file number and B's line.
  char *at = out.room(line.size() + 48 + 24 + other.size());
  if (options_.writeA || (options_.bedtools && block.zeroLength[k])) {
    // bedtools writes a zero-length A record as read, not the part of its
    // widened form that overlaps.
    std::memcpy(at, line.data(), line.size());
    at += line.size();
  } else {
    const std::size_t from = block.coordinatesFrom[k];
    const std::size_t to = block.coordinatesTo[k];
    std::memcpy(at, line.data(), from);
    at = aFormat_.writeCoordinates(at + from,
                                   std::max(block.begins[k], b_.begin(id)),
                                   std::min(block.ends[k], b_.end(id)));
    std::memcpy(at, line.data() + to, line.size() - to);
    at += line.size() - to;
  }
  if (options_.writeB) {
    *at++ = '\t';
    if (fileColumn_) {
      at = std::to_chars(at, at + 21, b_.fileOf(id)).ptr;
      *at++ = '\t';
    }
    std::memcpy(at, other.data(), other.size());
    at += other.size();
  }
  *at++ = '\n';
  out.commit(at);
}

} // namespace tamo::intersect
