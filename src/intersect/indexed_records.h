// IndexedRecords: the records of the -b files, their text as read and
// interval indexes over them; what every block of A is answered from.
#ifndef STABBING_INTERSECT_INDEXED_RECORDS_H
#define STABBING_INTERSECT_INDEXED_RECORDS_H

#include "intersect/mapped_file.h"
#include "intersect/raw_array.h"
#include "intersect/sequence_codes.h"

#include <stabbing/interval_index.h>
#include <stabbing/interval_reader.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stabbing::intersect {

/// A file to read and its format.
struct InputFile {
  std::string path;
  FileFormat format;
  /// When set, the file's lines, already read (a BAM file's as BED): read
  /// from here, the path naming them in messages, and kept by the records
  /// read from them.
  std::shared_ptr<const std::string> lines = nullptr;
};

/// From this many records on a sequence has an index of its own.
inline constexpr std::size_t ownIndexFrom = 4096;

/// Owns the text of the -b files as read (plain files mapped, compressed
/// ones inflated into memory: about the files' text in all) and the
/// indexes (see IntervalIndex::heldBytes): one of its own for each sequence
/// of ownIndexFrom records or more, one shared by all the smaller ones, so
/// that a B of a million contigs pays an index's fixed cost once, not a
/// million times. Nothing per record besides: a record's id is the offset
/// of its line in the files' text laid end to end, which the index keeps
/// anyway, so its line is found from its id and its coordinates are read
/// again from the line when asked for. Read-only once built: blocks of A
/// are answered from it on any number of threads.
///
/// Each file is read whole on one thread, then its lines are cut and
/// parsed in slices and the indexes built on `threads` threads, each apart
/// from the others, so that the largest bounds the time. While they are
/// built the records wait in slices, 12 bytes each (24 for coordinates past
/// 32 bits); those of a sequence spread over several slices, and of the
/// small sequences, are gathered once more for their index.
class IndexedRecords {
public:
  /// Reads the files in order and builds the indexes. With widenZeroLength
  /// a zero-length record [p, p) is kept as [p - 1, p + 1), as bedtools
  /// reads it; otherwise it overlaps nothing. Throws DataError naming
  /// the file and line of a malformed record or a file that cannot be read.
  /// A saved index (a file ending in .sidx, which `stabbing index` wrote) is
  /// read instead when it is the only file: its records and lines as they
  /// were indexed, answered from the saved index in place.
  IndexedRecords(const std::vector<InputFile> &files, bool widenZeroLength,
                 unsigned threads);

  /// Whether path names a saved index.
  static bool isSaved(const std::string &path);
  /// Writes the records as a saved index with their lines beside it, for
  /// `stabbing index`; widenZeroLength says how they were read. Throws
  /// std::runtime_error naming the file when it cannot be written.
  void save(const std::string &path, bool widenZeroLength) const;

  /// The sequence code A's records are asked with: -1 for a sequence
  /// without records.
  std::int64_t codeOf(std::string_view sequence) const {
    return codes_.find(sequence);
  }
  /// The index holding the sequence with this code, and how a batch asks
  /// it: a large sequence has an index of its own, asked without a
  /// sequences column; the small ones share one, asked with each query's
  /// code.
  struct Holder {
    const IntervalIndex *index = nullptr; // none for code -1
    bool shared = false;
  };
  Holder holderOf(std::int64_t code) const {
    if (code < 0)
      return {};
    // Without large sequences every code is the shared index's, and where_,
    // a cache miss a query when codes are many, need not be read.
    if (own_.empty())
      return {&shared_, true};
    const std::uint32_t own = where_[static_cast<std::size_t>(code)];
    return own == sharedIndex ? Holder{&shared_, true}
                              : Holder{&own_[own], false};
  }
  /// The sequence with this code (0 <= code < sequences) as an index
  /// handle.
  IntervalIndex::Sequence sequence(std::int64_t code) const {
    const Holder holder = holderOf(code);
    return holder.shared ? shared_.sequence(code)
                         : holder.index->sequence(std::int64_t{0});
  }
  /// Records read.
  std::size_t size() const { return records_; }
  /// The record's line as read, without its line end. Costs a scan of it.
  std::string_view line(RecordId id) const {
    const FileText &file = fileHolding(id);
    const std::size_t at = static_cast<std::size_t>(id) - file.base;
    const char *from = file.text.data() + at;
    const void *end = std::memchr(from, '\n', file.text.size() - at);
    std::size_t length =
        end == nullptr
            ? file.text.size() - at
            : static_cast<std::size_t>(static_cast<const char *>(end) - from);
    if (length > 0 && from[length - 1] == '\r')
      --length;
    return {from, length};
  }
  /// The coordinates the index holds for a record read as [begin, end):
  /// those, or widened when a zero-length record is read so. B keeps no
  /// coordinates of its own: a client reads them again from the line.
  std::pair<std::int64_t, std::int64_t> asIndexed(std::int64_t begin,
                                                  std::int64_t end) const {
    if (widenZeroLength_ && begin == end)
      return {begin - 1, end + 1};
    return {begin, end};
  }
  /// The record's coordinates as the index holds them (asIndexed), read
  /// again from its line: costs a parse of it.
  std::pair<std::int64_t, std::int64_t> span(RecordId id) const;
  /// Calls visit(index) for every index the records are held in.
  template <class Visit> void forEachIndex(Visit visit) const {
    visit(shared_);
    for (const IntervalIndex &index : own_)
      visit(index);
  }
  /// The line of the first record of the first -b file; empty when it
  /// holds none.
  std::string_view firstFileFirstLine() const {
    const FileText &first = files_.front();
    return first.recordsFrom < first.text.size()
               ? line(static_cast<RecordId>(first.base + first.recordsFrom))
               : std::string_view();
  }
  /// The 1-based number of the -b file holding the record.
  unsigned fileOf(RecordId id) const {
    return static_cast<unsigned>(&fileHolding(id) - files_.data()) + 1;
  }
  /// The format of the -b file holding the record, and of file k (from 0).
  const RecordFormat &formatOf(RecordId id) const {
    return fileHolding(id).format;
  }
  const RecordFormat &fileFormat(std::size_t k) const {
    return files_[k].format;
  }
  std::size_t fileCount() const { return files_.size(); }
  /// Bytes of the text kept.
  std::size_t textBytes() const { return textBytes_; }

  /// Seconds the construction spent reading the files, cutting and
  /// parsing their lines and building the indexes (for --timings).
  struct Phases {
    double read = 0, parse = 0, build = 0;
  };
  const Phases &phases() const { return phases_; }

private:
  /// A file's text, where its ids start, and how its records read.
  struct FileText {
    std::string name; // as messages give it
    RecordFormat format = RecordFormat(FileFormat::bed);
    std::optional<MappedFile> mapped;
    TextBuffer read;                          // the text when not mapped
    std::shared_ptr<const std::string> given; // or when read before
    std::string_view text;
    std::size_t base = 0;        // the id of its first byte
    std::size_t recordsFrom = 0; // past the lines before its first record
  };
  struct Slice;

  void readText(const InputFile &file);
  void readSaved(const std::string &path, bool widenZeroLength);
  /// Calls visit(id, line, record) for every record of the files in order,
  /// parsed as read (not widened); the lines were checked when read.
  template <class Visit> void forEachRecord(Visit visit) const;
  void parseAndIndex(unsigned threads);
  std::vector<Slice> slicesOf(unsigned threads) const;
  void parseSlice(Slice &slice) const;
  /// Gives the slices' sequences their codes, counting each one's records
  /// and runs; throws for a malformed line.
  void codeSlices(std::vector<Slice> &slices, std::vector<std::size_t> &sizes,
                  std::vector<std::size_t> &runs);
  const FileText &fileHolding(RecordId id) const {
    if (files_.size() == 1)
      return files_.front();
    return fileAt(static_cast<std::size_t>(id));
  }
  const FileText &fileAt(std::size_t id) const;

  std::vector<FileText> files_;
  std::size_t textBytes_ = 0;
  bool widenZeroLength_;
  std::size_t records_ = 0;
  SequenceCodes codes_;
  std::vector<IntervalIndex> own_; // the large sequences' indexes
  /// The small sequences' index, by their codes; a saved index read whole,
  /// whose mapping holds the lines too.
  IntervalIndex shared_;
  static constexpr std::uint32_t sharedIndex = UINT32_MAX;
  std::vector<std::uint32_t> where_; // by code: into own_, or sharedIndex
  Phases phases_;
};

} // namespace stabbing::intersect

#endif
