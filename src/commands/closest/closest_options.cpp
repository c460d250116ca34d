// closest's command line: bedtools' option names.
#include "commands/closest/closest.h"

#include <stdexcept>

namespace stabbing::commands {

namespace {
// Turns closest's command line into ClosestOptions and builds the matching help text. Parsing has
// two stages: a loop that stores each option as it comes, then checks on combinations, which wait
// until the whole line is read so that the order of options does not matter. Bad values and bad
// combinations leave as std::invalid_argument. The mask below names the shared options closest
// accepts; the reader, the final check and the usage text all take it, so changing it here changes
// them together.
constexpr unsigned shared =
    takesA | takesB | takesStrands | takesHeader | takesThreads | takesFormats;
}

ClosestOptions parseClosestOptions(int argc, const char *const *argv) {
  ClosestOptions options;
  support::OptionReader args(argc, argv);
  while (args.next()) {
    const std::string_view arg = args.argument();
    // Shared options are tried first, so a name accepted there never reaches the chain below.
    if (readSharedOption(args, shared, options.common))
      continue;
    if (arg == "-t") {
      const std::string_view value = args.value();
      if (value != "all" && value != "first" && value != "last")
        throw std::invalid_argument("-t takes all, first or last, not '" +
                                    std::string(value) + "'");
      // The check above has left only three possible values, so the last branch can only mean
      // "last". A new value has to be added to both places.
      options.ties = value == "all"     ? Ties::all
                     : value == "first" ? Ties::first
                                        : Ties::last;
    } else if (arg == "-d") {
      options.distance = true;
    } else if (arg == "-D") {
      // Sets only the signing and leaves the -d flag alone, so code that reads the options has to
      // look at both fields.
      const std::string_view value = args.value();
      if (value != "ref" && value != "a" && value != "b")
        throw std::invalid_argument("-D takes ref, a or b, not '" +
                                    std::string(value) + "'");
      options.signing = value == "ref" ? Signing::reference
                        : value == "a" ? Signing::byA
                                       : Signing::byB;
    } else if (arg == "-io") {
      options.ignoreOverlaps = true;
    } else if (arg == "-iu") {
      options.ignoreUpstream = true;
    } else if (arg == "-id") {
      options.ignoreDownstream = true;
    } else if (arg == "-k") {
      // The bounds passed are 1 and 2^30 (1073741824); the upper one still fits an int, so the
      // shift does not overflow.
      options.nearest = args.wholeNumber<std::int64_t>(1, 1 << 30);
    } else if (arg == "-mdb") {
      const std::string_view value = args.value();
      if (value != "each" && value != "all")
        throw std::invalid_argument("-mdb takes each or all, not '" +
                                    std::string(value) + "'");
      options.eachFile = value == "each";
    } else if (arg == "-names") {
      // The first name is taken as the option's required value, then further plain arguments are
      // added while they last. Names are appended, so `-names x -names y` gives the same list as
      // `-names x y`.
      options.names.emplace_back(args.value());
      while (args.plainFollows())
        options.names.emplace_back(args.takePlain());
    } else if (arg == "-filenames") {
      options.fileNames = true;
    } else {
      rejectArgument(args);
    }
  }
  // Help skips the checks below, so asking for it does not require an otherwise complete command
  // line. The loop has already run to the end, though, so a bad value anywhere on the line is
  // still reported first.
  if (options.common.help)
    return options;
  // Upstream and downstream have no meaning without a signing rule. Testing here rather than in
  // the loop lets -iu come before the -D it depends on.
  if ((options.ignoreUpstream || options.ignoreDownstream) &&
      options.signing == Signing::none)
    throw std::invalid_argument(
        "-iu and -id need -D, which says where upstream is");
  if (options.ignoreUpstream && options.ignoreDownstream)
    throw std::invalid_argument("-iu and -id exclude each other");
  if (!options.names.empty() && options.fileNames)
    throw std::invalid_argument("-names and -filenames exclude each other");
  checkSharedOptions(options.common, shared);
  // Names pair with -b files by count, so this can be tested only once every -b has been read: two
  // files with `-names x` give 1 against 2 and throw. An empty list means that -names was not
  // used, and passes.
  if (!options.names.empty() &&
      options.names.size() != options.common.bPaths.size())
    throw std::invalid_argument("-names needs one name per -b file");
  return options;
}

std::string closestUsage(std::string_view program) {
  // The raw string is printed exactly as laid out, so its line breaks and column alignment are
  // part of the output, and the space before -a separates it from the program name. The shared
  // options' text comes from the same mask the parser uses.
  return "usage: " + std::string(program) +
         R"( -a FILE -b FILE [-b FILE ...] [options]

Writes the record(s) of B nearest each record of A, as bedtools closest
does, with the same option names: A's line, then B's line, for each; an A
record with none (no B record on its sequence) gets B's line as ". -1 -1"
and so on. Records that overlap are nearest, at distance 0; others are
their gap plus one apart (1 for records that touch). The input need not be
sorted. A is read as a stream, in its order; every -b file is indexed.

options:
  -d                a last column with the distance (-1 for none)
  -D ref|a|b        a last column with the signed distance: negative
                    upstream, by the reference (lower positions), by A's
                    strand or by B's (where A lies upstream of B); as in
                    bedtools, an A record on no strand or "." counts as +,
                    a B record as -
  -io               leave overlapping B records out
  -iu               leave upstream B records out (with -D)
  -id               leave downstream B records out (with -D)
  -t all|first|last of several B records at one distance, all (default),
                    the first in B's order or the last
  -k N              the N nearest (default 1): with -t all, as many
                    distances as it takes for N records, every record of
                    the last one included; with first or last, N distances
  -mdb each|all     with several -b files: the nearest of each file (each,
                    the default) or of all together; a column before B's
                    line names the file: its number, or
  -names NAME ...   its name given here, one per -b file, or
  -filenames        its path
)" + sharedUsage(shared) +
         "\n" + filesUsage + exitStatusUsage;
}

} // namespace stabbing::commands
