// The subcommands of the stabbing command, in one table.
#ifndef STABBING_CLI_COMMANDS_H
#define STABBING_CLI_COMMANDS_H

#include <span>
#include <string_view>

namespace stabbing::cli {

/// A subcommand: its name (as bedtools names the same command), one line
/// for the list `stabbing help` prints, and its entry, which takes the
/// subcommand's arguments in argv[1..argc-1] and its name for messages.
struct Command {
  std::string_view name;
  std::string_view summary;
  int (*main)(int argc, const char *const *argv, const char *program);
};

/// Every subcommand, in the order help lists them. A new command is one
/// entry here.
std::span<const Command> commands();

/// The command of a name, or null.
const Command *commandNamed(std::string_view name);

/// The stabbing command: `stabbing COMMAND ARGS...`, `stabbing help
/// [COMMAND]`, `stabbing --version`. Returns the exit status.
int stabbingMain(int argc, const char *const *argv);

} // namespace stabbing::cli

#endif
