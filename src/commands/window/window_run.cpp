// The B records in a window around each record of A.
#include "commands/window/window.h"

#include "commands/common/block_stream.h"
#include "commands/common/command_main.h"
#include "commands/common/overlap_finder.h"
#include "support/parallel_for.h"

#include <algorithm>

namespace stabbing::commands {

namespace {

/// The line -u, -v or -c writes for an A record with `found` B records in
/// its window.
void writeCounted(std::string_view line, std::int64_t found,
                  WindowReport report, OutputBuffer &out) {
  // A count is written for each record, zero included. For the other reports the test pairs two
  // truths: with none, found 0 gives true == true and the line is written; otherwise found 3 gives
  // false == false and it is written too. The caller must not pass pairs, which has its own output
  // loop.
  if (report == WindowReport::count) {
    out.append(line);
    out.push('\t');
    out.appendNumber(found);
    out.push('\n');
  } else if ((found == 0) == (report == WindowReport::none)) {
    out.append(line);
    out.push('\n');
  }
}

} // namespace

int runWindow(const WindowOptions &options, int output, std::FILE *errors,
              const char *program) {
  const CommonOptions &common = options.common;
  const std::vector<intersect::InputFile> files = bFilesOf(common);
  // A's strand is needed to turn the window as well as to apply the strand rule, but B's is read
  // by the rule alone, so byStrand by itself asks for no B strands.
  const bool aStrands = options.byStrand || options.strands != StrandRule::any;
  const Database b(files, options.strands != StrandRule::any,
                   support::threadsFor(common.threads));
  const FileFormat aFormat = formatOfInput(common.aPath, common.aFormat);
  const BlockAnswer answer = [&](const QueryBlock &block, OutputBuffer &out,
                                 std::size_t) {
    std::vector<RecordId> ids;
    for (std::size_t k = 0; k < block.records(); ++k) {
      // Must happen for each record: one whose code is negative skips the search, and would
      // otherwise report the hits of the record before it.
      ids.clear();
      const char aStrand =
          aStrands ? strandOf(block.line(k), aFormat) : noStrand;
      if (block.codes[k] >= 0) {
        // bedtools reads every strand but + as -, none and "." too.
        const bool reversed = options.byStrand && aStrand != '+';
        // With left 10 and right 2, an A record on '-' swaps them: 2 before and 10 after.
        const std::int64_t before = reversed ? options.right : options.left;
        const std::int64_t after = reversed ? options.left : options.right;
        const IntervalIndex::Sequence sequence =
            sequenceOf(b.records(), block.codes[k]);
        // A window reaching past the start of the sequence is cut there: begin 30 with 100 before
        // gives 0, not -70.
        const std::int64_t from =
            std::max<std::int64_t>(0, block.begins[k] - before);
        const std::int64_t to = block.ends[k] + after;
        // The index counts without regard to strand, so this shortcut holds only when no strand
        // rule applies.
        if (options.report != WindowReport::pairs &&
            options.strands == StrandRule::any) {
          // Counts and yes-or-no answers without listing the records.
          const std::int64_t found =
              options.report == WindowReport::count
                  ? sequence.countOverlap(from, to)
                  : std::int64_t{sequence.anyOverlap(from, to)};
          // anyOverlap yields just 0 or 1, which is enough because reports other than count test
          // found against zero.
          writeCounted(block.line(k), found, options.report, out);
          continue;
        }
        sequence.overlap(from, to, ids);
        if (options.strands != StrandRule::any)
          std::erase_if(ids, [&](RecordId id) {
            return !strandsMatchAsText(options.strands, aStrand, b.strand(id));
          });
        // Writes the B records of a pair list in id order, whatever order the index found them in.
        std::sort(ids.begin(), ids.end());
      }
      const std::string_view line = block.line(k);
      if (options.report != WindowReport::pairs) {
        writeCounted(line, static_cast<std::int64_t>(ids.size()),
                     options.report, out);
        continue;
      }
      for (const RecordId id : ids) {
        out.append(line);
        out.push('\t');
        out.append(b.records().line(id));
        out.push('\n');
      }
    }
  };
  return streamBlocks(common, b.records(), answer, {}, output, errors, program);
}

int windowMain(int argc, const char *const *argv, const char *program) {
  return commandMain(argc, argv, program, parseWindowOptions, windowUsage,
                     runWindow);
}

} // namespace stabbing::commands
