# CLI11 for a cross build: header-only and the same on every processor, so
# Debian's package configuration serves the target as it is.
find_package(CLI11 ${CLI11_FIND_VERSION} CONFIG PATHS /usr/share/cmake NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(CLI11 CONFIG_MODE)
