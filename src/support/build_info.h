// What built this executable: version, commit, compiler and flags.
#ifndef STABBING_SUPPORT_BUILD_INFO_H
#define STABBING_SUPPORT_BUILD_INFO_H

namespace stabbing::support {

/// The project's version from CMake.
const char *buildVersion();

/// The commit checked out when this executable was built, with "-dirty" when
/// tracked files had uncommitted changes; "unknown" outside a git checkout.
const char *buildGitCommit();

/// The compiler's CMake id and version, e.g. "GNU 12.2.0".
const char *buildCompiler();

/// CMAKE_CXX_FLAGS followed by the flags of the build type.
const char *buildCompilerFlags();

} // namespace stabbing::support

#endif
