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
# helpers, tests/support, files of the own folder, system headers, a commented-out include, and relative
# paths to the own or lower layers.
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
#include "../../printer/printer.h"
#include "./../xlops.h"
]=])
put(lib/pclxl/xlops.h [=[
#pragma once
#include "../core/attrib.h"
#include "xlcodes.h"
]=])
put(lib/printer/pjl.h [=[
#pragma once
]=])
put(lib/classes.h [=[
#pragma once
#include "core/object.h"
]=])
put(tools/drvhost/host.h [=[
#pragma once
]=])

run_check(rc text)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the check refused a tree whose includes all follow the order:\n${text}")
endif()

# Wrong-way includes of every form: a core header naming the printer, a runtime test (written with spaces
# and angle brackets) naming the PCL XL back-end, the platform naming the core, paths relative to the
# including file's folder (one to a file that is there, one deeper through "./", one to a file that is
# not), a bare name that the include path finds above every layer, and a relative path out to the tools.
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
#include "./../../printer/pjl.h"
]=])
put(platform/src/state.cpp [=[
#include "winplat/types.h"
#include "core/object.h"

int state = 0;
]=])
put(lib/runtime/devmode.cpp [=[
#include "runtime/drvctx.h"
#include "../printer/pjl.h"
]=])
put(lib/graphics/command.h [=[
#pragma once
#include "core/hooks.h"
#include "../filters/nothere.h"
]=])
put(lib/graphics/fuzz/bitmap_fuzz.cpp [=[
#include <cstdint>

#include "classes.h"
]=])
put(lib/pdl/pcl5e.cpp [=[
#include "pdl/pcl5e.h"
#include "../../tools/drvhost/host.h"
]=])

run_check(rc text)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong-way includes:\n${text}")
endif()
set(expected
    "lib/core/attrib.h:4: core includes \"printer/hooks.h\" of the higher layer printer"
    "lib/runtime/tests/drvctx_test.cpp:6: runtime includes \"pclxl/ostrel.h\" of the higher layer pclxl"
    "lib/runtime/tests/drvctx_test.cpp:7: runtime includes \"./../../printer/pjl.h\" of the higher layer printer"
    "platform/src/state.cpp:2: winplat includes \"core/object.h\" of the higher layer core"
    "lib/runtime/devmode.cpp:2: runtime includes \"../printer/pjl.h\" of the higher layer printer"
    "lib/graphics/command.h:3: graphics includes \"../filters/nothere.h\" of the higher layer filters"
    "lib/graphics/fuzz/bitmap_fuzz.cpp:3: graphics includes \"classes.h\" above every layer"
    "lib/pdl/pcl5e.cpp:2: pdl includes \"../../tools/drvhost/host.h\" above every layer")
foreach(line IN LISTS expected)
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report\n  ${line}\nit said:\n${text}")
  endif()
endforeach()
list(LENGTH expected planted)
string(REGEX MATCHALL "[^\n]*: [a-z]+ includes [^\n]*" reported "${text}")
list(LENGTH reported count)
if(NOT count EQUAL planted)
  message(FATAL_ERROR "the check reported ${count} includes instead of the ${planted} planted:\n${text}")
endif()
message("the check names the ${planted} planted wrong-way includes and nothing else")
