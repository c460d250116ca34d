// Tests of the quiet benchmark's progress lines.
#include "driver/progress_report.h"

#include "text_pattern.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tamo {
namespace {

TEST(ProgressReportTest, RunsOfTheSizeLoop) {
  EXPECT_EQ(ProgressReport::runsOf(10, 100, 1, 500), 45500);
  EXPECT_EQ(ProgressReport::runsOf(10, 60, 10, 3), 18);
  EXPECT_EQ(ProgressReport::runsOf(10, 65, 10, 3), 18);
  EXPECT_EQ(ProgressReport::runsOf(5, 5, 7, 2), 2);
  EXPECT_EQ(ProgressReport::runsOf(6, 5, 1, 2), 0);
  EXPECT_EQ(ProgressReport::runsOf(1, 10, 1, 0), 0);
  EXPECT_EQ(ProgressReport::runsOf(1, 2147483647, 1, 2147483647),
            std::int64_t{2147483647} * 2147483647);
}

TEST(ProgressReportTest, OneLinePerPeriodAndOneAtTheEnd) {
  std::ostringstream out;
  ProgressReport everyRun(out, 4, std::chrono::seconds(0));
  everyRun.runDone();
  everyRun.runDone();
  everyRun.finish();
  EXPECT_TRUE(matchesPattern(
      out.str(),
      "progress: 1 of 4 runs, 0:00:00 elapsed, about *:##:## left\n"
      "progress: 2 of 4 runs, 0:00:00 elapsed, about *:##:## left\n"
      "progress: 2 of 4 runs, 0:00:00 elapsed, about *:##:## left\n"))
      << out.str();

  std::ostringstream rare;
  ProgressReport hourly(rare, 3, std::chrono::hours(1));
  for (int k = 0; k < 3; ++k)
    hourly.runDone();
  EXPECT_EQ(rare.str(), "");
  hourly.finish();
  EXPECT_EQ(rare.str(), "progress: 3 of 3 runs, 0:00:00 elapsed\n");
}

} // namespace
} // namespace tamo
