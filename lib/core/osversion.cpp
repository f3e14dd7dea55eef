/*
 * Classifies the running system in stages: the version record or, when that call fails, the packed
 * version gives a first platform code, and for two of the NT codes the registry's product options
 * then settle it. Query works on locals and sets the members last, so a failure at any stage
 * leaves the earlier record whole.
 */
#include "core/osversion.h"

#include <strings.h>

#include "winplat/errors.h"
#include "winplat/registry.h"
#include "winplat/sysinfo.h"

namespace {

// Platform code from the version record; 0 when the system is not one the driver knows.
int32_t CodeFromRecord(const OSVERSIONINFOW& info, uint32_t build) {
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      return GOSVersion::kWin32s;
    case VER_PLATFORM_WIN32_WINDOWS:
      if (info.dwMajorVersion < 4) return 0;
      if (info.dwMinorVersion == 0 || info.dwMinorVersion == 20) return GOSVersion::kWin95;
      // Minors 0 and 20 are already gone here, so 4.10 gives kWin98 and 4.90 gives kWinMe.
      return info.dwMinorVersion < 20 ? GOSVersion::kWin98 : GOSVersion::kWinMe;
    case VER_PLATFORM_WIN32_NT:
      if (info.dwMajorVersion == 4) return GOSVersion::kNT4;
      if (info.dwMajorVersion == 5) return build == 2195 ? GOSVersion::kNT5 : GOSVersion::kNT5Other;
      return 0;
    default:
      return 0;
  }
}

// A value of the product options, read into a 128-byte buffer.
bool ReadOption(HKEY key, const char* name, char (&buffer)[128], DWORD& size) {
  size = sizeof buffer;
  return RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS;
}

}  // namespace

int GOSVersion::Query() {
  int32_t platform = 0;
  uint32_t version = 0, build = 0;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (GetVersionExW(&info)) {
    // Major goes high and minor low: 4.10 becomes 0x0004000A. The fallback branch below builds the
    // same layout.
    version = (info.dwMajorVersion & 0xFFFF) << 16 | (info.dwMinorVersion & 0xFFFF);
    build = info.dwBuildNumber & 0xFFFF;
    platform = CodeFromRecord(info, build);
    if (platform == 0) return 0;
  } else {
    // The older interface: major in the low byte, minor in the next, top bit set outside NT.
    const DWORD packed = ::GetVersion();
    const uint32_t major = packed & 0xFF;
    version = major << 16 | ((packed >> 8) & 0xFF);
    build = 0;
    if (packed & 0x80000000u)
      platform = major == 3 ? kWin32s : kWin9xOlder;
    else
      platform = major == 4 ? kNT4 : kNT5;
  }
  // kNT5Other is left out, so an NT 5 system whose build is not 2195 keeps its code without a
  // registry read.
  if (platform == kNT4 || platform == kNT5) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
      return 0;
    char type[128];
    DWORD size = 0;
    const bool readable = ReadOption(key, "ProductType", type, size);
    if (readable) {
      platform = kNTServer;
      // Registry text may come back without a terminator. A value that fills all 128 bytes gives
      // up its last one, so the zero lands at index 127 and not past the buffer.
      if (size == sizeof type) size = sizeof type - 1;
      type[size] = 0;
      if (strcasecmp(type, "Winnt") == 0) {
        char suite[128];
        platform = ReadOption(key, "ProductSuite", suite, size) ? kNT5 : kNT4;
      }
    }
    RegCloseKey(key);
    // Tested only after the key is closed, so this way out does not leak the handle.
    if (!readable) return 0;
  }
  platform_ = platform;
  version_ = version;
  build_ = build;
  return 1;
}

int32_t GOSVersion::CategoryOf(int32_t platform_code) {
  switch (platform_code) {
    case 1:
      return 1;
    case 2:
    case 3:
    case 4:
      return 2;
    case 5:
      return 3;
    case 9:
    case 10:
    case 11:
    case 13:
    case 14:
      return 4;
    case 12:
      return 6;
    default:
      return 0;
  }
}
