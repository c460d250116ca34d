// The benchmark's two stopwatch clocks.
#include "driver/stopwatch.h"

#include "support/clock.h"

#include <chrono>

namespace tamo {

namespace {

// Both clocks measure from this one instant, so a previous of 0 yields the time since this file's
// statics were initialised.
const stabbing::support::Clock::time_point processStart =
    stabbing::support::Clock::now();

double lap(double &previous, double now) {
  const double elapsed = now - previous;
  previous = now;
  return elapsed;
}

} // namespace

double lapSeconds(double &previous) {
  // Truncating each reading, not the span, keeps rounding from piling up over laps: readings at
  // 1.9 and 2.1 ms give 0.001 s.
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                         stabbing::support::Clock::now() - processStart)
                         .count();
  return lap(previous, static_cast<double>(ticks) / 1000.0);
}

double lapSecondsPrecise(double &previous) {
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         stabbing::support::Clock::now() - processStart)
                         .count();
  return lap(previous, static_cast<double>(ticks) / 1e9);
}

} // namespace tamo
