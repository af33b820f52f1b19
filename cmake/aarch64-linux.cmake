# 64-bit ARM Linux (little-endian, NEON), tested under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VPATCHER_CROSS_TRIPLET aarch64-linux-gnu)
set(VPATCHER_QEMU_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
