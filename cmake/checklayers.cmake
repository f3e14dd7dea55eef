# Checks the include order of the layers: fails, naming file and line, on every file of a layer that
# includes a header of a higher layer ("<layer>/..."). A folder's tests and fuzz harnesses follow the
# order of their folder (test helpers of lower folders and tests/support are theirs to use).
#
#   cmake -DROOT=<source root> -P cmake/checklayers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "checklayers: ROOT (the source root to check) is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# Line numbers of the lines of `file` that include a header of one of the folders in `pattern`.
function(drv_offending_lines file pattern out)
  file(READ "${file}" content)
  # Brackets, backslashes and semicolons would disturb the list of lines, and empty elements of a list
  # are skipped: every line gets a dot in front.
  string(REGEX REPLACE "[][;\\\\]" "_" content "${content}")
  string(REPLACE "\n" ";." lines ".${content}")
  set(found)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(SUBSTRING "${line}" 1 -1 line)
    if(line MATCHES "${pattern}")
      list(APPEND found "${number}|${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

list(LENGTH DRV_LAYERS count)
math(EXPR last "${count} - 1")
set(checked 0)
set(failures 0)
foreach(index RANGE ${last})
  list(GET DRV_LAYERS ${index} layer)
  math(EXPR above "${index} + 1")
  if(above GREATER last)
    break()
  endif()
  list(SUBLIST DRV_LAYERS ${above} -1 higher)
  string(JOIN "|" alternatives ${higher})
  set(pattern "^[ \t]*#[ \t]*include[ \t]*[\"<]((${alternatives})/[^\">]*)")
  drv_layer_folder(${layer} folder)
  file(GLOB_RECURSE files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.cpp"
       "${ROOT}/${folder}/*.c" "${ROOT}/${folder}/*.inc")
  list(SORT files)
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    # A quick look first; the lines are numbered only in a file that has a wrong-way include.
    file(STRINGS "${file}" hits REGEX "${pattern}")
    if(NOT hits)
      continue()
    endif()
    file(RELATIVE_PATH name "${ROOT}" "${file}")
    drv_offending_lines("${file}" "${pattern}" lines)
    foreach(hit IN LISTS lines)
      string(REPLACE "|" ";" parts "${hit}")
      list(GET parts 0 number)
      list(GET parts 1 header)
      list(GET parts 2 target)
      message("${name}:${number}: ${layer} includes \"${header}\" of the higher layer ${target}")
      math(EXPR failures "${failures} + 1")
    endforeach()
  endforeach()
endforeach()

if(failures GREATER 0)
  string(JOIN " < " order ${DRV_LAYERS})
  message(FATAL_ERROR "${failures} include(s) against the layer order ${order}")
endif()
message("checked ${checked} files: every include follows the layer order")
