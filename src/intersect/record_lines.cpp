// The lines before a file's first record.
#include "intersect/record_lines.h"

#include <algorithm>

namespace stabbing::intersect {

RecordsStart findRecordsStart(const std::string &name, std::string_view text,
                              FileFormat format, bool keepHeader, bool whole) {
  // The reader's own rules decide what precedes the first record; its
  // number tells where that record lies in the text.
  ReadOptions options;
  options.keepHeader = keepHeader;
  IntervalReader reader(name, text, format, options);
  RecordsStart start;
  std::string_view first;
  if (!reader.nextUnparsed(first)) {
    start.offset = text.size();
    start.linesBefore = reader.skippedLines();
    start.header = reader.takeHeader();
    const auto lines = std::count(text.begin(), text.end(), '\n');
    // Every line skipped and more to come: the records start further on.
    start.needMore = !whole && reader.skippedLines() == lines;
    start.ended = !whole && !start.needMore;
    return start;
  }
  start.linesBefore = reader.lineNumber() - 1;
  start.header = reader.takeHeader();
  std::size_t at = 0;
  for (std::int64_t k = 0; k < start.linesBefore; ++k)
    at = static_cast<std::size_t>(
             static_cast<const char *>(
                 std::memchr(text.data() + at, '\n', text.size() - at)) -
             text.data()) +
         1;
  // The reader hands out the first line without its byte-order mark.
  if (at == 0 && text.starts_with("\xEF\xBB\xBF"))
    at = 3;
  start.offset = at;
  return start;
}

} // namespace stabbing::intersect
