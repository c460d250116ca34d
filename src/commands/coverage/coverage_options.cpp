// coverage's command line: bedtools' option names.
#include "commands/coverage/coverage.h"

#include <stdexcept>

namespace stabbing::commands {

namespace {
// Turns coverage's arguments into CoverageOptions and writes its help. Each argument is offered to
// the shared reader first, then to the three report modes, and is otherwise rejected; checks that
// need the whole command line wait until the loop ends. This one set drives reading, checking and
// help alike, so an option added here reaches all three.
constexpr unsigned shared = takesA | takesB | takesStrands | takesFractions |
                            takesHeader | takesThreads | takesFormats;
}

CoverageOptions parseCoverageOptions(int argc, const char *const *argv) {
  CoverageOptions options;
  support::OptionReader args(argc, argv);
  // A later mode overwrites report, so the number given is counted apart. Repeating one mode
  // counts as well: -hist -hist gives 2 and is refused.
  int reports = 0;
  while (args.next()) {
    const std::string_view arg = args.argument();
    if (readSharedOption(args, shared, options.common))
      continue;
    if (arg == "-counts" || arg == "-hist" || arg == "-d") {
      options.report = arg == "-counts" ? CoverageReport::counts
                       : arg == "-hist" ? CoverageReport::histogram
                                        : CoverageReport::perBase;
      ++reports;
    } else {
      rejectArgument(args);
    }
  }
  // Returns before the checks, so that --help works without -a and -b.
  if (options.common.help)
    return options;
  if (reports > 1)
    throw std::invalid_argument("-counts, -hist and -d exclude each other");
  checkSharedOptions(options.common, shared);
  return options;
}

std::string coverageUsage(std::string_view program) {
  return "usage: " + std::string(program) +
         R"( -a FILE -b FILE [-b FILE ...] [options]

Writes how much of each record of A the records of B cover, as bedtools
coverage does, with the same option names: A's line, then the number of B
records overlapping it, the bases of it they cover, its length and the
fraction covered (7 decimals). A is read as a stream, in its order; every
-b file is indexed.

modes:
  (none)            count, bases covered, length, fraction
  -counts           the count alone
  -hist             for each depth some base of the record has: the depth,
                    its bases, the length and their fraction; after all of
                    A, the same over all of A's bases, on lines "all ..."
  -d                a line per base: its position in the record (from 1)
                    and its depth
)" + sharedUsage(shared) +
         R"(
The fractions choose the B records that count: those whose overlap with the
A record passes -f (of A), -F (of B) and -r.

)" + filesUsage +
         exitStatusUsage;
}

} // namespace stabbing::commands
