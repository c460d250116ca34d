// Database: the -b files of a command, indexed, with each record's strand.
#ifndef STABBING_COMMANDS_COMMON_DATABASE_H
#define STABBING_COMMANDS_COMMON_DATABASE_H

#include "commands/common/strand.h"
#include "intersect/indexed_records.h"

#include <memory>
#include <string>
#include <vector>

namespace stabbing::commands {

/// The -b files as intersect indexes them (intersect::IndexedRecords: the
/// lines as read, an index per sequence, zero-length records widened to
/// [p - 1, p + 1) as bedtools reads them), and, when asked, each record's
/// strand, read from its line when wanted (nothing is kept per record).
/// Read-only once built: any number of threads may answer from it.
class Database {
public:
  /// Throws DataError as IndexedRecords does.
  Database(const std::vector<intersect::InputFile> &files, bool strands,
           unsigned threads);

  const intersect::IndexedRecords &records() const { return *records_; }
  /// The strand of a record (see strandOf); noStrand unless asked for.
  /// Costs a look along its line.
  char strand(RecordId id) const {
    return strands_
               ? strandOf(records_->line(id), records_->formatOf(id).format())
               : noStrand;
  }
  const std::vector<intersect::InputFile> &files() const { return files_; }

private:
  std::vector<intersect::InputFile> files_;
  std::unique_ptr<intersect::IndexedRecords> records_;
  bool strands_;
};

} // namespace stabbing::commands

#endif
