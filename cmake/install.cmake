# Installs the library, its public headers, the tools, a CMake package
# (find_package(stabbing CONFIG) -> stabbing::stabbing) and a pkg-config
# file, under any prefix.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS stabbing EXPORT stabbingTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/stabbing
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS stabbing-benchmark stabbing-compare
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/stabbing)
install(EXPORT stabbingTargets NAMESPACE stabbing::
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

# The packages the library links, for pkg-config; a static library needs
# them on the link line itself.
set(STABBING_PC_REQUIRES "zlib")
set(STABBING_PC_LIBS "-lz")
if(STABBING_WITH_ISAL)
  string(APPEND STABBING_PC_REQUIRES " libisal")
  string(APPEND STABBING_PC_LIBS " -lisal")
endif()
string(APPEND STABBING_PC_LIBS " -pthread")
get_target_property(stabbing_type stabbing TYPE)
if(NOT stabbing_type STREQUAL "STATIC_LIBRARY")
  set(STABBING_PC_LIBS "")
endif()
file(RELATIVE_PATH STABBING_PC_UP "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig"
     "/root")
string(REGEX REPLACE "/$" "" STABBING_PC_UP "${STABBING_PC_UP}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/stabbing.pc.in
               ${PROJECT_BINARY_DIR}/stabbing.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/stabbing.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
