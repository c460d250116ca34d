// Test helper: the columns of a result log that do not depend on the clock.
#ifndef TAMO_TESTS_DRIVER_LOG_COLUMNS_H
#define TAMO_TESTS_DRIVER_LOG_COLUMNS_H

#include "support/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamo {

using stabbing::testing::splitLines;

/// The tab-separated fields of one line.
inline std::vector<std::string> logFields(const std::string &line) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    const auto tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos)
      return parts;
    start = tab + 1;
  }
}

/// Per line, all fields but the two times (4 and 5), space-separated.
inline std::vector<std::string> untimedRows(const std::string &log) {
  std::vector<std::string> rows;
  for (const std::string &line : splitLines(log)) {
    const auto f = logFields(line);
    EXPECT_EQ(f.size(), 8u) << line;
    if (f.size() == 8)
      rows.push_back(f[0] + " " + f[1] + " " + f[2] + " " + f[5] + " " + f[6] +
                     " " + f[7]);
  }
  return rows;
}

} // namespace tamo

#endif
