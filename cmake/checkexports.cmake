# Compares the symbols a shared library defines for others (`nm -D --defined-only`) with its export list
# (one name a line): fails naming every symbol exported beyond the list and every name of the list the
# library does not export.
#
#   cmake -DLIBRARY=<shared library> -DLIST=<export list> [-DNM=<nm>] -P cmake/checkexports.cmake
foreach(var LIBRARY LIST)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "checkexports: ${var} is not set")
  endif()
endforeach()
if(NOT NM)
  set(NM nm)
endif()

file(STRINGS ${LIST} wanted REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "checkexports: ${NM} failed on ${LIBRARY}: ${err}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(exported)
foreach(line IN LISTS lines)
  # "<value> <type> <name>", with the version of a versioned name after "@".
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(REMOVE_DUPLICATES exported)

set(extra ${exported})
list(REMOVE_ITEM extra ${wanted})
set(missing ${wanted})
list(REMOVE_ITEM missing ${exported})
list(LENGTH exported count)
if(extra OR missing)
  list(JOIN extra "\n  " extra_text)
  list(JOIN missing "\n  " missing_text)
  message(FATAL_ERROR "checkexports: ${LIBRARY} exports ${count} symbols\n"
                      "beyond its list:\n  ${extra_text}\nmissing from it:\n  ${missing_text}")
endif()
message(STATUS "checkexports: ${LIBRARY} exports its ${count} listed symbols and nothing else")
