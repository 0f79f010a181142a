# Cross build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu. Its
# programs run natively on an x86-64 host, started by the target's own
# dynamic loader with the target's libraries: a 32-bit process, whose
# file offsets the kernel holds to 32 bits unless the program asks for
# large files. Under qemu that could not show, as the emulator is a 64-bit
# process whose files the kernel always opens as large.
set(TAMBRIL_CROSS_CPU i686)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib)
# The loader runs inside the program's process and is gone once it has
# loaded it: the program is a process of its own, which a preloaded library
# and a system call filter reach as on the host, not an emulator's.
set(TAMBRIL_EMULATOR_IS_LOADER ON)
