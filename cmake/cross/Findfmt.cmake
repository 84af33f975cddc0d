# fmt for a cross build: header-only, from the headers of Debian's
# libfmt-dev (its compiled library is the build machine's). Debian's cross
# compilers search /usr/include after the target's own headers.
find_path(fmt_INCLUDE_DIR fmt/format-inl.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(fmt_INCLUDE_DIR AND NOT TARGET fmt::fmt)
  add_library(fmt::fmt INTERFACE IMPORTED)
  set_target_properties(fmt::fmt PROPERTIES INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(fmt REQUIRED_VARS fmt_INCLUDE_DIR)
