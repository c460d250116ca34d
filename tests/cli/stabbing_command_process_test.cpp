// The stabbing command as a process: its version, its help, the commands it
// finds, and the same bytes as the tool it hands a command to.
#include "support/process.h"

#include <gtest/gtest.h>

#include <stabbing/version.h>

#include <filesystem>

// Runs the built stabbing command as a separate process and judges it by exit status, standard
// output and standard error. This function gives the process support the path of the program,
// which the build sets through a macro. Each test runs its command lines in a Workspace; the last
// one points a second Workspace at another program and compares the two outputs.
const char *stabbing::testing::programUnderTest() {
  return STABBING_COMMAND_PATH;
}

namespace stabbing {
namespace {

using namespace stabbing::testing;
namespace fs = std::filesystem;
const fs::path cases = STABBING_INTERSECT_CASES;

TEST(StabbingCommandTest, VersionAndHelp) {
  Workspace workspace;
  const ProcessResult version = workspace.run({"--version"});
  EXPECT_EQ(version.status, 0);
  // Built from the version header's macros, so a version change needs no edit here. The comparison
  // is exact, including the final newline.
  EXPECT_EQ(version.out, "stabbing " + std::to_string(STABBING_VERSION_MAJOR) +
                             "." + std::to_string(STABBING_VERSION_MINOR) +
                             "." + std::to_string(STABBING_VERSION_PATCH) +
                             "\n");
  for (const char *help : {"help", "--help", "-h"}) {
    const ProcessResult listed = workspace.run({help});
    EXPECT_EQ(listed.status, 0) << help;
    // The newline, two spaces and trailing space match a line of the command list, not a mention
    // of intersect inside a sentence.
    EXPECT_NE(listed.out.find("\n  intersect "), std::string::npos) << help;
  }
  const ProcessResult commandHelp = workspace.run({"intersect", "--help"});
  EXPECT_EQ(commandHelp.status, 0);
  EXPECT_TRUE(commandHelp.out.starts_with("usage: stabbing intersect -a FILE"))
      << commandHelp.out;
  EXPECT_EQ(workspace.run({"help", "intersect"}).out, commandHelp.out);
}

TEST(StabbingCommandTest, BadCommandLinesExitTwo) {
  Workspace workspace;
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case table[] = {
      {{}, "usage: stabbing COMMAND"},
      {{"nosuch"}, "stabbing: no command 'nosuch'"},
      {{"help", "nosuch"}, "stabbing: no command 'nosuch'"},
      {{"intersect", "-a"},
       "stabbing intersect: -a needs a value\n"
       "(see stabbing intersect --help)"},
  };
  for (const Case &c : table) {
    const ProcessResult result = workspace.run(c.arguments);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    // A substring match, so the row with no arguments can give just the start of the usage text.
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST(StabbingCommandTest, IntersectWritesWhatStabbingIntersectWrites) {
  Workspace workspace;
  Workspace alias;
  alias.program = STABBING_INTERSECT_PATH;
  const std::string a = (cases / "nested" / "a.bed").string();
  const std::string b = (cases / "nested" / "b.bed").string();
  for (const std::vector<std::string> &mode :
       {std::vector<std::string>{}, {"-wa", "-wb"}, {"-c"}, {"-u"}}) {
    std::vector<std::string> arguments{"-a", a, "-b", b};
    arguments.insert(arguments.end(), mode.begin(), mode.end());
    const ProcessResult direct = alias.run(arguments);
    // Turns the same arguments into a call through the command: "-a A -b B -c" becomes "intersect
    // -a A -b B -c".
    arguments.insert(arguments.begin(), "intersect");
    const ProcessResult viaCommand = workspace.run(arguments);
    EXPECT_EQ(direct.status, 0);
    EXPECT_EQ(viaCommand.status, 0);
    // Without this, two runs that both wrote nothing would pass as equal.
    EXPECT_FALSE(direct.out.empty());
    EXPECT_EQ(viaCommand.out, direct.out);
  }
}

} // namespace
} // namespace stabbing
