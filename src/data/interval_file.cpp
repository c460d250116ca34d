// The closed 32-bit intervals made from the reader's records.
#include "data/interval_file.h"

#include <limits>

namespace stabbing::data {

namespace {

constexpr std::int64_t maxCoordinate = std::numeric_limits<std::int32_t>::max();

/// Rejects, through the reader, what 32-bit closed coordinates cannot hold;
/// messages give the numbers as the file writes them.
class ClosedRange {
public:
  explicit ClosedRange(IntervalReader &reader) : reader_(reader) {}

  /// value is the closed coordinate of the field written as written.
  void check(std::int64_t value, std::int64_t written, const char *name) {
    if (value > maxCoordinate)
      reader_.reject(std::string(name) + " " + std::to_string(written) +
                     " does not fit in 32 bits (closed coordinates are "
                     "1..2147483647)");
  }

  /// A BED record with start = end = position: the position must be a
  /// 0-based base that a closed coordinate can end at, 0..2^31 - 1.
  void checkZeroLength(std::int64_t position) {
    if (position > maxCoordinate)
      reader_.reject("end " + std::to_string(position) +
                     " does not fit in 32 bits (BED positions are "
                     "0..2147483647)");
  }

private:
  IntervalReader &reader_;
};

} // namespace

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

ReadOptions readOptionsFor(LineUse use) {
  ReadOptions options;
  // A points file in the plain form may give just sequence and position.
  options.endOptional = use == LineUse::start;
  return options;
}

IntervalFile readIntervalFile(const std::string &path, FileFormat format,
                              SequenceDictionary &dictionary, LineUse use) {
  IntervalReader reader(path, format, readOptionsFor(use));
  return readIntervals(reader, dictionary, use);
}

IntervalFile readIntervals(IntervalReader &reader,
                           SequenceDictionary &dictionary, LineUse use) {
  const RecordFormat &format = reader.format();
  ClosedRange range(reader);
  IntervalFile file;
  IntervalRecord record;
  while (reader.next(record)) {
    if (record.begin == record.end) {
      // Only BED writes a record that holds no base; its numbers must still
      // be positions.
      range.checkZeroLength(record.begin);
      ++file.counts.zeroLength;
      continue;
    }
    const std::int64_t left = record.begin + 1;
    range.check(left, record.begin + format.startOffset(), format.startName());
    range.check(record.end, record.end, format.endName());
    const std::int64_t right = use == LineUse::start ? left : record.end;
    file.intervals.push_back({dictionary.indexOf(record.sequence),
                              static_cast<std::int32_t>(left),
                              static_cast<std::int32_t>(right)});
  }
  file.counts.records = static_cast<std::int64_t>(file.intervals.size());
  file.counts.skippedLines = reader.skippedLines();
  return file;
}

} // namespace stabbing::data
