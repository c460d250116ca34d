// stabbing: the command-line tools, as subcommands named like bedtools'.
#include "cli/commands.h"

int main(int argc, char **argv) {
  return stabbing::cli::stabbingMain(argc, argv);
}
