// Reading the -b files, cutting and parsing their lines in slices, and
// building their indexes.
#include "intersect/indexed_records.h"

#include "data/line_reader.h"
#include "intersect/record_lines.h"
#include "intersect/waiting_records.h"
#include "support/parallel_for.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace stabbing::intersect {

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

} // namespace

/// A run of whole lines of one file, cut and parsed on one thread: its
/// records in their order, in runs on one sequence each. Parsing stops at a
/// malformed line or at the end of the records.
struct IndexedRecords::Slice {
  std::size_t file = 0;
  std::size_t from = 0, to = 0; // offsets into the file's text
  /// Its records: those of each of its first sequences apart, so that a
  /// file that is not sorted gives a run a sequence, not a run a record;
  /// past groupedSequences sequences, the others' in one array in their
  /// order, in runs of one sequence.
  static constexpr std::size_t groupedSequences = 1024;
  std::vector<WaitingRecords> records;
  struct Run {
    std::string_view sequence;
    std::size_t array;        // into records
    std::size_t first, count; // of its records
    std::size_t code = 0;     // once coded
    /// Where the run goes among the records gathered for an index; none
    /// when its index is built from it where it lies.
    std::size_t to = SIZE_MAX;
  };
  std::vector<Run> runs;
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
  SequenceCodes grouped;          // the sequences with an array apart
  std::vector<std::size_t> runOf; // by their codes
  std::size_t rest = SIZE_MAX;    // the others' array, once there is one
  std::string_view last;          // the sequence of the last record
  std::size_t run = 0;            // its run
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
    if (slice.runs.empty() || !sameName(last, record.sequence)) {
      last = record.sequence;
      std::int64_t k = grouped.find(last);
      if (k < 0 && grouped.size() < Slice::groupedSequences) {
        k = grouped.add(last);
        runOf.push_back(slice.runs.size());
        slice.runs.push_back({last, slice.records.size(), 0, 0});
        slice.records.emplace_back();
      }
      if (k >= 0) {
        run = runOf[static_cast<std::size_t>(k)];
      } else {
        if (rest == SIZE_MAX) {
          rest = slice.records.size();
          slice.records.emplace_back();
        }
        run = slice.runs.size();
        slice.runs.push_back({last, rest, slice.records[rest].size(), 0});
      }
    }
    Slice::Run &into = slice.runs[run];
    ++into.count;
    slice.records[into.array].add(record.begin, record.end,
                                  static_cast<RecordId>(file.base + lineStart));
  }
}

void IndexedRecords::codeSlices(std::vector<Slice> &slices,
                                std::vector<std::size_t> &sizes,
                                std::vector<std::size_t> &runs) {
  // What follows the end of a file's records was parsed too, as if records:
  // it is dropped. The first malformed line before that ends the reading.
  for (std::size_t s = 0, ended = SIZE_MAX; s < slices.size(); ++s) {
    Slice &slice = slices[s];
    if (slice.file == ended) {
      slice.runs.clear();
      continue;
    }
    for (Slice::Run &run : slice.runs) {
      run.code = static_cast<std::size_t>(codes_.add(run.sequence));
      if (run.code == sizes.size()) {
        sizes.push_back(0);
        runs.push_back(0);
      }
      sizes[run.code] += run.count;
      ++runs[run.code];
    }
    for (const WaitingRecords &records : slice.records)
      records_ += records.size();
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
}

void IndexedRecords::parseAndIndex(unsigned threads) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<Slice> slices = slicesOf(threads);
  support::parallelFor(threads, slices.size(),
                       [&](std::size_t s) { parseSlice(slices[s]); });
  std::vector<std::size_t> sizes, runs; // by code
  codeSlices(slices, sizes, runs);
  phases_.parse = secondsSince(start);
  const auto building = std::chrono::steady_clock::now();
  const std::size_t codes = sizes.size();
  // Which sequences have their own index, and where in the records
  // gathered for an index each sequence goes: those whose records lie in
  // more than one run, own ones first, then the shared ones, each
  // sequence's records together in their order.
  where_.assign(codes, sharedIndex);
  std::vector<std::size_t> gatherAt(codes, SIZE_MAX);
  std::size_t gathered = 0;
  for (std::size_t code = 0; code < codes; ++code)
    if (sizes[code] >= ownIndexFrom) {
      where_[code] = static_cast<std::uint32_t>(own_.size());
      own_.emplace_back();
      if (runs[code] > 1) {
        gatherAt[code] = gathered;
        gathered += sizes[code];
      }
    }
  const std::size_t sharedFrom = gathered;
  for (std::size_t code = 0; code < codes; ++code)
    if (where_[code] == sharedIndex) {
      gatherAt[code] = gathered;
      gathered += sizes[code];
    }
  // Runs in file order, so that a sequence's records keep theirs; a lone
  // run of an own sequence is indexed where it lies.
  std::vector<std::pair<std::size_t, const Slice::Run *>> lone(own_.size());
  std::vector<char> holdsLone(slices.size(), 0);
  bool wide = false;
  for (std::size_t s = 0; s < slices.size(); ++s) {
    for (const WaitingRecords &records : slices[s].records)
      wide = wide || records.isWide();
    for (Slice::Run &run : slices[s].runs) {
      std::size_t &next = gatherAt[run.code];
      if (next == SIZE_MAX) {
        lone[where_[run.code]] = {s, &run};
        holdsLone[s] = 1;
      } else {
        run.to = next;
        next += run.count;
      }
    }
  }
  WaitingRecords together;
  together.allocate(gathered, wide);
  std::vector<std::uint32_t> sharedCodes(gathered - sharedFrom);
  support::parallelFor(threads, slices.size(), [&](std::size_t s) {
    for (const Slice::Run &run : slices[s].runs) {
      if (run.to == SIZE_MAX)
        continue;
      together.copy(slices[s].records[run.array], run.first, run.count, run.to);
      if (run.to >= sharedFrom)
        std::fill_n(sharedCodes.begin() +
                        static_cast<std::ptrdiff_t>(run.to - sharedFrom),
                    run.count, static_cast<std::uint32_t>(run.code));
    }
    if (!holdsLone[s])
      slices[s].records.clear();
  });
  // Largest indexes first, so that no thread is left with a big one last;
  // codes stands for the shared one.
  std::vector<std::pair<std::size_t, std::size_t>> tasks; // (records, code)
  for (std::size_t code = 0; code < codes; ++code)
    if (where_[code] != sharedIndex)
      tasks.emplace_back(sizes[code], code);
  if (gathered > sharedFrom)
    tasks.emplace_back(gathered - sharedFrom, codes);
  std::stable_sort(
      tasks.begin(), tasks.end(),
      [](const auto &x, const auto &y) { return x.first > y.first; });
  support::parallelFor(threads, tasks.size(), [&](std::size_t k) {
    const auto [size, code] = tasks[k];
    // Each index's records are given back as soon as it is built, so that
    // memory grows with the indexes as much as it shrinks with the records.
    if (code == codes) {
      shared_ = together.index(sharedFrom, size, sharedCodes.data());
      together.discard(sharedFrom, size);
      return;
    }
    const std::uint32_t own = where_[code];
    if (runs[code] > 1) {
      own_[own] = together.index(gatherAt[code] - size, size);
      together.discard(gatherAt[code] - size, size);
    } else {
      const auto [s, run] = lone[own];
      WaitingRecords &records = slices[s].records[run->array];
      own_[own] = records.index(run->first, size);
      if (size == records.size())
        records.release(); // its array holds this run alone
      else
        records.discard(run->first, size);
    }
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
