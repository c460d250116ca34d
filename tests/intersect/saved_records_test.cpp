// IndexedRecords saved and read back: every record keeps its line and
// coordinates, the lines read in place from the saved file; saved files
// whose ids do not point at line starts are refused as damaged.
#include "intersect/indexed_records.h"

#include "support/data_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

namespace stabbing::intersect {
namespace {

using namespace stabbing::testing;

/// Every record of every sequence as (sequence, begin, end, line), sorted.
using Entry = std::tuple<std::string, std::int64_t, std::int64_t, std::string>;

std::vector<Entry> entriesOf(const IndexedRecords &records,
                             const std::vector<std::string> &names) {
  std::vector<Entry> entries;
  for (const std::string &name : names) {
    const std::int64_t code = records.codeOf(name);
    if (code < 0)
      continue;
    std::vector<RecordId> ids;
    records.sequence(code).overlap(0, std::int64_t{1} << 40, ids);
    for (const RecordId id : ids) {
      const auto [begin, end] = records.span(id);
      entries.emplace_back(name, begin, end, std::string(records.line(id)));
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(SavedRecords, ReadBackWithTheirLinesAndCoordinates) {
  // A header, comments between records, CRLF line ends, a zero-length
  // record and no line end at the end: what the saved lines must not keep
  // or must keep as read.
  const std::string text = "track name=b\r\n"
                           "chr1\t10\t20\ta\r\n"
                           "# between\r\n"
                           "chr2\t5\t5\tzero\r\n"
                           "chr1\t15\t40\tb\r\n"
                           "chr3\t0\t7\tlast";
  for (const bool widen : {false, true}) {
    SCOPED_TRACE(widen);
    ScratchFolder folder;
    const IndexedRecords read({{folder.write("b.bed", text), FileFormat::bed}},
                              widen, 2);
    read.save(folder.path("b.sidx"), widen);
    const IndexedRecords saved({{folder.path("b.sidx"), FileFormat::bed}},
                               widen, 2);
    const std::vector<std::string> names{"chr1", "chr2", "chr3"};
    EXPECT_EQ(saved.size(), read.size());
    EXPECT_EQ(entriesOf(saved, names), entriesOf(read, names));
    EXPECT_EQ(saved.firstFileFirstLine(), "chr1\t10\t20\ta");
  }
}

TEST(SavedRecords, IdsOffTheLineStartsAreDamage) {
  const struct {
    const char *lines;
    std::vector<std::int64_t> ids;
  } table[] = {
      {"chr1\t1\t5\nchr1\t2\t6\n", {0, 3}},  // the second id is inside a line
      {"chr1\t1\t5\nchr1\t2\t6\n", {0, 40}}, // past the lines
      {"chr1\t1\t5\nchr1\t2\t6", {0, 9}},    // the last line has no end
  };
  for (const auto &[lines, ids] : table) {
    SCOPED_TRACE(lines);
    ScratchFolder folder;
    const std::vector<std::int64_t> begins{1, 2}, ends{5, 6};
    const IntervalIndex index = IntervalIndex::fromColumns(
        Convention::halfOpen, begins, ends, {}, ids, {"chr1"});
    const std::string text = lines;
    const auto format = static_cast<std::uint8_t>(FileFormat::bed);
    const std::uint8_t widened = 0;
    const IntervalIndex::SavedSection sections[] = {
        {"lines", std::as_bytes(std::span(text))},
        {"record format", std::as_bytes(std::span(&format, 1))},
        {"zero length", std::as_bytes(std::span(&widened, 1))},
    };
    const std::string path = folder.path("b.sidx");
    index.save(path, sections);
    try {
      const IndexedRecords saved({{path, FileFormat::bed}}, false, 1);
      ADD_FAILURE() << "read as sound";
    } catch (const DataError &error) {
      EXPECT_NE(std::string(error.what())
                    .find("damaged: its lines do not "
                          "agree with its records"),
                std::string::npos)
          << error.what();
    }
  }
}

} // namespace
} // namespace stabbing::intersect
