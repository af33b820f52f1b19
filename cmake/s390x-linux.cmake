# IBM Z Linux (big-endian), tested under qemu-user: shows that the byte
# handling assumes no byte order.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VPATCHER_CROSS_TRIPLET s390x-linux-gnu)
set(VPATCHER_QEMU_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
