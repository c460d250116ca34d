// The signal handler that closes the provenance sidecar.
#include "driver/signal_recorder.h"

#include <signal.h>

namespace tamo {

namespace {

static_assert(std::atomic<const ProvenanceSidecar *>::is_always_lock_free &&
                  std::atomic<std::int64_t>::is_always_lock_free,
              "the handler reads these atomics");

std::atomic<const ProvenanceSidecar *> activeSidecar{nullptr};
std::atomic<const std::atomic<std::int64_t> *> activeCounter{nullptr};

// Runs with the other recorded signals blocked and the disposition already
// reset to the default (SA_RESETHAND); the signal raised again stays pending
// until the handler returns and then ends the process.
extern "C" void recordSignal(int signal) {
  const ProvenanceSidecar *sidecar = activeSidecar.load();
  const std::atomic<std::int64_t> *counter = activeCounter.load();
  if (sidecar != nullptr && counter != nullptr)
    sidecar->write(counter->load(), 128 + signal);
  ::raise(signal);
}

} // namespace

SignalRecorder::SignalRecorder(const ProvenanceSidecar &sidecar,
                               const std::atomic<std::int64_t> &linesWritten) {
  activeCounter.store(&linesWritten);
  activeSidecar.store(&sidecar);
  struct sigaction action {};
  action.sa_handler = recordSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : signals)
    sigaddset(&action.sa_mask, signal);
  for (std::size_t k = 0; k < std::size(signals); ++k) {
    // An ignored signal stays ignored, as for a job started in the
    // background or under nohup.
    if (sigaction(signals[k], nullptr, &previous[k]) != 0 ||
        previous[k].sa_handler == SIG_IGN)
      continue;
    installed[k] = sigaction(signals[k], &action, nullptr) == 0;
  }
}

SignalRecorder::~SignalRecorder() {
  for (std::size_t k = 0; k < std::size(signals); ++k)
    if (installed[k])
      sigaction(signals[k], &previous[k], nullptr);
  activeSidecar.store(nullptr);
  activeCounter.store(nullptr);
}

} // namespace tamo
