// Progress lines: runs done of the total, elapsed time and the time left.
#include "driver/progress_report.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

namespace tamo {

namespace {

std::string hoursMinutesSeconds(double seconds) {
  // Adding 0.5 before the cut rounds to the nearest second: 3725.6 becomes 3726, printed as
  // 1:02:06. Hours are not wrapped at 24.
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600,
                whole / 60 % 60, whole % 60);
  return text;
}

} // namespace

ProgressReport::ProgressReport(std::ostream &stream, std::int64_t totalRuns,
                               double allWork,
                               stabbing::support::Clock::duration reportPeriod)
    : out(stream), total(totalRuns), totalWork(allWork), period(reportPeriod),
      start(stabbing::support::Clock::now()), lastReport(start) {}

std::int64_t ProgressReport::runsOf(std::int32_t nFirst, std::int32_t nLast,
                                    std::int32_t nStep,
                                    std::int32_t iterations) {
  if (nFirst > nLast || nStep < 1 || iterations < 1)
    return 0;
  // The division drops an incomplete last step: 10 to 100 by 40 gives 90 / 40 + 1 = 3 sizes,
  // namely 10, 50 and 90.
  const std::int64_t sizes =
      (std::int64_t{nLast} - nFirst) / nStep + 1; // no overflow in 64 bits
  return sizes * iterations;
}

double ProgressReport::workOf(std::int32_t nFirst, std::int32_t nLast,
                              std::int32_t nStep, std::int32_t iterations) {
  const std::int64_t runs = runsOf(nFirst, nLast, nStep, iterations);
  if (runs == 0)
    return 0;
  // sizes n = nFirst + k * nStep, k = 0 .. sizes - 1, each run iterations
  // times; in doubles, as the sum may exceed 64 bits.
  const double sizes = static_cast<double>(runs / iterations);
  // The closed form of an arithmetic series. For 10 to 100 by 1 there are 91 sizes, so 91 * 10 +
  // 91 * 90 / 2 = 5005, and 500 iterations make 2502500.
  return static_cast<double>(iterations) *
         (sizes * nFirst +
          static_cast<double>(nStep) * sizes * (sizes - 1) / 2);
}

double ProgressReport::secondsLeft(double elapsed, double workDone,
                                   double totalWork) {
  if (workDone <= 0)
    return 0;
  // With 100 of 400 units done in 5 seconds, 5 / 100 * 300 gives 15 seconds. The clamp keeps the
  // estimate from going negative when more work is reported than was announced.
  return elapsed / workDone * std::max(0.0, totalWork - workDone);
}

void ProgressReport::runDone(double work) {
  ++done;
  workDone += work;
  const stabbing::support::Clock::time_point now =
      stabbing::support::Clock::now();
  // lastReport starts at the construction time and moves only in report(), so the first line too
  // waits a full period.
  if (now - lastReport >= period)
    report(now);
}

void ProgressReport::finish() { report(stabbing::support::Clock::now()); }

void ProgressReport::report(stabbing::support::Clock::time_point now) {
  lastReport = now;
  const double elapsed = std::chrono::duration<double>(now - start).count();
  out << "progress: " << done << " of " << total << " runs, "
      << hoursMinutesSeconds(elapsed) << " elapsed";
  // The estimate is left out before the first run, when there is no rate to go by, and once the
  // last run is done.
  if (done > 0 && done < total)
    out << ", about "
        << hoursMinutesSeconds(secondsLeft(elapsed, workDone, totalWork))
        << " left";
  out << '\n' << std::flush;
}

} // namespace tamo
