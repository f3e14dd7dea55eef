# One short run of the host program benchmark in a temporary folder of its own ($TMPDIR): fails if the
# benchmark fails or leaves anything in that folder when it ends (its work folder, with the printer it
# installed there).
#   cmake -DBENCH=<bench_hostrun> -DWORK=<folder> [-DFILTER=<benchmark filter>] -P benchrun.cmake
if(NOT BENCH OR NOT WORK)
  message(FATAL_ERROR "benchrun: BENCH and WORK are needed")
endif()
if(NOT FILTER)
  set(FILTER "BM_Host/caps/")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/tmp")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${WORK}/tmp" "${BENCH}" "--benchmark_filter=${FILTER}"
          --benchmark_min_time=0.001
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(GLOB left LIST_DIRECTORIES true "${WORK}/tmp/*")
file(REMOVE_RECURSE "${WORK}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "benchrun: the benchmark ended with ${result}:\n${output}")
endif()
if(NOT output MATCHES "BM_Host/")
  message(FATAL_ERROR "benchrun: no benchmark ran:\n${output}")
endif()
if(left)
  message(FATAL_ERROR "benchrun: the benchmark left in its temporary folder: ${left}\n${output}")
endif()
message(STATUS "benchrun: the benchmark left nothing behind")
