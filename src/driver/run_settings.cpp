// The command-line scan, the settings check and the usage text.
#include "driver/run_settings.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

namespace tamo {

namespace {

// Callers treat the two failures differently: outOfRange is rejected in every scan, while noNumber
// keeps the earlier value and is rejected only under "-strict".
enum class NumberScan { read, noNumber, outOfRange };

// Whether a number scan that stopped at `end` took all of text: no leading
// white space and nothing after the number.
bool readWhole(const char *text, const char *end) {
  // The test on the first character is needed for empty text, where the scan stops at once on the
  // terminator and would otherwise pass as whole. The cast is there because isspace is undefined
  // for negative char values.
  return *end == '\0' && *text != '\0' &&
         std::isspace(static_cast<unsigned char>(*text)) == 0;
}

// Like "%d": leading white space skipped, the longest leading decimal number
// taken. The target is left untouched unless a fitting number was read.
NumberScan scanInt64(const char *text, std::int64_t low, std::int64_t high,
                     std::int64_t &target, bool &whole) {
  char *end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a leftover ERANGE would
  // make a good number look out of range.
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  // Set before the early returns, so the caller can rely on it whatever the result. "12abc" gives
  // the number 12 with whole false.
  whole = readWhole(text, end);
  if (end == text)
    return NumberScan::noNumber;
  if (errno == ERANGE || value < low || value > high)
    return NumberScan::outOfRange;
  target = value;
  return NumberScan::read;
}

// Like "%lf"; a value that is not finite (including one that overflows) does
// not fit.
NumberScan scanFiniteDouble(const char *text, double &target, bool &whole) {
  char *end = nullptr;
  const double value = std::strtod(text, &end);
  whole = readWhole(text, end);
  if (end == text)
    return NumberScan::noNumber;
  // strtod also accepts "inf" and "nan" as numbers and returns infinity for an overflow such as
  // "1e999". All three end here and leave the target alone.
  if (!std::isfinite(value))
    return NumberScan::outOfRange;
  target = value;
  return NumberScan::read;
}

// The state of one pass over the arguments. Settings are written as soon as their option is met,
// so a later option overrides an earlier one. Faults do not stop the pass: reject() keeps the
// first one that always counts, suspect() the first one that counts only under "-strict", and
// scanCommandLine chooses between them at the end.
struct Scanner {
  int argc;
  const char *const *argv;
  RunSettings &settings;
  ScanOutcome outcome;
  // What the lenient scan tolerates, kept until the end of the scan because
  // "-strict" may come later: the complaints it writes, and the first
  // argument "-strict" rejects with the index it was found at.
  std::vector<std::string> complaints;
  std::string strictFault;
  int strictFaultAt = 0;
  int rejectionAt = 0;
  int current = 0;

  // Keeps the first rejection only and lets the scan run on, so a help or version request further
  // along is still seen.
  void reject(const char *field, const char *option, const char *value,
              const char *reason) {
    if (!outcome.rejection.empty())
      return;
    outcome.rejection = std::string("Rejected ") + field + " (" + option +
                        ") = \"" + value + "\": " + reason;
    // The position is that of the option, not of the value at fault. All three values of "-n"
    // therefore share one index.
    rejectionAt = current;
  }

  // Records the fault whether or not "-strict" has been seen yet. The message already carries the
  // "(-strict)" suffix, as it is shown only in that mode.
  void suspect(std::string message) {
    if (!strictFault.empty())
      return;
    strictFault = std::move(message) + " (-strict)";
    strictFaultAt = current;
  }

  void notWhole(const char *field, const char *option, const char *value,
                const char *what) {
    suspect(std::string("Rejected ") + field + " (" + option + ") = \"" +
            value + "\": not " + what);
  }

  void scanInt(const char *field, const char *option, const char *value,
               std::int32_t &target) {
    // Starting from the present value means that a scan which reads nothing writes the same value
    // back below. The narrowing cast there loses nothing, since scanInt64 is held to the 32-bit
    // range.
    std::int64_t read = target;
    bool whole = false;
    const NumberScan scan =
        scanInt64(value, std::numeric_limits<std::int32_t>::min(),
                  std::numeric_limits<std::int32_t>::max(), read, whole);
    // Range is tested before wholeness: "99999999999x" fails both, and must be rejected even
    // without "-strict".
    if (scan == NumberScan::outOfRange)
      reject(field, option, value, "does not fit in a 32-bit integer");
    else if (!whole)
      notWhole(field, option, value, "a whole number");
    target = static_cast<std::int32_t>(read);
  }

  void scanSeed(const char *value) {
    std::int64_t read = 0;
    bool whole = false;
    const NumberScan scan = scanInt64(
        value, 0, std::numeric_limits<std::uint32_t>::max(), read, whole);
    // The lower limit of 0 makes "-1" a rejection in every scan, unlike a negative count, which
    // only "-strict" refuses.
    if (scan == NumberScan::outOfRange)
      reject("seed", "-seed", value,
             "must be a whole number from 0 to 4294967295");
    else if (!whole)
      notWhole("seed", "-seed", value, "a whole number");
    // The seed is optional, so it is assigned only after a successful read. "-seed abc" leaves it
    // unset, or at the value of an earlier "-seed", rather than turning it into 0.
    if (scan == NumberScan::read)
      settings.seed = static_cast<std::uint32_t>(read);
  }

  // True when `needed` values follow index i; otherwise complains.
  bool valuesFollow(int i, int needed, const char *message) {
    // With argc 5 and the option at index 2, 5 - 1 - 2 = 2 values follow. Only their number is
    // checked, so in "-log -quiet" the second word is taken as the path.
    if (argc - 1 - i >= needed)
      return true;
    // Kept back rather than written at once, because these lines are for the lenient scan only and
    // "-strict" may still come.
    complaints.emplace_back(message);
    suspect(std::string("Rejected ") + argv[i] + ": " +
            (needed == 1 ? "its value is" : "values are") + " missing");
    return false;
  }

  // A whole-number option whose strict form must not be negative.
  void scanCount(const char *field, const char *option, const char *value,
                 std::int32_t &target) {
    // The sign is tested on the target after the scan. For "-5x" the fault of not being whole is
    // recorded first, so suspect() ignores the second one. Without "-strict" the negative value
    // stays in the setting.
    scanInt(field, option, value, target);
    if (target < 0)
      suspect(std::string("Rejected ") + field + " (" + option + ") = \"" +
              value + "\": must not be negative");
  }

  // "-n FIRST LAST STEP".
  int scanSizes(int i) {
    // Returning i consumes the option alone. In "-n 5 10" the two numbers are then scanned as
    // arguments of their own and skipped as unknown ones.
    if (!valuesFollow(i, 3, "Missing additional arguments for -n!"))
      return i;
    scanInt("nFirst", "-n", argv[i + 1], settings.nFirst);
    scanInt("nLast", "-n", argv[i + 2], settings.nLast);
    scanInt("nStep", "-n", argv[i + 3], settings.nStep);
    // The index of the last value, not of the next argument: the loop in scanCommandLine adds the
    // one that steps past it.
    return i + 3;
  }

  // An option with one whole number.
  struct IntOption {
    const char *name;
    const char *field;
    // A pointer to member names the field without a settings object, so the option table can be
    // constant. scanIntOption applies it to the settings of this scan.
    std::int32_t RunSettings::*target;
    bool count; // a count: negative values are suspect
  };

  int scanIntOption(int i, const IntOption &option) {
    // A named string keeps the text alive while valuesFollow uses its c_str(). The message is
    // copied into complaints there.
    const std::string missing =
        std::string("Missing additional arguments for ") + option.name + "!";
    if (!valuesFollow(i, 1, missing.c_str()))
      return i;
    if (option.count)
      scanCount(option.field, option.name, argv[i + 1],
                settings.*option.target);
    else
      scanInt(option.field, option.name, argv[i + 1], settings.*option.target);
    return i + 1;
  }

  int scanChazelle(int i) {
    if (!valuesFollow(i, 1, "Missing additional arguments for -chazelle!"))
      return i;
    bool whole = false;
    // The setting can be passed directly, as scanFiniteDouble changes it only for a finite number.
    // The call also fills in whole, which the next branch reads, so it has to come first.
    if (scanFiniteDouble(argv[i + 1], settings.chazelleDelta, whole) ==
        NumberScan::outOfRange)
      reject("chazelleDelta", "-chazelle", argv[i + 1],
             "must be a finite number");
    else if (!whole)
      notWhole("chazelleDelta", "-chazelle", argv[i + 1], "a number");
    return i + 1;
  }

  int scanLog(int i) {
    if (!valuesFollow(i, 1, "Missing additional argument for -log!"))
      return i;
    // Any text is accepted as a path; whether the log can be opened shows only when the benchmark
    // starts.
    settings.logPath = argv[i + 1];
    return i + 1;
  }

  int scanSeedOption(int i) {
    if (!valuesFollow(i, 1, "Missing additional argument for -seed!"))
      return i;
    scanSeed(argv[i + 1]);
    return i + 1;
  }

  // What is not a setting: the help and version requests, and arguments the
  // lenient scan skips.
  void scanOther(int i) {
    // Requests are only noted here and main acts on them after the scan. Index 0 is the program's
    // own name, which would otherwise be a fault in every strict run.
    const char *argument = argv[i];
    if (std::strcmp(argument, "-h") == 0 ||
        std::strcmp(argument, "--help") == 0)
      outcome.helpRequested = true;
    else if (std::strcmp(argument, "--version") == 0)
      outcome.versionRequested = true;
    else if (i > 0)
      suspect(std::string("Rejected argument \"") + argument +
              "\": not an option");
  }

  // Returns the index of the last argument consumed.
  int scanArgument(int i) {
    // Flags take no value and can only be switched on; repeating one changes nothing. Names must
    // match exactly, so a new flag needs just a row here and its field in RunSettings.
    static constexpr std::pair<const char *, bool RunSettings::*> flags[] = {
        {"-onlySearch", &RunSettings::onlySearch},
        {"-exponentialLength", &RunSettings::exponentialLength},
        {"-preciseClock", &RunSettings::preciseClock},
        {"-compactForest", &RunSettings::compactForest},
        {"-strict", &RunSettings::strict},
        {"-quiet", &RunSettings::quiet},
    };
    // The last column marks counts, which go through scanCount and its sign check.
    // rangeMultiplicator is not marked, since findSettingsFault already refuses a value below 1
    // for it.
    static constexpr IntOption intOptions[] = {
        {"-rangemultiplicator", "rangeMultiplicator",
         &RunSettings::rangeMultiplicator, false},
        {"-queries", "queryCount", &RunSettings::queryCount, true},
        {"-iterations", "iterations", &RunSettings::iterations, true},
    };
    // Must be set before any option is handled, because reject() and suspect() store it as the
    // position of their fault.
    current = i;
    const char *argument = argv[i];
    auto is = [argument](const char *name) {
      return std::strcmp(argument, name) == 0;
    };
    for (const auto &[name, flag] : flags)
      if (is(name)) {
        settings.*flag = true;
        return i;
      }
    for (const IntOption &option : intOptions)
      if (is(option.name))
        return scanIntOption(i, option);
    if (is("-n"))
      return scanSizes(i);
    if (is("-chazelle"))
      return scanChazelle(i);
    if (is("-log"))
      return scanLog(i);
    if (is("-seed"))
      return scanSeedOption(i);
    scanOther(i);
    return i;
  }
};

} // namespace

ScanOutcome scanCommandLine(int argc, const char *const *argv,
                            RunSettings &settings, std::ostream &complaints) {
  // The initialisers follow the order of Scanner's members, so a member added or moved there has
  // to be matched here.
  Scanner scanner{argc, argv, settings, {}, {}, {}, 0, 0, 0};
  // Each call returns the last index it used, and the loop's increment moves on from it: "-n" at 1
  // with its three values returns 4, and the scan goes on at 5.
  for (int i = 0; i < argc; ++i)
    i = scanner.scanArgument(i);
  ScanOutcome &outcome = scanner.outcome;
  // Only now is it known whether "-strict" was given anywhere. A lenient scan writes its
  // complaints; a strict one drops them, as the missing value has been recorded as a fault as
  // well.
  if (!settings.strict) {
    for (const std::string &complaint : scanner.complaints)
      complaints << complaint << '\n' << std::flush;
  } else if (!scanner.strictFault.empty() &&
             (outcome.rejection.empty() ||
              scanner.strictFaultAt < scanner.rejectionAt)) {
    // The earlier fault is the one reported: an unknown argument at 1 wins over an oversized seed
    // at 2. On equal positions the ordinary rejection stays, as in "-n abc 99999999999 1", where
    // both are recorded at "-n".
    outcome.rejection = scanner.strictFault;
  }
  return outcome;
}

std::string findSettingsFault(const RunSettings &settings) {
  // With no size to run, the remaining settings are not examined, so "-n 5 4 0" passes despite its
  // step of 0.
  if (settings.nFirst > settings.nLast)
    return {};
  auto atLeastOne = [](const char *field, const char *option,
                       std::int32_t value) {
    return std::string("Rejected ") + field + " (" + option +
           ") = " + std::to_string(value) + ": must be at least 1";
  };
  // nLast needs no check of its own: it is at least nFirst here, so once nFirst passes, both are
  // positive.
  if (settings.nFirst < 1)
    return atLeastOne("nFirst", "-n", settings.nFirst);
  if (settings.nStep < 1)
    return atLeastOne("nStep", "-n", settings.nStep);
  if (settings.rangeMultiplicator < 1)
    return atLeastOne("rangeMultiplicator", "-rangemultiplicator",
                      settings.rangeMultiplicator);
  // The product is formed in 64 bits, where two 32-bit factors always fit. 2000000000 x 2 =
  // 4000000000 is thus seen to exceed 2147483647 instead of overflowing. Checking nLast is enough,
  // as no smaller size gives a larger range.
  constexpr std::int64_t maxRange = std::numeric_limits<std::int32_t>::max();
  if (std::int64_t{settings.nLast} * settings.rangeMultiplicator > maxRange)
    return "Rejected nLast x rangeMultiplicator (-n, -rangemultiplicator) = " +
           std::to_string(settings.nLast) + " x " +
           std::to_string(settings.rangeMultiplicator) +
           ": the largest range must not exceed " + std::to_string(maxRange);
  return {};
}

// Option names, defaults and limits are plain text here, tied to nothing in the code. A change to
// the option tables, the defaults or the exit statuses has to be repeated by hand.
void writeUsage(std::ostream &out) {
  out << "Usage: stabbing-benchmark [options]\n"
         "Times interval stabbing structures on reproducible random "
         "workloads\nand appends one line per run to the result log.\n\n"
         "The scan is lenient: an unrecognised argument is skipped, an option "
         "lacking\nits values is reported and ignored, and a value is read "
         "up to the first\ncharacter that is not part of its number "
         "(\"12abc\" reads as 12, \"abc\" leaves\nthe default). Give "
         "-strict to reject each of these instead (exit status 2).\n\n"
         "  -n FIRST LAST STEP      problem sizes FIRST, FIRST+STEP, ... up "
         "to LAST\n"
         "                          (default 10 100 1)\n"
         "  -rangemultiplicator M   coordinates per interval, range = n * M "
         "(default 2)\n"
         "  -chazelle DELTA         density factor: below 0.00001 the "
         "stabbing forest,\n"
         "                          otherwise the Chazelle window list "
         "(default 0)\n"
         "  -onlySearch             report only the first interval found "
         "(default off)\n"
         "  -exponentialLength      exponential interval lengths (default "
         "off)\n"
         "  -queries COUNT          query points per run (default 50)\n"
         "  -iterations COUNT       runs per problem size (default 500)\n"
         "  -log PATH               result log, truncated at start\n"
         "                          (default Results/output.txt); its "
         "provenance goes\n"
         "                          to PATH.json\n"
         "  -preciseClock           time with a nanosecond clock instead of\n"
         "                          millisecond ticks (default off)\n"
         "  -compactForest          build the compact stabbing forest where "
         "the\n"
         "                          stabbing forest would be built: the same "
         "answers\n"
         "                          and counts, another memory layout "
         "(default off)\n"
         "  -seed S                 S in 0..4294967295: each run draws its "
         "workload and\n"
         "                          query points from a source seeded from "
         "(S, n,\n"
         "                          iteration) alone, so any run or part of "
         "a sweep can\n"
         "                          be rerun by itself (default: one "
         "unseeded source\n"
         "                          for all runs)\n"
         "  -strict                 reject unrecognised arguments, missing "
         "values,\n"
         "                          values not read whole and negative "
         "counts of\n"
         "                          queries or iterations (default off)\n"
         "  -quiet                  no progress per run; a progress line on "
         "standard\n"
         "                          error every few seconds instead "
         "(default off)\n"
         "  -h, --help              this text\n"
         "  --version               version and commit of this build\n\n"
         "Exit status: 0 done, 1 result log not writable, 2 rejected "
         "setting,\n3 out of memory.\n";
}

} // namespace tamo
