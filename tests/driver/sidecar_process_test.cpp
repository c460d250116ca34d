// The provenance sidecar "<log>.json" as the benchmark process writes it:
// its fields after a normal end, a failed write, an out-of-memory end and a
// signal, and its absence when nothing runs.
#include "log_columns.h"
#include "support/json_check.h"
#include "support/process.h"
#include "support/text_pattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The same macro gives the first element expected in command_line below, so the process that runs
// and the path it should record cannot drift apart.
const char *stabbing::testing::programUnderTest() {
  return STABBING_BENCHMARK_PATH;
}

namespace tamo {
namespace {

using namespace stabbing::testing;

// Compared whole and in order with the sidecar's keys, so a key added, dropped or moved there
// fails the test until this list follows.
const std::vector<std::string> topKeys{
    "command_line",  "settings",   "structure",  "length_law", "clock",
    "random_mode",   "version",    "git_commit", "compiler",   "compiler_flags",
    "cpu_model",     "cpu_cores",  "host",       "kernel",     "start_time",
    "lines_written", "exit_status"};

const std::vector<std::string> settingKeys{"nFirst",
                                           "nLast",
                                           "nStep",
                                           "rangeMultiplicator",
                                           "chazelleDelta",
                                           "onlySearch",
                                           "exponentialLength",
                                           "queryCount",
                                           "iterations",
                                           "logPath",
                                           "preciseClock",
                                           "compactForest",
                                           "seed",
                                           "strict",
                                           "quiet"};

// Text that does not parse gives a non-fatal failure and an empty value: googletest's fatal macros
// need a function that returns void. The caller goes on, and its own checks on the missing fields
// fail too.
JsonValue readSidecar(const std::filesystem::path &path) {
  const std::string text = readFile(path);
  const std::optional<JsonValue> value = JsonReader::read(text);
  if (!value) {
    ADD_FAILURE() << "not well-formed JSON:\n" << text;
    return {};
  }
  return *value;
}

// A missing key or one of another kind fails the test here, with the key in the message, so
// callers need no check of their own. The text returned for a missing key is empty.
std::string textOf(const JsonValue &object, const std::string &key) {
  const JsonValue *member = object.find(key);
  EXPECT_TRUE(member != nullptr && member->kind == JsonValue::Kind::string)
      << key;
  return member != nullptr ? member->text : "";
}

// Returns -1 for a missing key, a value that no count or status compared in these tests expects.
double numberOf(const JsonValue &object, const std::string &key) {
  const JsonValue *member = object.find(key);
  EXPECT_TRUE(member != nullptr && member->kind == JsonValue::Kind::number)
      << key;
  return member != nullptr ? member->number : -1;
}

// A missing key is not null: the sidecar has to name the key and give it the value null. Nothing
// is reported here, so callers wrap the call in an expectation.
bool isNull(const JsonValue &object, const std::string &key) {
  const JsonValue *member = object.find(key);
  return member != nullptr && member->kind == JsonValue::Kind::null;
}

// A missing key returns false, which a caller's EXPECT_FALSE would accept. The expectation on the
// kind is what makes an absent flag fail.
bool flagOf(const JsonValue &object, const std::string &key) {
  const JsonValue *member = object.find(key);
  EXPECT_TRUE(member != nullptr && member->kind == JsonValue::Kind::boolean)
      << key;
  return member != nullptr && member->boolean;
}

TEST(SidecarProcessTest, DescribesTheRunAndItsEnd) {
  struct Case {
    std::vector<std::string> arguments;
    const char *structure, *lengthLaw, *clock, *randomMode;
    // One line per size and iteration: sizes 10, 11 and 12 with 2 iterations give 6, and sizes 5,
    // 7 and 9 with 3 give 9. It is a double because numberOf() returns one.
    double lines;
  };
  // The first row leaves the options at their defaults, the second changes every described
  // property at once, and the third changes the structure alone. The seed 4294967295 is 2^32 - 1,
  // the largest value of 32 unsigned bits.
  const Case table[] = {
      {{"-n", "10", "12", "1", "-iterations", "2"},
       "stabbing forest",
       "uniform",
       "milliseconds",
       "single stream",
       6},
      {{"-n", "5", "9", "2", "-iterations", "3", "-chazelle", "2.5",
        "-exponentialLength", "-preciseClock", "-seed", "4294967295",
        "-onlySearch", "-strict", "-quiet", "-queries", "7",
        "-rangemultiplicator", "3"},
       "Chazelle window list",
       "exponential",
       "nanoseconds",
       "seeded",
       9},
      {{"-n", "10", "11", "1", "-iterations", "2", "-compactForest"},
       "compact stabbing forest",
       "uniform",
       "milliseconds",
       "single stream",
       4},
  };
  for (const Case &c : table) {
    Workspace workspace;
    const ProcessResult run = workspace.run(c.arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const JsonValue sidecar =
        readSidecar(workspace.path("Results/output.txt.json"));
    EXPECT_EQ(sidecar.keys(), topKeys);

    const JsonValue *commandLine = sidecar.find("command_line");
    ASSERT_NE(commandLine, nullptr);
    // The expected command line is the program's path, then each argument as an element of its
    // own, unsplit and in the order given.
    std::vector<std::string> argv{STABBING_BENCHMARK_PATH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::vector<std::string> recorded;
    for (const JsonValue &item : commandLine->items)
      recorded.push_back(item.text);
    EXPECT_EQ(recorded, argv);

    EXPECT_EQ(textOf(sidecar, "structure"), c.structure);
    EXPECT_EQ(textOf(sidecar, "length_law"), c.lengthLaw);
    EXPECT_EQ(textOf(sidecar, "clock"), c.clock);
    EXPECT_EQ(textOf(sidecar, "random_mode"), c.randomMode);
    EXPECT_EQ(numberOf(sidecar, "lines_written"), c.lines);
    EXPECT_EQ(numberOf(sidecar, "exit_status"), 0);
    EXPECT_GE(numberOf(sidecar, "cpu_cores"), 1);
    // These values depend on the machine and the build, so it is enough that they are strings and
    // not empty.
    for (const char *key :
         {"version", "git_commit", "compiler", "cpu_model", "host", "kernel"})
      EXPECT_NE(textOf(sidecar, key), "") << key;
    // The time differs from run to run, so its shape alone is checked. The closing Z is ISO 8601's
    // mark for UTC.
    EXPECT_TRUE(
        matchesPattern(textOf(sidecar, "start_time"), "####-##-##T##:##:##Z"));
    // Called for the check inside it: the flags must be a string, but a build without flags may
    // leave it empty.
    textOf(sidecar, "compiler_flags");
  }
}

TEST(SidecarProcessTest, RecordsTheSettingsAsRead) {
  Workspace workspace;
  // Without -strict the count "3x" is read as 3 and the run goes on. The sidecar has to hold the
  // number used, not the text typed.
  const ProcessResult run = workspace.run(
      {"-n", "7", "8", "1", "-iterations", "1", "-chazelle", "0.125", "-seed",
       "12", "-queries", "3x", "-log", "Results/s.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const JsonValue sidecar = readSidecar(workspace.path("Results/s.txt.json"));
  const JsonValue *settings = sidecar.find("settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->keys(), settingKeys);
  EXPECT_EQ(numberOf(*settings, "nFirst"), 7);
  EXPECT_EQ(numberOf(*settings, "nLast"), 8);
  EXPECT_EQ(numberOf(*settings, "nStep"), 1);
  // Not among the arguments, so this is the default, which the sidecar records like a value that
  // was given.
  EXPECT_EQ(numberOf(*settings, "rangeMultiplicator"), 2);
  // 0.125 is a power of two and exact in binary, so comparing doubles for equality is sound here.
  EXPECT_EQ(numberOf(*settings, "chazelleDelta"), 0.125);
  EXPECT_EQ(numberOf(*settings, "queryCount"), 3); // as the lenient scan read
  EXPECT_EQ(numberOf(*settings, "iterations"), 1);
  EXPECT_EQ(numberOf(*settings, "seed"), 12);
  EXPECT_EQ(textOf(*settings, "logPath"), "Results/s.txt");
  // Flags that were not passed must still be present, with the value false.
  EXPECT_FALSE(flagOf(*settings, "onlySearch"));
  EXPECT_FALSE(flagOf(*settings, "exponentialLength"));
  EXPECT_FALSE(flagOf(*settings, "preciseClock"));
  EXPECT_FALSE(flagOf(*settings, "strict"));
  EXPECT_FALSE(flagOf(*settings, "quiet"));

  // Without -seed the field is null and not a number, so a reader can tell an unseeded run from
  // one seeded with 0.
  Workspace unseeded;
  ASSERT_EQ(unseeded.run({"-n", "3", "3", "1", "-iterations", "1"}).status, 0);
  const JsonValue plain = readSidecar(unseeded.path("Results/output.txt.json"));
  ASSERT_NE(plain.find("settings"), nullptr);
  EXPECT_TRUE(isNull(*plain.find("settings"), "seed"));
}

// Quotes, back slashes, control characters and bytes that are not UTF-8 in
// an argument still give well-formed JSON that reads back as the argument
// (the stray byte as U+FFFD).
TEST(SidecarProcessTest, EscapesWhatJsonCannotHoldAsItIs) {
  Workspace workspace;
  // After the tab and the byte 0x01 come 0xff, which UTF-8 does not use, and 0xc3 0xa9, a valid
  // two-byte character. A hex escape takes in every hex digit that follows, so one placed right
  // after \xa9 would change the name; the dot ends it.
  const std::string name = "Results/a\"b\\c\td\x01\xff\xc3\xa9.txt";
  const ProcessResult run =
      workspace.run({"-n", "3", "3", "1", "-iterations", "1", "-log", name});
  ASSERT_EQ(run.status, 0) << run.err;
  // The file name on disk keeps the raw bytes. The replacement concerns the JSON text alone.
  const JsonValue sidecar = readSidecar(workspace.path(name + ".json"));
  ASSERT_NE(sidecar.find("settings"), nullptr);
  // The bytes ef bf bd are U+FFFD in UTF-8, standing for the lone 0xff. The valid pair c3 a9 after
  // it must come through unchanged.
  EXPECT_EQ(textOf(*sidecar.find("settings"), "logPath"),
            "Results/a\"b\\c\td\x01\xef\xbf\xbd\xc3\xa9.txt");
}

TEST(SidecarProcessTest, NoSidecarWhenNothingRuns) {
  const std::vector<std::vector<std::string>> rejected{
      {"-n", "0", "10", "1"},
      {"-chazelle", "nan"},
      {"-seed", "-1"},
      {"-strict", "-queries", "5x"}};
  for (const auto &arguments : rejected) {
    // A log from an earlier run is put in place first. It must survive, which means the arguments
    // have to be checked before the log is opened for writing.
    Workspace workspace;
    { std::ofstream(workspace.path("Results/output.txt")) << "kept\n"; }
    // The last argument tells the cases apart in a failure message: 1, nan, -1 or 5x.
    EXPECT_EQ(workspace.run(arguments).status, 2) << arguments.back();
    EXPECT_EQ(workspace.defaultLog(), "kept\n");
    EXPECT_FALSE(
        std::filesystem::exists(workspace.path("Results/output.txt.json")));
  }
  Workspace workspace;
  // A log that cannot be opened ends with 1, unlike the 2 of rejected arguments, and the missing
  // directory must not be created for it.
  EXPECT_EQ(workspace.run({"-log", "missing/log.txt"}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(workspace.path("missing")));
  // Asking for the version must not even create the log.
  EXPECT_EQ(workspace.run({"--version"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(workspace.path("Results/output.txt")));
}

// A device or a pipe as the log gets no sidecar beside it.
TEST(SidecarProcessTest, NoneBesideADevice) {
  Workspace workspace;
  const ProcessResult run = workspace.run(
      {"-n", "3", "3", "1", "-iterations", "1", "-log", "/dev/null"});
  EXPECT_EQ(run.status, 0);
  // The silence matters as much as the missing file: a failed attempt to write beside the device
  // would leave no file either, but might complain.
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(std::filesystem::exists("/dev/null.json"));
}

TEST(SidecarProcessTest, FailedWriteRecordsTheLinesThatMadeIt) {
  Workspace workspace;
  // Log lines of about 30 bytes: a few dozen fit below the limit; the
  // sidecar, about 1 KiB, fits too.
  const ProcessResult run =
      workspace.run({"-n", "10", "12", "1", "-iterations", "5000"}, 0, 4096);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Cannot write to the result log"), std::string::npos);
  const std::size_t lines = splitLines(workspace.defaultLog()).size();
  const JsonValue sidecar =
      readSidecar(workspace.path("Results/output.txt.json"));
  EXPECT_EQ(numberOf(sidecar, "exit_status"), 1);
  // A partly written last line does not count.
  const double recorded = numberOf(sidecar, "lines_written");
  // Keeps the next check from passing on next to nothing, as 0 recorded of 1 line would.
  EXPECT_GT(recorded, 10);
  EXPECT_TRUE(recorded == static_cast<double>(lines) ||
              recorded == static_cast<double>(lines) - 1)
      << recorded << " of " << lines;
}

TEST(SidecarProcessTest, OutOfMemoryRecordsTheLinesAndTheStatus) {
  if (!addressSpaceLimitWorks || std::getenv("STABBING_UNDER_VALGRIND"))
    GTEST_SKIP() << "an address-space limit does not work in this build";
  Workspace workspace;
  // The address space is limited to 2^30 bytes, 1 GiB. The large range multiplicator makes a later
  // size run out of it after the first ones have finished.
  const ProcessResult run =
      workspace.run({"-n", "1", "20", "1", "-rangemultiplicator", "10000000",
                     "-iterations", "2", "-queries", "3"},
                    rlim_t{1} << 30);
  ASSERT_EQ(run.status, 3) << run.err;
  const JsonValue sidecar =
      readSidecar(workspace.path("Results/output.txt.json"));
  EXPECT_EQ(numberOf(sidecar, "exit_status"), 3);
  const double lines =
      static_cast<double>(splitLines(workspace.defaultLog()).size());
  // With two iterations, two lines mean that at least one size was finished before memory ran out.
  EXPECT_GE(lines, 2);
  // Equality is exact here, unlike after a failed write: running out of memory must not leave a
  // partly written line in the log.
  EXPECT_EQ(numberOf(sidecar, "lines_written"), lines);
}

// SIGTERM in the middle of a sweep: the sidecar says how far it got and
// 128 + 15, and the process still ends by the signal.
TEST(SidecarProcessTest, TerminationBySignalIsRecorded) {
  Workspace workspace;
  // start() returns while the child runs. The sweep has 100 sizes with 5 iterations each, 500
  // lines in all, so it should be far from done when the signal comes.
  const pid_t child = workspace.start(
      {"-n", "2000", "200000", "2000", "-iterations", "5", "-quiet"});
  ASSERT_GT(child, 0);
  const auto log = workspace.path("Results/output.txt");
  // Bounds the wait, so a child that writes nothing fails the test instead of hanging it.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (splitLines(readFile(log)).size() < 3 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The sidecar must exist while the sweep runs, with a null status, and be replaced by a final
  // one at the end.
  const JsonValue running = readSidecar(log.string() + ".json");
  EXPECT_TRUE(isNull(running, "exit_status"));
  // The child has not been waited for yet, so its pid cannot have passed to another process. Had
  // it already ended, kill() would still return 0, and the check of run.signal would fail.
  ASSERT_EQ(kill(child, SIGTERM), 0);
  const ProcessResult run = workspace.finish(child);
  EXPECT_EQ(run.signal, SIGTERM);
  const JsonValue sidecar = readSidecar(log.string() + ".json");
  // SIGTERM is 15, so the status is 143, the number a shell reports for a process ended by that
  // signal.
  EXPECT_EQ(numberOf(sidecar, "exit_status"), 128 + SIGTERM);
  const auto lines = static_cast<double>(splitLines(readFile(log)).size());
  const double recorded = numberOf(sidecar, "lines_written");
  EXPECT_GE(recorded, 3);
  EXPECT_TRUE(recorded == lines || recorded == lines - 1)
      << recorded << " of " << lines;
  EXPECT_FALSE(std::filesystem::exists(log.string() + ".json.tmp"));
}

TEST(SidecarProcessTest, VersionNamesTheCommitTheSidecarRecords) {
  Workspace workspace;
  const ProcessResult version = workspace.run({"--version"});
  ASSERT_EQ(version.status, 0);
  ASSERT_EQ(workspace.run({"-n", "3", "3", "1", "-iterations", "1"}).status, 0);
  const JsonValue sidecar =
      readSidecar(workspace.path("Results/output.txt.json"));
  // The whole output is compared, closing newline included, so the version and the commit must be
  // the same strings in both places.
  EXPECT_EQ(version.out, "stabbing-benchmark " + textOf(sidecar, "version") +
                             " (commit " + textOf(sidecar, "git_commit") +
                             ")\n");
}

} // namespace
} // namespace tamo
