# Install rules: libraries, headers, a CMake package config and pkg-config.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# An installed libmeasqelm finds the libfileqelm installed beside it,
# wherever the prefix lies (a virtual environment's, for the Python package).
set_target_properties(measqelm PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS measqelm fileqelm EXPORT measqelmTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/measqelm.h ${PROJECT_SOURCE_DIR}/include/fileqelm.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT measqelmTargets NAMESPACE measqelm::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/measqelm)
export(EXPORT measqelmTargets NAMESPACE measqelm::
  FILE ${PROJECT_BINARY_DIR}/measqelmTargets.cmake)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/measqelmConfig.cmake.in
  ${PROJECT_BINARY_DIR}/measqelmConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/measqelm)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/measqelmConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/measqelmConfig.cmake ${PROJECT_BINARY_DIR}/measqelmConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/measqelm)

configure_file(${PROJECT_SOURCE_DIR}/cmake/measqelm.pc.in ${PROJECT_BINARY_DIR}/measqelm.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/measqelm.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
