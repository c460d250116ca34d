// The depth of B records over each record of A.
#include "commands/coverage/coverage.h"

#include "commands/common/block_stream.h"
#include "commands/common/command_main.h"
#include "commands/common/overlap_finder.h"
#include "support/parallel_for.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace stabbing::commands {

namespace {

/// Bases of A at each depth; one per slot, added up at the end.
struct Histogram {
  // Grown by add as deeper depths turn up, so the size varies between slots.
  std::vector<std::int64_t> bases; // by depth
  // The denominator of the fractions. add leaves it alone; callers set it themselves.
  std::int64_t length = 0;
  void add(std::size_t depth, std::int64_t count) {
    if (bases.size() <= depth)
      bases.resize(depth + 1, 0);
    bases[depth] += count;
  }
};

// A whole of zero gives 0.0000000 instead of a division by zero.
void appendFraction(std::int64_t part, std::int64_t whole, OutputBuffer &out) {
  // In single precision, as bedtools divides: 53 of 70 is 0.7571428.
  const float fraction =
      whole > 0 ? static_cast<float>(part) / static_cast<float>(whole) : 0;
  char *at = out.room(64);
  out.commit(std::to_chars(at, at + 64, static_cast<double>(fraction),
                           std::chars_format::fixed, 7)
                 .ptr);
}

/// The depth steps of the records ids over [begin, end): (position, +1 or
/// -1), in order of position.
void depthSteps(const intersect::IndexedRecords &b,
                const std::vector<RecordId> &ids, std::int64_t begin,
                std::int64_t end,
                std::vector<std::pair<std::int64_t, int>> &steps) {
  steps.clear();
  for (const RecordId id : ids) {
    const auto [bBegin, bEnd] = b.span(id);
    // Clipped to A's record, so no step lies outside it. For A [10, 20) with B [5, 15) and [12,
    // 30) the steps are (10, +1), (12, +1), (15, -1), (20, -1).
    steps.emplace_back(std::max(begin, bBegin), 1);
    steps.emplace_back(std::min(end, bEnd), -1);
  }
  // Pairs sort by position, then by step, so at one position -1 comes before +1: a record ending
  // where another starts is closed first.
  std::sort(steps.begin(), steps.end());
}

// Writes the chosen report for one block at a time. Working storage is local to each call of
// answer, and the only member that changes is totals_, where a call touches its own slot alone.
class CoverageAnswer {
public:
  // Keeps a reference to finder, which must outlive this object. slots must exceed every slot
  // number later passed to answer, since totals_ is indexed without a check.
  CoverageAnswer(const CoverageOptions &options, const OverlapFinder &finder,
                 std::size_t slots)
      : report_(options.report), finder_(finder), totals_(slots) {}

  void answer(const QueryBlock &block, OutputBuffer &out,
              std::size_t slot) const {
    // Declared outside the loop so their memory is reused from record to record; each is emptied
    // or reset before it is filled again.
    std::vector<RecordId> ids;
    std::vector<std::pair<std::int64_t, int>> steps;
    Parts parts;
    Histogram record;
    for (std::size_t k = 0; k < block.records(); ++k) {
      // When every overlap counts, the index gives the number without listing the records. With a
      // strand rule or fraction, the list from find has to be filtered and counted instead.
      if (report_ == CoverageReport::counts && finder_.everyOverlapCounts()) {
        out.append(block.line(k));
        out.push('\t');
        out.appendNumber(finder_.countAll(block, k));
        out.push('\n');
        continue;
      }
      finder_.find(block, k, ids);
      const std::int64_t begin = block.begins[k], end = block.ends[k];
      const std::string_view line = block.line(k);
      if (report_ == CoverageReport::counts) {
        out.append(line);
        out.push('\t');
        out.appendNumber(static_cast<std::int64_t>(ids.size()));
        out.push('\n');
        continue;
      }
      if (report_ == CoverageReport::summary) {
        // Overlapping B records count separately, but their shared bases once: A [0, 100) with B
        // [0, 30) and [20, 50) writes 2, 50, 100 and 0.5000000.
        coveredParts(finder_.database().records(), ids, begin, end, parts);
        const std::int64_t covered = basesOf(parts);
        out.append(line);
        out.push('\t');
        out.appendNumber(static_cast<std::int64_t>(ids.size()));
        out.push('\t');
        out.appendNumber(covered);
        out.push('\t');
        out.appendNumber(end - begin);
        out.push('\t');
        appendFraction(covered, end - begin, out);
        out.push('\n');
        continue;
      }
      depthSteps(finder_.database().records(), ids, begin, end, steps);
      if (report_ == CoverageReport::perBase) {
        writePerBase(line, begin, end, steps, out);
        continue;
      }
      // Drops the previous record's depths, leaving only an empty entry for depth 0.
      record.bases.assign(1, 0);
      record.length = end - begin;
      std::int64_t at = begin;
      std::size_t depth = 0;
      // Each step closes the stretch since the last one at the depth held until then. For the
      // steps (10, +1), (12, +1), (15, -1), (20, -1) over [10, 20), depth 1 gets 2 + 5 = 7 bases
      // and depth 2 gets 3, which add up to the length of 10.
      for (const auto &[position, step] : steps) {
        record.add(depth, position - at);
        at = position;
        depth =
            static_cast<std::size_t>(static_cast<std::int64_t>(depth) + step);
      }
      // The rest after the last step. With no steps at all, this puts the whole record at depth 0.
      record.add(depth, end - at);
      Histogram &total = totals_[slot];
      total.length += record.length;
      for (std::size_t d = 0; d < record.bases.size(); ++d) {
        // Steps at the same position add stretches of zero bases, so a depth can have an entry
        // without a base; it gets no line.
        if (record.bases[d] == 0)
          continue;
        total.add(d, record.bases[d]);
        writeDepth(line, d, record.bases[d], record.length, out);
      }
    }
  }

  /// The "all" lines of -hist.
  void writeTotals(OutputBuffer &out) const {
    if (report_ != CoverageReport::histogram)
      return;
    Histogram all;
    // Slots may have reached different depths; add widens the sum as needed. The result does not
    // depend on which slot answered which block.
    for (const Histogram &total : totals_) {
      all.length += total.length;
      for (std::size_t d = 0; d < total.bases.size(); ++d)
        all.add(d, total.bases[d]);
    }
    for (std::size_t d = 0; d < all.bases.size(); ++d)
      if (all.bases[d] > 0)
        writeDepth("all", d, all.bases[d], all.length, out);
  }

private:
  static void writeDepth(std::string_view first, std::size_t depth,
                         std::int64_t bases, std::int64_t length,
                         OutputBuffer &out) {
    out.append(first);
    out.push('\t');
    out.appendNumber(static_cast<std::int64_t>(depth));
    out.push('\t');
    out.appendNumber(bases);
    out.push('\t');
    out.appendNumber(length);
    out.push('\t');
    appendFraction(bases, length, out);
    out.push('\n');
  }

  static void
  writePerBase(std::string_view line, std::int64_t begin, std::int64_t end,
               const std::vector<std::pair<std::int64_t, int>> &steps,
               OutputBuffer &out) {
    std::size_t next = 0;
    std::int64_t depth = 0;
    for (std::int64_t position = begin; position < end; ++position) {
      // Steps at the position itself are applied before its line is written. Ends are exclusive,
      // so a -1 at 15 already lowers the depth of base 15. next only moves forward, so the steps
      // are passed over once per record.
      while (next < steps.size() && steps[next].first <= position)
        depth += steps[next++].second;
      out.append(line);
      out.push('\t');
      out.appendNumber(position - begin + 1);
      out.push('\t');
      out.appendNumber(depth);
      out.push('\n');
    }
  }

  CoverageReport report_;
  const OverlapFinder &finder_;
  // Written by one slot's answers at a time; read once every block is done.
  mutable std::vector<Histogram> totals_;
};

} // namespace

// finder refers to b and rule, and coverage to finder, so they are made in this order and stay
// alive here until streamBlocks returns.
int runCoverage(const CoverageOptions &options, int output, std::FILE *errors,
                const char *program) {
  const CommonOptions &common = options.common;
  const std::vector<intersect::InputFile> files = bFilesOf(common);
  const Database b(files, common.strands != StrandRule::any,
                   support::threadsFor(common.threads));
  const OverlapRule rule(common.fractions);
  const OverlapFinder finder(b, common.strands, rule,
                             formatOfInput(common.aPath, common.aFormat));
  const CoverageAnswer coverage(options, finder, blockSlots(common));
  return streamBlocks(
      common, b.records(),
      [&](const QueryBlock &block, OutputBuffer &out, std::size_t slot) {
        coverage.answer(block, out, slot);
      },
      [&](OutputBuffer &out) { coverage.writeTotals(out); }, output, errors,
      program);
}

int coverageMain(int argc, const char *const *argv, const char *program) {
  return commandMain(argc, argv, program, parseCoverageOptions, coverageUsage,
                     runCoverage);
}

} // namespace stabbing::commands
