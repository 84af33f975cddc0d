# GoogleTest for a cross build: compiled for the target from the sources of
# Debian's googletest package, as Debian's libgtest-dev holds the build
# machine's libraries only. Gives GTest::gtest and GTest::gtest_main.
find_path(GTest_SOURCE_DIR CMakeLists.txt PATHS /usr/src/googletest/googletest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(GTest_SOURCE_DIR AND NOT TARGET GTest::gtest_main)
  set(INSTALL_GTEST OFF)
  add_subdirectory(${GTest_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(GTest REQUIRED_VARS GTest_SOURCE_DIR)
