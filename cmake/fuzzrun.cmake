# A short run of one fuzz harness, confined to a fresh folder: fails if the harness cannot start, fails
# on an input, or leaves a file in its working folder or its temporary folder ($TMPDIR) when it ends.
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
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${WORK}/tmp" "${HARNESS}" -runs=${RUNS} -seed=1 -max_total_time=60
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
foreach(folder run tmp)
  file(GLOB_RECURSE left LIST_DIRECTORIES true "${WORK}/${folder}/*")
  if(left)
    message(FATAL_ERROR "fuzzrun: ${HARNESS} left behind in ${folder}: ${left}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
