// Reading and explaining the options the commands share.
#include "commands/common/command_line.h"

#include "intersect/indexed_records.h"
#include "intersect/intersect_options.h"

#include <algorithm>
#include <stdexcept>

namespace stabbing::commands {

namespace {

// Turns a --format value into a FileFormat. An unknown name throws with the option as typed and
// the value in quotes, so callers pass the argument itself and one function serves both --format-a
// and --format-b.
FileFormat formatNamed(std::string_view option, std::string_view name) {
  if (const auto format = formatByName(name))
    return *format;
  throw std::invalid_argument(std::string(option) + " '" + std::string(name) +
                              "': expected bed, gff, gff3, gtf or tsv");
}

/// -F's value, checked, with the fraction's complaint naming -F.
std::string fractionOfB(std::string_view value) {
  std::string text(value);
  try {
    // Built only so that its constructor can reject a bad value, then dropped; the caller gets the
    // original text back, not a parsed number.
    intersect::OverlapFraction(text, false);
  } catch (const std::invalid_argument &error) {
    std::string message = error.what();
    // The shared check words its complaints for -f. Only a message that opens with "-f" has its
    // second character changed, so "-f ..." becomes "-F ..."; any other message passes through as
    // it is.
    if (message.starts_with("-f"))
      message[1] = 'F';
    throw std::invalid_argument(message);
  }
  return text;
}

} // namespace

// Gives standard input a single spelling, so later tests need only compare with "-". A real file
// called stdin has to be given as ./stdin.
std::string inputPath(std::string_view given) {
  return given == "stdin" ? "-" : std::string(given);
}

// Returns true once the argument and its values are consumed, false if the argument is not a
// shared option of this command, and throws on a bad value. accepted is a set of SharedOption
// bits: an option whose bit is missing falls through to false, as an unknown one does. Only -h and
// --help ignore the mask.
bool readSharedOption(support::OptionReader &args, unsigned accepted,
                      CommonOptions &options) {
  const std::string_view arg = args.argument();
  const auto takes = [&](SharedOption option) {
    return (accepted & option) != 0;
  };
  if (arg == "-h" || arg == "--help") {
    options.help = true;
  } else if (takes(takesA) && arg == "-a") {
    // An empty aPath stands for "not given yet", which is also how checkSharedOptions sees a
    // missing -a.
    if (!options.aPath.empty())
      throw std::invalid_argument("-a is given twice");
    options.aPath = inputPath(args.value());
  } else if (takes(takesB) && arg == "-b") {
    // Paths add up over repeated -b options, in command-line order: -b x y -b z gives x, y, z.
    // That order matters, since closest labels files by their position in it.
    options.bPaths.push_back(inputPath(args.value()));
    // As with bedtools, several files may follow one -b.
    while (args.plainFollows())
      options.bPaths.push_back(inputPath(args.takePlain()));
  } else if (takes(takesB) && arg == "-sorted") {
    // Accepted so that bedtools command lines run unchanged: the index
    // needs no sorted input, and sorted input answers the same.
  } else if (takes(takesStrands) && (arg == "-s" || arg == "-S")) {
    const StrandRule rule =
        arg == "-s" ? StrandRule::same : StrandRule::opposite;
    // Repeating the same option is harmless; only a rule that differs from the one already set is
    // refused.
    if (options.strands != StrandRule::any && options.strands != rule)
      throw std::invalid_argument("-s and -S exclude each other");
    options.strands = rule;
  } else if (takes(takesFractions) && arg == "-f") {
    std::string text(args.value());
    intersect::OverlapFraction(text, false); // checks it
    // Stored after the check, so a rejected value leaves options untouched.
    options.fractions.ofA = std::move(text);
  } else if (takes(takesFractions) && arg == "-F") {
    options.fractions.ofB = fractionOfB(args.value());
  } else if (takes(takesFractions) && arg == "-r") {
    // Not checked against -f here, because -f may still follow; checkSharedOptions does that once
    // everything is read.
    options.fractions.reciprocal = true;
  } else if (takes(takesHeader) && arg == "-header") {
    options.header = true;
  } else if (takes(takesThreads) && arg == "--threads") {
    options.threads = args.wholeNumber<unsigned>();
  } else if (takes(takesThreads) && arg == "--block-records") {
    options.blockRecords = args.wholeNumber<std::size_t>(1);
  } else if (takes(takesFormats) && arg == "--format-a") {
    options.aFormat = formatNamed(arg, args.value());
  } else if (takes(takesFormats) && takes(takesB) && arg == "--format-b") {
    // Needs takesB as well, so a command without -b refuses this option while still taking
    // --format-a.
    options.bFormat = formatNamed(arg, args.value());
  } else {
    return false;
  }
  return true;
}

// Never returns: both paths throw, and isOption only picks the wording.
void rejectArgument(const support::OptionReader &args) {
  const std::string argument(args.argument());
  if (args.isOption())
    throw std::invalid_argument("unknown option '" + argument + "'");
  throw std::invalid_argument("unexpected argument '" + argument + "'");
}

// Keeps the order of bPaths, so that a file's index here is also its index there; runClosest
// relies on this for its file labels. Call it after checkSharedOptions, which makes sure
// formatOfInput has a format to return.
std::vector<intersect::InputFile> bFilesOf(const CommonOptions &options) {
  std::vector<intersect::InputFile> files;
  for (const std::string &path : options.bPaths)
    // A saved index says its records' format itself.
    files.push_back({path, intersect::IndexedRecords::isSaved(path)
                               ? FileFormat::bed
                               : formatOfInput(path, options.bFormat)});
  return files;
}

// Holds the checks that need the whole command line, so it runs after the last argument is read.
// aOption is the name the messages use for the A file's option.
void checkSharedOptions(const CommonOptions &options, unsigned accepted,
                        const char *aOption) {
  const bool b = (accepted & takesB) != 0;
  if (options.aPath.empty() || (b && options.bPaths.empty()))
    throw std::invalid_argument(b ? std::string("both ") + aOption +
                                        " FILE and -b FILE are needed"
                                  : std::string(aOption) + " FILE is needed");
  // Counting "-" also finds "stdin", since inputPath has rewritten it: -b - stdin counts 2 and is
  // refused below.
  const auto fromB =
      std::count(options.bPaths.begin(), options.bPaths.end(), "-");
  if (options.aPath == "-" && fromB > 0)
    throw std::invalid_argument(std::string(aOption) +
                                " and -b cannot both read standard input: "
                                "it can be read only once");
  if (fromB > 1)
    throw std::invalid_argument(
        "standard input is given twice to -b: it can be read only once");
  const auto checkFormat = [](const std::string &path,
                              const std::optional<FileFormat> &given,
                              const char *option) {
    if (!intersect::formatOf(path, given))
      throw std::invalid_argument("the format of '" + path +
                                  "' does not follow from its name: give " +
                                  option);
  };
  checkFormat(options.aPath, options.aFormat, "--format-a");
  for (const std::string &path : options.bPaths)
    if (!intersect::IndexedRecords::isSaved(path))
      checkFormat(path, options.bFormat, "--format-b");
  // A temporary built for the checks its constructor makes on the fractions taken together.
  OverlapRule{options.fractions}; // -r without -f
}

FileFormat formatOfInput(const std::string &path,
                         const std::optional<FileFormat> &given) {
  // Dereferences without a test, so a format must be known: checkSharedOptions has to have passed
  // for this path. It skips saved indexes, which is why bFilesOf tests isSaved before calling
  // here.
  return *intersect::formatOf(path, given);
}

// Tests the same bits as readSharedOption, so the help lists what the command accepts. A new
// shared option needs an entry in both.
std::string sharedUsage(unsigned accepted) {
  std::string text;
  const auto add = [&](SharedOption option, const char *lines) {
    if ((accepted & option) != 0)
      text += lines;
  };
  add(takesStrands, "  -s                only B records on A's strand count\n"
                    "  -S                only B records on the other strand "
                    "count\n"
                    "                    (a record on neither + nor - matches "
                    "nothing)\n");
  add(takesFractions,
      "  -f FRACTION       an overlap must cover at least FRACTION of A's "
      "record\n"
      "  -F FRACTION       ... and at least FRACTION of B's record\n"
      "  -r                -f of B's record too (reciprocal)\n"
      "                    (decimals in (0, 1], decided exactly)\n");
  add(takesHeader, "  -header           write A's leading comment and track "
                   "lines first\n");
  add(takesB, "  -sorted           accepted and ignored (no sorted input is "
              "needed)\n");
  add(takesThreads,
      "  --threads N       answer blocks of A on N threads (0: one per "
      "processor);\n"
      "                    the output is the same, in A's order (default 1)\n"
      "  --block-records N at most N records of A per block (default 4096)\n");
  add(takesFormats, (accepted & takesB) != 0
                        ? "  --format-a NAME, --format-b NAME\n"
                          "                    bed, gff, gff3, gtf or tsv, "
                          "whatever the file names say\n"
                        : "  --format-a NAME   bed, gff, gff3, gtf or tsv, "
                          "whatever the file name says\n");
  text += "  -h, --help        this text\n";
  return text;
}

const char *const filesUsage =
    "Files are BED, GFF3/GTF or TSV (1-based closed: sequence, left, right) "
    "by\ntheir names (.bed, .gff, .gff3, .gtf, .tsv, each optionally .gz) or "
    "by\n--format-a/--format-b, in any order: no input needs sorting. The "
    "file -\n(or stdin) reads standard input, BED unless a --format option "
    "says\notherwise; it can be read once. A zero-length record [p, p) is "
    "read as\n[p - 1, p + 1), as bedtools reads it.\n";

// Opens with a newline to set it apart from the text printed before it. The promise of whole lines
// rests on streamBlocks writing a job's output before it reports that job's fault.
const char *const exitStatusUsage =
    "\nexit status: 0 done, 1 an unreadable or malformed file or a failed "
    "write\n(what was written before a malformed line is whole lines), 2 a "
    "bad command\nline, 3 out of memory.\n";

} // namespace stabbing::commands
