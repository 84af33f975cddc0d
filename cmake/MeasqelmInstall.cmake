# Install rules: the libraries with their headers, the CMake package and the
# pkg-config files, otdrmeas with its manual page and shell completion, and
# the licence. Every rule names the component, the package it goes into:
#   runtime      the shared libraries
#   development  headers, static libraries, CMake package, pkg-config files
#   tool         otdrmeas, its manual page and completion
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MEASQELM_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/site-functions CACHE STRING
  "Where the zsh completion of otdrmeas goes, relative to the prefix (Debian: share/zsh/vendor-completions)")
option(MEASQELM_DEBIAN_DOCS
  "Install the licence as each Debian package's copyright file instead of share/doc/measqelm/LICENSE" OFF)

# The file layer and the trace library exist when the tools are built.
set(_libraries measqelm fileqelm)
foreach(_library sorfile otdr)
  if(TARGET ${_library})
    list(APPEND _libraries ${_library})
  endif()
endforeach()

install(TARGETS ${_libraries} EXPORT measqelmTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/include/measqelm.h ${PROJECT_SOURCE_DIR}/include/fileqelm.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(TARGET sorfile)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/sorfile/include/sorfile
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
endif()
if(TARGET otdr)
  # The reports' headers stay behind: their library is the project's own.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/otdr/include/otdr
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
    PATTERN report EXCLUDE)
endif()

# The CMake package: every installed library as measqelm::<name>.
set(_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/measqelm)
install(EXPORT measqelmTargets NAMESPACE measqelm::
  DESTINATION ${_cmake_dir} COMPONENT development)
# The build tree's own package also names the shared compile flags, which
# the static libraries link privately (an install leaves them out).
export(TARGETS ${_libraries} measqelm_flags NAMESPACE measqelm::
  FILE ${PROJECT_BINARY_DIR}/measqelmTargets.cmake)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/measqelmConfig.cmake.in
  ${PROJECT_BINARY_DIR}/measqelmConfig.cmake
  INSTALL_DESTINATION ${_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/measqelmConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/measqelmConfig.cmake ${PROJECT_BINARY_DIR}/measqelmConfigVersion.cmake
  DESTINATION ${_cmake_dir} COMPONENT development)

# pkg-config files, one for each library. They find the prefix from their
# own place (${pcfiledir}), so an install moved or made with --prefix
# elsewhere still points its consumers at its headers and libraries.
set(_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH MEASQELM_PC_PREFIX_FROM_PCFILEDIR /${_pkgconfig_dir} /)
string(REGEX REPLACE "/$" "" MEASQELM_PC_PREFIX_FROM_PCFILEDIR "${MEASQELM_PC_PREFIX_FROM_PCFILEDIR}")
foreach(_library IN LISTS _libraries)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/pkgconfig/${_library}.pc.in
    ${PROJECT_BINARY_DIR}/pkgconfig/${_library}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${_library}.pc
    DESTINATION ${_pkgconfig_dir} COMPONENT development)
endforeach()

# gzip -9n: the compressed copy that Debian expects of manual pages and
# changelogs, without a name or time stamp, so that builds are reproducible.
function(measqelm_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${input} ${output}
    DEPENDS ${input}
    VERBATIM)
endfunction()

# Installed programs find the libraries from where they lie, wherever the
# prefix is: otdrmeas its libmeasqelm, and libmeasqelm its libfileqelm
# (a run path serves only the object's own dependencies). Where the
# libraries go to a directory the loader searches anyway, no path is set.
set(_set_run_paths FALSE)
if(NOT WIN32 AND NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  set(_set_run_paths TRUE)
  set_target_properties(measqelm PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

if(TARGET otdrmeas)
  install(TARGETS otdrmeas RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  if(_set_run_paths)
    file(RELATIVE_PATH _libdir_from_bindir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(otdrmeas PROPERTIES INSTALL_RPATH "$ORIGIN/${_libdir_from_bindir}")
  endif()

  set(_doc ${PROJECT_SOURCE_DIR}/tools/otdrmeas/doc)
  configure_file(${_doc}/otdrmeas.1.in ${PROJECT_BINARY_DIR}/otdrmeas.1 @ONLY)
  measqelm_gzip(${PROJECT_BINARY_DIR}/otdrmeas.1 ${PROJECT_BINARY_DIR}/otdrmeas.1.gz)
  add_custom_target(otdrmeas_manual ALL DEPENDS ${PROJECT_BINARY_DIR}/otdrmeas.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/otdrmeas.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  install(FILES ${_doc}/otdrmeas.bash RENAME otdrmeas
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tool)
  install(FILES ${_doc}/_otdrmeas DESTINATION ${MEASQELM_ZSH_COMPLETION_DIR} COMPONENT tool)
endif()

# The Windows zip carries the licence and the text for callers at its top,
# with the examples that the text refers to.
if(MINGW)
  set(_windows ${PROJECT_SOURCE_DIR}/packaging/windows)
  configure_file(${_windows}/README.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT runtime)
  install(FILES ${_windows}/example.c ${_windows}/Example.cs DESTINATION examples COMPONENT development)
elseif(NOT MEASQELM_DEBIAN_DOCS)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
endif()

include(MeasqelmPackaging)
