// Answering blocks of A from the index: counts where they suffice, else
// each record's overlaps in B's order.
#include "intersect/block_answer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

namespace stabbing::intersect {

namespace {

// Turns a block of A's records into output lines, in the block's order. Depending on a choice
// fixed at construction, it either asks the index for one number or one yes-or-no a record, or
// fetches the overlapping ids, puts them through the rules and hands the accepted ones to the
// writer. Both paths walk the block with forEachRun, which passes over records whose sequence B
// lacks, so each has its own way of still giving those an answer.
std::span<const std::int64_t> span(const std::vector<std::int64_t> &column,
                                   std::size_t from, std::size_t to) {
  return std::span<const std::int64_t>(column).subspan(from, to - from);
}

} // namespace

// Cuts the block into stretches of equal code, each at most longest records, and skips those with
// a negative code. With codes 2, 2, 2, -1, 5 and longest 2, ask gets [0, 2), [2, 3) and [4, 5).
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

namespace {

BFileLabels labelsOf(const IndexedRecords &b, const IntersectOptions &options) {
  // fileOf counts files from 1, fileFormat from 0. Record 0 belongs to a later file when the first
  // has no records, and its line must not then stand for the first file.
  const bool firstHasRecords = b.size() > 0 && b.fileOf(0) == 1;
  return BFileLabels::of(options, b.fileFormat(0).format(),
                         firstHasRecords ? b.line(0) : std::string_view());
}

} // namespace

// byCounts_ and parseB_ are worked out from rules_, so rules_ has to stay declared before them.
// Counts serve only when no pairs are asked for, the rules accept every overlap and no split by
// file is needed; with a single B file the total is that file's count.
BlockAnswerer::BlockAnswerer(const IndexedRecords &b,
                             const IntersectOptions &options,
                             const RecordFormat &aFormat)
    : b_(b), options_(options), aFormat_(aFormat), rules_(options),
      writer_(options, aFormat, labelsOf(b, options)),
      byCounts_(options.report != Report::pairs && rules_.acceptsAll() &&
                !(options.countPerFile && b.fileCount() > 1)),
      parseB_(rules_.extras() != RecordFormat::Extras::none ||
              (options.writeOverlap && options.bedtools)) {
  aFormat_ = aFormat_.withExtras(rules_.extras());
}

bool BlockAnswerer::answer(const QueryBlock &block, OutputBuffer &out,
                           const Spill &spill) const {
  if (block.records() == 0)
    return true;
  // This path does not call spill: the whole block's lines gather in out.
  if (byCounts_) {
    answerByCounts(block, out);
    return true;
  }
  return answerByListing(block, out, spill);
}

void BlockAnswerer::answerByCounts(const QueryBlock &block,
                                   OutputBuffer &out) const {
  const std::size_t n = block.records();
  if (options_.report == Report::count) {
    // The index's counts, written as the AnswerWriter writes -c.
    std::vector<std::int64_t> counts(n, 0);
    // Records that forEachRun skips keep the 0 they start with and are written with it.
    forEachRun(
        block, block.records(),
        [&](const IntervalIndex &index, std::size_t from, std::size_t to) {
          index.countOverlapBatch(
              span(block.begins, from, to), span(block.ends, from, to), {},
              std::span(counts).subspan(from, to - from), 1);
        });
    for (std::size_t k = 0; k < n; ++k)
      writer_.writeCounts(block.line(k), std::span(counts).subspan(k, 1), out);
    return;
  }
  // make_unique clears the array, so skipped records read as false; a vector<bool> has no bool
  // elements for a span to point to.
  const auto any = std::make_unique<bool[]>(n);
  forEachRun(block, n,
             [&](const IntervalIndex &index, std::size_t from, std::size_t to) {
               index.anyOverlapBatch(
                   span(block.begins, from, to), span(block.ends, from, to), {},
                   std::span<bool>(any.get() + from, to - from), 1);
             });
  for (std::size_t k = 0; k < n; ++k) {
    const std::int64_t found = any[k] ? 1 : 0;
    writer_.writeCounts(block.line(k), std::span(&found, 1), out);
  }
}

RecordView BlockAnswerer::viewOf(RecordId id, IntervalRecord &record) const {
  RecordView view;
  view.line = b_.line(id);
  view.begin = view.readBegin = b_.begin(id);
  view.end = view.readEnd = b_.end(id);
  view.file = b_.fileOf(id) - 1;
  if (parseB_) {
    // The line parsed when it was read: parsing it again cannot fail.
    std::string why;
    b_.formatOf(id).withExtras(rules_.extras()).parse(view.line, record, why);
    view.readBegin = record.begin;
    view.readEnd = record.end;
    view.strand = record.strand;
    view.blocks = record.blocks;
  }
  return view;
}

QueryView BlockAnswerer::queryOf(const QueryBlock &block, std::size_t k,
                                 IntervalRecord &record) const {
  QueryView a;
  a.record.line = block.line(k);
  a.record.begin = a.record.readBegin = block.begins[k];
  a.record.end = a.record.readEnd = block.ends[k];
  a.zeroLength = block.zeroLength[k];
  // Takes back a widening by one base on each side: block positions 99 and 101 are read as 100 and
  // 100, while begin and end keep 99 and 101.
  if (a.zeroLength && options_.bedtools) {
    ++a.record.readBegin;
    --a.record.readEnd;
  }
  a.coordinatesFrom = block.coordinatesFrom[k];
  a.coordinatesTo = block.coordinatesTo[k];
  if (rules_.extras() != RecordFormat::Extras::none) {
    std::string why;
    aFormat_.parse(a.record.line, record, why);
    a.record.strand = record.strand;
    a.record.blocks = record.blocks;
  }
  return a;
}

bool BlockAnswerer::answerByListing(const QueryBlock &block, OutputBuffer &out,
                                    const Spill &spill) const {
  const std::size_t n = block.records();
  bool going = true;
  std::size_t next = spillBytes;
  std::vector<std::size_t> starts;
  std::vector<RecordId> ids;
  std::vector<Overlap> overlaps;
  IntervalRecord aRecord;
  std::vector<IntervalRecord> bRecords;
  // Records on sequences B does not hold overlap nothing.
  std::size_t answered = 0;
  // Writes the records from answered up to to with no overlaps. Called before each run and once
  // after the last, it fills the gaps forEachRun leaves, so lines stay in A's order.
  const auto answerUpTo = [&](std::size_t to) {
    IntervalRecord unused;
    for (; answered < to; ++answered) {
      overlaps.clear();
      writer_.write(queryOf(block, answered, unused), overlaps, out);
    }
  };
  // Short runs: a run's overlaps are listed whole, then each record's are
  // put in B's order and written.
  forEachRun(
      block, 64,
      [&](const IntervalIndex &index, std::size_t from, std::size_t to) {
        // forEachRun cannot be stopped, so the runs after a refused spill return here.
        if (!going)
          return;
        answerUpTo(from);
        const Hits hits = index.overlapBatch(span(block.begins, from, to),
                                             span(block.ends, from, to), {}, 1);
        // The run's hits grouped by record, by a counting sort.
        starts.assign(to - from + 1, 0);
        // Query numbers count from the run's start. Queries 2, 0, 2 in a run of three give starts
        // 0, 1, 0, 2 and, summed, 0, 1, 1, 3: record 0 owns [0, 1), record 1 nothing, record 2 [1,
        // 3).
        for (const std::int64_t query : hits.queries)
          ++starts[static_cast<std::size_t>(query) + 1];
        for (std::size_t k = 1; k < starts.size(); ++k)
          starts[k] += starts[k - 1];
        ids.resize(hits.size());
        {
          std::vector<std::size_t> at(starts.begin(), starts.end() - 1);
          for (std::size_t h = 0; h < hits.size(); ++h)
            ids[at[static_cast<std::size_t>(hits.queries[h])]++] = hits.ids[h];
        }
        for (std::size_t k = from; k < to; ++k) {
          const auto first =
              ids.begin() + static_cast<std::ptrdiff_t>(starts[k - from]);
          const auto last =
              ids.begin() + static_cast<std::ptrdiff_t>(starts[k - from + 1]);
          std::sort(first, last);
          const QueryView a = queryOf(block, k, aRecord);
          overlaps.clear();
          // Grown before the views are made, so that the records stay put while overlaps collects
          // views that go with them.
          if (bRecords.size() < static_cast<std::size_t>(last - first))
            bRecords.resize(static_cast<std::size_t>(last - first));
          std::size_t used = 0;
          for (auto id = first; id != last; ++id) {
            Overlap overlap{viewOf(*id, bRecords[used]), 0};
            if (rules_.accepts(a.record, overlap.b, overlap.bases)) {
              overlaps.push_back(overlap);
              // used moves only past an accepted overlap, so the next candidate takes over a
              // rejected one's record.
              ++used;
            }
          }
          writer_.write(a, overlaps, out);
          // Tested after a whole record, so spill is not handed a partly written one. An empty
          // spill counts as false here, and out simply grows.
          if (spill && out.size() >= next && !(going = spill(out, next))) {
            answered = n;
            return;
          }
        }
        answered = to;
      });
  if (going)
    answerUpTo(n);
  return going;
}

} // namespace stabbing::intersect
