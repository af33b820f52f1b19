# Cross-compiles vpatcher.exe for 64-bit Windows with Debian's MinGW-w64
# (the posix thread model variant, which g++ 12's standard library needs),
# and runs the built programs under Wine for the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VPATCHER_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VPATCHER_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VPATCHER_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VPATCHER_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VPATCHER_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthreads go into the executable, so that it
# needs no DLL beyond those of Windows itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Every program built for the tests runs through Wine with a prefix of its
# own inside the build folder.
if(CMAKE_BINARY_DIR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wineprefix")
endif()
