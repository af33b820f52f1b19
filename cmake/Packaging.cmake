# Packages: a Debian package elsewhere than on Windows, a .zip on Windows.
# `cmake --workflow --preset package` builds them (see README.md), or
# `cpack` in any configured build folder.

set(VPATCHER_PACKAGE_MAINTAINER "vpatcher developers <vpatcher@example.org>"
    CACHE STRING "Maintainer field of the packages (name and e-mail address)")

set(CPACK_PACKAGE_NAME vpatcher)
set(CPACK_PACKAGE_VENDOR "the vpatcher developers")
set(CPACK_PACKAGE_CONTACT "${VPATCHER_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console patcher for fixed-length blocks in binary files")
set(CPACK_PACKAGE_DESCRIPTION "\
vpatcher applies a patch described by a patch INI file to the files of an
installation. The patch names a block of bytes that exists in up to ten
alternative contents (variants), one template file per variant, and a mask
file that marks the block's variable bytes. vpatcher finds the target files
through a wildcard path, searches each for any of the templates, reports
which variant it found and where, and on request writes another variant
over the block, keeping the variable bytes. Nothing outside the block is
ever changed. vpatch-check shows what a run will make of a patch without
changing any file, and vpatch-make makes a patch's files from sample files
of installations and checks them.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # Windows reads the read-only attribute, not the Unix mode CPack records.
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZipAttributes.cmake)
  set(CPACK_VPATCHER_PYTHON "${Python3_EXECUTABLE}")
  set(CPACK_VPATCHER_ZIP_ATTRIBUTES ${CMAKE_CURRENT_LIST_DIR}/zip_dos_attributes.py)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VPATCHER_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Only the bundled example's generator script needs it.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS python3)
  # Compresses the manual page and the larger documents and adds the
  # copyright file, as Debian packages have them.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianDocs.cmake)
endif()

# `cpack --config CPackSourceConfig.cmake`: the sources without build trees.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build/" "__pycache__")

include(CPack)
