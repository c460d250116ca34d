// RecordFormat::parseExtras: strands and BED12 blocks, for clients that
// ask; and the whole numbers the fields hold.
#include <stabbing/interval_reader.h>

#include "data/fields.h"

#include <charconv>

namespace stabbing {

namespace data {

namespace {

/// A sign and digits at the start of text into value; where they stop, or
/// nullptr when there are none.
const char *readSigned(std::string_view text, std::int64_t &value) {
  const char *first = text.data();
  const char *last = first + text.size();
  // from_chars takes a minus sign but no plus, so a leading '+' is stepped over here.
  if (first < last && *first == '+')
    ++first;
  const auto [stop, error] = std::from_chars(first, last, value);
  // A number beyond 64 bits counts as none, since from_chars then reports an error.
  return error == std::errc() && stop > first ? stop : nullptr;
}

} // namespace

bool readLeadingWhole(std::string_view text, std::int64_t &value) {
  return readSigned(text, value) != nullptr;
}

bool readWhole(std::string_view text, std::int64_t &value) {
  // The digits must reach the end of text, so "12x" fails although value is already 12. The
  // emptiness test matters for a view with a null pointer, where the nullptr of a failure would
  // equal the end.
  return readSigned(text, value) == text.data() + text.size() && !text.empty();
}

} // namespace data

namespace {

/// "1,2,3," or "1,2,3": count numbers of at least `least` into out.
bool readList(std::string_view text, std::size_t count, std::int64_t least,
              std::vector<std::int64_t> &out) {
  out.clear();
  if (!text.empty() && text.back() == ',')
    text.remove_suffix(1);
  while (out.size() < count) {
    const std::size_t comma = text.find(',');
    std::int64_t value = 0;
    // An empty item, as in "1,,2", fails in readWhole.
    if (!data::readWhole(text.substr(0, comma), value) || value < least)
      return false;
    out.push_back(value);
    if (comma == std::string_view::npos)
      break;
    text.remove_prefix(comma + 1);
  }
  return out.size() == count && text.find(',') == std::string_view::npos;
}

bool readBlocks(std::string_view count, std::string_view sizes,
                std::string_view starts, IntervalRecord &record,
                std::string &why) {
  std::int64_t n = 0;
  // The upper limit, 1048576, bounds what one line can make the lists hold; a larger count gets
  // the same message.
  if (!data::readWhole(count, n) || n < 1 || n > (1 << 20)) {
    why = "blockCount '" + std::string(count) + "' is not a positive number";
    return false;
  }
  // Scratch lists kept between calls so that their storage is reused, one pair per thread so that
  // concurrent calls do not share them.
  thread_local std::vector<std::int64_t> lengths, offsets;
  const auto blocks = static_cast<std::size_t>(n);
  if (!readList(sizes, blocks, 0, lengths)) {
    why = "blockSizes '" + std::string(sizes) + "' is not a list of " +
          std::to_string(n) + " sizes";
    return false;
  }
  if (!readList(starts, blocks, 0, offsets)) {
    why = "blockStarts '" + std::string(starts) + "' is not a list of " +
          std::to_string(n) + " starts";
    return false;
  }
  for (std::size_t k = 0; k < blocks; ++k) {
    // Starts are relative to the record: in a record from 100 to 200, start 60 and size 50 give
    // 160 to 210, which is refused. Blocks before a refused one stay in record.blocks until
    // parseExtras clears it.
    const std::int64_t begin = record.begin + offsets[k];
    const std::int64_t end = begin + lengths[k];
    if (end > record.end) {
      why = "block " + std::to_string(k + 1) + " ends at " +
            std::to_string(end) + ", after the record's end " +
            std::to_string(record.end);
      return false;
    }
    record.blocks.push_back({begin, end});
  }
  return true;
}

} // namespace

bool RecordFormat::parseExtras(std::string_view line, IntervalRecord &record,
                               std::string &why) const {
  // Reset before any return, so that a reused record keeps nothing from an earlier line.
  record.strand = '.';
  record.blocks.clear();
  if (format_ != FileFormat::bed && format_ != FileFormat::gff)
    return true;
  data::Fields fields(line);
  std::string_view field;
  if (!fields.skip(format_ == FileFormat::bed ? 5 : 6))
    return true;
  // next comes first in the condition, so the strand column is consumed even when the strand was
  // not asked for; the skip below counts from column 7.
  if (fields.next(field) && (extras_ & Extras::strand) && field.size() == 1 &&
      (field[0] == '+' || field[0] == '-'))
    record.strand = field[0];
  if (!(extras_ & Extras::blocks) || format_ != FileFormat::bed)
    return true;
  std::string_view count, sizes, starts;
  // Columns 10 to 12 hold the blocks. A BED line that ends before them still parses and has no
  // blocks.
  if (!fields.skip(3) || !fields.next(count) || !fields.next(sizes) ||
      !fields.next(starts))
    return true;
  return readBlocks(count, sizes, starts, record, why);
}

} // namespace stabbing
