// Cutting A's records by the B records that count.
#include "commands/subtract/subtract.h"

#include "commands/common/block_stream.h"
#include "commands/common/command_main.h"
#include "commands/common/overlap_finder.h"
#include "support/parallel_for.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace stabbing::commands {

namespace {

/// -N's test, as bedtools makes it: the bases covered over A's length in
/// double precision against -f read in single precision, so that a total
/// of exactly 0.3 of A does not reach -f 0.3 (0.3f is a little more), while
/// one of 0.5 reaches -f 0.5.
class TotalFraction {
public:
  explicit TotalFraction(const std::optional<std::string> &fraction)
      : fraction_(fraction ? std::strtof(fraction->c_str(), nullptr) : 0) {}
  bool enough(std::int64_t covered, std::int64_t length) const {
    return covered > 0 &&
           static_cast<double>(covered) / static_cast<double>(length) >=
               static_cast<double>(fraction_);
  }

private:
  float fraction_;
};

} // namespace

int runSubtract(const SubtractOptions &options, int output, std::FILE *errors,
                const char *program) {
  const CommonOptions &common = options.common;
  const std::vector<intersect::InputFile> files = bFilesOf(common);
  const Database b(files, common.strands != StrandRule::any,
                   support::threadsFor(common.threads));
  const RecordFormat aFormat(formatOfInput(common.aPath, common.aFormat));
  // -N asks -f of all the B records together, not of each.
  FractionOptions each = common.fractions;
  if (options.removal == Removal::wholeByTotal && !each.reciprocal)
    each.ofA.reset();
  const OverlapRule eachRule(each);
  const TotalFraction total(common.fractions.ofA);
  const OverlapFinder finder(b, common.strands, eachRule, aFormat.format());
  const BlockAnswer answer = [&](const QueryBlock &block, OutputBuffer &out,
                                 std::size_t) {
    std::vector<RecordId> ids;
    Parts covered;
    for (std::size_t k = 0; k < block.records(); ++k) {
      if (options.removal == Removal::whole && finder.everyOverlapCounts()) {
        if (!finder.anyAll(block, k)) {
          out.append(block.line(k));
          out.push('\n');
        }
        continue;
      }
      finder.find(block, k, ids);
      const std::int64_t begin = block.begins[k], end = block.ends[k];
      if (ids.empty()) {
        out.append(block.line(k));
        out.push('\n');
        continue;
      }
      if (options.removal == Removal::whole)
        continue;
      coveredParts(b.records(), ids, begin, end, covered);
      if (options.removal == Removal::wholeByTotal) {
        if (!total.enough(basesOf(covered), end - begin)) {
          out.append(block.line(k));
          out.push('\n');
        }
        continue;
      }
      if (block.zeroLength[k]) {
        // bedtools never cuts a zero-length record: it stays whole unless
        // all of it, widened, is covered.
        if (basesOf(covered) < end - begin) {
          out.append(block.line(k));
          out.push('\n');
        }
        continue;
      }
      std::int64_t from = begin;
      for (const auto &[coveredFrom, coveredTo] : covered) {
        if (coveredFrom > from) {
          appendWithCoordinates(block, k, aFormat, from, coveredFrom, out);
          out.push('\n');
        }
        from = coveredTo;
      }
      if (from < end) {
        appendWithCoordinates(block, k, aFormat, from, end, out);
        out.push('\n');
      }
    }
  };
  return streamBlocks(common, b.records(), answer, {}, output, errors, program);
}

int subtractMain(int argc, const char *const *argv, const char *program) {
  return commandMain(argc, argv, program, parseSubtractOptions, subtractUsage,
                     runSubtract);
}

} // namespace stabbing::commands
