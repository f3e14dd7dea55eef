// A library for the module tests: its DllMain counts attach and detach calls in the environment
// (WINPLAT_TESTLIB_ATTACH and WINPLAT_TESTLIB_DETACH) and refuses the attach when WINPLAT_TESTLIB_REFUSE
// is 1. An attach runs under the loader's lock, which comes after the registry's: it keeps its counts
// where no lock of the order guards them.
#include <cstdlib>
#include <string>

#include "winplat/modules.h"

namespace {

void Count(const char* name) {
  const char* value = std::getenv(name);
  ::setenv(name, std::to_string((value != nullptr ? std::atoi(value) : 0) + 1).c_str(), 1);
}

}  // namespace

extern "C" DRV_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    Count("WINPLAT_TESTLIB_ATTACH");
    const char* refuse = std::getenv("WINPLAT_TESTLIB_REFUSE");
    return refuse != nullptr && std::string(refuse) == "1" ? FALSE : TRUE;
  }
  if (reason == DLL_PROCESS_DETACH) Count("WINPLAT_TESTLIB_DETACH");
  return TRUE;
}

extern "C" DRV_EXPORT int TestLibAdd(int a, int b) { return a + b; }
