// The command line: bedtools' option names, single dash, plus the
// project's own options with two.
#include "intersect/intersect_options.h"

#include "intersect/indexed_records.h"
#include "intersect/overlap_fraction.h"
#include "support/option_reader.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace stabbing::intersect {

namespace {

FileFormat formatNamed(std::string_view option, std::string_view name) {
  if (const auto format = formatByName(name))
    return *format;
  throw std::invalid_argument(std::string(option) + " '" + std::string(name) +
                              "': expected bed, gff, gff3, gtf or tsv");
}

/// A file name as given, with bedtools' "stdin" read as "-".
std::string inputPath(std::string_view given) {
  return given == "stdin" ? "-" : std::string(given);
}

/// Standard input can be read once: by -a or by one -b.
void checkStandardInput(const IntersectOptions &options) {
  const auto fromB =
      std::count(options.bPaths.begin(), options.bPaths.end(), "-");
  if (options.aPath == "-" && fromB > 0)
    throw std::invalid_argument("-a and -b cannot both read standard input: "
                                "it can be read only once");
  if (fromB > 1)
    throw std::invalid_argument(
        "standard input is given twice to -b: it can be read only once");
}

} // namespace

IntersectOptions parseIntersectOptions(int argc, const char *const *argv) {
  IntersectOptions options;
  int reports = 0;
  support::OptionReader args(argc, argv);
  while (args.next()) {
    const std::string_view arg = args.argument();
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "-a") {
      if (!options.aPath.empty())
        throw std::invalid_argument("-a is given twice");
      options.aPath = inputPath(args.value());
    } else if (arg == "-b") {
      options.bPaths.push_back(inputPath(args.value()));
      // As with bedtools, several files may follow one -b.
      while (args.plainFollows())
        options.bPaths.push_back(inputPath(args.takePlain()));
    } else if (arg == "-wa") {
      options.writeA = true;
    } else if (arg == "-wb") {
      options.writeB = true;
    } else if (arg == "-c" || arg == "-u" || arg == "-v") {
      options.report = arg == "-c"   ? Report::count
                       : arg == "-u" ? Report::any
                                     : Report::none;
      ++reports;
    } else if (arg == "-f") {
      options.fraction = std::string(args.value());
      OverlapFraction(*options.fraction, false); // checks it
    } else if (arg == "-header") {
      options.header = true;
    } else if (arg == "-sorted") {
      // Accepted so that bedtools command lines run unchanged: the index
      // needs no sorted input, and sorted input answers the same.
    } else if (arg == "--bedtools") {
      options.bedtools = true;
    } else if (arg == "--threads") {
      options.threads = args.wholeNumber<unsigned>();
    } else if (arg == "--block-records") {
      options.blockRecords = args.wholeNumber<std::size_t>(1);
    } else if (arg == "--timings") {
      options.timings = true;
    } else if (arg == "--format-a") {
      options.aFormat = formatNamed(arg, args.value());
    } else if (arg == "--format-b") {
      options.bFormat = formatNamed(arg, args.value());
    } else if (args.isOption()) {
      throw std::invalid_argument("unknown option '" + std::string(arg) + "'");
    } else {
      throw std::invalid_argument("unexpected argument '" + std::string(arg) +
                                  "'");
    }
  }
  if (options.help)
    return options;
  if (options.aPath.empty() || options.bPaths.empty())
    throw std::invalid_argument("both -a FILE and -b FILE are needed");
  if (reports > 1)
    throw std::invalid_argument("-c, -u and -v exclude each other");
  // As with bedtools, -wa and -wb change nothing where A's lines are written
  // alone (-u, -v; -wa with -c), and -c cannot write B's lines.
  if (options.report == Report::count && options.writeB)
    throw std::invalid_argument("-c writes A's lines and a count: no -wb");
  checkStandardInput(options);
  const auto checkFormat = [](const std::string &path,
                              const std::optional<FileFormat> &given,
                              const char *option) {
    if (!formatOf(path, given))
      throw std::invalid_argument("the format of '" + path +
                                  "' does not follow from its name: give " +
                                  option);
  };
  checkFormat(options.aPath, options.aFormat, "--format-a");
  for (const std::string &path : options.bPaths)
    if (!IndexedRecords::isSaved(path))
      checkFormat(path, options.bFormat, "--format-b");
  return options;
}

std::optional<FileFormat> formatOf(const std::string &path,
                                   const std::optional<FileFormat> &given) {
  if (given)
    return given;
  if (path == "-")
    return FileFormat::bed;
  return formatOfPath(path);
}

std::string intersectUsage(std::string_view program) {
  return "usage: " + std::string(program) +
         R"( -a FILE -b FILE [-b FILE ...] [MODE] [options]

Reports which records of A overlap records of B, as bedtools intersect does,
with the same option names. A is read as a stream; every -b file is indexed.
Files are BED, GFF3/GTF or TSV (1-based closed: sequence, left, right) by
their names (.bed, .gff, .gff3, .gtf, .tsv, each optionally .gz) or by
--format-a/--format-b. The file - (or stdin) reads standard input, BED
unless --format-a/--format-b say otherwise; it can be read once, by -a or
by one -b. Output lines are the input lines as read. Before the first
record, a column header (a line whose first word is chrom, as in
"chrom start end") is skipped, as bedtools skips it. A -b file ending in
.sidx is a saved index that `stabbing index` wrote: the only -b, answered
as the file it was made from would be, without indexing it again.

modes (one line per overlapping pair unless said otherwise):
  (none)      the overlapping part: A's line with its coordinates replaced
  -wa         A's line
  -wb         the overlapping part of A, then B's line
  -wa -wb     A's line, then B's line
  -c          each A line once, with its number of overlaps
  -u          A's lines that overlap anything, once each
  -v          A's lines that overlap nothing
With several -b files, -wb writes the file's number (1, 2, ...) before B's
line. Overlaps of one A record come in no particular order.

options:
  -f FRACTION       an overlap must cover at least FRACTION of A's record
                    (a decimal in (0, 1], decided exactly)
  -header           write A's leading comment and track lines first
  -sorted           accepted and ignored (no sorted input is needed)
  --bedtools        bedtools' behaviour where it differs: a zero-length
                    record [p, p) is read as [p - 1, p + 1), and -f is
                    decided in single precision
  --threads N       answer blocks of A on N threads (0: one per processor;
                    fewer where the system refuses threads); the output is
                    the same, in A's order (default 1)
  --block-records N at most N records of A per block (default 4096; a
                    block also ends at about 128 KiB of text)
  --timings         the time of each phase on standard error
  --format-a NAME, --format-b NAME
                    bed, gff, gff3, gtf or tsv, whatever the file names say
  -h, --help        this text

Half-open records that only touch ([10, 20) and [20, 30)) do not overlap;
without --bedtools a zero-length record overlaps nothing.

exit status: 0 done, 1 an unreadable or malformed file or a failed write
(what was written before a malformed line of A is whole lines), 2 a bad
command line, 3 out of memory.
)";
}

} // namespace stabbing::intersect
