// subtract's command line: bedtools' option names.
#include "commands/subtract/subtract.h"

#include <stdexcept>

namespace stabbing::commands {

namespace {
// Turns subtract's arguments into a SubtractOptions and builds its help text. Shared options are
// tried first, then -A and -N, which select what happens to an overlapped A record; the conflict
// between them is judged once all arguments are read. The mask below serves the reader, the final
// check and the help.
constexpr unsigned shared = takesA | takesB | takesStrands | takesFractions |
                            takesHeader | takesThreads | takesFormats;
}

SubtractOptions parseSubtractOptions(int argc, const char *const *argv) {
  SubtractOptions options;
  support::OptionReader args(argc, argv);
  // removal keeps just the latest choice, so this count is what shows that more than one was made.
  int removals = 0;
  while (args.next()) {
    const std::string_view arg = args.argument();
    if (readSharedOption(args, shared, options.common))
      continue;
    if (arg == "-A" || arg == "-N") {
      options.removal = arg == "-A" ? Removal::whole : Removal::wholeByTotal;
      ++removals;
    } else {
      rejectArgument(args);
    }
  }
  // Leaves before the checks, so a request for help succeeds even beside both -A and -N.
  if (options.common.help)
    return options;
  if (removals > 1)
    throw std::invalid_argument("-A and -N exclude each other");
  checkSharedOptions(options.common, shared);
  return options;
}

// The closing paragraph on fractions mirrors runSubtract, which under -N takes -f off the single B
// records, unless -r is set, and asks it of their total.
std::string subtractUsage(std::string_view program) {
  return "usage: " + std::string(program) +
         R"( -a FILE -b FILE [-b FILE ...] [options]

Writes what remains of each record of A once the parts that records of B
cover are taken away, as bedtools subtract does, with the same option names:
A's line for each remaining part, with that part's coordinates; A's line as
read when nothing covers it; nothing when all of it is covered. A is read as
a stream, in its order; every -b file is indexed.

options:
  -A                leave out every A record that a B record overlaps, whole
  -N                leave out the A records that the B records together
                    cover -f of (with -f; else as -A)
)" + sharedUsage(shared) +
         R"(
The fractions choose the B records that count: an A record is cut by those
whose overlap with it passes -f (of A), -F (of B) and -r; with -N, -f is
asked of the bases all counting B records cover together.

)" + filesUsage +
         exitStatusUsage;
}

} // namespace stabbing::commands
