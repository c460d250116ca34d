// Parsing stabbing-compare's command line.
#include "compare/compare_options.h"

#include "support/option_reader.h"

#include <charconv>
#include <cmath>
#include <regex.h>
#include <stdexcept>
#include <utility>

namespace tamo::compare {

namespace {

// Being noreturn, it lets callers use a value right after the check that rejects a bad one,
// without an else or a dummy return.
[[noreturn]] void reject(const std::string &message) {
  throw std::invalid_argument(message);
}

stabbing::data::FileFormat formatValue(const std::string &option,
                                       const std::string &text) {
  const auto format = stabbing::data::formatByName(text);
  if (!format)
    reject(option + ": unknown format '" + text +
           "' (bed, gff, gff3, gtf, tsv or vcf)");
  return *format;
}

// The whole text has to be the number. "12x" stops at the x and is rejected, as are an empty text,
// a value out of range and a leading space or '+'. "-1" fails for an unsigned Number, and "2e9"
// fails for an integer since it stops at the e. For double, from_chars accepts "inf" and "nan", so
// callers must check for those themselves.
template <class Number>
Number numberValue(const std::string &option, const std::string &text) {
  Number value{};
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end)
    reject(option + ": '" + text + "' is not a valid number");
  return value;
}

// Empty names are dropped, so "a,,b," gives a and b, and an empty text gives an empty list, which
// the options read as all structures.
std::vector<std::string> splitList(const std::string &text) {
  std::vector<std::string> names;
  std::string::size_type start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    // For the last name comma is npos, so the length is huge; substr cuts it at the end of the
    // text.
    const std::string name = text.substr(start, comma - start);
    if (!name.empty())
      names.push_back(name);
    if (comma == std::string::npos)
      return names;
    start = comma + 1;
  }
}

/// A compiled POSIX extended regular expression, freed with the object.
class Pattern {
public:
  // REG_NOSUB asks for a yes or no without match positions, which is why foundIn passes no match
  // array.
  explicit Pattern(const std::string &text)
      : valid_(regcomp(&compiled_, text.c_str(), REG_EXTENDED | REG_NOSUB) ==
               0) {}
  ~Pattern() {
    // After a failed regcomp the contents of compiled_ are undefined, so there is nothing that may
    // be freed.
    if (valid_)
      regfree(&compiled_);
  }
  // A copy would hold the same regcomp memory and free it a second time.
  Pattern(const Pattern &) = delete;
  Pattern &operator=(const Pattern &) = delete;

  bool valid() const { return valid_; }
  // The match may lie anywhere in text unless the pattern is anchored: "tree" is found in
  // "a-tree-b", "^tree" is not. An invalid pattern is found nowhere instead of raising an error,
  // so check validPattern first.
  bool foundIn(const std::string &text) const {
    return valid_ && regexec(&compiled_, text.c_str(), 0, nullptr, 0) == 0;
  }

private:
  // Must stay declared before valid_. Members are initialized in this order, and the regcomp call
  // that sets valid_ fills compiled_; the other way round, the {} would wipe the compiled
  // expression.
  regex_t compiled_{};
  bool valid_;
};

} // namespace

bool validPattern(const std::string &pattern) {
  return Pattern(pattern).valid();
}

// Compiles the pattern anew on each call, which suits a short list of structure names but not a
// loop over data.
bool patternFoundIn(const std::string &pattern, const std::string &text) {
  return Pattern(pattern).foundIn(text);
}

// The defaults in this text (seed 1, 0.2 seconds, 2e9) are typed by hand and have to be changed
// together with those in CompareOptions.
const char *compareUsage() {
  return R"(usage: stabbing-compare [options] INTERVALS POINTS
       stabbing-compare [options] INTERVALS --random-points K [--seed S]
       stabbing-compare [options] INTERVALS --starts-of FILE
       stabbing-compare [options] INTERVALS --overlaps QUERIES

Builds every stabbing structure over the closed intervals of INTERVALS (per
sequence), checks each structure's answer for every query point against a
reference sweep, then times reading, building and querying. With
--overlaps the queries are the closed intervals of QUERIES instead: each
reports the intervals of its sequence that overlap it (touching ends
overlap).

Files: BED (.bed; [start, end) read as [start + 1, end]), GFF3 / GTF (.gff,
.gff3, .gtf; columns 1, 4, 5, closed), plain closed "sequence<TAB>left<TAB>
right" (.tsv); each optionally gzip-compressed (.gz, found by its content).
A points file gives each record's first base (a .tsv points file may also be
"sequence<TAB>position"). The file name - reads standard input (for one of
the files; give its format with --format or --points-format). A file that
cannot be read whole, gzip data cut short or followed by other bytes, and a
malformed line stop the run with the file and line.

options:
  --format FMT          format of INTERVALS: bed, gff, gff3, gtf, tsv, vcf
                        (default: from the file name)
  --points-format FMT   format of POINTS, of the --starts-of file or of
                        QUERIES
  --random-points K     K points uniform over each sequence's covered span
  --seed S              seed of the drawn points and of the random query
                        order (default 1)
  --starts-of FILE      the start of every interval of FILE as the points
  --overlaps QUERIES    the intervals of QUERIES (read as INTERVALS is) as
                        closed query intervals, asked of every structure and
                        peer with an interval query; the others are listed as
                        left out, with the reason. Counting without listing
                        is timed apart: the TSV of this mode ends in two more
                        columns, count_ns_per_query and
                        count_ns_per_query_random (nan for a structure with
                        no count of its own)
  --dataset NAME        first column of the table (default: INTERVALS' name)
  --tsv FILE            also write the results as TSV to FILE (opened
                        before anything is read)
  --structures LIST     comma-separated names of the structures to run
  --only REGEX          run only the structures whose name matches REGEX
                        (POSIX extended)
  --list                list the structures of this build and exit; with
                        --json as a JSON list of objects, one per structure
                        and peer: name, peer, baseline, order, writes_records,
                        concurrent_queries, counts_inspections,
                        scans_everything
  --min-time SECONDS    repeat each timed query pass until this long (0.2)
  --brute-force-limit W run brute force only while its interval tests per
                        pass stay at most W (2e9), unless named in
                        --structures
  --quiet               no progress on standard error
  -h, --help            this text

Every structure is built and queried on one thread. A peer library that
fails (throws) is listed as failed with its reason and the others are still
measured; a wrong answer from any structure stops the run.

exit status: 0 done (also with a failed peer), 1 unreadable or malformed
file, an output that cannot be written, or a wrong answer, 2 bad command
line (also more --random-points than memory holds), 3 out of memory.
)";
}

// The loop stores values and checks each by itself; rules that involve several options wait until
// the loop is done, so options may come in any order. An option given twice keeps its last value.
CompareOptions parseCompareOptions(int argc, const char *const *argv) {
  CompareOptions options;
  std::vector<std::string> positional;
  bool random = false, starts = false, overlaps = false;
  stabbing::support::OptionReader args(argc, argv);
  while (args.next()) {
    const std::string argument(args.argument());
    // A lambda, so that a value is taken from the command line just in the branches whose option
    // has one.
    const auto takeValue = [&] { return std::string(args.value()); };
    if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (argument == "--list") {
      options.list = true;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--quiet") {
      options.quiet = true;
    } else if (argument == "--format") {
      options.intervalsFormat = formatValue(argument, takeValue());
    } else if (argument == "--points-format") {
      options.pointsFormat = formatValue(argument, takeValue());
    } else if (argument == "--random-points") {
      options.randomPoints = numberValue<std::int64_t>(argument, takeValue());
      // Zero is turned away too, so a random draw that passes here asks for at least one point.
      if (options.randomPoints < 1)
        reject("--random-points: K must be at least 1");
      random = true;
    } else if (argument == "--seed") {
      options.seed = numberValue<std::uint64_t>(argument, takeValue());
    } else if (argument == "--starts-of") {
      options.pointsPath = takeValue();
      starts = true;
    } else if (argument == "--overlaps") {
      options.pointsPath = takeValue();
      overlaps = true;
    } else if (argument == "--dataset") {
      options.dataset = takeValue();
    } else if (argument == "--tsv") {
      options.tsvPath = takeValue();
    } else if (argument == "--structures") {
      options.structures = splitList(takeValue());
    } else if (argument == "--only") {
      options.only = takeValue();
      // Tested here so that a mistyped expression fails as a bad command line, before any file is
      // read.
      if (!validPattern(options.only))
        reject("--only: '" + options.only + "' is not a valid expression");
    } else if (argument == "--min-time") {
      options.minSeconds = numberValue<double>(argument, takeValue());
      // Written as !(x >= 0) rather than x < 0 because nan compares false with everything and
      // would slip through the latter. isfinite then stops infinity.
      if (!(options.minSeconds >= 0) || !std::isfinite(options.minSeconds))
        reject("--min-time: must be a finite number of seconds >= 0");
    } else if (argument == "--brute-force-limit") {
      options.bruteForceLimit = numberValue<double>(argument, takeValue());
      if (!(options.bruteForceLimit >= 0) ||
          !std::isfinite(options.bruteForceLimit))
        reject("--brute-force-limit: must be a finite number >= 0");
    } else if (argument == "--break-structure") {
      // This hook and the next one are for tests and are absent from the usage text.
      options.breakStructure = takeValue();
    } else if (argument == "--fail-structure") {
      options.failStructure = takeValue();
    } else if (args.isOption()) {
      // Comes after the known names, so whatever still looks like an option here is unknown; the
      // rest are file names.
      reject("unknown option " + argument);
    } else {
      positional.push_back(argument);
    }
  }
  // Stands before the early return, so --json with --help but no --list is rejected as well.
  if (options.json && !options.list)
    reject("--json goes with --list");
  // Help and the list need no files, so they return before the file names are counted. The paths
  // and pointSource are not filled in for them.
  if (options.help || options.list)
    return options;
  std::vector<std::string> sources;
  for (const auto &[given, name] : {std::pair{random, "--random-points"},
                                    {starts, "--starts-of"},
                                    {overlaps, "--overlaps"}})
    if (given)
      sources.push_back(name);
  // Holds one name per kind of source, so giving --overlaps twice passes while --overlaps with
  // --starts-of does not. The message names the first two in the order above, not that of the
  // command line.
  if (sources.size() > 1)
    reject(sources[0] + " and " + sources[1] + " exclude each other");
  // A source option already supplies the queries, leaving INTERVALS as the one file to name.
  const std::size_t wanted = sources.empty() ? 2 : 1;
  if (positional.size() != wanted)
    reject(wanted == 1 ? "expected one file, INTERVALS"
                       : "expected two files, INTERVALS and POINTS");
  options.intervalsPath = positional[0];
  // For --starts-of and --overlaps the loop has already stored pointsPath. Just the plain form
  // takes it from the second file name, which the count check above guarantees to exist.
  if (random)
    options.pointSource = PointSource::randomDraw;
  else if (starts)
    options.pointSource = PointSource::startsOf;
  else if (overlaps)
    options.pointSource = PointSource::overlaps;
  else
    options.pointsPath = positional[1];
  // Standard input can be read once, so it cannot serve both files. With --random-points
  // pointsPath is empty and the test passes.
  if (options.intervalsPath == "-" && options.pointsPath == "-")
    reject(std::string("INTERVALS and the ") +
           (overlaps ? "queries" : "points") +
           " cannot both be standard input (-)");
  return options;
}

// Takes off the directory, then .gz, then a known format's extension: "data/genes.bed.gz" becomes
// "genes.bed.gz", "genes.bed" and at last "genes".
std::string datasetNameOf(const std::string &path) {
  if (path == "-")
    return "stdin";
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole path.
  std::string name = path.substr(path.find_last_of('/') + 1);
  // The length test keeps a file called just ".gz" from ending up with an empty name.
  if (name.size() > 3 && name.ends_with(".gz"))
    name.resize(name.size() - 3);
  // Only the last extension goes, and only if it names a format: "a.b.bed" becomes "a.b". A
  // leading dot does not count, so ".bed" stays as it is.
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 &&
      stabbing::data::formatByName(name.substr(dot + 1)))
    name.resize(dot);
  return name;
}

} // namespace tamo::compare
