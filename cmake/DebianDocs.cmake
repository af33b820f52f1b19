# Run by CPack on the staged files before it builds the Debian package: the
# manual page and the changelog are compressed, a Debian changelog is added,
# and the licence becomes the package's copyright file, the way a Debian
# package holds them. The documents that the manual page names keep their
# names. A plain `cmake --install` keeps every file as in the repository.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")

function(compress file)
  execute_process(COMMAND gzip -9n "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endfunction()

file(GLOB pages "${root}/share/man/man*/*")
foreach(page IN LISTS pages)
  compress("${page}")
endforeach()

# The program's own changelog is the upstream one; the Debian changelog
# records the package itself, dated like the release it packages.
file(STRINGS "${doc}/CHANGELOG.md" release REGEX "^## [^ ]+ - [0-9-]+$" LIMIT_COUNT 1)
if(NOT release MATCHES "^## ${CPACK_PACKAGE_VERSION} - ([0-9-]+)$")
  message(FATAL_ERROR "CHANGELOG.md does not begin with the release ${CPACK_PACKAGE_VERSION}")
endif()
execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_1}" OUTPUT_VARIABLE released OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the release date ${CMAKE_MATCH_1}")
endif()
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(WRITE "${doc}/changelog.Debian" "\
${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium

  * Package of ${CPACK_PACKAGE_NAME} ${CPACK_PACKAGE_VERSION}; its changes are listed in
    /usr/share/doc/${CPACK_PACKAGE_NAME}/changelog.gz.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${released}
")
compress("${doc}/changelog.Debian")
file(RENAME "${doc}/CHANGELOG.md" "${doc}/changelog")
compress("${doc}/changelog")

file(RENAME "${doc}/LICENSE" "${doc}/copyright")

