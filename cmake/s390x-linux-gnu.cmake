# Cross build for s390x Linux (big-endian) with Debian's
# g++-s390x-linux-gnu; its programs run under qemu-s390x.
set(TAMBRIL_CROSS_CPU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
