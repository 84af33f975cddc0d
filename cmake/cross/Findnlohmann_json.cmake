# nlohmann-json for a cross build: header-only and the same on every
# processor, so Debian's package configuration serves the target as it is.
find_package(nlohmann_json ${nlohmann_json_FIND_VERSION} CONFIG PATHS /usr/share/cmake NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(nlohmann_json CONFIG_MODE)
