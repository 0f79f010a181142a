# Cross build for aarch64 Linux with Debian's g++-aarch64-linux-gnu; its
# programs run under qemu-aarch64.
set(TAMBRIL_CROSS_CPU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
