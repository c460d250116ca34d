// RunSettings and the command-line scan that fills them.
#ifndef TAMO_DRIVER_RUN_SETTINGS_H
#define TAMO_DRIVER_RUN_SETTINGS_H

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace tamo {

/// What the command line can change; held by main for the whole process.
struct RunSettings {
  std::int32_t nFirst = 10;
  std::int32_t nLast = 100;
  std::int32_t nStep = 1;
  std::int32_t rangeMultiplicator = 2;
  /// Below chazelleThreshold the stabbing forest is built, otherwise the
  /// Chazelle window list with this density factor.
  double chazelleDelta = 0.0;
  bool onlySearch = false;
  bool exponentialLength = false;
  /// Below 1: no query.
  std::int32_t queryCount = 50;
  /// Below 1: no run.
  std::int32_t iterations = 500;
  std::string logPath = "Results/output.txt";
  /// Time spans with a nanosecond clock instead of millisecond ticks.
  bool preciseClock = false;
  /// Where the stabbing forest would be built, build the compact stabbing
  /// forest instead: the same answers and counts in another layout.
  bool compactForest = false;
  /// When set, each run draws from a source seeded from (seed, n, iteration)
  /// alone (seededRandomSource); otherwise all runs share the one source.
  std::optional<std::uint32_t> seed;
  /// Reject what the lenient scan would skip or read in part.
  bool strict = false;
  /// Progress as an occasional line on standard error instead of every run's
  /// steps on standard output.
  bool quiet = false;
};

inline constexpr double chazelleThreshold = 0.00001;

/// A density factor that is not a number counts as not below the threshold.
inline bool usesStabbingForest(const RunSettings &settings) {
  return settings.chazelleDelta < chazelleThreshold;
}

struct ScanOutcome {
  /// "-h" or "--help" stood as an argument of its own.
  bool helpRequested = false;
  /// "--version" stood as an argument of its own.
  bool versionRequested = false;
  /// The first value that could be read but does not fit its field (too large
  /// for it, or a density factor that is not finite), as one line for the
  /// user; empty when there was none. With "-strict", also the first argument
  /// the lenient scan would skip, the first option lacking its values, the
  /// first value not read whole, or a negative count of queries or
  /// iterations, whichever comes first.
  std::string rejection;
};

/// Scans argv[0..argc-1] (argument 0 included) into settings. Options are
/// matched whole and case-sensitively; unrecognised arguments are skipped; a
/// value option lacking its values writes its message to complaints and
/// changes nothing; a value without a leading number leaves its field as it
/// was; later options override earlier ones. With "-strict" anywhere among
/// the arguments (as an argument of its own) nothing is skipped or read in
/// part and -queries and -iterations must not be negative: the first such
/// argument becomes the rejection and complaints gets nothing. argv[0] is
/// never an unrecognised argument.
ScanOutcome scanCommandLine(int argc, const char *const *argv,
                            RunSettings &settings, std::ostream &complaints);

/// The first setting outside the limits the benchmark relies on, as one line
/// for the user, or empty. Checked only when nFirst <= nLast: nFirst, nStep
/// and rangeMultiplicator at least 1, nLast * rangeMultiplicator at most
/// 2^31 - 1.
std::string findSettingsFault(const RunSettings &settings);

/// The usage text, every option with its default.
void writeUsage(std::ostream &out);

} // namespace tamo

#endif
