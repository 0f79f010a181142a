# What a cross build with one of Debian's cross compilers needs, for the
# toolchain file that sets TAMBRIL_CROSS_CPU (aarch64, s390x, i686): the
# compilers for <cpu>-linux-gnu, the target's libraries and headers from
# /usr/<cpu>-linux-gnu, and qemu-user to run target programs, the tests
# among them, with those libraries. A toolchain file whose target the
# host runs itself (i686 on x86-64) sets its own emulator after this, the
# target's loader, and TAMBRIL_EMULATOR_IS_LOADER.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TAMBRIL_CROSS_CPU})
set(CMAKE_C_COMPILER ${TAMBRIL_CROSS_CPU}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${TAMBRIL_CROSS_CPU}-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TAMBRIL_CROSS_CPU}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${TAMBRIL_CROSS_CPU} -L /usr/${TAMBRIL_CROSS_CPU}-linux-gnu)
