# The layer check on a small tree of its own: it passes while every include follows the order, and once
# wrong-way includes are planted it fails and names each of them by file and line, and nothing else.
#
#   cmake -DWORK=<scratch folder> -P cmake/tests/checklayers_test.cmake
set(check ${CMAKE_CURRENT_LIST_DIR}/../checklayers.cmake)
if(NOT DEFINED WORK)
  message(FATAL_ERROR "WORK (a scratch folder) is not set")
endif()
file(REMOVE_RECURSE ${WORK})

function(put path text)
  file(WRITE ${WORK}/${path} "${text}")
endfunction()

function(run_check rc_out text_out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${check}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${rc_out} ${rc} PARENT_SCOPE)
  set(${text_out} "${out}${err}" PARENT_SCOPE)
endfunction()

# Includes of every allowed kind: the own layer, lower layers, the platform, a lower folder's test
# helpers, tests/support, files of the own folder, system headers, and a commented-out include.
put(platform/include/winplat/types.h [=[
#pragma once
#include <cstdint>
]=])
put(platform/src/state.cpp [=[
#include "winplat/types.h"

int state = 0;
]=])
put(lib/core/attrib.h [=[
#pragma once
#include "core/object.h"
#include "winplat/types.h"

class GAttribute;
]=])
put(lib/core/tests/attrib_test.cpp [=[
#include <gtest/gtest.h>

#include "attrtest.h"
// #include "printer/printer.h" would not be allowed here
#include "core/attrib.h"
]=])
put(lib/graphics/command.h [=[
#pragma once
#include "core/hooks.h"
]=])
put(lib/runtime/tests/drvctx_test.cpp [=[
#include "graphics/command.h"
#include "runtime/drvctx.h"
#include "support/platform_fixture.h"

int x[2] = {0, 1};
]=])
put(lib/printer/printer.cpp [=[
#include "printer/printer.h"

#include "core/attrib.h"
#include "graphics/cmdlist.h"
#include "runtime/drvctx.h"
]=])
put(lib/pclxl/tests/printerxl_test.cpp [=[
#include "pclxl/ostrel.h"
#include "printer/tests/chaintest.h"
#include "support/pclxl_capture.h"
]=])

run_check(rc text)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the check refused a tree whose includes all follow the order:\n${text}")
endif()

# Three wrong-way includes: a core header naming the printer, a runtime test (written with spaces and
# angle brackets) naming the PCL XL back-end, and the platform naming the core.
put(lib/core/attrib.h [=[
#pragma once
#include "core/object.h"
#include "winplat/types.h"
#include "printer/hooks.h"

class GAttribute;
]=])
put(lib/runtime/tests/drvctx_test.cpp [=[
#include "graphics/command.h"
#include "runtime/drvctx.h"
#include "support/platform_fixture.h"

int x[2] = {0, 1};
  #  include <pclxl/ostrel.h>
]=])
put(platform/src/state.cpp [=[
#include "winplat/types.h"
#include "core/object.h"

int state = 0;
]=])

run_check(rc text)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong-way includes:\n${text}")
endif()
set(expected
    "lib/core/attrib.h:4: core includes \"printer/hooks.h\" of the higher layer printer"
    "lib/runtime/tests/drvctx_test.cpp:6: runtime includes \"pclxl/ostrel.h\" of the higher layer pclxl"
    "platform/src/state.cpp:2: winplat includes \"core/object.h\" of the higher layer core")
foreach(line IN LISTS expected)
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report\n  ${line}\nit said:\n${text}")
  endif()
endforeach()
string(REGEX MATCHALL "[^\n]*: [a-z]+ includes [^\n]*" reported "${text}")
list(LENGTH reported count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "the check reported ${count} includes instead of the 3 planted:\n${text}")
endif()
message("the check names the 3 planted wrong-way includes and nothing else")
