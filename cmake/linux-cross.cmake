# Cross-compiles for another Linux processor with Debian's cross compiler
# for VPATCHER_CROSS_TRIPLET, and runs the built programs under qemu-user
# for the tests. Included by the toolchain file of each processor.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${VPATCHER_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VPATCHER_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${VPATCHER_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked statically, the programs need neither the target's dynamic loader
# nor its libraries at run time, and start faster under the emulator.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR "qemu-${VPATCHER_QEMU_PROCESSOR}-static")
