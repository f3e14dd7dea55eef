// A library for the library-holder tests. Its DllMain counts attach and detach calls in the environment
// (RUNTIME_TESTLIB_ATTACH and RUNTIME_TESTLIB_DETACH: an attach runs under the loader's lock, which comes
// after the registry's); its exports follow the holder's two calling schemes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "winplat/modules.h"

namespace {

void Count(const char* name) {
  const char* value = std::getenv(name);
  ::setenv(name, std::to_string((value != nullptr ? std::atoi(value) : 0) + 1).c_str(), 1);
}

int g_created = 0;

}  // namespace

extern "C" DRV_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) Count("RUNTIME_TESTLIB_ATTACH");
  if (reason == DLL_PROCESS_DETACH) Count("RUNTIME_TESTLIB_DETACH");
  return TRUE;
}

// Argument block of TestCreate: two inputs, and a pointer-sized result that a 32-bit answer cannot carry.
struct TestCreateArgs {
  int32_t first;
  int32_t second;
  void* object;
};

extern "C" DRV_EXPORT int32_t TestCreate(void* block) {
  auto* args = static_cast<TestCreateArgs*>(block);
  args->object = &g_created;
  ++g_created;
  return args->first * 100 + args->second;
}

// Answers a value whose low 16 bits are the sum and whose high bits are set.
extern "C" DRV_EXPORT int32_t TestQuery(uint32_t first, void* second) {
  const uint32_t add = second != nullptr ? *static_cast<const uint32_t*>(second) : 0;
  return static_cast<int32_t>(0x7ABC0000u | ((first + add) & 0xFFFFu));
}
