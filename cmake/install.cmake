# Installs the libraries, their public headers, the tools, a CMake package
# (find_package(stabbing CONFIG) -> stabbing::stabbing, stabbing::readers)
# and a pkg-config file per library, under any prefix.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Two export sets, so that a user of the index alone needs no compression
# library to find the package.
install(TARGETS stabbing EXPORT stabbingTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS readers EXPORT stabbingReadersTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The index's headers; the readers' header comes with the readers.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/stabbing
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        PATTERN interval_reader.h EXCLUDE)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/stabbing)
install(EXPORT stabbingTargets NAMESPACE stabbing::
        DESTINATION ${package_dir})
install(EXPORT stabbingReadersTargets NAMESPACE stabbing::
        DESTINATION ${package_dir})
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/stabbingConfig.cmake.in
  ${PROJECT_BINARY_DIR}/stabbingConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/stabbingConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/stabbingConfig.cmake
              ${PROJECT_BINARY_DIR}/stabbingConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/FindISAL.cmake
        DESTINATION ${package_dir})

# pkg-config files found from where they lie, so that the prefix can be
# chosen at install time. A static library needs what it links on the link
# line itself (Libs.private; pkg-config --static lists it).
file(RELATIVE_PATH STABBING_PC_UP "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig"
     "/root")
string(REGEX REPLACE "/$" "" STABBING_PC_UP "${STABBING_PC_UP}")
get_target_property(stabbing_type stabbing TYPE)
if(stabbing_type STREQUAL "STATIC_LIBRARY")
  set(STABBING_PC_LIBS_PRIVATE "-pthread")
  set(STABBING_READERS_PC_LIBS_PRIVATE "-lz")
  if(STABBING_WITH_ISAL)
    string(APPEND STABBING_READERS_PC_LIBS_PRIVATE " -lisal")
  endif()
endif()
set(STABBING_READERS_PC_REQUIRES "zlib")
if(STABBING_WITH_ISAL)
  string(APPEND STABBING_READERS_PC_REQUIRES " libisal")
endif()
foreach(pc stabbing stabbing-readers)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in
                 ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
