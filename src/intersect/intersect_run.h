// runIntersect: stabbing-intersect's work, from the options to the output.
#ifndef STABBING_INTERSECT_INTERSECT_RUN_H
#define STABBING_INTERSECT_INTERSECT_RUN_H

#include "intersect/intersect_options.h"

#include <cstdio>

namespace stabbing::intersect {

/// Indexes the -b files, then reads A block by block, answers each block
/// (on options.threads threads) and writes the blocks' lines to output in
/// A's order. Returns the exit status: 0, or 1 after a message on errors
/// for an unreadable or malformed file or a failed write. When a line of A
/// is malformed, everything before it is answered and written first. Throws
/// std::bad_alloc when memory runs out.
/// program names the tool in messages ("stabbing intersect" or
/// "stabbing-intersect").
int runIntersect(const IntersectOptions &options, int output, std::FILE *errors,
                 const char *program = "stabbing-intersect");

/// The whole command: argv[1..argc-1] are its arguments, program its name
/// in messages and in --help. Returns the exit status.
int intersectMain(int argc, const char *const *argv, const char *program);

} // namespace stabbing::intersect

#endif
