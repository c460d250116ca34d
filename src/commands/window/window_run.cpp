// The B records in a window around each record of A.
#include "commands/window/window.h"

#include "commands/common/block_stream.h"
#include "commands/common/command_main.h"
#include "commands/common/overlap_finder.h"
#include "support/parallel_for.h"

#include <unistd.h>

#include <algorithm>

namespace stabbing::commands {

int runWindow(const WindowOptions &options, int output, std::FILE *errors,
              const char *program) {
  const CommonOptions &common = options.common;
  std::vector<intersect::InputFile> files;
  for (const std::string &path : common.bPaths)
    files.push_back({path, formatOfInput(path, common.bFormat)});
  const bool aStrands = options.byStrand || options.strands != StrandRule::any;
  const Database b(files, options.strands != StrandRule::any,
                   support::threadsFor(common.threads));
  const FileFormat aFormat = formatOfInput(common.aPath, common.aFormat);
  const BlockAnswer answer = [&](const QueryBlock &block, OutputBuffer &out,
                                 std::size_t) {
    std::vector<RecordId> ids;
    for (std::size_t k = 0; k < block.records(); ++k) {
      ids.clear();
      const char aStrand =
          aStrands ? strandOf(block.line(k), aFormat) : noStrand;
      if (block.codes[k] >= 0) {
        const bool reversed = options.byStrand && aStrand == '-';
        const std::int64_t before = reversed ? options.right : options.left;
        const std::int64_t after = reversed ? options.left : options.right;
        sequenceOf(b.records(), block.codes[k])
            .overlap(std::max<std::int64_t>(0, block.begins[k] - before),
                     block.ends[k] + after, ids);
        if (options.strands != StrandRule::any)
          std::erase_if(ids, [&](RecordId id) {
            return !strandsMatchAsText(options.strands, aStrand, b.strand(id));
          });
        std::sort(ids.begin(), ids.end());
      }
      const std::string_view line = block.line(k);
      switch (options.report) {
      case WindowReport::pairs:
        for (const RecordId id : ids) {
          out.append(line);
          out.push('\t');
          out.append(b.records().line(id));
          out.push('\n');
        }
        break;
      case WindowReport::any:
      case WindowReport::none:
        if (ids.empty() == (options.report == WindowReport::none)) {
          out.append(line);
          out.push('\n');
        }
        break;
      case WindowReport::count:
        out.append(line);
        out.push('\t');
        out.appendNumber(static_cast<std::int64_t>(ids.size()));
        out.push('\n');
        break;
      }
    }
  };
  return streamBlocks(common, b.records(), answer, {}, output, errors, program);
}

int windowMain(int argc, const char *const *argv, const char *program) {
  return runCommand(program, [&]() -> int {
    const WindowOptions options = parseWindowOptions(argc, argv);
    if (options.common.help)
      return support::printAndFinish(program, windowUsage(program));
    return runWindow(options, STDOUT_FILENO, stderr, program);
  });
}

} // namespace stabbing::commands
