# A short run of one fuzz harness, confined to a fresh folder: fails if the harness cannot start, fails
# on an input, or leaves a file in its working folder or its temporary folder ($TMPDIR) when it ends.
# A file named after the harness that is new in /tmp or /dev/shm (a harness that ignores $TMPDIR) fails
# it too.
#   cmake -DHARNESS=<program> -DWORK=<folder> [-DRUNS=<n>] [-DSEEDS=<file;file...>] -P fuzzrun.cmake
if(NOT HARNESS OR NOT WORK)
  message(FATAL_ERROR "fuzzrun: HARNESS and WORK are needed")
endif()
if(NOT RUNS)
  set(RUNS 200)
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/run" "${WORK}/tmp" "${WORK}/corpus")
# The seeds are copied, as the harness adds what it finds to its corpus folder.
foreach(seed IN LISTS SEEDS)
  if(EXISTS "${seed}")
    file(COPY "${seed}" DESTINATION "${WORK}/corpus")
  endif()
endforeach()
get_filename_component(name "${HARNESS}" NAME)
string(REGEX REPLACE "_fuzz$" "" stem "${name}")
set(shared_patterns /tmp/${stem}[-_.]fuzz* /dev/shm/${stem}[-_.]fuzz*)
file(GLOB shared_before LIST_DIRECTORIES true ${shared_patterns})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${WORK}/tmp" "${HARNESS}" -runs=${RUNS} -seed=1 -max_total_time=20
          -rss_limit_mb=4096 "${WORK}/corpus"
  WORKING_DIRECTORY "${WORK}/run"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzzrun: ${HARNESS} ended with ${result}:\n${output}")
endif()
if(NOT output MATCHES "Done [0-9]+ runs")
  message(FATAL_ERROR "fuzzrun: ${HARNESS} did not finish its runs:\n${output}")
endif()
file(GLOB shared_after LIST_DIRECTORIES true ${shared_patterns})
if(shared_before)
  list(REMOVE_ITEM shared_after ${shared_before})
endif()
if(shared_after)
  message(FATAL_ERROR "fuzzrun: ${HARNESS} left behind: ${shared_after}")
endif()
foreach(folder run tmp)
  file(GLOB_RECURSE left LIST_DIRECTORIES true "${WORK}/${folder}/*")
  if(left)
    message(FATAL_ERROR "fuzzrun: ${HARNESS} left behind in ${folder}: ${left}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
