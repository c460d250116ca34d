// Reading the -b files, cutting and parsing their lines in slices, and
// building their indexes.
#include "intersect/indexed_records.h"

#include "data/line_reader.h"
#include "intersect/record_lines.h"
#include "support/parallel_for.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>

namespace stabbing::intersect {

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

/// One sequence's records as they wait for its index: 12 bytes each while
/// every coordinate and id fits 32 bits (nearly always: a genome's
/// sequences are shorter than 4 Gb), 24 from the first that does not. The
/// index is built from columns of them as they lie.
class WaitingRecords {
public:
  void add(std::int64_t begin, std::int64_t end, RecordId id) {
    if (wide_.empty() && fitsNarrow(begin) && fitsNarrow(end) &&
        fitsNarrow(id)) {
      narrow_.push_back({static_cast<std::uint32_t>(begin),
                         static_cast<std::uint32_t>(end),
                         static_cast<std::uint32_t>(id)});
      return;
    }
    widen();
    wide_.push_back({begin, end, id});
  }
  std::size_t size() const { return narrow_.size() + wide_.size(); }
  /// Appends the records of other, which is freed.
  void take(WaitingRecords &other) {
    if (!other.wide_.empty())
      widen();
    if (wide_.empty()) {
      narrow_.append(other.narrow_.data(), other.narrow_.size());
    } else {
      wide_.reserve(size() + other.size());
      for (std::size_t k = 0; k < other.narrow_.size(); ++k)
        wide_.push_back(wideOf(other.narrow_[k]));
      wide_.append(other.wide_.data(), other.wide_.size());
    }
    other.release();
  }
  void reserve(std::size_t n) { narrow_.reserve(n); }
  IntervalIndex index() const {
    if (!wide_.empty())
      return columns(wide_.data(), wide_.size(), sizeof(std::int64_t), true);
    return columns(narrow_.data(), narrow_.size(), sizeof(std::uint32_t),
                   false);
  }
  void release() {
    narrow_.release();
    wide_.release();
  }

private:
  struct Narrow {
    std::uint32_t begin, end, id;
  };
  struct Wide {
    std::int64_t begin, end;
    RecordId id;
  };
  static bool fitsNarrow(std::int64_t value) {
    return value >= 0 && value <= INT64_C(0xffffffff);
  }
  static Wide wideOf(const Narrow &r) { return {r.begin, r.end, r.id}; }
  void widen() {
    if (narrow_.empty())
      return;
    wide_.reserve(narrow_.size() + 1);
    for (std::size_t k = 0; k < narrow_.size(); ++k)
      wide_.push_back(wideOf(narrow_[k]));
    narrow_.release();
  }
  template <class Record>
  static IntervalIndex columns(const Record *records, std::size_t n,
                               unsigned width, bool isSigned) {
    const auto column = [&](const auto Record::*field) {
      return IntegerColumn(n == 0 ? nullptr : &(records->*field), n,
                           sizeof(Record), width, isSigned);
    };
    return IntervalIndex::fromColumns(
        Convention::halfOpen, column(&Record::begin), column(&Record::end), {},
        column(&Record::id));
  }

  RawArray<Narrow> narrow_;
  RawArray<Wide> wide_;
};

} // namespace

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

/// A run of whole lines of one file, cut and parsed on one thread: its
/// records grouped by sequence, in the order the sequences first appear.
/// Parsing stops at a malformed line or at the end of the records.
struct IndexedRecords::Slice {
  std::size_t file = 0;
  std::size_t from = 0, to = 0; // offsets into the file's text
  struct Sequence {
    std::string_view name;
    WaitingRecords records;
  };
  std::vector<Sequence> sequences;
  std::optional<std::size_t> stop; // where parsing stopped, if before `to`
  std::string why;                 // a malformed line's fault, if any
};

IndexedRecords::IndexedRecords(const std::vector<InputFile> &files,
                               bool widenZeroLength, unsigned threads)
    : widenZeroLength_(widenZeroLength) {
  if (files.size() == 1 && isSaved(files[0].path)) {
    readSaved(files[0].path, widenZeroLength);
    return;
  }
  for (const InputFile &file : files)
    if (isSaved(file.path))
      throw DataError(file.path, 0,
                      "a saved index is read alone: give it as the only -b");
  const auto start = std::chrono::steady_clock::now();
  files_.reserve(files.size());
  for (const InputFile &file : files)
    readText(file);
  phases_.read = secondsSince(start);
  parseAndIndex(threads);
}

void IndexedRecords::readText(const InputFile &file) {
  FileText &text = files_.emplace_back();
  text.format = RecordFormat(file.format);
  text.base = textBytes_;
  if (file.lines != nullptr) {
    text.name = file.path;
    text.given = file.lines;
    text.text = *file.lines;
  } else if (std::optional<MappedFile> mapped =
                 MappedFile::ofPlainFile(file.path, true)) {
    text.name = file.path;
    text.mapped = std::move(mapped);
    text.text = text.mapped->text();
  } else {
    data::LineReader reader(file.path);
    text.name = reader.path();
    constexpr std::size_t piece = std::size_t{1} << 20;
    while (const std::size_t got =
               reader.readText(text.read.room(piece), piece))
      text.read.grew(got);
    text.text = text.read.view();
  }
  // A byte past each file's end keeps the ids of two files apart.
  textBytes_ += text.text.size() + 1;
  text.recordsFrom =
      findRecordsStart(text.name, text.text, file.format, false, true).offset;
}

std::vector<IndexedRecords::Slice>
IndexedRecords::slicesOf(unsigned threads) const {
  // A few slices a thread, so that the threads stay busy to the end; one
  // thread takes each file whole.
  std::size_t bytes = 0;
  for (const FileText &file : files_)
    bytes += file.text.size() - file.recordsFrom;
  const std::size_t size =
      threads <= 1 ? bytes + 1
                   : std::max<std::size_t>(std::size_t{1} << 18,
                                           bytes / (std::size_t{4} * threads));
  std::vector<Slice> slices;
  for (std::size_t f = 0; f < files_.size(); ++f) {
    const std::string_view text = files_[f].text;
    for (std::size_t from = files_[f].recordsFrom; from < text.size();) {
      std::size_t to = from + std::min(size, text.size() - from);
      // Slices end after a line's end, or at the file's.
      if (to < text.size()) {
        const std::size_t end = text.find('\n', to - 1);
        to = end == std::string_view::npos ? text.size() : end + 1;
      }
      Slice &slice = slices.emplace_back();
      slice.file = f;
      slice.from = from;
      slice.to = to;
      from = to;
    }
  }
  return slices;
}

void IndexedRecords::parseSlice(Slice &slice) const {
  const FileText &file = files_[slice.file];
  const RecordFormat &format = file.format;
  const std::string_view text = file.text.substr(0, slice.to);
  std::unordered_map<std::string_view, std::size_t> sequenceAt;
  std::size_t last = 0;
  IntervalRecord record;
  for (std::size_t at = slice.from; at < slice.to;) {
    const std::size_t lineStart = at;
    const std::string_view line = cutLine(text, at);
    const LineKind kind = format.kindOf(line);
    if (kind == LineKind::skipped)
      continue;
    if (kind == LineKind::endOfRecords ||
        !format.parse(line, record, slice.why)) {
      slice.stop = lineStart;
      return;
    }
    if (widenZeroLength_ && record.begin == record.end) {
      --record.begin;
      ++record.end;
    }
    if (slice.sequences.empty() ||
        !sameName(slice.sequences[last].name, record.sequence)) {
      const auto [found, added] =
          sequenceAt.try_emplace(record.sequence, slice.sequences.size());
      if (added)
        slice.sequences.push_back({record.sequence, {}});
      last = found->second;
    }
    slice.sequences[last].records.add(
        record.begin, record.end, static_cast<RecordId>(file.base + lineStart));
  }
}

void IndexedRecords::parseAndIndex(unsigned threads) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<Slice> slices = slicesOf(threads);
  support::parallelFor(threads, slices.size(),
                       [&](std::size_t s) { parseSlice(slices[s]); });
  // What follows the end of a file's records was parsed too, as if records:
  // it is dropped. The first malformed line before that ends the reading.
  std::vector<std::vector<std::pair<std::size_t, Slice::Sequence *>>> parts;
  for (std::size_t s = 0, ended = SIZE_MAX; s < slices.size(); ++s) {
    Slice &slice = slices[s];
    if (slice.file == ended)
      continue;
    for (Slice::Sequence &sequence : slice.sequences) {
      const auto code = static_cast<std::size_t>(codes_.add(sequence.name));
      if (code == parts.size())
        parts.emplace_back();
      parts[code].emplace_back(sequence.records.size(), &sequence);
      records_ += sequence.records.size();
    }
    if (slice.stop) {
      if (!slice.why.empty()) {
        const std::string_view text = files_[slice.file].text;
        throw DataError(
            files_[slice.file].name,
            std::count(text.begin(), text.begin() + *slice.stop, '\n') + 1,
            slice.why);
      }
      ended = slice.file;
    }
  }
  phases_.parse = secondsSince(start);
  const auto building = std::chrono::steady_clock::now();
  // Largest sequences first, so that no thread is left with a big one last.
  const auto sizeOf = [&](std::size_t code) {
    std::size_t n = 0;
    for (const auto &[size, _] : parts[code])
      n += size;
    return n;
  };
  std::vector<std::size_t> sizes(parts.size());
  for (std::size_t code = 0; code < parts.size(); ++code)
    sizes[code] = sizeOf(code);
  std::vector<std::size_t> order(parts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(
      order.begin(), order.end(),
      [&](std::size_t x, std::size_t y) { return sizes[x] > sizes[y]; });
  indexes_.resize(parts.size());
  support::parallelFor(threads, order.size(), [&](std::size_t k) {
    const std::size_t code = order[k];
    WaitingRecords joined;
    WaitingRecords *records = &parts[code].front().second->records;
    if (parts[code].size() > 1) {
      joined.reserve(sizes[code]);
      for (const auto &[_, part] : parts[code])
        joined.take(part->records);
      records = &joined;
    }
    indexes_[code] = records->index();
    records->release();
  });
  phases_.build = secondsSince(building);
}

std::pair<std::int64_t, std::int64_t> IndexedRecords::span(RecordId id) const {
  IntervalRecord record;
  std::string why;
  formatOf(id).parse(line(id), record, why);
  return asIndexed(record.begin, record.end);
}

const IndexedRecords::FileText &IndexedRecords::fileAt(std::size_t id) const {
  const auto after = std::upper_bound(
      files_.begin(), files_.end(), id,
      [](std::size_t k, const FileText &file) { return k < file.base; });
  return *std::prev(after);
}

} // namespace stabbing::intersect
