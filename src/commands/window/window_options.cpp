// window's command line: bedtools' option names.
#include "commands/window/window.h"

#include <optional>
#include <stdexcept>

namespace stabbing::commands {

namespace {
// Turns window's arguments into a WindowOptions and builds its help text. Sizes are first gathered
// in optionals and copied into the options only after the loop, when their combinations can be
// judged. The mask has no takesStrands: the strand rule is read here, from -sm and -Sm, into
// window's own field.
constexpr unsigned shared =
    takesA | takesB | takesHeader | takesThreads | takesFormats;
}

WindowOptions parseWindowOptions(int argc, const char *const *argv) {
  WindowOptions options;
  support::OptionReader args(argc, argv);
  // Optionals tell an option not given from one given as 0 or as the default 1000, which the
  // checks after the loop depend on.
  std::optional<std::int64_t> both, left, right;
  int reports = 0;
  // Takes the value of the option being read, so it must be called once per option, after its name
  // has matched.
  const auto bases = [&] {
    return args.wholeNumber<std::int64_t>(0, RecordFormat::largestCoordinate);
  };
  while (args.next()) {
    const std::string_view arg = args.argument();
    if (readSharedOption(args, shared, options.common))
      continue;
    if (arg == "-w") {
      both = bases();
    } else if (arg == "-l") {
      left = bases();
    } else if (arg == "-r") {
      right = bases();
    } else if (arg == "-sw") {
      options.byStrand = true;
    } else if (arg == "-sm" || arg == "-Sm") {
      const StrandRule rule =
          arg == "-sm" ? StrandRule::same : StrandRule::opposite;
      // Repeating the same option passes; only a switch to the other rule is refused.
      if (options.strands != StrandRule::any && options.strands != rule)
        throw std::invalid_argument("-sm and -Sm exclude each other");
      options.strands = rule;
    } else if (arg == "-u" || arg == "-v" || arg == "-c") {
      options.report = arg == "-u"   ? WindowReport::any
                       : arg == "-v" ? WindowReport::none
                                     : WindowReport::count;
      // report holds the last mode read, so the count is needed to notice a second one.
      ++reports;
    } else {
      rejectArgument(args);
    }
  }
  if (options.common.help)
    return options;
  if (reports > 1)
    throw std::invalid_argument("-u, -v and -c exclude each other");
  if (both && (left || right))
    throw std::invalid_argument("-w excludes -l and -r");
  // One side alone is refused, not filled in with 1000. Past this check, testing left is enough to
  // know that right is set too.
  if (left.has_value() != right.has_value())
    throw std::invalid_argument("-l and -r go together");
  // With no size option, neither branch runs and both sides keep their default of 1000.
  if (both)
    options.left = options.right = *both;
  if (left) {
    options.left = *left;
    options.right = *right;
  }
  checkSharedOptions(options.common, shared);
  // bPaths is a list that other commands may fill with several files, so the limit of one is set
  // here.
  if (options.common.bPaths.size() > 1)
    throw std::invalid_argument("window takes one -b file, as bedtools window");
  return options;
}

// The default of 1000 in the text repeats the initializers in WindowOptions; change both together.
std::string windowUsage(std::string_view program) {
  return "usage: " + std::string(program) +
         R"( -a FILE -b FILE [options]

Writes the records of B that overlap a window around each record of A, as
bedtools window does, with the same option names: the window adds bases
before and after the record (not below position 0), and the B records that
overlap it count. A is read as a stream, in its order; every -b file is
indexed.

modes:
  (none)            A's line, then B's line, for each B record in the window
  -u                A's line once when its window holds any B record
  -v                A's line when its window holds none
  -c                A's line and the number of B records in its window

options:
  -w N              N bases on each side (default 1000)
  -l N -r N         N bases before (left) and after (right) instead
  -sw               -l and -r by A's strand: on any strand but + (none,
                    ".", -), -l adds after the record and -r before
  -sm               only B records on A's strand (strand columns compared
                    as text, so "." matches ".")
  -Sm               only B records whose strand column differs from A's
)" + sharedUsage(shared) +
         "\n" + filesUsage + exitStatusUsage;
}

} // namespace stabbing::commands
