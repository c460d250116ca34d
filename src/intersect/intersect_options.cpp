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

// Turns the value of --format-a or --format-b into a FileFormat. The option's name is passed in
// only for the message, so that the user sees which of the two was wrong.
FileFormat formatNamed(std::string_view option, std::string_view name) {
  // The optional is empty for a name formatByName does not know, and control then falls through to
  // the throw: the function never returns without a format.
  if (const auto format = formatByName(name))
    return *format;
  throw std::invalid_argument(std::string(option) + " '" + std::string(name) +
                              "': expected bed, gff, gff3, gtf, tsv or vcf");
}

/// A file name as given, with bedtools' "stdin" read as "-".
std::string inputPath(std::string_view given) {
  // Mapping the word here leaves one spelling of standard input: checkStandardInput and formatOf
  // compare with "-" alone. A file really named stdin can still be given as ./stdin.
  return given == "stdin" ? "-" : std::string(given);
}

/// bedtools intersect's options this tool does not have yet: refused as
/// such, never as unknown, with whether they take a value.
struct Unsupported {
  std::string_view name;
  bool takesValue;
};
constexpr Unsupported unsupported[] = {
    {"-abam", true}, {"-ubam", false}, {"-bed", false}, {"-nobuf", false}};

// Compares whole names, so an option that merely begins like one in the table is not matched. The
// pointer is into the constant table and stays valid for the whole run; null means the name is not
// there.
const Unsupported *findUnsupported(std::string_view name) {
  for (const Unsupported &option : unsupported)
    if (option.name == name)
      return &option;
  return nullptr;
}

/// Options that several values may follow ("-b F1 F2", "-names x y").
void takeValues(support::OptionReader &args, std::vector<std::string> &into,
                bool paths) {
  // Appends to what is already there, so "-b F1 -b F2" and "-b F1 F2" give the same list in the
  // same order. That order matters later: names are paired with files by position.
  const auto take = [&](std::string_view value) {
    into.push_back(paths ? inputPath(value) : std::string(value));
  };
  // One value is taken before plainFollows is asked, so plainFollows decides only about the second
  // and later ones.
  take(args.value());
  while (args.plainFollows())
    take(args.takePlain());
}

/// Standard input can be read once: by -a or by one -b.
void checkStandardInput(const IntersectOptions &options) {
  // Relies on inputPath having run on each path: "-b stdin -b -" is stored as two "-" and counts
  // as 2.
  const auto fromB =
      std::count(options.bPaths.begin(), options.bPaths.end(), "-");
  // This test comes first, so a command line that gives "-" to -a and twice to -b is told about
  // the clash with -a.
  if (options.aPath == "-" && fromB > 0)
    throw std::invalid_argument("-a and -b cannot both read standard input: "
                                "it can be read only once");
  if (fromB > 1)
    throw std::invalid_argument(
        "standard input is given twice to -b: it can be read only once");
}

} // namespace

// Works in two passes. The loop stores each option and checks only what one argument can show by
// itself; the rules between options come after it, so the order on the command line does not
// matter to them. An error in the loop is thrown at once, even when --help stands further on.
IntersectOptions parseIntersectOptions(int argc, const char *const *argv) {
  IntersectOptions options;
  // These count occurrences within each group of options that exclude each other. The fields alone
  // could not show a conflict, since a later option overwrites an earlier one: after "-c -u"
  // report is just any, but reports is 2.
  int reports = 0, joins = 0, strands = 0;
  support::OptionReader args(argc, argv);
  while (args.next()) {
    const std::string_view arg = args.argument();
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "-a") {
      // An empty aPath stands for "not given yet". An empty name after -a therefore leaves it
      // unset and is refused below as missing.
      if (!options.aPath.empty())
        throw std::invalid_argument("-a is given twice");
      options.aPath = inputPath(args.value());
    } else if (arg == "-b") {
      // As with bedtools, several files may follow one -b.
      takeValues(args, options.bPaths, true);
    } else if (arg == "-names") {
      // Labels are kept literally: with false, a label "stdin" is not turned into "-".
      takeValues(args, options.names, false);
    } else if (arg == "-filenames") {
      options.fileNames = true;
    } else if (arg == "-sortout") {
      options.sortOut = true;
    } else if (arg == "-wo" || arg == "-wao" || arg == "-loj") {
      // The three join modes are told apart by two flags on top of writing both lines: -wo sets
      // writeOverlap only, -loj sets leftJoin only, and -wao sets both.
      options.writeA = options.writeB = true;
      options.writeOverlap = arg != "-loj";
      options.leftJoin = arg != "-wo";
      ++joins;
    } else if (arg == "-s" || arg == "-S") {
      // A second strand option would overwrite the first here; the count is what lets the check
      // after the loop refuse the pair.
      options.strand = arg == "-s" ? StrandRule::same : StrandRule::opposite;
      ++strands;
    } else if (arg == "-F") {
      options.fractionB = std::string(args.value());
      // The temporary is dropped at once; the option keeps the text as given. Building it here
      // brings a bad fraction to light while the command line is read, before a file is opened.
      OverlapFraction(*options.fractionB, false, "-F"); // checks it
    } else if (arg == "-r") {
      options.reciprocal = true;
    } else if (arg == "-e") {
      options.either = true;
    } else if (arg == "-split") {
      options.split = true;
    } else if (arg == "-g") {
      options.genome = std::string(args.value());
    } else if (arg == "-nonamecheck") {
      // Sequence names are compared as they are written: nothing to check.
    } else if (arg == "-iobuf") {
      // A buffer size for bedtools' reader; the readers here size their own.
      args.value();
    } else if (arg == "-C") {
      // Shares Report::count with -c and differs by countPerFile alone, so whatever tests for
      // count, such as the refusal of -wb below, covers -C too.
      options.report = Report::count;
      options.countPerFile = true;
      ++reports;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--version") {
      options.version = true;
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
      OverlapFraction(*options.fraction, false, "-f"); // checks it
    } else if (arg == "-header") {
      options.header = true;
    } else if (arg == "-sorted") {
      options.sorted = true;
    } else if (arg == "--bedtools") {
      options.bedtools = true;
    } else if (arg == "--threads") {
      // 0 is a meaningful value here, unlike for --block-records below: runIntersect replaces it
      // by the number of usable processors.
      options.threads = args.wholeNumber<unsigned>();
    } else if (arg == "--block-records") {
      options.blockRecords = args.wholeNumber<std::size_t>(1);
    } else if (arg == "--timings") {
      options.timings = true;
    } else if (arg == "--format-a") {
      options.aFormat = formatNamed(arg, args.value());
    } else if (arg == "--format-b") {
      // One format serves all the -b files read as text; there is no way to give each its own, so
      // files of mixed formats have to be told apart by their names.
      options.bFormat = formatNamed(arg, args.value());
    } else if (findUnsupported(arg) != nullptr) {
      // Must stand before the isOption branch, which would otherwise call these names unknown.
      throw std::invalid_argument(std::string(arg) + " is not supported yet");
    } else if (args.isOption()) {
      throw std::invalid_argument("unknown option '" + std::string(arg) + "'");
    } else {
      // Reached by a stray word that no option took: in "-a a.bed b.bed" the second name ends
      // here, while in "-b a.bed b.bed" takeValues takes it as another file.
      throw std::invalid_argument("unexpected argument '" + std::string(arg) +
                                  "'");
    }
  }
  // Leaves before the checks below, so that --help or --version works without -a and -b. The other
  // fields are unchecked in that case, and intersectMain looks at these two first.
  if (options.help || options.version)
    return options;
  if (options.aPath.empty() || options.bPaths.empty())
    throw std::invalid_argument("both -a FILE and -b FILE are needed");
  if (reports > 1)
    throw std::invalid_argument("-c, -C, -u and -v exclude each other");
  // -wa and -wb are not counted, so they may stand beside a join mode, which sets both anyway.
  // Past this check a join mode implies Report::pairs.
  if (joins > 1 || (joins > 0 && reports > 0))
    throw std::invalid_argument(
        "-wo, -wao and -loj exclude each other and -c, -C, -u and -v");
  if (strands > 1)
    throw std::invalid_argument("-s and -S exclude each other");
  // bedtools' own rules for the fractions.
  if (options.reciprocal && options.fractionB)
    throw std::invalid_argument("-r must be used solely with -f, not -F");
  // -e with -f alone passes, and so does -e without any fraction; only -e with -F and no -f is
  // refused.
  if (options.either && options.fractionB && !options.fraction)
    throw std::invalid_argument("-e must be used with -f");
  // Can only be checked once the loop is done, as -names may come before the -b files it labels.
  // An empty list means no labels were given and passes.
  if (!options.names.empty() && options.names.size() != options.bPaths.size())
    throw std::invalid_argument(
        "-names gives " + std::to_string(options.names.size()) + " names for " +
        std::to_string(options.bPaths.size()) +
        " -b files: one each is needed");

  // As with bedtools, -wa and -wb change nothing where A's lines are written
  // alone (-u, -v; -wa with -c), and -c cannot write B's lines.
  if (options.report == Report::count && options.writeB)
    throw std::invalid_argument("-c writes A's lines and a count: no -wb");
  checkStandardInput(options);
  // Makes sure that formatOf yields a value for the path. runIntersect dereferences that result
  // for A without testing it, so this check must not be dropped or moved behind the run.
  const auto checkFormat = [](const std::string &path,
                              const std::optional<FileFormat> &given,
                              const char *option) {
    // Goes by the name only, and only when no format was given. It comes before the general check
    // so that a BAM file gets its own message instead of the advice to name a format.
    if (!given && (path.ends_with(".bam") || path.ends_with(".BAM")))
      throw std::invalid_argument("'" + path +
                                  "': BAM input is not supported yet");
    if (!formatOf(path, given))
      throw std::invalid_argument("the format of '" + path +
                                  "' does not follow from its name: give " +
                                  option);
  };
  checkFormat(options.aPath, options.aFormat, "--format-a");
  // A saved index is not read as text, so its name need not tell a format.
  for (const std::string &path : options.bPaths)
    if (!IndexedRecords::isSaved(path))
      checkFormat(path, options.bFormat, "--format-b");
  // As bedtools refuses it: VCF records have no strand.
  const auto isVcf = [](const std::string &path,
                        const std::optional<FileFormat> &given) {
    // An empty optional compares unequal to vcf, so a path without a known format gives false here
    // instead of failing.
    return formatOf(path, given) == FileFormat::vcf;
  };
  if (options.strand != StrandRule::any) {
    // One VCF file among A and the -b files is enough for refusal. isSaved is asked first, so that
    // a saved index is not judged by its name.
    bool vcf = isVcf(options.aPath, options.aFormat);
    for (const std::string &path : options.bPaths)
      vcf = vcf ||
            (!IndexedRecords::isSaved(path) && isVcf(path, options.bFormat));
    if (vcf)
      throw std::invalid_argument(
          "-s and -S need strands, which VCF records do not have");
  }
  // Here both paths are present, each text file has a format, and at most one mode of each
  // excluding group is set; the run builds on this without checking again.
  return options;
}

// The order of the tests is the order of precedence: a given format wins even for standard input,
// so "-a - --format-a vcf" reads VCF.
std::optional<FileFormat> formatOf(const std::string &path,
                                   const std::optional<FileFormat> &given) {
  if (given)
    return given;
  // Has to come before the look at the name, since "-" has no ending to go by.
  if (path == "-")
    return FileFormat::bed;
  return formatOfPath(path);
}

// The text is a raw string: line breaks and indentation are printed exactly as they stand, and a
// closing parenthesis directly followed by a double quote would end it early. The program's name
// is joined in front, so the literal begins with the space after it.
std::string intersectUsage(std::string_view program) {
  return "usage: " + std::string(program) +
         R"( -a FILE -b FILE [-b FILE ...] [MODE] [options]

Reports which records of A overlap records of B, as bedtools intersect does,
<<<<<<< HEAD
with the same option names and output. A is read as a stream; every -b file
is indexed, or with -sorted read beside A in one sweep. Files are BED (BED12
with -split), GFF3/GTF, VCF or TSV (1-based closed: sequence, left, right)
by their names (.bed, .gff, .gff3, .gtf, .vcf, .tsv, each optionally .gz,
bgzip's too) or by --format-a/--format-b.
The file - (or stdin) reads standard input, BED unless --format-a or
--format-b say otherwise; it can be read once, by -a or by one -b. Output lines are the input lines as read. Before the
first record, a column header (a line whose first word is chrom, as in
"chrom start end") is skipped, as bedtools skips it.
=======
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
>>>>>>> 9733c2f9a82d3f2966f6c711a60edef5ccd4126f

modes (one line per overlapping pair unless said otherwise):
  (none)      the overlapping part: A's line with its coordinates replaced
              (VCF: A's line)
  -wa         A's line
  -wb         the overlapping part of A, then B's line
  -wa -wb     A's line, then B's line
  -wo         A's line, B's line and the bases they share
  -wao        as -wo, and each A line without overlaps once, with bedtools'
              placeholder for B (. and -1 by B's columns) and 0
  -loj        A's line and B's line, or the placeholder as -wao writes it
  -c          each A line once, with its number of overlaps
  -C          as -c, with one line per -b file, each with the file's label
  -u          A's lines that overlap anything, once each
  -v          A's lines that overlap nothing
With several -b files, -wb, -wo, -wao and -loj write the file's label (its
number 1, 2, ... unless -names or -filenames) before B's line, and -c counts
over all of them. Overlaps of one A record come in B's order: file by file,
each in its lines' order (bedtools' order on sorted files).

which overlaps count:
  -s, -S            only B records on the same (-s) or the other (-S)
                    strand: BED's column 6, GFF's column 7, + or -; records
                    without either match none
  -f FRACTION       an overlap must cover at least FRACTION of A's record
                    (a decimal in (0, 1], decided exactly)
  -F FRACTION       ... and at least FRACTION of B's record
  -r                -f applies to B's record too (not with -F)
  -e                -f or -F suffices (with -f)
  -split            BED12 records are their blocks: an overlap must share a
                    block's base, -wo writes the bases the blocks share, and
                    fractions are of the blocks' bases

several -b files:
  -names NAME...    a label for each -b file, in their order
  -filenames        each -b file's path as given as its label
  -sortout          each A record's overlaps by B's start, then end

sorted input:
  -sorted           A and every -b file sorted (grouped by sequence, starts
                    rising): read once, side by side, holding only the B
                    records that may overlap A's coming ones; the output is
                    bedtools -sorted's, byte for byte. A line out of order
                    stops the run, as a malformed line does.
  -g GENOME         with -sorted, the sequences' order is GENOME's (a line
                    per sequence: name, tab, length); without, the files
                    must agree on one, and sequences only one file has must
                    come in byte order, as bedtools requires
  -nonamecheck      accepted (names are compared as written)

options:
  -header           write A's leading comment and track lines first (VCF:
                    its header)
  -iobuf SIZE       accepted and ignored (the readers size their buffers)
  --bedtools        bedtools' behaviour where it differs: a zero-length
                    record [p, p) is read as [p - 1, p + 1), and -f and -F
                    are decided in single precision
  --threads N       answer blocks of A on N threads (0: one per processor;
                    fewer where the system refuses threads); the output is
                    the same, in A's order (default 1; not with -sorted)
  --block-records N at most N records of A per block (default 4096; a
                    block also ends at about 128 KiB of text)
  --timings         the time of each phase on standard error
  --quiet           no progress line (written only where standard error is
                    a terminal: A's records read and the rate)
  --format-a NAME, --format-b NAME
                    bed, gff, gff3, gtf, tsv or vcf, whatever the file names
                    say
  --version         the version
  -h, --help        this text
Not supported yet: BAM input and output (-abam, a .bam file, -ubam, -bed)
and -nobuf; they exit with status 2.

Half-open records that only touch ([10, 20) and [20, 30)) do not overlap;
without --bedtools a zero-length record overlaps nothing.

exit status: 0 done, 1 an unreadable, malformed or (with -sorted) unsorted
file or a failed write (what was written before a bad line of A is whole
lines), 2 a bad command line, 3 out of memory.
)";
}

} // namespace stabbing::intersect
