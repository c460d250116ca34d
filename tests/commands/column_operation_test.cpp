// merge's -c/-o: how lists pair, and the operations whose output bedtools
// writes in a way of its own.
#include "commands/merge/column_operation.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace stabbing::commands {
namespace {

std::string summary(Operation operation, std::vector<std::string_view> values,
                    SummaryFormat format = {}) {
  intersect::OutputBuffer out;
  summarize(operation, values, format, out);
  return std::string(out.view());
}

TEST(ColumnOperations, ListsPairAsBedtoolsPairsThem) {
  const auto one = pairColumns("5", "sum,max");
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[1].column, 5u);
  EXPECT_EQ(one[1].operation, Operation::max);
  const auto many = pairColumns("4,5", "count");
  ASSERT_EQ(many.size(), 2u);
  EXPECT_EQ(many[1].column, 5u);
  EXPECT_EQ(many[1].operation, Operation::count);
  EXPECT_EQ(pairColumns("4,5,6", "first,last,mode")[2].operation,
            Operation::mode);
  EXPECT_THROW(pairColumns("4,5", "sum,min,max"), std::invalid_argument);
  EXPECT_THROW(pairColumns("4,", "sum"), std::invalid_argument);
  EXPECT_THROW(pairColumns("5", "total"), std::invalid_argument);
}

TEST(ColumnOperations, EachWritesWhatBedtoolsWrites) {
  const std::vector<std::string_view> values = {"2", "1e3", "0.50", "2", "-4"};
  struct Case {
    Operation operation;
    std::string expected;
  };
  const Case table[] = {
      {Operation::sum, "1000.5"},
      {Operation::mean, "200.1"},
      {Operation::median, "2"},
      {Operation::min, "-4"},
      {Operation::max, "1000"},
      {Operation::absmin, "0.5"},
      {Operation::absmax, "1000"},
      {Operation::stdev, "399.9560476"},
      {Operation::sstdev, "447.1644552"},
      {Operation::count, "5"},
      {Operation::countDistinct, "4"},
      {Operation::first, "2"},
      {Operation::last, "-4"},
      {Operation::collapse, "2,1e3,0.50,2,-4"},
      // Byte order, the fields as written.
      {Operation::distinct, "-4,0.50,1e3,2"},
      {Operation::distinctSortNum, "-4,0.5,2,1000"},
      {Operation::distinctSortNumDesc, "1000,2,0.5,-4"},
      {Operation::mode, "2"},
      // Ties go to the first in byte order.
      {Operation::antimode, "-4"},
      // The delimiter comes before every unique field but the first
      // distinct one: "2" is not unique and comes last, so none is lost.
      {Operation::distinctOnly, "-4,0.50,1e3"},
  };
  for (const Case &c : table)
    EXPECT_EQ(summary(c.operation, values), c.expected)
        << static_cast<int>(c.operation);
}

TEST(ColumnOperations, BedtoolsQuirksAreKept) {
  // A repeated field first in byte order still leaves its delimiter.
  EXPECT_EQ(summary(Operation::distinctOnly, {"a", "a", "b", "c"}), ",b,c");
  // The sample deviation of one value is no number.
  EXPECT_EQ(summary(Operation::sstdev, {"3"}), ".");
  // Lists of distinct numbers are written with 6 digits whatever -prec.
  EXPECT_EQ(summary(Operation::distinctSortNum, {"-4.123456789"},
                    SummaryFormat{3, ","}),
            "-4.12346");
  EXPECT_EQ(summary(Operation::mean, {"1", "2", "2"}, SummaryFormat{3, ","}),
            "1.67");
  EXPECT_EQ(summary(Operation::sum, {"123456789012"}), "1.23456789e+11");
  EXPECT_EQ(summary(Operation::collapse, {"a", "b"}, SummaryFormat{10, "|"}),
            "a|b");
}

TEST(ColumnOperations, AFieldThatIsNoNumberWritesADot) {
  intersect::OutputBuffer out;
  const std::vector<std::string_view> values = {"3", "x"};
  EXPECT_FALSE(summarize(Operation::sum, values, {}, out));
  EXPECT_EQ(out.view(), ".");
  out.clear();
  EXPECT_TRUE(summarize(Operation::collapse, values, {}, out));
  EXPECT_EQ(out.view(), "3,x");
}

} // namespace
} // namespace stabbing::commands
