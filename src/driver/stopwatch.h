// lapSeconds: the stopwatch the benchmark times its spans with.
#ifndef TAMO_DRIVER_STOPWATCH_H
#define TAMO_DRIVER_STOPWATCH_H

namespace tamo {

/// Reads a monotonic clock in whole milliseconds since the process started,
/// converted to seconds; stores the reading in previous and returns it minus
/// the value previous held. A span shorter than a millisecond reads as 0.
double lapSeconds(double &previous);

/// As lapSeconds, but from a nanosecond-resolution monotonic clock.
double lapSecondsPrecise(double &previous);

} // namespace tamo

#endif
