# cmake -DOBJDUMP=... -DPROGRAMS=a.exe;b.exe -P system_dlls_only.cmake
# Fails when a program imports a DLL that Windows does not bring itself:
# the shipped executables are linked statically and run from any folder.
cmake_minimum_required(VERSION 3.25)
# ntdll.dll is in every process: the file queries that cost Wine no round trip.
set(system_dlls KERNEL32.dll msvcrt.dll ntdll.dll)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE headers RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${program}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
  if(NOT imports)
    message(FATAL_ERROR "${program}: no imports found; is it a Windows executable?")
  endif()
  foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${import}")
    if(NOT dll IN_LIST system_dlls)
      message(FATAL_ERROR "${program} needs ${dll}")
    endif()
  endforeach()
endforeach()
