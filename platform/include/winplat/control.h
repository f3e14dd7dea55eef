#pragma once
// Control interface of the platform for the host program and the tests: where the state lives, what
// the simulated machine looks like, injected failures, and read-back of what the driver did.
// These calls are not Windows services; the driver code never calls them.
#include <cstdint>
#include <string>
#include <vector>

#include "winplat/sysinfo.h"
#include "winplat/types.h"

namespace winplat::control {

// ---- State root ------------------------------------------------------------------------------
// The folder that holds registry hives, spooled jobs and the other state files. It comes from the
// environment variable WINPLAT_ROOT, else "<temp folder>/winplat-<uid>".
WINPLAT_API std::string Root();
// Uses another root folder (created when missing) and resets all in-memory state.
WINPLAT_API void SetRoot(const std::string& nativePath);
// Drops every in-memory state and every setting made through this interface, so that the next call
// reads the state files of the root again (as a new process would).
WINPLAT_API void Reset();

// ---- Registry ----------------------------------------------------------------------------------
// Native path of the file of a hive (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER); empty for other keys.
WINPLAT_API std::string HiveFile(HKEY root);
// Creates the key when needed and stores a value; false when the registry refused.
WINPLAT_API bool SetRegistryValue(HKEY root, const std::u16string& keyPath, const std::u16string& name, DWORD type,
                                  const std::vector<BYTE>& data);
// REG_SZ with its terminator, and REG_DWORD.
WINPLAT_API bool SetRegistryString(HKEY root, const std::u16string& keyPath, const std::u16string& name,
                                   const std::u16string& value);
WINPLAT_API bool SetRegistryDword(HKEY root, const std::u16string& keyPath, const std::u16string& name, DWORD value);

// ---- Injected failures -----------------------------------------------------------------------
enum class Fault {
  HiveWrite,        // a registry hive write is interrupted half-way (the call fails, the old hive stays)
  WritePrinter,     // WritePrinter fails
  StartDocPrinter,  // StartDocPrinterW fails
  GetVersionEx,     // GetVersionExW fails
  LoadLibrary,      // LoadLibraryW fails
  CreateFile,       // CreateFileW fails
};
// The next `times` calls that reach the fault fail with `error` (0: the call's natural error code).
WINPLAT_API void InjectFault(Fault fault, DWORD error = 0, int times = 1);
WINPLAT_API void ClearFaults();

// ---- The simulated machine -------------------------------------------------------------------
// Operating-system version that GetVersionExW and GetVersion report (default: NT 5.0 build 2195).
struct OSVersion {
  DWORD major = 5;
  DWORD minor = 0;
  DWORD build = 2195;
  DWORD platformId = 2;  // VER_PLATFORM_WIN32_NT
  std::u16string servicePack;
  BYTE productType = 1;  // workstation
};
WINPLAT_API void SetOSVersion(const OSVersion& version);

// The clock: real time until set; SetClock freezes it at a time (milliseconds since 1970, UTC) and
// AdvanceClock moves the frozen clock on. It drives GetSystemTime, GetLocalTime, GetTickCount and the
// runtime's time calls.
WINPLAT_API void SetClock(int64_t unixMillis);
WINPLAT_API void AdvanceClock(int64_t millis);
WINPLAT_API void UseRealClock();
// The time zone (default UTC without daylight time), with the system's rules for daylight time.
WINPLAT_API void SetTimeZone(const TIME_ZONE_INFORMATION& zone);
// Values that the runtime's rand answers in turn (masked to 0..32767), instead of its generator;
// an empty list returns to the generator.
WINPLAT_API void SetRandomValues(std::vector<int> values);

// Code pages (defaults: ANSI 1252, OEM 437) and the system and user language (default 0x0409).
WINPLAT_API void SetAnsiCodePage(UINT codePage);
WINPLAT_API void SetOemCodePage(UINT codePage);
WINPLAT_API void SetLanguage(LANGID language);

}  // namespace winplat::control
