# Every source folder under src/ is reached through an include root of its
# own: a folder in the build tree holding one symbolic link, named for the
# source folder, to it (build/.../include/scan/scan -> src/scan). A library
# gives its root as its public include directory, so a file sees the headers
# of its own library and of the libraries that library links, and no other:
# an include without its link is a compile error. Every
# `#include "scan/..."` line stays as it is.
function(vpatcher_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  # Made again at each configure, in case the source tree has moved.
  file(REMOVE ${root}/${folder})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
