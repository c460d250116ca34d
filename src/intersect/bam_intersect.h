// The BAM side of stabbing-intersect behind an interface free of htslib:
// A as BAM (runBamIntersect) and -b files that are BAM (bamAsBedLines).
// Built from bam_intersect.cpp, bam_input.cpp and bam_output.cpp where
// htslib was found, else from bam_unavailable.cpp, which says so.
#ifndef STABBING_INTERSECT_BAM_INTERSECT_H
#define STABBING_INTERSECT_BAM_INTERSECT_H

#include "intersect/intersect_options.h"

#include <cstdio>
#include <string>

namespace stabbing::intersect {

/// Whether this build reads and writes BAM. When it does not,
/// parseIntersectOptions refuses BAM files and the functions below are
/// never called.
bool bamSupported();

/// The run when A is BAM (isBam(options.aPath, options.aBam)), as bedtools
/// runs it: each alignment is the BED12 record bedtools makes of it (see
/// docs/command-line.md), answered against the -b files as a BED12 A would
/// be. With -bed the output is those records' lines in the options' mode;
/// without, the alignments themselves, as BAM with A's header, each once
/// when the mode keeps it (-u and the pair modes: when it overlaps; -v:
/// when not; -loj and -C: always). On threads > 1 htslib inflates and
/// deflates on that many threads; answering stays on this one. Returns the
/// exit status as runIntersect does.
int runBamIntersect(const IntersectOptions &options, int output,
                    std::FILE *errors, const char *program);

/// A BAM -b file's mapped alignments as the BED12 lines bedtools reads it
/// as, each with "\n"; unmapped alignments overlap nothing and are left
/// out. path "-" reads standard input. Throws DataError naming the file
/// when it cannot be read, is not BAM or is damaged.
std::string bamAsBedLines(const std::string &path, unsigned threads);

} // namespace stabbing::intersect

#endif
