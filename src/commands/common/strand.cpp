// Finding the strand column of a line.
#include "commands/common/strand.h"

#include <cstring>

namespace stabbing::commands {

// Walks tab by tab to the strand column, so the cost grows with the text before it; a line that
// runs out of tabs has no strand.
char strandOf(std::string_view line, FileFormat format) {
  const unsigned column = format == FileFormat::bed   ? 6
                          : format == FileFormat::gff ? 7
                                                      : 0;
  if (column == 0)
    return noStrand;
  const char *at = line.data();
  const char *const end = line.data() + line.size();
  for (unsigned k = 1; k < column; ++k) {
    const void *tab = std::memchr(at, '\t', static_cast<std::size_t>(end - at));
    if (tab == nullptr)
      return noStrand;
    at = static_cast<const char *>(tab) + 1;
  }
  // The column must be one character, ended by the line or a tab. If the line stops right after
  // the last tab, at equals end and nothing is read.
  if (at + 1 == end || (at + 1 < end && at[1] == '\t'))
    return *at;
  return noStrand;
}

} // namespace stabbing::commands
