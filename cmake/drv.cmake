# Helpers shared by the folder CMakeLists files.

# Collects the .cpp files of a folder tree, leaving out tests/ and fuzz/ folders.
function(drv_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    foreach(f IN LISTS found)
      # Matched below the folder only: the checkout's own path may hold such a name.
      file(RELATIVE_PATH below ${dir} ${f})
      if(NOT "/${below}" MATCHES "/(tests|fuzz)/")
        list(APPEND result ${f})
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Registered test folders: every folder that has a tests/ sub-folder gets one test executable.
set_property(GLOBAL PROPERTY DRV_TEST_FOLDERS "")
function(drv_register_test_folder dir name)
  set_property(GLOBAL APPEND PROPERTY DRV_TEST_FOLDERS "${dir}|${name}")
endfunction()

# The tests that start threads, themselves or through the code they call, by their full names (regular
# expressions), and the test executables all of whose tests may (the user-interface library starts its
# keep-alive and notice threads from its entry points). They get the CTest label "threads", which the
# thread-sanitizer recipe of the README runs. A new test that starts a thread belongs here.
set(DRV_THREADED_TESTS
    "^ThreadHandles\\."
    "^Registry\\.HandlesAreThreadSafe$"
    "^FormThreads\\."
    "^Keepings/RegistryThreads\\."
    "^RegistryTransaction\\.ControlCallsInsideATransactionDoNotWaitForIt$"
    "^Spooler\\.JobsAndPrinterDataFromSeveralThreadsStayApart$"
    "^LastError\\.IsKeptPerThread$"
    "^WindowThreads\\."
    "^CriticalSection\\."
    "^Semaphore\\."
    "^ObjectThreads\\."
    "^ProviderRegistryTest\\.TheLibraryHasOneRegistry$"
    "^RecordStoreTest\\.TwoThreadsStoringIntoOneFileLoseNothing$"
    "^PoolTest\\.HandlesMadeComparedAndDestroyedWhilePurgesAndRestoresRunEndWithoutDeadlock$"
    "^FontDictionaryTest\\.TwoDevicesKeepFontsWhileAThirdThreadEndsTheirRealisations$"
    "^KeepAliveTest\\."
    "^ResourceModuleTest\\.SheetsAndNoticesOnManyThreadsKeepTheCountExact$"
    "^UIEntryTest\\.TheInstructionsTakeNoWindowOfAnotherThreadAsTheirOwner$"
    "^DocumentEventTest\\."
    "^WorkerPoolThreads\\."
    "^JpegRowEncoderStrips\\."
    "^OstrelRaster\\.AJpegInStrips"
    "^BlobCompressorThreads\\."
    "^ProcessEnd\\."
    "^GraphicsLibraryUnloadTest\\."
    "^PrintThreadsTest\\."
    "^SetupThreads\\."
    "^PrinterDcThreads\\."
    "^HostExitTest\\.")
set(DRV_THREADED_TEST_TARGETS drvuint_tests)

# The test executables whose files still share file-local names (helpers, constants, types of one name in
# several files): compiled file by file, outside the batches of drv_add_test, until those names are made
# unique within the program. None at present: every test program's file-local names are unique.
set(DRV_TEST_FILE_BY_FILE_TARGETS)

# drv_add_test(<target> SOURCES ... [LIBS ...])
# One GoogleTest executable, linked with the test support library. Its test suites become CTest tests
# (gtestsuites.cmake: a parameterized suite's cases each a test of its own), known only when CTest runs
# the listing; the threaded ones are labelled there.
function(drv_add_test target)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  # The program's sources are compiled DRV_TEST_UNITY_BATCH at a time, as one source each batch: each
  # compile then reads the test framework's and the project's headers, and makes their inline code with the
  # sanitizers' checks, once for the batch instead of once for every file. The files of a program therefore
  # share one scope: a file-local name (anonymous namespace, static) is unique within its program.
  if(DRV_TEST_UNITY AND NOT target IN_LIST DRV_TEST_FILE_BY_FILE_TARGETS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${DRV_TEST_UNITY_BATCH})
  endif()
  if(DRV_SANITIZE)
    # Unoptimised, unlike the code it tests: optimising the test sources doubled their compile time.
    # The test sources leave out the undefined-behaviour checks of null and misaligned pointers, a quarter
    # of their compile time (an instrumented load or store for every member access of the test framework's
    # assertions): a test that reads through a null pointer still stops on the address sanitizer's report,
    # and the code under test keeps every check.
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=null,alignment)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/lsan_options.cpp)
    # The leak checker's options stay a source of their own, outside the batches.
    set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/lsan_options.cpp PROPERTIES
                                SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  target_link_libraries(${target} PRIVATE drvtestsupport ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(target IN_LIST DRV_THREADED_TEST_TARGETS)
    set(pattern ".")
  else()
    string(JOIN "|" pattern ${DRV_THREADED_TESTS})
  endif()
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_include-$<CONFIG>.cmake)
  string(CONCAT content
         "set(exe [==[$<TARGET_FILE:${target}>]==])\n"
         "set(target [==[${target}]==])\n"
         "set(list [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_list-$<CONFIG>.txt]==])\n"
         "set(dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
         "set(threaded [==[${pattern}]==])\n"
         "include([==[${PROJECT_SOURCE_DIR}/cmake/gtestsuites.cmake]==])\n")
  file(GENERATE OUTPUT ${include} CONTENT "${content}")
  # CTest reads the file of the configuration it runs (one configuration in this project's trees).
  set(loader ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.cmake)
  file(WRITE ${loader}
       "if(EXISTS \"${CMAKE_CURRENT_BINARY_DIR}/${target}_include-\${CTEST_CONFIGURATION_TYPE}.cmake\")\n"
       "  include(\"${CMAKE_CURRENT_BINARY_DIR}/${target}_include-\${CTEST_CONFIGURATION_TYPE}.cmake\")\n"
       "else()\n"
       "  file(GLOB found \"${CMAKE_CURRENT_BINARY_DIR}/${target}_include-*.cmake\")\n"
       "  foreach(f IN LISTS found)\n"
       "    include(\"\${f}\")\n"
       "  endforeach()\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${loader})
endfunction()

# For each registered folder: tests/CMakeLists.txt when the folder brings its own, else every
# tests/*.cpp becomes the executable <name>_tests.
function(drv_add_test_folders)
  get_property(folders GLOBAL PROPERTY DRV_TEST_FOLDERS)
  foreach(entry IN LISTS folders)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 dir)
    list(GET parts 1 name)
    if(EXISTS ${dir}/tests/CMakeLists.txt)
      add_subdirectory(${dir}/tests ${CMAKE_BINARY_DIR}/tests/${name})
    else()
      file(GLOB srcs CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
      if(srcs)
        drv_add_test(${name}_tests SOURCES ${srcs})
      endif()
    endif()
  endforeach()
endfunction()

# drv_export_list(<shared library target> <list file>)
# The library exports the names of the list (one a line) and nothing else: the list becomes the linker's
# version script, and a test compares the library's dynamic symbols with it.
function(drv_export_list target list)
  file(STRINGS ${list} names REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
  set(script "{\n  global:\n")
  foreach(name IN LISTS names)
    string(APPEND script "    ${name};\n")
  endforeach()
  string(APPEND script "  local:\n    *;\n};\n")
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(CONFIGURE OUTPUT ${map} CONTENT "${script}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  set_property(GLOBAL APPEND PROPERTY DRV_EXPORT_LISTS "${target}|${list}")
endfunction()

# For each library of drv_export_list: the test Exports.<target>EqualsItsList, and the test
# Unload.<target>MakesNoThreadLocalObjectWithADestructor (such an object keeps the library mapped after
# it is freed).
function(drv_add_export_tests)
  get_property(lists GLOBAL PROPERTY DRV_EXPORT_LISTS)
  foreach(entry IN LISTS lists)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 target)
    list(GET parts 1 list)
    add_test(NAME Exports.${target}ExportsOnlyItsList
             COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DLIST=${list} -DNM=${CMAKE_NM}
                     -P ${PROJECT_SOURCE_DIR}/cmake/checkexports.cmake)
    add_test(NAME Unload.${target}MakesNoThreadLocalObjectWithADestructor
             COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DNM=${CMAKE_NM}
                     -P ${PROJECT_SOURCE_DIR}/cmake/checktls.cmake)
  endforeach()
endfunction()
