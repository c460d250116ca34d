// The nearest B records of each A record, written as bedtools writes them.
#include "commands/closest/closest.h"

#include "commands/closest/nearest_finder.h"
#include "commands/common/block_stream.h"
#include "commands/common/command_main.h"
#include "commands/common/strand.h"
#include "support/parallel_for.h"

#include <algorithm>
#include <memory>

namespace stabbing::commands {

namespace {

/// What bedtools writes in place of B's line when nothing is near: "." for
/// names, -1 for coordinates and scores, in B's layout (that of the first
/// -b file's first record).
std::string placeholderOf(const Database &b) {
  const intersect::IndexedRecords &records = b.records();
  const FileFormat format = b.files().front().format;
  std::size_t fields = 3;
  if (const std::string_view line = records.firstFileFirstLine();
      !line.empty()) {
    fields = 1 + static_cast<std::size_t>(
                     std::count(line.begin(), line.end(), '\t'));
  }
  std::vector<std::string> parts(fields, ".");
  if (format == FileFormat::gff) {
    parts.resize(std::max<std::size_t>(fields, 9), ".");
    parts[3] = parts[4] = "-1";
  } else {
    parts[1] = parts[2] = "-1";
    // BED5, BED6 and BED12 have a score; other widths are BED3 and more.
    if (format == FileFormat::bed &&
        (fields == 5 || fields == 6 || fields == 12))
      parts[4] = "-1";
  }
  std::string text;
  for (const std::string &part : parts)
    text += (text.empty() ? "" : "\t") + part;
  return text;
}

/// The first field of a line: the sequence, in every format read.
std::string_view sequenceOfLine(std::string_view line) {
  return line.substr(0, line.find('\t'));
}

} // namespace

int runClosest(const ClosestOptions &options, int output, std::FILE *errors,
               const char *program) {
  const CommonOptions &common = options.common;
  const std::vector<intersect::InputFile> files = bFilesOf(common);
  const unsigned threads = support::threadsFor(common.threads);
  const bool strands =
      common.strands != StrandRule::any || options.signing == Signing::byB;
  // -mdb each: a database per file, so that a file's nearest are found
  // without walking past the others'.
  std::vector<std::unique_ptr<Database>> databases;
  if (options.eachFile && files.size() > 1)
    for (const intersect::InputFile &file : files)
      databases.push_back(std::make_unique<Database>(
          std::vector<intersect::InputFile>{file}, strands, threads));
  else
    databases.push_back(std::make_unique<Database>(files, strands, threads));
  std::vector<NearestFinder> finders;
  for (const auto &database : databases)
    finders.emplace_back(options, *database);
  const std::string placeholder = placeholderOf(*databases.front());
  const bool fileColumn = files.size() > 1;
  const bool distanceColumn =
      options.distance || options.signing != Signing::none;
  const auto fileLabel = [&](std::size_t file) {
    if (!options.names.empty())
      return options.names[file];
    if (options.fileNames)
      return common.bPaths[file];
    return std::to_string(file + 1);
  };
  const FileFormat aFormat = formatOfInput(common.aPath, common.aFormat);
  const bool aStrands =
      common.strands != StrandRule::any || options.signing == Signing::byA;
  const BlockAnswer answer = [&](const QueryBlock &block, OutputBuffer &out,
                                 std::size_t) {
    std::vector<NearestRecord> found;
    for (std::size_t k = 0; k < block.records(); ++k) {
      const std::string_view line = block.line(k);
      const char aStrand = aStrands ? strandOf(line, aFormat) : noStrand;
      bool any = false;
      for (std::size_t d = 0; d < databases.size(); ++d) {
        found.clear();
        // The block's codes are the first database's.
        const std::int64_t code =
            d == 0 ? block.codes[k]
                   : databases[d]->records().codeOf(sequenceOfLine(line));
        finders[d].find(code, block.begins[k], block.ends[k], aStrand, found);
        for (const NearestRecord &nearest : found) {
          out.append(line);
          out.push('\t');
          if (fileColumn) {
            const std::size_t file =
                databases.size() > 1
                    ? d
                    : databases[d]->records().fileOf(nearest.id) - 1;
            out.append(fileLabel(file));
            out.push('\t');
          }
          out.append(databases[d]->records().line(nearest.id));
          if (distanceColumn) {
            out.push('\t');
            out.appendNumber(nearest.distance);
          }
          out.push('\n');
        }
        any = any || !found.empty();
      }
      if (!any) {
        out.append(line);
        out.append(fileColumn ? "\t.\t" : "\t");
        out.append(placeholder);
        if (distanceColumn)
          out.append("\t-1");
        out.push('\n');
      }
    }
  };
  return streamBlocks(common, databases.front()->records(), answer, {}, output,
                      errors, program);
}

int closestMain(int argc, const char *const *argv, const char *program) {
  return commandMain(argc, argv, program, parseClosestOptions, closestUsage,
                     runClosest);
}

} // namespace stabbing::commands
