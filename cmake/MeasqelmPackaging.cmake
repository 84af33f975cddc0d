# CPack: on Linux one Debian package per install component, on Windows
# (mingw-w64) one zip of the DLL pair with its headers. A component becomes
# a package with one measqelm_debian_package() call below and the
# COMPONENT of its install rules.
set(MEASQELM_PACKAGE_CONTACT "The measqelm developers <measqelm@example.org>" CACHE STRING
  "Maintainer of the packages, as name <address>")

set(CPACK_PACKAGE_NAME measqelm)
set(CPACK_PACKAGE_VENDOR "The measqelm developers")
set(CPACK_PACKAGE_CONTACT "${MEASQELM_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# Symbols stay in the build tree; the packages ship stripped binaries.
set(CPACK_STRIP_FILES ON)

if(MINGW)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME measqelm-${PROJECT_VERSION}-win32)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(_debian_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
# Depends: from dpkg-shlibdeps, and Provides a shlibs file for the
# libraries, so that packages built against them depend on a version at
# least as new (the ABI holds within a major version).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# dpkg-shlibdeps must find the project's own libraries, which belong to no
# installed package yet: it finds them in the build tree, and the
# dependency on their package is written out below.
# And each package's description starts with its own synopsis, which CPack
# would put after the project's summary.
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/MeasqelmCPackOptions.cmake CONTENT
  "set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS \"$<TARGET_FILE_DIR:measqelm>;$<TARGET_FILE_DIR:fileqelm>\")
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/MeasqelmCPackOptions.cmake)
# The shared libraries' package has the loader's cache rebuilt through
# dpkg's trigger, as Debian asks of every public shared library.
file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian's copyright file of every package: the licence in the
# machine-readable format, made from LICENSE itself.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${_licence}")
set(_copyright_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]+\n\n" "" _licence_text "${_licence}")
string(REGEX REPLACE "\n+$" "" _licence_text "${_licence_text}")
string(REPLACE "\n\n" "\n.\n" _licence_text "${_licence_text}")
string(REPLACE "\n" "\n " _licence_text "${_licence_text}")
set(_copyright_file ${PROJECT_BINARY_DIR}/debian/copyright)
file(WRITE ${_copyright_file}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PROJECT_NAME}\n\n"
  "Files: *\n"
  "Copyright: ${_copyright_holder}\n"
  "License: MIT\n\n"
  "License: MIT\n"
  " ${_licence_text}\n")

# measqelm_debian_package(component name section summary description):
# the component's package, its name, section and description, and (with
# MEASQELM_DEBIAN_DOCS) its copyright file and changelog.
macro(measqelm_debian_package component name section summary description)
  string(TOUPPER ${component} _component)
  set(CPACK_DEBIAN_${_component}_PACKAGE_NAME ${name})
  set(CPACK_DEBIAN_${_component}_PACKAGE_SECTION ${section})
  set(CPACK_COMPONENT_${_component}_DESCRIPTION "${summary}\n${description}")
  if(MEASQELM_DEBIAN_DOCS)
    string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    file(WRITE ${PROJECT_BINARY_DIR}/debian/${name}/changelog.Debian
      "${name} (${_debian_version}) unstable; urgency=medium\n\n"
      "  * Release ${PROJECT_VERSION}, packaged with CPack.\n\n"
      " -- ${MEASQELM_PACKAGE_CONTACT}  ${_date}\n")
    measqelm_gzip(${PROJECT_BINARY_DIR}/debian/${name}/changelog.Debian
      ${PROJECT_BINARY_DIR}/debian/${name}/changelog.Debian.gz)
    add_custom_target(${name}_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/${name}/changelog.Debian.gz)
    install(FILES ${_copyright_file} ${PROJECT_BINARY_DIR}/debian/${name}/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${component})
  endif()
endmacro()

measqelm_debian_package(runtime libmeasqelm${PROJECT_VERSION_MAJOR} libs
  "OTDR marker measurements (shared libraries)"
  "measqelm turns marker positions on an acquired OTDR trace into section
loss, splice loss, reflectance, total return loss and the receiver's
saturation level, the same to the last bit on every platform; fileqelm
converts between its level scale and linear power. This package holds the
two shared libraries.")
measqelm_debian_package(development libmeasqelm-dev libdevel
  "OTDR marker measurements (development files)"
  "The C headers of measqelm and fileqelm, the CMake package measqelm and
the pkg-config files; with them the C++ file layer of SR-4731 trace files
and the trace-level library, as static libraries with their headers.")
if(TARGET otdrmeas)
  measqelm_debian_package(tool otdrmeas science
    "measure OTDR trace files at markers"
    "otdrmeas measures SR-4731 trace files (.sor) at markers: section loss,
splice loss, reflectance, return loss and saturation, and every event of a
file beside the instrument's own values, as tables, JSON, CSV and plots.
It also simulates links with known truth.")
endif()
if(TARGET _measqelm)
  measqelm_debian_package(python python3-measqelm python
    "OTDR marker measurements for Python"
    "The Python package measqelm: SR-4731 trace files read into numpy arrays,
measured at markers with the measqelm library, the file's events set beside
the instrument's values, simulated links, and batch measurement of many
files on a Dask cluster (python3 -m measqelm.batch).")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "libmeasqelm${PROJECT_VERSION_MAJOR} (= ${_debian_version}), python3, python3-numpy")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-distributed, python3-tqdm, python3-pandas, python3-matplotlib")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libmeasqelm${PROJECT_VERSION_MAJOR} (= ${_debian_version})")
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libmeasqelm${PROJECT_VERSION_MAJOR} (= ${_debian_version})")

include(CPack)
