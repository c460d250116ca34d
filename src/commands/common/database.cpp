// Indexing the -b files and reading their strands.
#include "commands/common/database.h"

#include "commands/common/strand.h"
#include "support/parallel_for.h"

namespace stabbing::commands {

Database::Database(const std::vector<intersect::InputFile> &files, bool strands,
                   unsigned threads)
    : files_(files), records_(std::make_unique<intersect::IndexedRecords>(
                         files, true, threads)) {
  if (!strands)
    return;
  strands_.resize(records_->size());
  const std::size_t n = records_->size();
  constexpr std::size_t chunk = 1 << 16;
  support::parallelFor(threads, (n + chunk - 1) / chunk, [&](std::size_t c) {
    const std::size_t to = std::min(n, (c + 1) * chunk);
    for (std::size_t k = c * chunk; k < to; ++k) {
      const auto id = static_cast<RecordId>(k);
      strands_[k] =
          strandOf(records_->line(id), files_[records_->fileOf(id) - 1].format);
    }
  });
}

} // namespace stabbing::commands
