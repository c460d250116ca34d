// IndexedRecords: the records of the -b files, their lines as read and one
// IntervalIndex per sequence over them; what every block of A is answered
// from.
#ifndef STABBING_INTERSECT_INDEXED_RECORDS_H
#define STABBING_INTERSECT_INDEXED_RECORDS_H

#include <stabbing/interval_index.h>
#include <stabbing/interval_reader.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace stabbing::intersect {

/// A file to read and its format.
struct InputFile {
  std::string path;
  FileFormat format;
};

/// Sequence names and their codes 0, 1, ... in order of first appearance,
/// looked up without building a std::string.
class SequenceCodes {
public:
  /// The code of name, added when new.
  std::int64_t add(std::string_view name);
  /// The code of name, or -1 when no record lies on it.
  std::int64_t find(std::string_view name) const;
  const std::vector<std::string> &names() const { return names_; }

private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const {
      return std::hash<std::string_view>()(s);
    }
  };
  std::unordered_map<std::string, std::int64_t, Hash, std::equal_to<>> codes_;
  std::vector<std::string> names_;
  std::int64_t last_ = -1; // files come grouped by sequence
};

/// Owns every line of the -b files (one buffer, about the files' size), their
/// half-open coordinates (16 bytes a record), the file each came from, and
/// an index per sequence (see IntervalIndex::heldBytes). A record's id is
/// its position over all files in order. Read-only once built: blocks of A
/// are answered from it on any number of threads.
///
/// The files are read on one thread, their lines parsed and the sequences'
/// indexes built on `threads` threads: a sequence's index is built apart
/// from the others', so the largest sequence bounds the time.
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
  /// The index of the sequence with this code (0 <= code < sequences).
  const IntervalIndex &index(std::int64_t code) const {
    return indexes_[static_cast<std::size_t>(code)];
  }
  std::size_t size() const { return begins_.size(); }
  std::string_view line(RecordId id) const {
    const auto k = static_cast<std::size_t>(id);
    return std::string_view(text_.data() + lineStarts_[k],
                            lineStarts_[k + 1] - lineStarts_[k]);
  }
  std::int64_t begin(RecordId id) const {
    return begins_[static_cast<std::size_t>(id)];
  }
  std::int64_t end(RecordId id) const {
    return ends_[static_cast<std::size_t>(id)];
  }
  /// The 1-based number of the -b file holding the record.
  unsigned fileOf(RecordId id) const;
  /// The format of the -b file holding the record, and of file k (from 0).
  const RecordFormat &formatOf(RecordId id) const {
    return fileHolding(id).format;
  }
  const RecordFormat &fileFormat(std::size_t k) const {
    return files_[k].format;
  }
  std::size_t fileCount() const { return files_.size(); }
  /// Bytes of the lines kept.
  std::size_t textBytes() const { return text_.size(); }

  /// Seconds the construction spent reading the lines, parsing them and
  /// building the indexes (for --timings).
  struct Phases {
    double read = 0, parse = 0, build = 0;
  };
  const Phases &phases() const { return phases_; }

private:
  /// Where each file's records start, and its lines that are not records,
  /// so that a record's line number can be told without keeping one per
  /// record.
  struct FileRecords {
    std::string name; // as messages give it
    RecordFormat format;
    RecordId firstId;
    // (first record after the skipped line, lines skipped up to there)
    std::vector<std::pair<RecordId, std::int64_t>> skips;
  };

  void readLines(const InputFile &file);
  void readSaved(const std::string &path, bool widenZeroLength);
  void parseAll(bool widenZeroLength, unsigned threads);
  void buildIndexes(const std::vector<std::int32_t> &codes, unsigned threads);
  const FileRecords &fileHolding(RecordId id) const;
  std::int64_t lineNumberOf(RecordId id) const;

  std::string text_;
  std::vector<std::uint64_t> lineStarts_; // size() + 1 entries
  std::vector<std::int64_t> begins_, ends_;
  std::vector<FileRecords> files_;
  SequenceCodes codes_;
  std::vector<IntervalIndex> indexes_;
  Phases phases_;
};

} // namespace stabbing::intersect

#endif
