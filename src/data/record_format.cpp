// RecordFormat: the line kinds and the record parser of every format.
#include <stabbing/interval_reader.h>

#include <charconv>
#include <cstring>

namespace stabbing {

namespace {

// Sorts lines into records, skipped lines and the end of the records, and turns a record line into
// a 0-based half-open interval. parse sends VCF to parseVcf; for the other formats it tries
// parseCommon, a quick scan whose false just means undecided, and then parseCarefully, which reads
// the line afresh and puts the reason for a refusal into why. The constructor reduces these
// formats to a start column and an offset that both scans share, and writeCoordinates applies the
// offset in reverse. Records keep views into the line, so its bytes must outlive them.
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

bool readNumber(std::string_view field, const char *name, std::int64_t &value,
                std::string &why) {
  if (field.empty()) {
    why = std::string(name) + " is empty";
    return false;
  }
  const char *end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, value);
  constexpr std::int64_t largest = RecordFormat::largestCoordinate;
  // Tested before the general error, so that a number too long for 64 bits is called too large and
  // not malformed. A negative value within the limit passes here and is refused by
  // parseCarefully's check of the start.
  if (error == std::errc::result_out_of_range ||
      (error == std::errc() && stop == end &&
       (value > largest || value < -largest))) {
    why = std::string(name) + " '" + std::string(field) +
          "' is too large (coordinates are at most " + std::to_string(largest) +
          ")";
    return false;
  }
  // A stop short of the end means text after the digits, as in "12x". A leading '+' also lands
  // here, because from_chars does not take one.
  if (error != std::errc() || stop != end) {
    why = std::string(name) + " '" + std::string(field) +
          "' is not a whole number";
    return false;
  }
  return true;
}

/// Up to 18 digits at p (so that the value fits whatever they are), moving p
/// past them; false when there are none or more.
bool readDigits(const char *&p, const char *end, std::int64_t &value) {
  const char *first = p;
  std::int64_t v = 0;
  // A character below '0' becomes a huge unsigned number, so one comparison tests both ends of the
  // range.
  while (p < end && static_cast<unsigned>(*p - '0') < 10) {
    if (p - first == 18)
      return false;
    v = v * 10 + (*p++ - '0');
  }
  value = v;
  return p > first;
}

} // namespace

RecordFormat::RecordFormat(FileFormat format, bool endOptional, unsigned extras)
    : format_(format), extras_(extras) {
  // BED keeps the members' defaults. An offset of 1 turns 1-based closed coordinates into 0-based
  // half-open ones: 11 to 20 becomes 10 to 20. The endOptional argument has an effect for tsv
  // alone.
  switch (format) {
  case FileFormat::bed:
    break;
  case FileFormat::vcf:
    startOffset_ = 1;
    break;
  case FileFormat::gff:
    startField_ = 3;
    startOffset_ = 1;
    break;
  case FileFormat::tsv:
    startOffset_ = 1;
    endOptional_ = endOptional;
    break;
  }
}

RecordFormat RecordFormat::withExtras(unsigned extras) const {
  RecordFormat copy = *this;
  copy.extras_ = extras;
  return copy;
}

const char *RecordFormat::startName() const {
  switch (format_) {
  case FileFormat::tsv:
    return "left";
  case FileFormat::vcf:
    return "POS";
  default:
    return "start";
  }
}

const char *RecordFormat::endName() const {
  return format_ == FileFormat::tsv ? "right" : "end";
}

std::size_t RecordFormat::columns(std::string_view line) {
  std::size_t count = 1;
  for (const char c : line)
    count += c == '\t' ? 1 : 0;
  return count;
}

LineKind RecordFormat::kindOf(std::string_view line) const {
  if (line.empty())
    return LineKind::skipped;
  if (line.front() == '#') {
    // Must come before the general '#' case, which would skip the line and let the sequence data
    // after it be taken for records.
    if (format_ == FileFormat::gff && line.starts_with("##FASTA"))
      return LineKind::endOfRecords;
    return LineKind::skipped;
  }
  // The word must be followed by a space, a tab or nothing: "track1" can begin a record, while a
  // line whose first column is exactly "track" is skipped.
  if (isBlank(line) || startsWithWord(line, "track") ||
      startsWithWord(line, "browser"))
    return LineKind::skipped;
  return LineKind::record;
}

bool RecordFormat::parseCommon(std::string_view line,
                               IntervalRecord &record) const {
  const char *p = line.data();
  const char *const end = p + line.size();
  const auto nextField = [&]() {
    const void *tab = std::memchr(p, '\t', static_cast<std::size_t>(end - p));
    if (tab == nullptr)
      return false;
    p = static_cast<const char *>(tab) + 1;
    return true;
  };
  // p one past the line's start means that the line begins with a tab, so the name is empty.
  if (!nextField() || p == line.data() + 1)
    return false;
  record.sequence = std::string_view(
      line.data(), static_cast<std::size_t>(p - 1 - line.data()));
  // nextField has already passed column 0, so counting starts at 1; GFF, with startField_ 3,
  // passes two more tabs.
  for (unsigned field = 1; field < startField_; ++field)
    if (!nextField())
      return false;
  const char *coordinates = p;
  std::int64_t first = 0, second = 0;
  // The tab is required, so a line with a position and no end is left to parseCarefully.
  if (!readDigits(p, end, first) || p == end || *p != '\t')
    return false;
  ++p;
  if (!readDigits(p, end, second) || (p != end && *p != '\t'))
    return false;
  if (first < startOffset_ || second < first)
    return false;
  record.begin = first - startOffset_;
  record.end = second;
  // Offsets of the text from the start field to the last digit of the end field: 5 and 10 for
  // "chr1\t10\t20".
  record.coordinatesFrom =
      static_cast<std::uint32_t>(coordinates - line.data());
  record.coordinatesTo = static_cast<std::uint32_t>(p - line.data());
  return true;
}

bool RecordFormat::parse(std::string_view line, IntervalRecord &record,
                         std::string &why) const {
  record.line = line;
  if (format_ == FileFormat::vcf) {
    if (!parseVcf(line, record, why))
      return false;
  } else if (!parseCommon(line, record) && !parseCarefully(line, record, why)) {
    return false;
  }
  return extras_ == Extras::none || parseExtras(line, record, why);
}

bool RecordFormat::parseCarefully(std::string_view line, IntervalRecord &record,
                                  std::string &why) const {
  // Not the common form: take the line apart carefully, to name its fault
  // (or to read what the quick scan leaves alone, such as long numbers).
  // Find the sequence and the two coordinate fields; later fields are kept
  // as text and never looked at.
  std::size_t at = 0;
  std::size_t fieldStart[3] = {};
  std::size_t fieldEnd[3] = {};
  // In ascending order, so a single pass need only compare with the next field wanted.
  const unsigned wanted[3] = {0, startField_, startField_ + 1};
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
  const bool positionOnly = found == 2 && endOptional_;
  if (found < 3 && !positionOnly) {
    // field still holds the index of the last column, so adding 1 gives the number of columns.
    why = "expected at least " + std::to_string(startField_ + 2) +
          " tab-separated columns, found " + std::to_string(field + 1);
    return false;
  }
  if (positionOnly) {
    // The position serves as both coordinates: 7 becomes begin 6 and end 7, one base.
    fieldStart[2] = fieldStart[1];
    fieldEnd[2] = fieldEnd[1];
  }
  record.sequence = line.substr(fieldStart[0], fieldEnd[0] - fieldStart[0]);
  if (record.sequence.empty()) {
    why = "the sequence name is empty";
    return false;
  }
  std::int64_t first = 0, second = 0;
  if (!readNumber(line.substr(fieldStart[1], fieldEnd[1] - fieldStart[1]),
                  startName(), first, why) ||
      !readNumber(line.substr(fieldStart[2], fieldEnd[2] - fieldStart[2]),
                  endName(), second, why))
    return false;
  if (first < startOffset_) {
    why = std::string(startName()) + " " + std::to_string(first) +
          " lies before the first base (" +
          (startOffset_ == 0 ? "0-based" : "1-based") + " coordinates)";
    return false;
  }
  // Equal values pass: they are one base in a 1-based format and an empty interval in a 0-based
  // one.
  if (second < first) {
    why = std::string(endName()) + " " + std::to_string(second) +
          " is before " + startName() + " " + std::to_string(first);
    return false;
  }
  record.begin = first - startOffset_;
  record.end = second;
  record.coordinatesFrom = static_cast<std::uint32_t>(fieldStart[1]);
  record.coordinatesTo = static_cast<std::uint32_t>(fieldEnd[2]);
  return true;
}

char *RecordFormat::writeCoordinates(char *out, std::int64_t begin,
                                     std::int64_t end) const {
  // 20 characters hold any 64-bit number with its sign, so out needs room for 41. The end gets no
  // offset, as an exclusive 0-based end equals the 1-based last base. No terminator is written.
  out = std::to_chars(out, out + 20, begin + startOffset_).ptr;
  *out++ = '\t';
  return std::to_chars(out, out + 20, end).ptr;
}

} // namespace stabbing
