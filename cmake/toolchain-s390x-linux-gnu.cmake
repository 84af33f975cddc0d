# Cross build for big-endian 64-bit IBM Z Linux (g++-s390x-linux-gnu), tested
# under qemu-s390x-static.
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-gnu-qemu.cmake)
