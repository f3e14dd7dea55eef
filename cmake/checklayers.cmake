# Checks the include order of the layers: fails, naming file and line, on every file of a layer that
# includes a header of a higher layer, or a file above every layer (lib/classes.h, the driver libraries,
# the tools). A folder's tests and fuzz harnesses follow the order of their folder (test helpers of lower
# folders and tests/support are theirs to use).
#
# An include is judged by the file it names, found as the compiler finds it: a quoted name in the
# including file's folder first, then (quoted or in angle brackets) in the folders the build puts on the
# include path. So "../printer/pjl.h" from lib/runtime counts as lib/printer/pjl.h. A name that is found
# nowhere is judged by how it is written: a relative path ("./", "../") by the place it points to, any
# other by its first folder ("printer/..." is the printer layer's).
#
#   cmake -DROOT=<source root> -P cmake/checklayers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "checklayers: ROOT (the source root to check) is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# The folders, relative to the root, that the build puts on the include path of the layers' files.
set(DRV_LAYER_INCLUDE_DIRS lib platform/include tests)

list(LENGTH DRV_LAYERS DRV_LAYER_COUNT)
set(DRV_INCLUDE_PATTERN "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">]")

# The place of a file, given by its path relative to the root, in the order: the index of its layer in
# DRV_LAYERS, DRV_LAYER_COUNT for a file above every layer, or -1 for a file that every layer may include
# (tests/support, and anything outside the tree).
function(drv_path_layer relative out)
  if(relative MATCHES "^\\.\\./" OR relative STREQUAL ".." OR relative MATCHES "^/")
    set(${out} -1 PARENT_SCOPE)
  elseif(relative MATCHES "^platform/")
    list(FIND DRV_LAYERS winplat index)
    set(${out} ${index} PARENT_SCOPE)
  elseif(relative MATCHES "^tests/support/")
    set(${out} -1 PARENT_SCOPE)
  elseif(relative MATCHES "^lib/([^/]+)/")
    list(FIND DRV_LAYERS "${CMAKE_MATCH_1}" index)
    if(index EQUAL -1)
      set(index ${DRV_LAYER_COUNT})
    endif()
    set(${out} ${index} PARENT_SCOPE)
  else()
    set(${out} ${DRV_LAYER_COUNT} PARENT_SCOPE)
  endif()
endfunction()

# The place (as drv_path_layer gives it) of the file that an include line of a file in `dir` names, and
# the name as written; -1 for a line that is no include.
function(drv_include_layer dir line out_index out_header)
  set(${out_index} -1 PARENT_SCOPE)
  if(NOT line MATCHES "${DRV_INCLUDE_PATTERN}")
    return()
  endif()
  set(quoted ${CMAKE_MATCH_1})
  set(header "${CMAKE_MATCH_2}")
  set(${out_header} "${header}" PARENT_SCOPE)
  set(candidates)
  if(quoted STREQUAL "\"")
    list(APPEND candidates "${dir}/${header}")
  endif()
  foreach(include_dir IN LISTS DRV_LAYER_INCLUDE_DIRS)
    list(APPEND candidates "${ROOT}/${include_dir}/${header}")
  endforeach()
  foreach(candidate IN LISTS candidates)
    if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
      get_filename_component(found "${candidate}" ABSOLUTE)
      file(RELATIVE_PATH relative "${ROOT}" "${found}")
      drv_path_layer("${relative}" index)
      set(${out_index} ${index} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  if(quoted STREQUAL "\"" AND header MATCHES "^\\.\\.?/")
    get_filename_component(found "${dir}/${header}" ABSOLUTE)
    file(RELATIVE_PATH relative "${ROOT}" "${found}")
    drv_path_layer("${relative}" index)
    set(${out_index} ${index} PARENT_SCOPE)
  elseif(header MATCHES "^([^/]+)/")
    list(FIND DRV_LAYERS "${CMAKE_MATCH_1}" index)
    set(${out_index} ${index} PARENT_SCOPE)
  endif()
endfunction()

# The name of a place in the order, for the messages.
function(drv_place_name index out)
  if(index EQUAL DRV_LAYER_COUNT)
    set(${out} "above every layer" PARENT_SCOPE)
  else()
    list(GET DRV_LAYERS ${index} layer)
    set(${out} "of the higher layer ${layer}" PARENT_SCOPE)
  endif()
endfunction()

# "line|header|place" for every line of `file` (in `dir`, of layer `own`) that includes a file placed
# above `own`.
function(drv_offending_lines file dir own out)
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
    if(NOT line MATCHES "${DRV_INCLUDE_PATTERN}")
      continue()
    endif()
    drv_include_layer("${dir}" "${line}" index header)
    if(index GREATER own)
      drv_place_name(${index} place)
      list(APPEND found "${number}|${header}|${place}")
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(checked 0)
set(failures 0)
foreach(layer IN LISTS DRV_LAYERS)
  list(FIND DRV_LAYERS ${layer} own)
  drv_layer_folder(${layer} folder)
  file(GLOB_RECURSE files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.cpp"
       "${ROOT}/${folder}/*.c" "${ROOT}/${folder}/*.inc")
  list(SORT files)
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    get_filename_component(dir "${file}" DIRECTORY)
    # A quick look first; the lines are numbered only in a file that has a wrong-way include.
    file(STRINGS "${file}" includes REGEX "${DRV_INCLUDE_PATTERN}")
    set(wrong FALSE)
    foreach(line IN LISTS includes)
      drv_include_layer("${dir}" "${line}" index header)
      if(index GREATER own)
        set(wrong TRUE)
        break()
      endif()
    endforeach()
    if(NOT wrong)
      continue()
    endif()
    file(RELATIVE_PATH name "${ROOT}" "${file}")
    drv_offending_lines("${file}" "${dir}" ${own} lines)
    foreach(hit IN LISTS lines)
      string(REPLACE "|" ";" parts "${hit}")
      list(GET parts 0 number)
      list(GET parts 1 header)
      list(GET parts 2 place)
      message("${name}:${number}: ${layer} includes \"${header}\" ${place}")
      math(EXPR failures "${failures} + 1")
    endforeach()
  endforeach()
endforeach()

if(failures GREATER 0)
  string(JOIN " < " order ${DRV_LAYERS})
  message(FATAL_ERROR "${failures} include(s) against the layer order ${order}")
endif()
message("checked ${checked} files: every include follows the layer order")
