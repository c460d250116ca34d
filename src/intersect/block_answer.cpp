// The output modes.
#include "intersect/block_answer.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace stabbing::intersect {

namespace {

void writeLine(std::string_view line, OutputBuffer &out) {
  char *at = out.room(line.size() + 1);
  std::memcpy(at, line.data(), line.size());
  at[line.size()] = '\n';
  out.commit(at + line.size() + 1);
}

void writeCounted(std::string_view line, std::int64_t count,
                  OutputBuffer &out) {
  char *at = out.room(line.size() + 24);
  std::memcpy(at, line.data(), line.size());
  at += line.size();
  *at++ = '\t';
  at = std::to_chars(at, at + 21, count).ptr;
  *at++ = '\n';
  out.commit(at);
}

std::span<const std::int64_t> span(const std::vector<std::int64_t> &column,
                                   std::size_t from, std::size_t to) {
  return std::span<const std::int64_t>(column).subspan(from, to - from);
}

} // namespace

template <class Ask>
void BlockAnswerer::forEachRun(const QueryBlock &block, std::size_t longest,
                               Ask ask) const {
  const std::size_t n = block.records();
  for (std::size_t from = 0; from < n;) {
    const std::int64_t code = block.codes[from];
    std::size_t to = from + 1;
    while (to < n && to - from < longest && block.codes[to] == code)
      ++to;
    if (code >= 0)
      ask(b_.index(code), from, to);
    from = to;
  }
}

BlockAnswerer::BlockAnswerer(const IndexedRecords &b,
                             const IntersectOptions &options,
                             const RecordFormat &aFormat)
    : b_(b), options_(options), aFormat_(aFormat),
      fileColumn_(b.fileCount() > 1) {
  if (options.fraction)
    fraction_.emplace(*options.fraction, options.bedtools);
}

bool BlockAnswerer::answer(const QueryBlock &block, OutputBuffer &out,
                           const Spill &spill) const {
  if (block.records() == 0)
    return true;
  if (options_.report != Report::pairs && !fraction_) {
    answerByCounts(block, out);
    return true;
  }
  return answerByListing(block, out, spill);
}

void BlockAnswerer::answerByCounts(const QueryBlock &block,
                                   OutputBuffer &out) const {
  const std::size_t n = block.records();
  if (options_.report == Report::count) {
    std::vector<std::int64_t> counts(n, 0);
    forEachRun(
        block, block.records(),
        [&](const IntervalIndex &index, std::size_t from, std::size_t to) {
          index.countOverlapBatch(
              span(block.begins, from, to), span(block.ends, from, to), {},
              std::span(counts).subspan(from, to - from), 1);
        });
    for (std::size_t k = 0; k < n; ++k)
      writeCounted(block.line(k), counts[k], out);
    return;
  }
  const auto any = std::make_unique<bool[]>(n);
  forEachRun(block, n,
             [&](const IntervalIndex &index, std::size_t from, std::size_t to) {
               index.anyOverlapBatch(
                   span(block.begins, from, to), span(block.ends, from, to), {},
                   std::span<bool>(any.get() + from, to - from), 1);
             });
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
  const auto [bBegin, bEnd] = b_.coordinates(id);
  const std::int64_t overlap = std::min(end, bEnd) - std::max(begin, bBegin);
  return fraction_->enough(overlap, end - begin);
}

bool BlockAnswerer::answerByListing(const QueryBlock &block, OutputBuffer &out,
                                    const Spill &spill) const {
  const std::size_t n = block.records();
  std::vector<std::int64_t> found(n, 0);
  // Pairs are written as they are found, runs of one sequence in A's order;
  // a record that overlaps nothing writes no pair.
  const bool pairs = options_.report == Report::pairs;
  bool going = true;
  std::size_t next = spillBytes;
  // Short runs: a run's overlaps are listed whole before they are written.
  forEachRun(
      block, 64,
      [&](const IntervalIndex &index, std::size_t from, std::size_t to) {
        if (!going)
          return;
        const Hits hits = index.overlapBatch(span(block.begins, from, to),
                                             span(block.ends, from, to), {}, 1);
        for (std::size_t h = 0; h < hits.size(); ++h) {
          const std::size_t k =
              from + static_cast<std::size_t>(hits.queries[h]);
          const RecordId id = hits.ids[h];
          if (!counts(block, k, id))
            continue;
          ++found[k];
          if (pairs) {
            writePair(block, k, id, out);
            if (spill && out.size() >= next && !(going = spill(out, next)))
              return;
          }
        }
      });
  if (pairs)
    return going;
  for (std::size_t k = 0; k < n; ++k) {
    if (options_.report == Report::count)
      writeCounted(block.line(k), found[k], out);
    else if ((found[k] > 0) == (options_.report == Report::any))
      writeLine(block.line(k), out);
  }
  return true;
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
    const auto [bBegin, bEnd] = b_.coordinates(id);
    at = aFormat_.writeCoordinates(at + from, std::max(block.begins[k], bBegin),
                                   std::min(block.ends[k], bEnd));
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

} // namespace stabbing::intersect
