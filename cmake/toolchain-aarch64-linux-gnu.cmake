# Cross build for 64-bit ARM Linux (g++-aarch64-linux-gnu), tested under
# qemu-aarch64-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-gnu-qemu.cmake)
