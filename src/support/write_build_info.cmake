# Run at build time with cmake -P: writes OUTPUT, the header that tells the
# benchmark which version, commit, compiler and flags built it. The file is
# rewritten only when its text changes, so a build after a new commit
# recompiles the one source that includes it, and a build without one
# recompiles nothing.
#
# Inputs (-D): OUTPUT, SOURCE_DIR, GIT_EXECUTABLE (may be empty), VERSION,
# COMPILER, COMPILER_FLAGS.

set(commit "unknown")
if(GIT_EXECUTABLE)
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" rev-parse --verify HEAD
    WORKING_DIRECTORY "${SOURCE_DIR}"
    RESULT_VARIABLE failed
    OUTPUT_VARIABLE head
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(NOT failed AND head MATCHES "^[0-9a-f]+$")
    set(commit "${head}")
    # Uncommitted changes to tracked files: the commit alone does not say what
    # was built.
    execute_process(
      COMMAND "${GIT_EXECUTABLE}" status --porcelain --untracked-files=no
      WORKING_DIRECTORY "${SOURCE_DIR}"
      RESULT_VARIABLE failed
      OUTPUT_VARIABLE changes
      ERROR_QUIET)
    if(NOT failed AND NOT changes STREQUAL "")
      string(APPEND commit "-dirty")
    endif()
  endif()
endif()

function(c_string_literal name value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  set(${name} "\"${value}\"" PARENT_SCOPE)
endfunction()

c_string_literal(version "${VERSION}")
c_string_literal(commit "${commit}")
c_string_literal(compiler "${COMPILER}")
c_string_literal(flags "${COMPILER_FLAGS}")

set(text "// Generated at build time by src/driver/write_build_info.cmake.
#ifndef TAMO_DRIVER_BUILD_INFO_VALUES_H
#define TAMO_DRIVER_BUILD_INFO_VALUES_H

#define TAMO_BUILD_VERSION ${version}
#define TAMO_BUILD_GIT_COMMIT ${commit}
#define TAMO_BUILD_COMPILER ${compiler}
#define TAMO_BUILD_COMPILER_FLAGS ${flags}

#endif
")

set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
