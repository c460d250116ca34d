// runSortedSweep: -sorted, A and every -b file read once, side by side, in
// one merge sweep; nothing is indexed.
#ifndef STABBING_INTERSECT_SORTED_SWEEP_H
#define STABBING_INTERSECT_SORTED_SWEEP_H

#include "intersect/intersect_options.h"

#include <cstdio>

namespace stabbing::intersect {

/// Answers A against the -b files when all of them are sorted: grouped by
/// sequence, starts rising within each, the sequences in the genome file's
/// order (-g) or, without one, in an order the files agree on (see
/// docs/command-line.md: bedtools' rules). Each B file keeps only the
/// records that may still overlap A's coming records, so memory depends on
/// how many records overlap, not on the files' sizes; the output equals
/// bedtools -sorted's, byte for byte, in its order. A file out of order is
/// a fault like a malformed line: everything answered before it is written
/// whole, then the run stops naming the file and line. Returns the exit
/// status, as runIntersect does.
int runSortedSweep(const IntersectOptions &options, int output,
                   std::FILE *errors, const char *program);

} // namespace stabbing::intersect

#endif
