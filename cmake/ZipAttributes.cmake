# Run by CPack after it made the Windows .zip: the entries get the MS-DOS
# attributes that archivers on Windows read, so that the example's read-only
# file comes out read-only there (see zip_dos_attributes.py).

if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND "${CPACK_VPATCHER_PYTHON}" "${CPACK_VPATCHER_ZIP_ATTRIBUTES}" "${package}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Setting the MS-DOS attributes of ${package} failed")
  endif()
endforeach()
