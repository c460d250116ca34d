// The records of B as a saved index: written by `stabbing index`, read back
// by intersect in place of the file they came from.
#include "intersect/indexed_records.h"

#include "support/parallel_for.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace stabbing::intersect {

namespace {

// The sections saved beside the index: the lines as read, where each
// starts (one more than the records), the records' format and whether
// zero-length records were widened as bedtools reads them.
constexpr const char *linesSection = "lines";
constexpr const char *lineStartsSection = "line starts";
constexpr const char *formatSection = "record format";
constexpr const char *zeroLengthSection = "zero length";

template <class T> std::span<const std::byte> bytesOf(const std::vector<T> &v) {
  return std::as_bytes(std::span(v));
}

} // namespace

bool IndexedRecords::isSaved(const std::string &path) {
  return path.ends_with(".sidx");
}

void IndexedRecords::save(const std::string &path, bool widenZeroLength) const {
  // The sequence of each record, read again from its line: the indexes per
  // sequence do not keep it.
  const std::size_t n = size();
  std::vector<std::int32_t> codes(n);
  IntervalRecord record;
  std::string why;
  for (std::size_t k = 0; k < n; ++k) {
    const auto id = static_cast<RecordId>(k);
    fileHolding(id).format.parse(line(id), record, why);
    codes[k] = static_cast<std::int32_t>(codes_.find(record.sequence));
  }
  const IntervalIndex all = IntervalIndex::fromColumns(
      Convention::halfOpen, begins_, ends_, codes, {}, codes_.names());
  const auto format = static_cast<std::uint8_t>(files_.at(0).format.format());
  const std::uint8_t widened = widenZeroLength ? 1 : 0;
  const IntervalIndex::SavedSection sections[] = {
      {linesSection, std::as_bytes(std::span(text_))},
      {lineStartsSection, bytesOf(lineStarts_)},
      {formatSection, std::as_bytes(std::span(&format, 1))},
      {zeroLengthSection, std::as_bytes(std::span(&widened, 1))},
  };
  all.save(path, sections);
}

void IndexedRecords::readSaved(const std::string &path, bool widenZeroLength) {
  const auto start = std::chrono::steady_clock::now();
  const auto fail = [&](const std::string &why) -> void {
    throw DataError(path, 0, why);
  };
  IntervalIndex all;
  try {
    all = IntervalIndex::open(path);
  } catch (const std::runtime_error &error) {
    // The message names the file already.
    const std::string what = error.what();
    fail(what.starts_with(path + ": ") ? what.substr(path.size() + 2) : what);
  }
  const auto lines = all.savedSection(linesSection);
  const auto starts = all.savedSection(lineStartsSection);
  const auto format = all.savedSection(formatSection);
  const auto zeroLength = all.savedSection(zeroLengthSection);
  if (!lines || !starts || !format || !zeroLength || format->size() != 1 ||
      zeroLength->size() != 1 || starts->size() % sizeof(std::uint64_t) != 0)
    fail("a saved index without its records' lines: write it with "
         "stabbing index");
  const bool widened = std::to_integer<int>((*zeroLength)[0]) != 0;
  if (widened != widenZeroLength)
    fail(std::string("indexed ") + (widened ? "with" : "without") +
         " --bedtools, which reads zero-length records otherwise: give it " +
         (widened ? "here too" : "to neither") + ", or index the file again");
  text_.assign(reinterpret_cast<const char *>(lines->data()), lines->size());
  lineStarts_.resize(starts->size() / sizeof(std::uint64_t));
  std::memcpy(lineStarts_.data(), starts->data(), starts->size());
  if (lineStarts_.empty() || lineStarts_.front() != 0 ||
      lineStarts_.back() != text_.size() || lineStarts_.size() - 1 < all.size())
    fail("damaged: its lines do not agree with its records");
  const int formatNumber = std::to_integer<int>((*format)[0]);
  if (formatNumber > static_cast<int>(FileFormat::tsv))
    fail("damaged: its record format is none the readers know");
  const auto recordFormat = static_cast<FileFormat>(formatNumber);
  files_.push_back({path, RecordFormat(recordFormat), 0, {}});
  for (const std::string &name : all.sequenceNames())
    codes_.add(name);
  const std::size_t n = lineStarts_.size() - 1;
  begins_.assign(n, 0);
  ends_.assign(n, 0);
  const IntervalIndex::Records held = all.records();
  for (std::size_t k = 0; k < held.ids.size(); ++k) {
    const auto id = static_cast<std::size_t>(held.ids[k]);
    if (id >= n)
      fail("damaged: its lines do not agree with its records");
    begins_[id] = held.begins[k];
    ends_[id] = held.ends[k];
  }
  const std::size_t sequences = codes_.names().size();
  indexes_.reserve(sequences);
  for (std::size_t code = 0; code < sequences; ++code)
    indexes_.push_back(all.oneSequence(static_cast<std::int64_t>(code)));
  phases_.read =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
}

} // namespace stabbing::intersect
