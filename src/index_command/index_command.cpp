// The index command: its options, and the file read and saved.
#include "index_command/index_command.h"

#include "intersect/indexed_records.h"
#include "support/option_reader.h"
#include "support/parallel_for.h"
#include "support/tool_main.h"

#include <stdexcept>

namespace stabbing::index_command {

// Every option is only stored during the loop and the checks that compare them come after it, so
// options may stand in any order and a repeated one keeps its last value. Each failure leaves as
// std::invalid_argument; no half-filled options are returned.
IndexOptions parseIndexOptions(int argc, const char *const *argv) {
  IndexOptions options;
  support::OptionReader args(argc, argv);
  while (args.next()) {
    const std::string_view arg = args.argument();
    if (arg == "-h" || arg == "--help") {
      // The loop goes on after -h, so an unknown option behind it still throws instead of showing
      // the help.
      options.help = true;
    } else if (arg == "-i") {
      options.input = std::string(args.value());
    } else if (arg == "-o") {
      options.output = std::string(args.value());
    } else if (arg == "--format") {
      const std::string_view name = args.value();
      // A name that gives no format must be refused here: left empty, it would look below as if
      // --format had not been given.
      options.format = formatByName(name);
      if (!options.format)
        throw std::invalid_argument("--format '" + std::string(name) +
                                    "': expected bed, gff, gff3, gtf or tsv");
    } else if (arg == "--bedtools") {
      options.bedtools = true;
    } else if (arg == "--threads") {
      options.threads = args.wholeNumber<unsigned>();
    } else if (args.isOption()) {
      throw std::invalid_argument("unknown option '" + std::string(arg) + "'");
    } else {
      throw std::invalid_argument("unexpected argument '" + std::string(arg) +
                                  "'");
    }
  }
  // Help comes back before the checks, so -h alone is not refused for its missing files.
  if (options.help)
    return options;
  if (options.input.empty() || options.output.empty())
    throw std::invalid_argument("both -i FILE and -o FILE.sidx are needed");
  // Both name checks run before any input is read, so a wrong name costs no indexing.
  if (!intersect::IndexedRecords::isSaved(options.output))
    throw std::invalid_argument("the output '" + options.output +
                                "' must end in .sidx, which intersect reads "
                                "as a saved index");
  if (intersect::IndexedRecords::isSaved(options.input))
    throw std::invalid_argument("the input '" + options.input +
                                "' is a saved index already");
  // An explicit --format wins over the name: "-" with --format gff stays gff, and without it
  // becomes bed.
  if (!options.format) {
    options.format = options.input == "-" ? std::optional(FileFormat::bed)
                                          : formatOfPath(options.input);
    // Past this point the format is set, which indexMain relies on when it dereferences it
    // unchecked.
    if (!options.format)
      throw std::invalid_argument("the format of '" + options.input +
                                  "' does not follow from its name: give "
                                  "--format");
  }
  return options;
}

std::string indexUsage(std::string_view program) {
  return "usage: " + std::string(program) +
         R"( -i FILE -o FILE.sidx [options]

Writes the records of an interval file as a saved index, with their lines,
so that `stabbing intersect -b FILE.sidx` (and closest, window, coverage
and subtract) answers exactly as with -b FILE, without reading and indexing
the file again: the index is mapped and read in place. The file is BED, GFF3/GTF or TSV by its name (each optionally
.gz) or by --format; - reads standard input (BED).

options:
  --format NAME   bed, gff, gff3, gtf or tsv, whatever the name says
  --bedtools      read a zero-length record [p, p) as [p - 1, p + 1), as
                  intersect --bedtools and the other commands do; intersect
                  must then be given --bedtools too. A file without
                  zero-length records serves both ways either way
  --threads N     parse and index on N threads (0: one per processor)
  -h, --help      this text

exit status: 0 done, 1 an unreadable or malformed file or a failed write,
2 a bad command line, 3 out of memory.
)";
}

// The work runs inside the function given to support::runTool, and nothing here catches, so
// exceptions from parsing, reading or saving pass to it.
int indexMain(int argc, const char *const *argv, const char *program) {
  return support::runTool(program, [&]() -> int {
    const IndexOptions options = parseIndexOptions(argc, argv);
    if (options.help)
      return support::printAndFinish(program, indexUsage(program));
    const unsigned threads =
        options.threads == 0 ? support::usableProcessors() : options.threads;
    // The input is a list of one file, read and indexed whole before save() begins.
    const intersect::IndexedRecords records({{options.input, *options.format}},
                                            options.bedtools, threads);
    // The same bedtools flag goes to the reading above and to the saving.
    records.save(options.output, options.bedtools);
    return support::exitDone;
  });
}

} // namespace stabbing::index_command
