// BlockAnswerer: the output lines of one block of A, in A's order.
#ifndef STABBING_INTERSECT_BLOCK_ANSWER_H
#define STABBING_INTERSECT_BLOCK_ANSWER_H

#include "intersect/answer_writer.h"
#include "intersect/indexed_records.h"
#include "intersect/intersect_options.h"
#include "intersect/output_sink.h"
#include "intersect/overlap_rules.h"
#include "intersect/query_block.h"

#include <functional>

namespace stabbing::intersect {

/// Answers blocks of A against the indexed B records in the mode the
/// options ask for. Holds references to both, which must outlive it, and
/// nothing else that changes: one answerer serves every thread. Counting
/// and -u/-v where every overlap found counts ask the index for counts and
/// yes-or-no answers (O(log n) a record, whatever the overlaps); every
/// other mode lists the overlaps of each record, O(log n + overlaps), in
/// B's order, and hands them to the AnswerWriter.
class BlockAnswerer {
public:
  BlockAnswerer(const IndexedRecords &b, const IntersectOptions &options,
                const RecordFormat &aFormat);

  /// Called when out holds at least `next` bytes (spillBytes at first): may
  /// write out's lines and empty it, and sets next to the size at which to
  /// be called again; false stops the answer.
  using Spill = std::function<bool(OutputBuffer &out, std::size_t &next)>;
  static constexpr std::size_t spillBytes = std::size_t{1} << 17;

  /// Appends the output lines of block's parsed records to out. With spill,
  /// out is handed to it as it grows, so that one block's output need not be
  /// held whole. False when spill returned false.
  bool answer(const QueryBlock &block, OutputBuffer &out,
              const Spill &spill = {}) const;

private:
  void answerByCounts(const QueryBlock &block, OutputBuffer &out) const;
  bool answerByListing(const QueryBlock &block, OutputBuffer &out,
                       const Spill &spill) const;
  /// The view of B's record id; record holds its parsed extras.
  RecordView viewOf(RecordId id, IntervalRecord &record) const;
  QueryView queryOf(const QueryBlock &block, std::size_t k,
                    IntervalRecord &record) const;
  /// Calls ask(index, from, to) for each run [from, to) of at most longest
  /// of the block's records on one sequence that B holds.
  template <class Ask>
  void forEachRun(const QueryBlock &block, std::size_t longest, Ask ask) const;

  const IndexedRecords &b_;
  const IntersectOptions &options_;
  RecordFormat aFormat_;
  OverlapRules rules_;
  AnswerWriter writer_;
  bool byCounts_; // the index's counts and yes-or-no answers suffice
  bool parseB_;   // B's lines are parsed again for extras or extents
};

} // namespace stabbing::intersect

#endif
