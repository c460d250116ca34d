// The records of B as a saved index: written by `stabbing index`, read back
// by intersect in place of the file they came from.
#include "intersect/indexed_records.h"

#include "intersect/record_lines.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace stabbing::intersect {

namespace {

// The sections saved beside the index: the records' lines, each ended by
// "\n" (a record's id is where its line starts there), the records' format
// and whether zero-length records were widened as bedtools reads them.
constexpr const char *linesSection = "lines";
constexpr const char *formatSection = "record format";
constexpr const char *zeroLengthSection = "zero length";

} // namespace

bool IndexedRecords::isSaved(const std::string &path) {
  return path.ends_with(".sidx");
}

template <class Visit> void IndexedRecords::forEachRecord(Visit visit) const {
  IntervalRecord record;
  std::string why;
  for (const FileText &file : files_) {
    for (std::size_t at = file.recordsFrom; at < file.text.size();) {
      const std::size_t start = at;
      const std::string_view line = cutLine(file.text, at);
      const LineKind kind = file.format.kindOf(line);
      if (kind == LineKind::skipped)
        continue;
      if (kind == LineKind::endOfRecords)
        break;
      file.format.parse(line, record, why);
      visit(static_cast<RecordId>(file.base + start), line, record);
    }
  }
}

void IndexedRecords::save(const std::string &path, bool widenZeroLength) const {
  // The lines are saved back to back, so that the saved ids are where they
  // start there and line() reads them in place once the file is mapped.
  std::string lines;
  lines.reserve(textBytes_);
  std::vector<std::int64_t> begins, ends, ids;
  std::vector<std::int32_t> codes;
  begins.reserve(records_);
  ends.reserve(records_);
  ids.reserve(records_);
  codes.reserve(records_);
  forEachRecord([&](RecordId, std::string_view line,
                    const IntervalRecord &record) {
    const auto [begin, end] = asIndexed(record.begin, record.end);
    begins.push_back(begin);
    ends.push_back(end);
    codes.push_back(static_cast<std::int32_t>(codes_.find(record.sequence)));
    ids.push_back(static_cast<std::int64_t>(lines.size()));
    lines.append(line);
    lines.push_back('\n');
  });
  const IntervalIndex all = IntervalIndex::fromColumns(
      Convention::halfOpen, begins, ends, codes, ids, codes_.names());
  const auto format = static_cast<std::uint8_t>(files_.at(0).format.format());
  const std::uint8_t widened = widenZeroLength ? 1 : 0;
  const IntervalIndex::SavedSection sections[] = {
      {linesSection, std::as_bytes(std::span(lines))},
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
  try {
    shared_ = IntervalIndex::open(path);
  } catch (const std::runtime_error &error) {
    // The message names the file already.
    const std::string what = error.what();
    fail(what.starts_with(path + ": ") ? what.substr(path.size() + 2) : what);
  }
  const auto lines = shared_.savedSection(linesSection);
  const auto format = shared_.savedSection(formatSection);
  const auto zeroLength = shared_.savedSection(zeroLengthSection);
  if (!lines || !format || !zeroLength || format->size() != 1 ||
      zeroLength->size() != 1)
    fail("a saved index without its records' lines: write it with "
         "stabbing index");
  const bool widened = std::to_integer<int>((*zeroLength)[0]) != 0;
  const int formatNumber = std::to_integer<int>((*format)[0]);
  if (formatNumber > static_cast<int>(FileFormat::tsv))
    fail("damaged: its record format is none the readers know");
  const std::string_view text(reinterpret_cast<const char *>(lines->data()),
                              lines->size());
  // Every id must be where a line starts, so that line() stays inside.
  if (!text.empty() && text.back() != '\n')
    fail("damaged: its lines do not agree with its records");
  const std::vector<RecordId> ids = shared_.records().ids;
  for (const RecordId id : ids) {
    const auto at = static_cast<std::size_t>(id);
    if (id < 0 || at >= text.size() || (at > 0 && text[at - 1] != '\n'))
      fail("damaged: its lines do not agree with its records");
  }
  // Zero-length records are the only ones --bedtools reads otherwise, and
  // the index holds none (they overlap nothing): a line more than its
  // records is one. Without them an index made without --bedtools answers
  // as one made with it. One made with it has them widened: refused alone.
  if (widened != widenZeroLength &&
      (widened || static_cast<std::size_t>(std::count(text.begin(), text.end(),
                                                      '\n')) != ids.size()))
    fail(widened ? "indexed with --bedtools, which reads zero-length records "
                   "otherwise: give it here too, or index the file again"
                 : "indexed without --bedtools, and it holds zero-length "
                   "records, which are read here as bedtools reads them: "
                   "index the file again with --bedtools (or give intersect "
                   "no --bedtools)");
  FileText &file = files_.emplace_back();
  file.name = path;
  file.format = RecordFormat(static_cast<FileFormat>(formatNumber));
  file.text = text;
  textBytes_ = text.size() + 1;
  records_ = shared_.size();
  // The saved codes are those the sequences had when saved, 0, 1, ...:
  // given again in that order, they are asked with the same codes.
  const std::vector<std::string> names = shared_.sequenceNames();
  const std::vector<std::int64_t> codes = shared_.sequenceCodes();
  std::vector<const std::string *> byCode(names.size(), nullptr);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto code = static_cast<std::size_t>(codes[k]);
    if (codes[k] < 0 || code >= names.size() || byCode[code] != nullptr)
      fail("damaged: its sequences' codes are not 0, 1, ...");
    byCode[code] = &names[k];
  }
  for (const std::string *name : byCode)
    codes_.add(*name);
  where_.assign(names.size(), sharedIndex);
  phases_.read =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
}

} // namespace stabbing::intersect
