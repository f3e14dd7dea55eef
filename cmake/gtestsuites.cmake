# Read by CTest before it runs the tests (a TEST_INCLUDE_FILES script that drv_add_test writes): the test
# cases of one GoogleTest executable as CTest tests, one per test suite, run together in one process
# (--gtest_filter=Suite.*). A sanitizer build's test program takes seconds to start, longer than most of
# its tests take to run, so a process per test case would spend most of the run starting programs. The
# cases of a parameterized suite (its name holds a '/', as its instantiation's does) stay tests of their
# own, as they are split so that their parts run in parallel.
#
# Without the costs of an earlier run (a fresh tree), CTest starts the tests by their COST, the longest
# first, so that no long one starts last and leaves the other cores idle at the end: a test's seconds in
# testcosts.txt beside this file (the long tests of a measured run), else a suite's number of cases and
# a parameterized case's that of a slice of a matrix (8).
#
# Set before the include: exe, target, list (the cached list of the executable's cases), dir (working
# folder), threaded (the regular expression of the threaded cases, whose test gets the label "threads";
# "." for all).

if(NOT EXISTS "${exe}")
  # As gtest_discover_tests does: one test that fails, naming what is missing.
  add_test("${target}_NOT_BUILT" "${target}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${list}" OR "${exe}" IS_NEWER_THAN "${list}")
  execute_process(COMMAND "${exe}" --gtest_list_tests
                  WORKING_DIRECTORY "${dir}"
                  TIMEOUT 120
                  OUTPUT_VARIABLE output
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Error running test executable.\n  Path: '${exe}'\n  Result: ${result}\n  Output:\n${output}")
  endif()
  file(WRITE "${list}" "${output}")
else()
  file(READ "${list}" output)
endif()

# The measured seconds of the long tests: "<test name> <seconds>" a line, # for a comment.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/testcosts.txt" measured REGEX "^[^#].* [0-9]+$")
foreach(line IN LISTS measured)
  string(REGEX MATCH "^(.*) ([0-9]+)$" line "${line}")
  string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" key)
  set(measured_${key} ${CMAKE_MATCH_2})
endforeach()

# Suites in the order listed, each with its cases.
set(suites "")
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    if(NOT DEFINED cases_${key})
      list(APPEND suites "${suite}")
      set(cases_${key} "")
    endif()
  elseif(suite AND line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)( .*)?$")
    set(case "${CMAKE_MATCH_1}")
    if(NOT case MATCHES "^DISABLED_")
      list(APPEND cases_${key} "${case}")
    endif()
  endif()
endforeach()

# A suite's output that shows skipped cases and no failure: the suite is reported as skipped, so that a
# missing judge or tool never reads as a pass. A failure or a sanitizer's report after the list of skipped
# cases keeps the exit code's verdict.
set(skipped "\\[  SKIPPED \\] [0-9]+ tests?, listed below:(\n\\[  SKIPPED \\] [^\n]*)*\n*$")

foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  set(cases ${cases_${key}})
  list(LENGTH cases count)
  if(count EQUAL 0)
    continue()
  endif()
  if(suite MATCHES "/")
    foreach(case IN LISTS cases)
      set(name "${suite}.${case}")
      add_test("${name}" "${exe}" "--gtest_filter=${name}")
      set(labels "")
      if(name MATCHES "${threaded}")
        set(labels threads)
      endif()
      string(MAKE_C_IDENTIFIER "${name}" key)
      set(cost 8)
      if(DEFINED measured_${key})
        set(cost ${measured_${key}})
      endif()
      set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${dir}" TIMEOUT 300 COST ${cost}
                                                SKIP_REGULAR_EXPRESSION "${skipped}" LABELS "${labels}")
    endforeach()
  else()
    set(labels "")
    foreach(case IN LISTS cases)
      if("${suite}.${case}" MATCHES "${threaded}")
        set(labels threads)
      endif()
    endforeach()
    # Five minutes for each case (a case that drives the host through a table of sheets runs for minutes).
    math(EXPR timeout "300 * ${count}")
    set(cost ${count})
    if(DEFINED measured_${key})
      set(cost ${measured_${key}})
    endif()
    add_test("${suite}" "${exe}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${dir}" TIMEOUT ${timeout} COST ${cost}
                                               SKIP_REGULAR_EXPRESSION "${skipped}" LABELS "${labels}")
  endif()
endforeach()
