// The build's own description; the values header is generated at build time,
// so only this file recompiles when the commit changes.
#include "support/build_info.h"

#include "support/build_info_values.h"

namespace stabbing::support {

const char *buildVersion() { return TAMO_BUILD_VERSION; }
const char *buildGitCommit() { return TAMO_BUILD_GIT_COMMIT; }
const char *buildCompiler() { return TAMO_BUILD_COMPILER; }
const char *buildCompilerFlags() { return TAMO_BUILD_COMPILER_FLAGS; }

} // namespace stabbing::support
