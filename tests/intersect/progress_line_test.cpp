// Tests of the progress line: shown on a terminal only, rewritten in place,
// silenced by --quiet, and ended with a line end.
#include "intersect/progress_line.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace stabbing::intersect {
namespace {

/// A pseudo-terminal: the tool writes to its terminal side, the test reads
/// what a terminal would show from the other.
class Terminal {
public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      return;
    const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave >= 0)
      file_ = fdopen(slave, "w");
  }
  ~Terminal() {
    if (file_ != nullptr)
      std::fclose(file_);
    if (master_ >= 0)
      close(master_);
  }
  std::FILE *file() const { return file_; }
  std::string shown() const {
    fcntl(master_, F_SETFL, O_NONBLOCK);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(master_, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }

private:
  int master_ = -1;
  std::FILE *file_ = nullptr;
};

void feed(ProgressLine &progress) {
  progress.add(5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  progress.add(5000);
}

TEST(ProgressLine, ShowsRecordsAndRateOnATerminalInPlace) {
  Terminal terminal;
  if (terminal.file() == nullptr)
    GTEST_SKIP() << "no pseudo-terminal here";
  {
    ProgressLine progress(terminal.file(), "tool", false);
    feed(progress);
  }
  const std::string shown = terminal.shown();
  // Not before a quarter of a second, then rewritten from its start.
  EXPECT_EQ(shown.rfind("\rtool: 10000 records of A read, ", 0), 0u) << shown;
  EXPECT_EQ(shown.find("5000"), std::string::npos) << shown;
  // Ended once, at the end (a terminal shows \n as \r\n).
  EXPECT_EQ(shown.find('\n'), shown.size() - 1) << shown;
}

TEST(ProgressLine, WritesNothingWhenQuietOrIntoAFile) {
  Terminal terminal;
  if (terminal.file() == nullptr)
    GTEST_SKIP() << "no pseudo-terminal here";
  {
    ProgressLine quiet(terminal.file(), "tool", true);
    feed(quiet);
  }
  EXPECT_EQ(terminal.shown(), "");
  std::FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    ProgressLine progress(file, "tool", false);
    feed(progress);
  }
  EXPECT_EQ(std::ftell(file), 0);
  std::fclose(file);
}

} // namespace
} // namespace stabbing::intersect
