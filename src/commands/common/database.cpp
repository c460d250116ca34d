// Indexing the -b files of a command.
#include "commands/common/database.h"

namespace stabbing::commands {

Database::Database(const std::vector<intersect::InputFile> &files, bool strands,
                   unsigned threads)
    : files_(files), records_(std::make_unique<intersect::IndexedRecords>(
                         files, true, threads)),
      strands_(strands) {}

} // namespace stabbing::commands
