// Tests of the quiet benchmark's progress lines.
#include "driver/progress_report.h"

#include "support/text_pattern.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tamo {
namespace {

using namespace stabbing::testing;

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

TEST(ProgressReportTest, WorkIsTheSumOfTheSizes) {
  EXPECT_EQ(ProgressReport::workOf(10, 100, 1, 500),
            500.0 * (10 + 100) * 91 / 2);
  EXPECT_EQ(ProgressReport::workOf(10, 65, 10, 3),
            3.0 * (10 + 20 + 30 + 40 + 50 + 60));
  EXPECT_EQ(ProgressReport::workOf(5, 5, 7, 2), 10.0);
  EXPECT_EQ(ProgressReport::workOf(6, 5, 1, 2), 0.0);
  EXPECT_EQ(ProgressReport::workOf(1, 10, 1, 0), 0.0);
  EXPECT_DOUBLE_EQ(ProgressReport::workOf(1, 2147483647, 1, 2147483647),
                   2147483647.0 * 2147483647.0 * 2147483648.0 / 2);
}

// A sweep's later runs are larger: the time left follows the work left, not
// the number of runs left.
TEST(ProgressReportTest, TheEstimateFollowsTheWorkLeft) {
  // -n 10 1000 990: after the run of n = 10 took a second, the run of
  // n = 1000 is about 100 times the work (counting runs would say 1 s).
  EXPECT_DOUBLE_EQ(ProgressReport::secondsLeft(1.0, 10, 1010), 100.0);
  EXPECT_DOUBLE_EQ(ProgressReport::secondsLeft(4.0, 100, 100), 0.0);
  EXPECT_DOUBLE_EQ(ProgressReport::secondsLeft(3.0, 0, 100), 0.0);
  const double all = ProgressReport::workOf(100, 1000, 100, 5);
  const double half = ProgressReport::workOf(100, 700, 100, 5);
  EXPECT_NEAR(ProgressReport::secondsLeft(60, half, all),
              60.0 * (all - half) / half, 1e-9);
}

TEST(ProgressReportTest, OneLinePerPeriodAndOneAtTheEnd) {
  std::ostringstream out;
  ProgressReport everyRun(out, 4, 40, std::chrono::seconds(0));
  everyRun.runDone(10);
  everyRun.runDone(10);
  everyRun.finish();
  EXPECT_TRUE(matchesPattern(
      out.str(),
      "progress: 1 of 4 runs, 0:00:00 elapsed, about *:##:## left\n"
      "progress: 2 of 4 runs, 0:00:00 elapsed, about *:##:## left\n"
      "progress: 2 of 4 runs, 0:00:00 elapsed, about *:##:## left\n"))
      << out.str();

  std::ostringstream rare;
  ProgressReport hourly(rare, 3, 3, std::chrono::hours(1));
  for (int k = 0; k < 3; ++k)
    hourly.runDone(1);
  EXPECT_EQ(rare.str(), "");
  hourly.finish();
  EXPECT_EQ(rare.str(), "progress: 3 of 3 runs, 0:00:00 elapsed\n");
}

} // namespace
} // namespace tamo
