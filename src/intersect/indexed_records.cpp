// Reading the -b files and building their indexes.
#include "intersect/indexed_records.h"

#include "support/parallel_for.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <numeric>
#include <optional>

namespace stabbing::intersect {

namespace {
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}
} // namespace

// Codes are dense and given in order of first appearance: adding "chr1", "chr2", "chr1" yields 0,
// 1, 0. last_ remembers the latest code, so a run of equal names costs one string comparison each
// instead of a map lookup.
std::int64_t SequenceCodes::add(std::string_view name) {
  if (last_ >= 0 && names_[static_cast<std::size_t>(last_)] == name)
    return last_;
  // The candidate code is the size of names_ before the name joins it, which keeps names_[code]
  // equal to the name; a known name keeps its old code.
  const auto [at, added] = codes_.try_emplace(
      std::string(name), static_cast<std::int64_t>(names_.size()));
  if (added)
    names_.emplace_back(name);
  last_ = at->second;
  return last_;
}

// Leaves last_ alone, unlike add, and answers -1 for a name that was never added.
std::int64_t SequenceCodes::find(std::string_view name) const {
  const auto at = codes_.find(name);
  return at == codes_.end() ? -1 : at->second;
}

IndexedRecords::IndexedRecords(const std::vector<InputFile> &files,
                               bool widenZeroLength, unsigned threads) {
  if (files.size() == 1 && isSaved(files[0].path)) {
    readSaved(files[0].path, widenZeroLength);
    return;
  }
  for (const InputFile &file : files)
    if (isSaved(file.path))
      throw DataError(file.path, 0,
                      "a saved index is read alone: give it as the only -b");
  // Plain files tell their size: the text buffer is sized once, and the
  // line table for lines of about 20 bytes.
  std::uintmax_t bytes = 0;
  // The sizes only guide the reservations below. A path whose size cannot be told adds nothing,
  // and neither does a .gz file, whose size is that of its compressed bytes.
  for (const InputFile &file : files) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file.path, error);
    if (!error && !file.path.ends_with(".gz"))
      bytes += size;
  }
  text_.reserve(static_cast<std::size_t>(bytes));
  lineStarts_.reserve(static_cast<std::size_t>(bytes / 20 + 1));
  // The table holds one offset more than there are records: record k's text runs from entry k to
  // entry k + 1, and size() - 1 is both the record count and the next id.
  lineStarts_.push_back(0);
  const auto start = std::chrono::steady_clock::now();
  for (const InputFile &file : files)
    readLines(file);
  phases_.read = secondsSince(start);
  parseAll(widenZeroLength, threads);
}

void IndexedRecords::readLines(const InputFile &file) {
  IntervalReader reader(file.path, file.format);
  const auto firstId = static_cast<RecordId>(lineStarts_.size() - 1);
  files_.push_back({reader.name(), reader.format(), firstId, {}});
  FileRecords &records = files_.back();
  std::string_view line;
  std::int64_t skipped = 0;
  while (reader.nextUnparsed(line)) {
    // Lines skipped before this record, noted where their count changes.
    if (reader.skippedLines() != skipped) {
      skipped = reader.skippedLines();
      // Each entry pairs a record's id with the total skipped in the file so far, not the number
      // skipped just before it.
      records.skips.emplace_back(static_cast<RecordId>(lineStarts_.size() - 1),
                                 skipped);
    }
    text_.append(line);
    lineStarts_.push_back(text_.size());
  }
}

std::int64_t IndexedRecords::lineNumberOf(RecordId id) const {
  const FileRecords &file = fileHolding(id);
  const auto after = std::upper_bound(
      file.skips.begin(), file.skips.end(), id,
      [](RecordId k, const auto &skip) { return k < skip.first; });
  const std::int64_t skipped =
      after == file.skips.begin() ? 0 : std::prev(after)->second;
  return id - file.firstId + 1 + skipped;
}

void IndexedRecords::parseAll(bool widenZeroLength, unsigned threads) {
  const auto start = std::chrono::steady_clock::now();
  const std::size_t n = lineStarts_.size() - 1;
  begins_.resize(n);
  ends_.resize(n);
  // Per slice, where each run of records on one sequence starts: the
  // sequences are then named once a run, not once a record.
  struct Run {
    std::size_t first;
    // Read after the slice's own record is gone, so it has to view the kept text, which must not
    // change until the codes are given.
    std::string_view sequence;
  };
  constexpr std::size_t slice = 1 << 16;
  // Rounds up: 100000 records make 2 slices, and none make 0.
  const std::size_t slices = (n + slice - 1) / slice;
  struct Fault {
    RecordId id;
    std::string why;
  };
  // Each slice writes only its own element here and in runs, so the threads need no lock.
  std::vector<std::optional<Fault>> faults(slices);
  std::vector<std::vector<Run>> runs(slices);
  support::parallelFor(threads, slices, [&](std::size_t s) {
    const std::size_t from = s * slice, to = std::min(n, from + slice);
    IntervalRecord record;
    std::string why;
    for (std::size_t k = from; k < to; ++k) {
      const auto id = static_cast<RecordId>(k);
      if (!fileHolding(id).format.parse(line(id), record, why)) {
        faults[s] = Fault{id, why};
        return;
      }
      if (widenZeroLength && record.begin == record.end) {
        // [5, 5) becomes [4, 6), before the coordinates are stored for the index.
        --record.begin;
        ++record.end;
      }
      begins_[k] = record.begin;
      ends_[k] = record.end;
      if (runs[s].empty() || runs[s].back().sequence != record.sequence)
        runs[s].push_back({k, record.sequence});
    }
  });
  // Slices are in id order and each stops at its first fault, so the earliest malformed record is
  // reported whatever the number of threads.
  for (const auto &fault : faults)
    if (fault)
      throw DataError(fileHolding(fault->id).name, lineNumberOf(fault->id),
                      fault->why);
  std::vector<std::int32_t> codes(n);
  for (std::size_t s = 0; s < slices; ++s)
    for (std::size_t r = 0; r < runs[s].size(); ++r) {
      // A run ends where the next one starts, or at its slice's end. A sequence crossing a slice
      // border simply makes two runs, which add gives the same code.
      const std::size_t last = r + 1 < runs[s].size()
                                   ? runs[s][r + 1].first
                                   : std::min(n, (s + 1) * slice);
      std::fill(codes.begin() + static_cast<std::ptrdiff_t>(runs[s][r].first),
                codes.begin() + static_cast<std::ptrdiff_t>(last),
                static_cast<std::int32_t>(codes_.add(runs[s][r].sequence)));
    }
  phases_.parse = secondsSince(start);
  const auto building = std::chrono::steady_clock::now();
  buildIndexes(codes, threads);
  phases_.build = secondsSince(building);
}

void IndexedRecords::buildIndexes(const std::vector<std::int32_t> &codes,
                                  unsigned threads) {
  const std::size_t sequences = codes_.names().size();
  // The ids of each sequence, grouped by a counting sort.
  std::vector<std::size_t> starts(sequences + 1, 0);
  // Counting one place to the right makes the running sum give each group's start: codes 0, 1, 0
  // count to 0, 2, 1 and sum to 0, 2, 3, so grouped becomes 0, 2, 1, with ids ascending within a
  // sequence.
  for (const std::int32_t code : codes)
    ++starts[static_cast<std::size_t>(code) + 1];
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  std::vector<RecordId> grouped(codes.size());
  {
    // A copy to advance, as starts is still needed for the group bounds.
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t k = 0; k < codes.size(); ++k)
      grouped[next[static_cast<std::size_t>(codes[k])]++] =
          static_cast<RecordId>(k);
  }
  // Largest sequences first, so that no thread is left with a big one last.
  std::vector<std::size_t> order(sequences);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(
      order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return starts[x + 1] - starts[x] > starts[y + 1] - starts[y];
      });
  // Sized before the threads start, so that each fills its own element and none moves.
  indexes_.resize(sequences);
  support::parallelFor(threads, sequences, [&](std::size_t k) {
    const std::size_t s = order[k];
    const std::span<const RecordId> ids(grouped.data() + starts[s],
                                        starts[s + 1] - starts[s]);
    std::vector<std::int64_t> begins(ids.size()), ends(ids.size());
    for (std::size_t j = 0; j < ids.size(); ++j) {
      begins[j] = begins_[static_cast<std::size_t>(ids[j])];
      ends[j] = ends_[static_cast<std::size_t>(ids[j])];
    }
    indexes_[s] =
        IntervalIndex::fromColumns(Convention::halfOpen, begins, ends, {}, ids);
  });
}

// Finds the first file starting after id and steps back one. Files without records share their
// firstId with the next file: with starts 0, 5, 5, id 5 belongs to the third.
const IndexedRecords::FileRecords &
IndexedRecords::fileHolding(RecordId id) const {
  const auto after = std::upper_bound(
      files_.begin(), files_.end(), id,
      [](RecordId k, const FileRecords &file) { return k < file.firstId; });
  return *std::prev(after);
}

unsigned IndexedRecords::fileOf(RecordId id) const {
  // Relies on fileHolding returning a reference into files_ itself, whose distance from the first
  // element is the file's position.
  return static_cast<unsigned>(&fileHolding(id) - files_.data()) + 1;
}

} // namespace stabbing::intersect
