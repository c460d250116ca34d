# Finds ISA-L (Debian's libisal-dev) and makes the imported target ISAL::ISAL.
# Sets ISAL_FOUND and ISAL_VERSION.
find_path(ISAL_INCLUDE_DIR isa-l/igzip_lib.h)
find_library(ISAL_LIBRARY isal)
if(ISAL_INCLUDE_DIR AND EXISTS "${ISAL_INCLUDE_DIR}/isa-l.h")
  file(STRINGS "${ISAL_INCLUDE_DIR}/isa-l.h" isal_version_lines
       REGEX "#define ISAL_(MAJOR|MINOR|PATCH)_VERSION ")
  foreach(part MAJOR MINOR PATCH)
    string(REGEX MATCH "ISAL_${part}_VERSION +([0-9]+)" _ "${isal_version_lines}")
    set(isal_${part} "${CMAKE_MATCH_1}")
  endforeach()
  set(ISAL_VERSION "${isal_MAJOR}.${isal_MINOR}.${isal_PATCH}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(ISAL REQUIRED_VARS ISAL_LIBRARY ISAL_INCLUDE_DIR
                                  VERSION_VAR ISAL_VERSION)
if(ISAL_FOUND AND NOT TARGET ISAL::ISAL)
  add_library(ISAL::ISAL UNKNOWN IMPORTED)
  set_target_properties(ISAL::ISAL PROPERTIES
    IMPORTED_LOCATION "${ISAL_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${ISAL_INCLUDE_DIR}")
endif()
mark_as_advanced(ISAL_INCLUDE_DIR ISAL_LIBRARY)
