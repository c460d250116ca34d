// Tests of -f's exact decimal test against bedtools' single precision, and
// of what it refuses.
#include "intersect/overlap_fraction.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace stabbing::intersect {
namespace {

TEST(OverlapFraction, DecidesExactlyOrInSinglePrecisionAsAsked) {
  struct Case {
    const char *fraction;
    std::int64_t overlap, length;
    bool exact, single;
  };
  // Where double arithmetic would err (0.3 * 10 > 3, 0.07 * 100 > 7) the
  // decimal is exact; where float rounds a fraction onto its bound bedtools
  // accepts what falls short (the single column, as bedtools 2.30 answers).
  const Case cases[] = {
      {"0.3", 3, 10, true, true},
      {"0.07", 7, 100, true, true},
      {"0.5", 1, 2, true, true},
      {"0.5", 2, 5, false, false},
      {"1", 10, 10, true, true},
      {"1.0", 9, 10, false, false},
      {"1E-9", 1, 1000000000, true, true},
      {"1e-9", 1, 1000000001, false, true},
      {"0.30000002", 3, 10, false, true},
      {"0.3000001", 3, 10, false, false},
      {"0.14285715", 1, 7, false, true},
      {"0.14285716", 1, 7, false, false},
      {".25", 1, 4, true, true},
      {"0.3", 2999999, 10000000, false, false},
      {"0.5", 8388608, 16777217, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fraction) + " of " + std::to_string(c.length) +
                 " with " + std::to_string(c.overlap));
    EXPECT_EQ(OverlapFraction(c.fraction, false).enough(c.overlap, c.length),
              c.exact);
    EXPECT_EQ(OverlapFraction(c.fraction, true).enough(c.overlap, c.length),
              c.single);
  }
  // The largest coordinates cannot overflow the exact test.
  const std::int64_t huge = std::int64_t{1} << 62;
  EXPECT_TRUE(
      OverlapFraction("0.999999999999999999", false).enough(huge, huge));
  EXPECT_FALSE(
      OverlapFraction("0.999999999999999999", false).enough(huge - 5, huge));
}

TEST(OverlapFraction, RejectsWhatIsNoFractionInRangeSayingWhy) {
  const struct {
    const char *text;
    const char *why;
  } cases[] = {
      {"0", "must lie in (0, 1]"},
      {"0.0", "must lie in (0, 1]"},
      {"1.5", "must lie in (0, 1]"},
      {"2", "must lie in (0, 1]"},
      {"10.0", "must lie in (0, 1]"},
      // Large exponents are a matter of range, not of decimal places.
      {"1e40", "must lie in (0, 1]"},
      {"1e41", "must lie in (0, 1]"},
      {"0.5e1", "must lie in (0, 1]"},
      {"1e99999999999999999999", "must lie in (0, 1]"},
      {"0.1234567890123456789", "more than 18 decimal places"},
      {"1e-50", "more than 18 decimal places"},
      {"1e-99999999999999999999", "more than 18 decimal places"},
      {"-0.5", "not a decimal number"},
      {"abc", "not a decimal number"},
      {"", "not a decimal number"},
      {"0.5x", "not a decimal number"},
      {"1e", "not a decimal number"},
      {".", "not a decimal number"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    try {
      OverlapFraction(c.text, false);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument &error) {
      EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos)
          << error.what();
    }
  }
  // At the edges of the range.
  EXPECT_NO_THROW(OverlapFraction("0.1e1", false));
  EXPECT_NO_THROW(OverlapFraction("100e-2", false));
  EXPECT_NO_THROW(OverlapFraction("1e-18", false));
}

} // namespace
} // namespace stabbing::intersect
