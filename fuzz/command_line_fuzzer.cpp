// Fuzzes the command-line scan and the settings check: argument vectors made
// of the input's NUL-separated pieces. Every accepted setting must lie within
// the limits the benchmark relies on.
#include "driver/run_settings.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      pieces.emplace_back();
    else
      pieces.back().push_back(static_cast<char>(data[i]));
  }
  std::vector<const char *> argv;
  for (const std::string &piece : pieces)
    argv.push_back(piece.c_str());

  tamo::RunSettings settings;
  std::ostringstream complaints;
  const tamo::ScanOutcome outcome = tamo::scanCommandLine(
      static_cast<int>(argv.size()), argv.data(), settings, complaints);
  if (!outcome.rejection.empty() || !tamo::findSettingsFault(settings).empty())
    return 0;

  if (!std::isfinite(settings.chazelleDelta))
    __builtin_trap();
  if (settings.nFirst <= settings.nLast) {
    const bool within =
        settings.nFirst >= 1 && settings.nStep >= 1 &&
        settings.rangeMultiplicator >= 1 &&
        std::int64_t{settings.nLast} * settings.rangeMultiplicator <=
            std::numeric_limits<std::int32_t>::max();
    if (!within)
      __builtin_trap();
  }
  return 0;
}
