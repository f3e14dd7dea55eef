# Fails when a shared library makes a thread-local object with a destructor (it calls
# __cxa_thread_atexit): the C library keeps a library whose destructor a thread still owes mapped after
# its last dlclose, so that its static objects outlive the unload and the next load finds them as they
# were.
#
#   cmake -DLIBRARY=<shared library> [-DNM=<nm>] -P cmake/checktls.cmake
if(NOT DEFINED LIBRARY)
  message(FATAL_ERROR "checktls: LIBRARY is not set")
endif()
if(NOT NM)
  set(NM nm)
endif()
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "checktls: ${NM} failed on ${LIBRARY}: ${err}")
endif()
if(out MATCHES "__cxa_thread_atexit")
  message(FATAL_ERROR "checktls: ${LIBRARY} makes a thread-local object with a destructor (it calls "
                      "__cxa_thread_atexit); keep thread-local data trivially destructible")
endif()
message(STATUS "checktls: ${LIBRARY} makes no thread-local object with a destructor")
