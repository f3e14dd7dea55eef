#pragma once
// System information: the operating-system version, the clock and the time zone. All three come from
// the platform's configuration (winplat::control), so tests see a fixed machine.
#include "winplat/types.h"

// Windows version record (276 bytes).
struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
// The extended record (284 bytes).
struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOW) == 276 && sizeof(OSVERSIONINFOEXW) == 284, "version record sizes");

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// Fills the record whose size field holds 276 or 284; any other size fails with
// ERROR_INSUFFICIENT_BUFFER. The version is Windows NT 5.0 build 2195 unless configured.
WINPLAT_API BOOL GetVersionExW(OSVERSIONINFOW* info);
// The packed version: major in the low byte, minor in the next, the build in the high word, and the
// top bit set on platforms other than NT.
WINPLAT_API DWORD GetVersion();

struct TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes: UTC = local time + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;  // when daylight time ends (wMonth 0: the zone has no daylight time)
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;  // when daylight time starts
  LONG DaylightBias;
};
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172, "time zone record size");

constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

// The configured zone (UTC unless configured). Answers TIME_ZONE_ID_UNKNOWN for a zone without
// daylight time, else whether standard or daylight time is in force now.
WINPLAT_API DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* info);
// Date and time of the platform clock, in UTC and in the configured zone.
WINPLAT_API void GetSystemTime(SYSTEMTIME* time);
WINPLAT_API void GetLocalTime(SYSTEMTIME* time);
WINPLAT_API void GetSystemTimeAsFileTime(FILETIME* time);
// Milliseconds of the platform clock since the library was loaded (wraps after 49.7 days).
WINPLAT_API DWORD GetTickCount();
