// The command-line scan, the settings check and the usage text.
#include "driver/run_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>

namespace tamo {

namespace {

enum class NumberScan { read, noNumber, outOfRange };

// Like "%d": leading white space skipped, the longest leading decimal number
// taken. The target is left untouched unless a fitting number was read.
NumberScan scanInt32(const char *text, std::int32_t &target) {
  char *end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text)
    return NumberScan::noNumber;
  if (errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    return NumberScan::outOfRange;
  target = static_cast<std::int32_t>(value);
  return NumberScan::read;
}

// Like "%lf"; a value that is not finite (including one that overflows) does
// not fit.
NumberScan scanFiniteDouble(const char *text, double &target) {
  char *end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text)
    return NumberScan::noNumber;
  if (!std::isfinite(value))
    return NumberScan::outOfRange;
  target = value;
  return NumberScan::read;
}

struct Scanner {
  int argc;
  const char *const *argv;
  RunSettings &settings;
  std::ostream &complaints;
  ScanOutcome outcome;

  void reject(const char *field, const char *option, const char *value,
              const char *reason) {
    if (!outcome.rejection.empty())
      return;
    outcome.rejection = std::string("Rejected ") + field + " (" + option +
                        ") = \"" + value + "\": " + reason;
  }

  void scanInt(const char *field, const char *option, const char *value,
               std::int32_t &target) {
    if (scanInt32(value, target) == NumberScan::outOfRange)
      reject(field, option, value, "does not fit in a 32-bit integer");
  }

  // True when `needed` values follow index i; otherwise complains.
  bool valuesFollow(int i, int needed, const char *message) {
    if (argc - 1 - i >= needed)
      return true;
    complaints << message << '\n' << std::flush;
    return false;
  }

  // Returns the index of the last argument consumed.
  int scanArgument(int i) {
    const char *argument = argv[i];
    auto is = [argument](const char *name) {
      return std::strcmp(argument, name) == 0;
    };
    if (is("-n")) {
      if (!valuesFollow(i, 3, "Missing additional arguments for -n!"))
        return i;
      scanInt("nFirst", "-n", argv[i + 1], settings.nFirst);
      scanInt("nLast", "-n", argv[i + 2], settings.nLast);
      scanInt("nStep", "-n", argv[i + 3], settings.nStep);
      return i + 3;
    }
    if (is("-rangemultiplicator")) {
      if (!valuesFollow(
              i, 1, "Missing additional arguments for -rangemultiplicator!"))
        return i;
      scanInt("rangeMultiplicator", "-rangemultiplicator", argv[i + 1],
              settings.rangeMultiplicator);
      return i + 1;
    }
    if (is("-chazelle")) {
      if (!valuesFollow(i, 1, "Missing additional arguments for -chazelle!"))
        return i;
      if (scanFiniteDouble(argv[i + 1], settings.chazelleDelta) ==
          NumberScan::outOfRange)
        reject("chazelleDelta", "-chazelle", argv[i + 1],
               "must be a finite number");
      return i + 1;
    }
    if (is("-onlySearch")) {
      settings.onlySearch = true;
      return i;
    }
    if (is("-exponentialLength")) {
      settings.exponentialLength = true;
      return i;
    }
    if (is("-queries")) {
      if (!valuesFollow(i, 1, "Missing additional arguments for -queries!"))
        return i;
      scanInt("queryCount", "-queries", argv[i + 1], settings.queryCount);
      return i + 1;
    }
    if (is("-iterations")) {
      if (!valuesFollow(i, 1, "Missing additional arguments for -iterations!"))
        return i;
      scanInt("iterations", "-iterations", argv[i + 1], settings.iterations);
      return i + 1;
    }
    if (is("-log")) {
      if (!valuesFollow(i, 1, "Missing additional argument for -log!"))
        return i;
      settings.logPath = argv[i + 1];
      return i + 1;
    }
    if (is("-preciseClock")) {
      settings.preciseClock = true;
      return i;
    }
    if (is("-h") || is("--help"))
      outcome.helpRequested = true;
    return i;
  }
};

} // namespace

ScanOutcome scanCommandLine(int argc, const char *const *argv,
                            RunSettings &settings, std::ostream &complaints) {
  Scanner scanner{argc, argv, settings, complaints, {}};
  for (int i = 0; i < argc; ++i)
    i = scanner.scanArgument(i);
  return scanner.outcome;
}

std::string findSettingsFault(const RunSettings &settings) {
  if (settings.nFirst > settings.nLast)
    return {};
  auto atLeastOne = [](const char *field, const char *option,
                       std::int32_t value) {
    return std::string("Rejected ") + field + " (" + option +
           ") = " + std::to_string(value) + ": must be at least 1";
  };
  if (settings.nFirst < 1)
    return atLeastOne("nFirst", "-n", settings.nFirst);
  if (settings.nStep < 1)
    return atLeastOne("nStep", "-n", settings.nStep);
  if (settings.rangeMultiplicator < 1)
    return atLeastOne("rangeMultiplicator", "-rangemultiplicator",
                      settings.rangeMultiplicator);
  constexpr std::int64_t maxRange = std::numeric_limits<std::int32_t>::max();
  if (std::int64_t{settings.nLast} * settings.rangeMultiplicator > maxRange)
    return "Rejected nLast x rangeMultiplicator (-n, -rangemultiplicator) = " +
           std::to_string(settings.nLast) + " x " +
           std::to_string(settings.rangeMultiplicator) +
           ": the largest range must not exceed " + std::to_string(maxRange);
  return {};
}

void writeUsage(std::ostream &out) {
  out << "Usage: stabbing-benchmark [options]\n"
         "Times interval stabbing structures on reproducible random "
         "workloads\nand appends one line per run to the result log.\n\n"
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
         "                          (default Results/output.txt)\n"
         "  -preciseClock           time with a nanosecond clock instead of\n"
         "                          millisecond ticks (default off)\n"
         "  -h, --help              this text\n\n"
         "Exit status: 0 done, 1 result log not writable, 2 rejected "
         "setting,\n3 out of memory.\n";
}

} // namespace tamo
