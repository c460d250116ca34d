// Strands: read from a record's line, and the rules of -s, -S, -sm and -Sm.
#ifndef STABBING_COMMANDS_COMMON_STRAND_H
#define STABBING_COMMANDS_COMMON_STRAND_H

#include <stabbing/interval_reader.h>

#include <string_view>

namespace stabbing::commands {

/// A record's strand: its strand column's text when that is one character
/// ('+', '-', '.' or any other), noStrand when the line has no such column
/// (BED of fewer than six columns) or it is longer. Column 6 in BED, 7 in
/// GFF; tsv records have none.
constexpr char noStrand = '\0';
char strandOf(std::string_view line, FileFormat format);

/// Which pairs of strands a command accepts.
enum class StrandRule {
  any,      ///< strands are not looked at (the default)
  same,     ///< -s: both on + or both on -
  opposite, ///< -S: one on +, the other on -
};

/// bedtools' test for -s and -S (intersect, coverage, subtract, closest): a
/// record on neither + nor - matches nothing.
inline bool strandsMatch(StrandRule rule, char a, char b) {
  if (rule == StrandRule::any)
    return true;
  const bool stranded = (a == '+' || a == '-') && (b == '+' || b == '-');
  return stranded && ((a == b) == (rule == StrandRule::same));
}

/// bedtools window's test for -sm and -Sm, which compares the strand
/// columns as text: '.' matches '.' under -sm, and + or - under -Sm.
inline bool strandsMatchAsText(StrandRule rule, char a, char b) {
  return rule == StrandRule::any || ((a == b) == (rule == StrandRule::same));
}

} // namespace stabbing::commands

#endif
