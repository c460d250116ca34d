// runCompare: loads the files, checks every chosen structure and times it.
#ifndef TAMO_COMPARE_COMPARE_RUN_H
#define TAMO_COMPARE_COMPARE_RUN_H

#include "compare/compare_options.h"
#include "compare/result_table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tamo::compare {

/// Runs the comparison; returns the exit status. Data errors, an output that
/// cannot be written and wrong answers are reported on standard error
/// (status 1); a peer that throws is reported and listed as failed, and the
/// run goes on. Throws std::invalid_argument for a command line that names
/// what does not exist or asks for more points than memory holds.
int runCompare(const CompareOptions &options);

} // namespace tamo::compare

#endif
