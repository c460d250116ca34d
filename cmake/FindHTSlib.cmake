# Finds htslib (Debian's libhts-dev) and makes the imported target
# HTSlib::HTSlib. Sets HTSlib_FOUND and HTSlib_VERSION.
find_path(HTSlib_INCLUDE_DIR htslib/sam.h)
find_library(HTSlib_LIBRARY hts)
if(HTSlib_INCLUDE_DIR AND EXISTS "${HTSlib_INCLUDE_DIR}/htslib/hts.h")
  file(STRINGS "${HTSlib_INCLUDE_DIR}/htslib/hts.h" htslib_version_line
       REGEX "#define HTS_VERSION [0-9]+")
  string(REGEX MATCH "([0-9]+)" _ "${htslib_version_line}")
  # HTS_VERSION is MAJOR * 100000 + MINOR * 100 + PATCH.
  math(EXPR htslib_major "${CMAKE_MATCH_1} / 100000")
  math(EXPR htslib_minor "${CMAKE_MATCH_1} / 100 % 1000")
  math(EXPR htslib_patch "${CMAKE_MATCH_1} % 100")
  set(HTSlib_VERSION "${htslib_major}.${htslib_minor}.${htslib_patch}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(HTSlib
                                  REQUIRED_VARS HTSlib_LIBRARY HTSlib_INCLUDE_DIR
                                  VERSION_VAR HTSlib_VERSION)
if(HTSlib_FOUND AND NOT TARGET HTSlib::HTSlib)
  add_library(HTSlib::HTSlib UNKNOWN IMPORTED)
  set_target_properties(HTSlib::HTSlib PROPERTIES
    IMPORTED_LOCATION "${HTSlib_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${HTSlib_INCLUDE_DIR}")
endif()
mark_as_advanced(HTSlib_INCLUDE_DIR HTSlib_LIBRARY)
