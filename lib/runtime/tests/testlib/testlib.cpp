// A library for the library-holder tests. Its DllMain counts attach and detach calls in the registry
// (HKCU\Software\RuntimeTestLib, values "Attach" and "Detach"); its exports follow the holder's two
// calling schemes.
#include <cstdint>

#include "winplat/errors.h"
#include "winplat/modules.h"
#include "winplat/registry.h"

namespace {

DWORD Read(HKEY key, const char16_t* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS) return 0;
  return value;
}

void Count(const char16_t* name) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\RuntimeTestLib", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  const DWORD value = Read(key, name) + 1;
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

int g_created = 0;

}  // namespace

extern "C" DRV_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) Count(u"Attach");
  if (reason == DLL_PROCESS_DETACH) Count(u"Detach");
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
