// SignalRecorder: records in the provenance sidecar a run ended by a signal.
#ifndef TAMO_DRIVER_SIGNAL_RECORDER_H
#define TAMO_DRIVER_SIGNAL_RECORDER_H

#include "driver/provenance.h"

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <iterator>

namespace tamo {

/// While it lives, SIGINT, SIGTERM, SIGHUP and SIGPIPE (a closed progress
/// pipe; each only when not ignored as the recorder is made) rewrite the
/// sidecar with the lines counted so far and exit status 128 + the signal's
/// number, as a shell reports it, and then end the process by the same signal
/// with its default action. One at a time per process: it reaches the sidecar
/// and the counter through process-wide pointers. The sidecar and the counter
/// must outlive it.
class SignalRecorder {
public:
  SignalRecorder(const ProvenanceSidecar &sidecar,
                 const std::atomic<std::int64_t> &linesWritten);
  ~SignalRecorder();
  SignalRecorder(const SignalRecorder &) = delete;
  SignalRecorder &operator=(const SignalRecorder &) = delete;

private:
  static constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  struct sigaction previous[std::size(signals)];
  bool installed[std::size(signals)] = {};
};

} // namespace tamo

#endif
