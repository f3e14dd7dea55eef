// A library for the module tests: its DllMain counts attach and detach calls in the registry
// (HKCU\Software\WinplatTestLib, values "Attach" and "Detach") and refuses the attach when the value
// "RefuseAttach" is 1.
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

void Count(HKEY key, const char16_t* name) {
  const DWORD value = Read(key, name) + 1;
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace

extern "C" DRV_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\WinplatTestLib", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return FALSE;
  BOOL result = TRUE;
  if (reason == DLL_PROCESS_ATTACH) {
    Count(key, u"Attach");
    result = Read(key, u"RefuseAttach") == 1 ? FALSE : TRUE;
  } else if (reason == DLL_PROCESS_DETACH) {
    Count(key, u"Detach");
  }
  RegCloseKey(key);
  return result;
}

extern "C" DRV_EXPORT int TestLibAdd(int a, int b) { return a + b; }
