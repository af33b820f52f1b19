# GoogleTest for a cross build: Debian ships GoogleTest built for the host
# only, but libgtest-dev brings its sources, which are built here for the
# target along with the tests.
set(VPATCHER_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
if(NOT EXISTS ${VPATCHER_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${VPATCHER_GOOGLETEST_SOURCE} (apt-get install libgtest-dev)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VPATCHER_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# GoogleTest is not written for our warning set, and the cross compilers'
# optimisers warn in its sources: its warnings are not ours to read.
foreach(target gtest gtest_main)
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS "-w")
endforeach()
