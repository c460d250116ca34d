// The stabbing command: finding the subcommand and handing it its arguments.
#include "cli/commands.h"

#include "index_command/index_command.h"
#include "intersect/intersect_run.h"
#include "support/exit_status.h"

#include <stabbing/version.h>

#include <array>
#include <cstdio>
#include <string>

namespace stabbing::cli {

namespace {

// Chooses a subcommand by the first argument and passes it the rest of the command line. One
// constant table drives the lookup, the dispatch and the list in the usage text, so a new entry
// reaches all three. stabbingMain handles the version and help words before it searches the table,
// so a command under one of those names could not be reached directly. Usage that was asked for
// goes to stdout, while errors go to stderr with the bad-usage status.
constexpr std::array commandTable{
    Command{"intersect",
            "records of A that overlap records of B (bedtools intersect)",
            &intersect::intersectMain},
    Command{"index",
            "an interval file saved as an index that intersect -b maps",
            &index_command::indexMain},
};

void printUsage(std::FILE *out) {
  std::fputs("usage: stabbing COMMAND [options]\n"
             "       stabbing help [COMMAND]\n"
             "       stabbing --version\n"
             "\n"
             "Interval files answered from an interval index, with the "
             "command and option\nnames of bedtools.\n"
             "\n"
             "commands:\n",
             out);
  // A string_view need not end in a null, so its length is passed as the precision, which printf
  // requires to be an int. Names are padded to 12 columns; a longer one would push its summary to
  // the right.
  for (const Command &command : commandTable)
    std::fprintf(out, "  %-12.*s %.*s\n", static_cast<int>(command.name.size()),
                 command.name.data(), static_cast<int>(command.summary.size()),
                 command.summary.data());
  std::fputs("\n`stabbing COMMAND --help` lists a command's options.\n", out);
}

/// Runs command with the arguments after its name in argv.
int run(const Command &command, int argc, const char *const *argv, bool help) {
  const std::string program = "stabbing " + std::string(command.name);
  if (help) {
    // Help is turned into an ordinary call with a made-up argument list, so `stabbing help index`
    // runs the same code as `stabbing index --help`; argc and argv are ignored on this path.
    const char *const helpArguments[] = {program.c_str(), "--help"};
    return command.main(2, helpArguments, program.c_str());
  }
  return command.main(argc, argv, program.c_str());
}

} // namespace

std::span<const Command> commands() { return commandTable; }

const Command *commandNamed(std::string_view name) {
  for (const Command &command : commandTable)
    if (command.name == name)
      return &command;
  return nullptr;
}

int stabbingMain(int argc, const char *const *argv) {
  if (argc < 2) {
    printUsage(stderr);
    return support::exitBadUsage;
  }
  const std::string_view first = argv[1];
  if (first == "--version" || first == "version") {
    std::printf("stabbing %d.%d.%d\n", STABBING_VERSION_MAJOR,
                STABBING_VERSION_MINOR, STABBING_VERSION_PATCH);
    // Output to stdout may still sit in the buffer, so a failed write, such as to a full disk, may
    // show up only at the flush and has to reach the exit status.
    return std::fflush(stdout) == 0 ? support::exitDone : support::exitFailure;
  }
  if (first == "help" || first == "--help" || first == "-h") {
    if (argc < 3) {
      printUsage(stdout);
      return std::fflush(stdout) == 0 ? support::exitDone
                                      : support::exitFailure;
    }
    if (const Command *command = commandNamed(argv[2]))
      return run(*command, argc - 2, argv + 2, true);
    std::fprintf(stderr, "stabbing: no command '%s' (see stabbing help)\n",
                 argv[2]);
    return support::exitBadUsage;
  }
  // Moving argv by one puts the subcommand's name in slot 0: `stabbing intersect -a x` arrives
  // with argc 3 and its options from argv[1] on.
  if (const Command *command = commandNamed(first))
    return run(*command, argc - 1, argv + 1, false);
  std::fprintf(stderr, "stabbing: no command '%s' (see stabbing help)\n",
               argv[1]);
  return support::exitBadUsage;
}

} // namespace stabbing::cli
