// runIntersect: stabbing-intersect's work, from the options to the output.
#ifndef TAMO_INTERSECT_INTERSECT_RUN_H
#define TAMO_INTERSECT_INTERSECT_RUN_H

#include "intersect/intersect_options.h"

#include <cstdio>

namespace tamo::intersect {

/// Indexes the -b files, then reads A block by block, answers each block
/// (on options.threads threads) and writes the blocks' lines to output in
/// A's order. Returns the exit status: 0, or 1 after a message on errors
/// for an unreadable or malformed file or a failed write. When a line of A
/// is malformed, everything before it is answered and written first. Throws
/// std::bad_alloc when memory runs out.
int runIntersect(const IntersectOptions &options, int output,
                 std::FILE *errors);

} // namespace tamo::intersect

#endif
