// The line parser shared by the interval formats.
#include "data/interval_file.h"

#include "data/data_error.h"
#include "data/line_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace stabbing::data {

namespace {

constexpr std::int64_t maxCoordinate = std::numeric_limits<std::int32_t>::max();

std::string lowered(std::string_view text) {
  std::string copy(text);
  for (char &c : copy)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return copy;
}

bool startsWithWord(std::string_view line, std::string_view word) {
  return line.substr(0, word.size()) == word &&
         (line.size() == word.size() || line[word.size()] == ' ' ||
          line[word.size()] == '\t');
}

bool isBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

/// Splits off up to `wanted` tab-separated fields; returns how many it found.
std::size_t splitFields(std::string_view line, std::string_view *fields,
                        std::size_t wanted) {
  std::size_t found = 0;
  while (found < wanted) {
    const auto tab = line.find('\t');
    fields[found++] = line.substr(0, tab);
    if (tab == std::string_view::npos)
      break;
    line.remove_prefix(tab + 1);
  }
  return found;
}

struct Columns {
  std::size_t sequence, first, second;
  std::size_t needed;
  std::int64_t firstOffset; // added to the first number: 1 for BED starts
  const char *firstName;
  const char *secondName;
};

Columns columnsOf(FileFormat format) {
  switch (format) {
  case FileFormat::bed:
    return {0, 1, 2, 3, 1, "start", "end"};
  case FileFormat::gff:
    return {0, 3, 4, 5, 0, "start", "end"};
  case FileFormat::tsv:
    break;
  }
  return {0, 1, 2, 3, 0, "left", "right"};
}

class LineParser {
public:
  LineParser(const LineReader &reader) : reader_(reader) {}

  [[noreturn]] void fail(const std::string &reason) const {
    throw DataError(reader_.path(), reader_.lineNumber(), reason);
  }

  std::int64_t number(std::string_view field, const char *name) const {
    std::int64_t value = 0;
    const char *end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, value);
    if (field.empty())
      fail(std::string(name) + " is empty");
    if (error == std::errc::result_out_of_range)
      fail(std::string(name) + " '" + std::string(field) +
           "' does not fit in 32 bits");
    if (error != std::errc() || stop != end)
      fail(std::string(name) + " '" + std::string(field) +
           "' is not a whole number");
    return value;
  }

  /// value is the closed coordinate read as raw (BED starts are 0-based).
  void checkClosed(std::int64_t value, std::int64_t raw,
                   const char *name) const {
    if (value > maxCoordinate)
      fail(std::string(name) + " " + std::to_string(raw) +
           " does not fit in 32 bits (closed coordinates are 1..2147483647)");
    if (value < 1)
      fail(std::string(name) + " " + std::to_string(raw) +
           " lies before the first base (closed coordinates are "
           "1..2147483647)");
  }

  /// A BED record with start = end = position: the position must be a
  /// 0-based base that a closed coordinate can end at, 0..2^31 - 1.
  void checkZeroLength(std::int64_t position) const {
    if (position < 0)
      fail("start " + std::to_string(position) +
           " lies before the first base (BED positions are 0..2147483647)");
    if (position > maxCoordinate)
      fail("end " + std::to_string(position) +
           " does not fit in 32 bits (BED positions are 0..2147483647)");
  }

private:
  const LineReader &reader_;
};

} // namespace

std::optional<FileFormat> formatOfPath(std::string_view path) {
  std::string name = lowered(path);
  if (name.size() > 3 && name.ends_with(".gz"))
    name.resize(name.size() - 3);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos)
    return std::nullopt;
  return formatByName(std::string_view(name).substr(dot + 1));
}

std::optional<FileFormat> formatByName(std::string_view name) {
  const std::string n = lowered(name);
  if (n == "bed")
    return FileFormat::bed;
  if (n == "gff" || n == "gff3" || n == "gtf")
    return FileFormat::gff;
  if (n == "tsv")
    return FileFormat::tsv;
  return std::nullopt;
}

std::uint32_t SequenceDictionary::indexOf(std::string_view name) {
  if (last_ < names_.size() && names_[last_] == name)
    return last_;
  auto [at, added] = indices_.try_emplace(
      std::string(name), static_cast<std::uint32_t>(names_.size()));
  if (added)
    names_.emplace_back(name);
  last_ = at->second;
  return last_;
}

IntervalFile readIntervalFile(const std::string &path, FileFormat format,
                              SequenceDictionary &dictionary, LineUse use) {
  LineReader reader(path);
  return readIntervals(reader, format, dictionary, use);
}

IntervalFile readIntervals(LineReader &reader, FileFormat format,
                           SequenceDictionary &dictionary, LineUse use) {
  const LineParser parser(reader);
  const Columns columns = columnsOf(format);
  // A points file in the plain form may give just sequence and position.
  const bool startOnlyTsv = use == LineUse::start && format == FileFormat::tsv;
  IntervalFile file;
  std::string_view line;
  std::string_view fields[5];
  while (reader.next(line)) {
    if (isBlank(line) || line.front() == '#' || startsWithWord(line, "track") ||
        startsWithWord(line, "browser")) {
      ++file.counts.skippedLines;
      if (format == FileFormat::gff && line.starts_with("##FASTA"))
        break; // sequence data follows, no more features
      continue;
    }
    const std::size_t found = splitFields(line, fields, columns.needed);
    const bool twoColumnPoint = startOnlyTsv && found == 2;
    if (found < columns.needed && !twoColumnPoint)
      parser.fail("expected at least " + std::to_string(columns.needed) +
                  " tab-separated columns, found " + std::to_string(found));
    if (fields[columns.sequence].empty())
      parser.fail("the sequence name is empty");

    const std::int64_t first =
        parser.number(fields[columns.first], columns.firstName);
    const std::int64_t second =
        twoColumnPoint
            ? first
            : parser.number(fields[columns.second], columns.secondName);
    if (second < first)
      parser.fail(std::string(columns.secondName) + " " +
                  std::to_string(second) + " is before " + columns.firstName +
                  " " + std::to_string(first));
    if (format == FileFormat::bed && first == second) {
      // It holds no base, but its numbers must still be positions.
      parser.checkZeroLength(first);
      ++file.counts.zeroLength;
      continue;
    }
    const std::int64_t left = first + columns.firstOffset;
    parser.checkClosed(left, first, columns.firstName);
    parser.checkClosed(second, second, columns.secondName);
    const std::int64_t right = use == LineUse::start ? left : second;
    file.intervals.push_back({dictionary.indexOf(fields[columns.sequence]),
                              static_cast<std::int32_t>(left),
                              static_cast<std::int32_t>(right)});
  }
  file.counts.records = static_cast<std::int64_t>(file.intervals.size());
  return file;
}

} // namespace stabbing::data
