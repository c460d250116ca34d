// Renders and writes the provenance sidecar of a result log.
#include "driver/provenance.h"

#include "driver/chosen_structure.h"
#include "support/build_info.h"
#include "support/json_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tamo {

namespace {

// One object member per line, two spaces in.
class ObjectText {
public:
  // Only the opening brace is written. There is no closing call, because renderProvenanceHead
  // hands its object on unfinished and ProvenanceSidecar::write closes it.
  explicit ObjectText(std::string &target) : text(target) { text += "{"; }

  // Only the key is quoted here. The value goes in as it stands, so the caller must pass finished
  // JSON: a number, a nested object or the result of jsonString.
  void add(const char *key, const std::string &renderedValue) {
    text += first ? "\n  " : ",\n  ";
    first = false;
    text += stabbing::support::jsonString(key);
    text += ": ";
    text += renderedValue;
  }

private:
  std::string &text;
  bool first = true;
};

std::string jsonBool(bool value) { return value ? "true" : "false"; }

// Renders a complete object on one line, closing brace included, so that it can stand as a single
// value in the outer object.
std::string renderSettings(const RunSettings &s) {
  std::string text = "{";
  bool first = true;
  auto add = [&](const char *key, const std::string &value) {
    text += first ? "" : ", ";
    first = false;
    text += stabbing::support::jsonString(key) + ": " + value;
  };
  add("nFirst", std::to_string(s.nFirst));
  add("nLast", std::to_string(s.nLast));
  add("nStep", std::to_string(s.nStep));
  add("rangeMultiplicator", std::to_string(s.rangeMultiplicator));
  add("chazelleDelta", stabbing::support::jsonNumber(s.chazelleDelta));
  add("onlySearch", jsonBool(s.onlySearch));
  add("exponentialLength", jsonBool(s.exponentialLength));
  add("queryCount", std::to_string(s.queryCount));
  add("iterations", std::to_string(s.iterations));
  add("logPath", stabbing::support::jsonString(s.logPath));
  add("preciseClock", jsonBool(s.preciseClock));
  add("compactForest", jsonBool(s.compactForest));
  // null marks a run without a seed and keeps it apart from the valid seed 0.
  add("seed", s.seed ? std::to_string(*s.seed) : "null");
  add("strict", jsonBool(s.strict));
  add("quiet", jsonBool(s.quiet));
  return text + "}";
}

std::string isoUtc(std::time_t time) {
  // This text stays in place when gmtime_r cannot convert the time, so the sidecar still gets a
  // start_time string.
  std::tm parts{};
  char text[32] = "unknown";
  if (gmtime_r(&time, &parts) != nullptr)
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// Async-signal-safe: write(2) until all of text is out.
bool writeAll(int fd, std::string_view text) noexcept {
  // write(2) may take only part of the text. Each round drops what went out and tries again with
  // the rest; an interrupted call that wrote nothing is repeated.
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR)
      continue;
    // A result of 0 counts as a failure too, since repeating a call that makes no progress could
    // loop forever.
    if (written <= 0)
      return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Async-signal-safe decimal digits of value into buffer; returns the text.
std::string_view decimal(std::int64_t value, char (&buffer)[24]) noexcept {
  char *end = buffer + sizeof buffer;
  char *at = end;
  const bool negative = value < 0;
  // The sign is removed in unsigned arithmetic because the lowest 64-bit value has no positive
  // counterpart: -9223372036854775808 becomes 9223372036854775808 without signed overflow.
  std::uint64_t rest = negative ? 0 - static_cast<std::uint64_t>(value)
                                : static_cast<std::uint64_t>(value);
  // Digits come out last first, so the buffer is filled backwards from its end. Testing after the
  // step makes 0 yield "0". The longest result is a sign and 19 digits, which fits in the 24
  // characters.
  do {
    *--at = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (negative)
    *--at = '-';
  // The view points into the caller's buffer and is not null-terminated, so the buffer must
  // outlive it and its length must be used.
  return {at, static_cast<std::size_t>(end - at)};
}

} // namespace

std::string structureName(const RunSettings &settings) {
  return std::string(chosenStructure(settings).title);
}

std::string renderProvenanceHead(const RunSettings &settings,
                                 const std::vector<std::string> &commandLine,
                                 const stabbing::support::MachineInfo &machine,
                                 std::time_t startTime) {
  std::string arguments = "[";
  for (std::size_t k = 0; k < commandLine.size(); ++k)
    arguments +=
        (k == 0 ? "" : ", ") + stabbing::support::jsonString(commandLine[k]);
  arguments += "]";

  std::string text;
  ObjectText object(text);
  object.add("command_line", arguments);
  object.add("settings", renderSettings(settings));
  object.add("structure",
             stabbing::support::jsonString(structureName(settings)));
  object.add("length_law",
             stabbing::support::jsonString(
                 settings.exponentialLength ? "exponential" : "uniform"));
  object.add("clock", stabbing::support::jsonString(settings.preciseClock
                                                        ? "nanoseconds"
                                                        : "milliseconds"));
  object.add("random_mode", stabbing::support::jsonString(
                                settings.seed ? "seeded" : "single stream"));
  object.add("version",
             stabbing::support::jsonString(stabbing::support::buildVersion()));
  object.add("git_commit", stabbing::support::jsonString(
                               stabbing::support::buildGitCommit()));
  object.add("compiler",
             stabbing::support::jsonString(stabbing::support::buildCompiler()));
  object.add("compiler_flags", stabbing::support::jsonString(
                                   stabbing::support::buildCompilerFlags()));
  object.add("cpu_model", stabbing::support::jsonString(machine.cpuModel));
  object.add("cpu_cores", std::to_string(machine.cpuCores));
  object.add("host", stabbing::support::jsonString(machine.host));
  object.add("kernel", stabbing::support::jsonString(machine.kernel));
  object.add("start_time", stabbing::support::jsonString(isoUtc(startTime)));
  // The empty value makes the text end right after "lines_written": so that write() can append the
  // number there. This must stay the last member added.
  object.add("lines_written", "");
  return text;
}

// Members are initialised in the order the class declares them, so sidecarPath must stay declared
// before temporaryPath, which is built from it. All strings are made here, leaving write() nothing
// to allocate.
ProvenanceSidecar::ProvenanceSidecar(std::string logPath, std::string text)
    : sidecarPath(std::move(logPath) + ".json"),
      temporaryPath(sidecarPath + ".tmp"), head(std::move(text)) {}

bool ProvenanceSidecar::write(std::int64_t linesWritten,
                              int exitStatus) const noexcept {
  // True while the text goes to the temporary file and still has to be renamed; false once the
  // sidecar itself is opened instead.
  bool renamed = true;
  int fd = ::open(temporaryPath.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    renamed = false;
    fd = ::open(sidecarPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                0666);
    if (fd < 0)
      return false;
  }
  char lines[24], status[24];
  // Completes the object that the head left open. For 91 lines and a negative status the tail
  // reads 91, then "exit_status": null and the closing brace. The first failed piece stops the
  // rest.
  bool ok = writeAll(fd, head) && writeAll(fd, decimal(linesWritten, lines)) &&
            writeAll(fd, ",\n  \"exit_status\": ") &&
            writeAll(fd, exitStatus < 0 ? std::string_view("null")
                                        : decimal(exitStatus, status)) &&
            writeAll(fd, "\n}\n");
  // close() stands on the left so that it runs even after a failed write. Its own failure also
  // counts, as an error in storing the data may be reported only there.
  ok = ::close(fd) == 0 && ok;
  if (renamed) {
    // Only a complete temporary file replaces the sidecar. After a failed write it is removed, and
    // the sidecar from an earlier write stays as it was.
    if (ok)
      ok = ::rename(temporaryPath.c_str(), sidecarPath.c_str()) == 0;
    else
      ::unlink(temporaryPath.c_str());
  }
  return ok;
}

} // namespace tamo
