// Field splitting and number parsing of one record line.
#include "intersect/record_format.h"

#include <charconv>
#include <cstring>

namespace stabbing::intersect {

namespace {

/// Coordinates stay well inside the index's bounds (2^62), so that widening a
/// zero-length record by one on each side never leaves them.
constexpr std::int64_t largestCoordinate = (std::int64_t{1} << 62) - 2;

// The word must end the line or be followed by a blank, so a record on a sequence named "track1"
// is not taken for a "track" line.
bool startsWithWord(std::string_view line, std::string_view word) {
  return line.substr(0, word.size()) == word &&
         (line.size() == word.size() || line[word.size()] == ' ' ||
          line[word.size()] == '\t');
}

bool isBlank(std::string_view line) {
  for (const char c : line)
    if (c != ' ' && c != '\t' && c != '\r')
      return false;
  return true;
}

// Reads the whole field as a number within the coordinate bounds. On failure why quotes the field
// under the column's name, as the user knows it.
bool readNumber(std::string_view field, const char *name, std::int64_t &value,
                std::string &why) {
  if (field.empty()) {
    why = std::string(name) + " is empty";
    return false;
  }
  const char *end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, value);
  // Two cases count as too large: a number that overflows 64 bits, and one that fits but passes
  // largestCoordinate on either side. The second is tested only when the whole field was read, so
  // "12x" falls through to the next message.
  if (error == std::errc::result_out_of_range ||
      (error == std::errc() && stop == end &&
       (value > largestCoordinate || value < -largestCoordinate))) {
    why = std::string(name) + " '" + std::string(field) + "' is too large";
    return false;
  }
  if (error != std::errc() || stop != end) {
    why = std::string(name) + " '" + std::string(field) +
          "' is not a whole number";
    return false;
  }
  return true;
}

} // namespace

RecordFormat::RecordFormat(data::FileFormat format) : format_(format) {
  // Fields are counted from 0. BED keeps the defaults, with its start in field 1 and nothing to
  // subtract. GFF has its start in field 3, and both GFF and TSV count bases from 1.
  switch (format) {
  case data::FileFormat::bed:
    break;
  case data::FileFormat::gff:
    firstField_ = 3;
    firstOffset_ = 1;
    break;
  case data::FileFormat::tsv:
    firstOffset_ = 1;
    break;
  }
}

LineKind RecordFormat::kindOf(std::string_view line) const {
  if (line.empty())
    return LineKind::skipped;
  // The "##FASTA" test has to sit inside the '#' case, or the line would be skipped as a comment
  // and the sequence data after it read as records.
  if (line.front() == '#') {
    if (format_ == data::FileFormat::gff && line.starts_with("##FASTA"))
      return LineKind::endOfRecords;
    return LineKind::skipped;
  }
  if (isBlank(line) || startsWithWord(line, "track") ||
      startsWithWord(line, "browser"))
    return LineKind::skipped;
  return LineKind::record;
}

namespace {

/// Up to 18 digits at p (so that the value fits whatever they are), moving p
/// past them; false when there are none or more.
bool readDigits(const char *&p, const char *end, std::int64_t &value) {
  const char *first = p;
  std::int64_t v = 0;
  // The cast turns characters below '0' into huge values, so one comparison rejects everything
  // that is not a digit, a minus sign included.
  while (p < end && static_cast<unsigned>(*p - '0') < 10) {
    // A 19th digit gives up. Eighteen digits reach at most 10^18 - 1, below largestCoordinate
    // (about 4.6 * 10^18), so callers need no further range check.
    if (p - first == 18)
      return false;
    v = v * 10 + (*p++ - '0');
  }
  value = v;
  return p > first;
}

} // namespace

// Walks p along the line once, without building any message. False means only that parse() must
// look again, not that the line is bad; record may by then hold the sequence already.
bool RecordFormat::parseCommon(std::string_view line,
                               ParsedRecord &record) const {
  const char *p = line.data();
  const char *const end = p + line.size();
  const auto nextField = [&]() {
    const void *tab = std::memchr(p, '\t', static_cast<std::size_t>(end - p));
    if (tab == nullptr)
      return false;
    p = static_cast<const char *>(tab) + 1;
    return true;
  };
  // After the first tab p is one past it, so p at byte 1 means that the tab was byte 0 and the
  // sequence name is empty.
  if (!nextField() || p == line.data() + 1)
    return false;
  record.sequence = std::string_view(
      line.data(), static_cast<std::size_t>(p - 1 - line.data()));
  // For GFF this passes fields 1 and 2 and leaves p at field 3; for the other formats the loop
  // does not run.
  for (unsigned field = 1; field < firstField_; ++field)
    if (!nextField())
      return false;
  const char *coordinates = p;
  std::int64_t first = 0, second = 0;
  if (!readDigits(p, end, first) || p == end || *p != '\t')
    return false;
  ++p;
  // The second coordinate may be the last thing on the line, whereas the first must be followed by
  // a tab.
  if (!readDigits(p, end, second) || (p != end && *p != '\t'))
    return false;
  if (first < firstOffset_ || second < first)
    return false;
  // Only the start moves: a closed 1-based end is the same number as a half-open 0-based one. GFF
  // 11 to 20 becomes [10, 20), ten bases.
  record.begin = first - firstOffset_;
  record.end = second;
  record.coordinatesFrom =
      static_cast<std::uint32_t>(coordinates - line.data());
  record.coordinatesTo = static_cast<std::uint32_t>(p - line.data());
  return true;
}

bool RecordFormat::parse(std::string_view line, ParsedRecord &record,
                         std::string &why) const {
  if (parseCommon(line, record))
    return true;
  // Not the common form: take the line apart carefully, to name its fault
  // (or to read what the quick scan leaves alone, such as long numbers).
  // Find the sequence and the two coordinate fields; later fields are kept
  // as text and never looked at.
  std::size_t at = 0;
  std::size_t fieldStart[3] = {};
  std::size_t fieldEnd[3] = {};
  // The wanted fields are in ascending order, so a single pass from left to right finds them all,
  // and found also says which one comes next.
  const unsigned wanted[3] = {sequenceField_, firstField_, firstField_ + 1};
  unsigned field = 0, found = 0;
  while (found < 3) {
    const std::size_t tab = line.find('\t', at);
    const std::size_t stop = tab == std::string_view::npos ? line.size() : tab;
    if (field == wanted[found]) {
      fieldStart[found] = at;
      fieldEnd[found] = stop;
      ++found;
    }
    if (tab == std::string_view::npos)
      break;
    at = tab + 1;
    ++field;
  }
  // The loop broke at the last column, so field is that column's index and field + 1 the number of
  // columns. A BED line "chr1<TAB>5" gives "at least 3" and "found 2".
  if (found < 3) {
    why = "expected at least " + std::to_string(firstField_ + 2) +
          " tab-separated columns, found " + std::to_string(field + 1);
    return false;
  }
  record.sequence = line.substr(fieldStart[0], fieldEnd[0] - fieldStart[0]);
  if (record.sequence.empty()) {
    why = "the sequence name is empty";
    return false;
  }
  const bool closed = format_ != data::FileFormat::bed;
  const char *firstName = format_ == data::FileFormat::tsv ? "left" : "start";
  const char *secondName = format_ == data::FileFormat::tsv ? "right" : "end";
  std::int64_t first = 0, second = 0;
  if (!readNumber(line.substr(fieldStart[1], fieldEnd[1] - fieldStart[1]),
                  firstName, first, why) ||
      !readNumber(line.substr(fieldStart[2], fieldEnd[2] - fieldStart[2]),
                  secondName, second, why))
    return false;
  // The smallest start allowed equals the offset: 0 for BED, 1 for the 1-based formats, so begin
  // is never negative.
  if (first < firstOffset_) {
    why = std::string(firstName) + " " + std::to_string(first) +
          (closed ? " lies before the first base (1-based coordinates)"
                  : " is negative");
    return false;
  }
  // Equal coordinates pass: in BED they make a zero-length record, in the closed formats a record
  // of one base, as 5 to 5 becomes [4, 5).
  if (second < first) {
    why = std::string(secondName) + " " + std::to_string(second) +
          " is before " + firstName + " " + std::to_string(first);
    return false;
  }
  record.begin = first - firstOffset_;
  record.end = second;
  record.coordinatesFrom = static_cast<std::uint32_t>(fieldStart[1]);
  record.coordinatesTo = static_cast<std::uint32_t>(fieldEnd[2]);
  return true;
}

char *RecordFormat::writeCoordinates(char *out, std::int64_t begin,
                                     std::int64_t end) const {
  // The longest 64-bit number, with its minus sign, takes 20 characters, so neither conversion can
  // run out of room; with the tab that makes the 41 bytes asked of the caller. The offset added
  // here undoes what parse() subtracted.
  out = std::to_chars(out, out + 20, begin + firstOffset_).ptr;
  *out++ = '\t';
  return std::to_chars(out, out + 20, end).ptr;
}

} // namespace stabbing::intersect
