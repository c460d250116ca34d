// Reading the -b files and building their index.
#include "intersect/indexed_records.h"

#include "data/data_error.h"
#include "data/line_reader.h"

#include <algorithm>
#include <filesystem>

namespace tamo::intersect {

std::int64_t SequenceCodes::add(std::string_view name) {
  if (last_ >= 0 && names_[static_cast<std::size_t>(last_)] == name)
    return last_;
  const auto [at, added] = codes_.try_emplace(
      std::string(name), static_cast<std::int64_t>(names_.size()));
  if (added)
    names_.emplace_back(name);
  last_ = at->second;
  return last_;
}

std::int64_t SequenceCodes::find(std::string_view name) const {
  const auto at = codes_.find(name);
  return at == codes_.end() ? -1 : at->second;
}

IndexedRecords::IndexedRecords(const std::vector<InputFile> &files,
                               bool widenZeroLength) {
  // Plain files tell their size: the text buffer is sized once.
  std::uintmax_t bytes = 0;
  for (const InputFile &file : files) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file.path, error);
    if (!error && !file.path.ends_with(".gz"))
      bytes += size;
  }
  text_.reserve(static_cast<std::size_t>(bytes));
  lineStarts_.push_back(0);
  std::vector<std::int32_t> codes;
  for (const InputFile &file : files) {
    fileFirstIds_.push_back(static_cast<RecordId>(begins_.size()));
    read(file, widenZeroLength, codes);
  }
  index_ = IntervalIndex::fromColumns(Convention::halfOpen, begins_, ends_,
                                      codes, {}, codes_.names());
}

void IndexedRecords::read(const InputFile &file, bool widenZeroLength,
                          std::vector<std::int32_t> &codes) {
  data::LineReader reader(file.path);
  std::string_view line;
  ParsedRecord record;
  std::string why;
  while (reader.next(line)) {
    const LineKind kind = file.format.kindOf(line);
    if (kind == LineKind::endOfRecords)
      break;
    if (kind == LineKind::skipped)
      continue;
    if (!file.format.parse(line, record, why))
      throw data::DataError(reader.path(), reader.lineNumber(), why);
    if (widenZeroLength && record.begin == record.end) {
      --record.begin;
      ++record.end;
    }
    codes.push_back(static_cast<std::int32_t>(codes_.add(record.sequence)));
    begins_.push_back(record.begin);
    ends_.push_back(record.end);
    text_.append(line);
    lineStarts_.push_back(text_.size());
  }
}

unsigned IndexedRecords::fileOf(RecordId id) const {
  const auto after =
      std::upper_bound(fileFirstIds_.begin(), fileFirstIds_.end(), id);
  return static_cast<unsigned>(after - fileFirstIds_.begin());
}

} // namespace tamo::intersect
