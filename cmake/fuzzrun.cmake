# A short run of one fuzz harness, confined to a fresh folder: fails if the harness cannot start, fails
# on an input, or leaves a file in its working folder or its temporary folder ($TMPDIR) when it ends.
# A file named after the harness that is new in /tmp or /dev/shm (a harness that ignores $TMPDIR) fails
# it too. The temporary folder lies in /dev/shm where that can be written, so that the harnesses' state
# (hives, held pages, font files) stays in memory as in a real fuzzing run. The harness writes its own
# seeds into the corpus folder at start-up (FUZZ_SEED_DIR; the fonts named in FUZZ_SEED_FONTS are the
# sources of small seed fonts). The run's inputs per second and its corpus (seeds found, inputs at the end)
# are reported.
#   cmake -DHARNESS=<program> -DWORK=<folder> [-DRUNS=<n>] [-DSEEDS=<file;file...>]
#         [-DSEED_FONTS=<file:file...>] -P fuzzrun.cmake
if(NOT HARNESS OR NOT WORK)
  message(FATAL_ERROR "fuzzrun: HARNESS and WORK are needed")
endif()
if(NOT RUNS)
  set(RUNS 200)
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/run" "${WORK}/corpus")
get_filename_component(name "${HARNESS}" NAME)
string(REGEX REPLACE "_fuzz$" "" stem "${name}")
string(RANDOM LENGTH 10 ALPHABET "abcdefghijklmnopqrstuvwxyz0123456789" tag)
set(tmp "/dev/shm/fuzzrun-${stem}-${tag}")
execute_process(COMMAND mkdir -m 0700 "${tmp}" RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
if(NOT made EQUAL 0)
  set(tmp "${WORK}/tmp")
  file(MAKE_DIRECTORY "${tmp}")
endif()
# The seeds are copied, as the harness adds what it finds to its corpus folder.
foreach(seed IN LISTS SEEDS)
  if(EXISTS "${seed}")
    file(COPY "${seed}" DESTINATION "${WORK}/corpus")
  endif()
endforeach()
set(shared_patterns /tmp/${stem}[-_.]fuzz* /dev/shm/${stem}[-_.]fuzz*)
file(GLOB shared_before LIST_DIRECTORIES true ${shared_patterns})
# A slow input is no fault in a short run on a machine that may be busy: libFuzzer writes no slow-unit files.
# AddressSanitizer holds freed memory back (256 MB by default) to catch its later use: a harness that frees
# a megabyte or two per input, as the printer-setting ones do, grows by that much before it levels off,
# which is no leak. A quarantine of 64 MB still covers many inputs, and lets the memory limit of 2 GB
# catch real growth (the caller's ASAN_OPTIONS come after and win).
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${tmp}" "FUZZ_SEED_DIR=${WORK}/corpus" "FUZZ_SEED_FONTS=${SEED_FONTS}"
          "ASAN_OPTIONS=quarantine_size_mb=64:$ENV{ASAN_OPTIONS}"
          "${HARNESS}" -runs=${RUNS} -seed=1 -max_total_time=20 -rss_limit_mb=2048 -report_slow_units=100000
          "${WORK}/corpus"
  WORKING_DIRECTORY "${WORK}/run"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
# Whatever happens, the temporary folder is looked at and removed.
file(GLOB_RECURSE left_tmp LIST_DIRECTORIES true "${tmp}/*")
file(REMOVE_RECURSE "${tmp}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzzrun: ${HARNESS} ended with ${result}:\n${output}")
endif()
if(NOT output MATCHES "Done ([0-9]+) runs in ([0-9]+) second")
  message(FATAL_ERROR "fuzzrun: ${HARNESS} did not finish its runs:\n${output}")
endif()
set(runs_done ${CMAKE_MATCH_1})
set(seconds ${CMAKE_MATCH_2})
# The corpus: the seeds libFuzzer found at the start, and the inputs in the folder at the end.
set(seeds_found 0)
if(output MATCHES "INFO: +([0-9]+) files found")
  set(seeds_found ${CMAKE_MATCH_1})
endif()
file(GLOB corpus_after "${WORK}/corpus/*")
list(LENGTH corpus_after corpus_size)
if(seconds GREATER 0)
  math(EXPR rate "${runs_done} / ${seconds}")
  message(STATUS "fuzzrun: ${name}: ${runs_done} inputs in ${seconds} s, ${rate} inputs/s; corpus ${seeds_found} seeds, ${corpus_size} inputs at the end")
else()
  message(STATUS "fuzzrun: ${name}: ${runs_done} inputs in under a second; corpus ${seeds_found} seeds, ${corpus_size} inputs at the end")
endif()
file(GLOB shared_after LIST_DIRECTORIES true ${shared_patterns})
if(shared_before)
  list(REMOVE_ITEM shared_after ${shared_before})
endif()
if(shared_after)
  message(FATAL_ERROR "fuzzrun: ${HARNESS} left behind: ${shared_after}")
endif()
if(left_tmp)
  message(FATAL_ERROR "fuzzrun: ${HARNESS} left behind in its temporary folder: ${left_tmp}")
endif()
file(GLOB_RECURSE left LIST_DIRECTORIES true "${WORK}/run/*")
if(left)
  message(FATAL_ERROR "fuzzrun: ${HARNESS} left behind in its working folder: ${left}")
endif()
file(REMOVE_RECURSE "${WORK}")
