#pragma once
// Stand-ins for the parts of the Microsoft C runtime that the driver relies on and that differ from
// glibc: character classification per code page, the runtime locale of a library, time and random
// numbers through the platform's controllable clock, zone and random source, and file opening through
// the Windows path namespace. Everything is in namespace crt (or carries its Microsoft underscore name)
// so nothing clashes with glibc.
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "winplat/types.h"

namespace crt {

// ---- Character classification ------------------------------------------------------------------
// Masks of the runtime's character-type table (the same bits as the system's C1 character types).
constexpr int kUpper = 0x1, kLower = 0x2, kDigit = 0x4, kSpace = 0x8, kPunct = 0x10, kControl = 0x20,
              kBlank = 0x40, kHex = 0x80, kAlpha = 0x100;

// The type mask of a byte in a code page's table; code page 0 is the "C" locale, where no byte from
// 0x80 up has a type. In a code page the tab is also "blank", as the system classifies it.
// isprint is (alpha | digit | punct | blank); lead bytes of double-byte pages have no type.
WINPLAT_API int CharTypeInCodePage(unsigned char c, UINT codePage);
// True for the lead bytes of a double-byte code page (never for code page 0 or single-byte pages).
WINPLAT_API bool IsLeadByteInCodePage(unsigned char c, UINT codePage);

// The runtime locale of one library (each driver library keeps its own, as each has its own runtime).
// Only the character handling is modelled: the code page of the character classes and of the multibyte
// conversions. Starts as the "C" locale. Not locked: a library sets it while it starts, before other
// threads use it.
class WINPLAT_API RuntimeLocale {
 public:
  // Category values as the Microsoft runtime numbers them.
  static constexpr int kAll = 0, kCollate = 1, kCType = 2, kMonetary = 3, kNumeric = 4, kTime = 5;

  // setlocale: "C" (or "POSIX"), "" (the user default, that is the ANSI code page), ".ACP", ".OCP",
  // ".<code page>", or "<language>_<country>.<code page>". Categories other than all and ctype are
  // accepted and remembered, and do not change the character handling. Answers the name now in force for
  // the category
  // ("C", or ".<code page>" such as ".1252"), or null (and no change) for a name it cannot use.
  // A null name only queries.
  const char* Set(int category, const char* name);
  // 0 for the "C" locale, else the code page of the character classes.
  UINT CodePage() const { return codePage_; }
  // Largest bytes per character (MB_CUR_MAX): 2 for double-byte pages, else 1.
  int MaxCharSize() const;
  int CharType(unsigned char c) const { return CharTypeInCodePage(c, codePage_); }
  bool IsPrint(unsigned char c) const { return CharType(c) & (kAlpha | kDigit | kPunct | kBlank); }
  bool IsLeadByte(unsigned char c) const { return IsLeadByteInCodePage(c, codePage_); }
  // mbstowcs and wcstombs: false for input that does not convert. In the "C" locale every byte is the
  // character of the same value, and characters above 255 do not convert; in a code page characters
  // the page lacks do not convert (no default character is put in).
  bool MultiByteToWide(std::string_view in, std::u16string& out) const;
  bool WideToMultiByte(std::u16string_view in, std::string& out) const;

 private:
  UINT codePage_ = 0;
  // The name in force for each category (all answers the character types' name).
  std::string names_[kTime + 1] = {"C", "C", "C", "C", "C", "C"};
};

// ---- Time and random numbers -------------------------------------------------------------------
// These read the platform clock, zone and random source that winplat::control sets.

// _timeb of the Microsoft runtime.
struct timeb {
  std::time_t time;        // seconds since 1970 (UTC)
  unsigned short millitm;  // milliseconds
  short timezone;          // minutes west of UTC (the zone's standard bias)
  short dstflag;           // non-zero while daylight time is in force
};

WINPLAT_API std::time_t time(std::time_t* out);
WINPLAT_API void ftime(crt::timeb* out);
// Calendar time in the configured zone, or in UTC; null for a time before 1970. The answer lives in
// a buffer of the calling thread, overwritten by the next call.
WINPLAT_API std::tm* localtime(const std::time_t* time);
WINPLAT_API std::tm* gmtime(const std::time_t* time);
// Seconds since 1970 of a local calendar time (fields normalised and completed); -1 when out of range.
WINPLAT_API std::time_t mktime(std::tm* local);
// The runtime's generator: seeded per thread (seed 1 until srand), values 0 to 32767.
WINPLAT_API void srand(unsigned seed);
WINPLAT_API int rand();
constexpr int kRandMax = 0x7FFF;

// ---- Files ---------------------------------------------------------------------------------------
// fopen with a narrow path in the ANSI code page, through the Windows path namespace. The Microsoft
// mode letters 't', 'c', 'n' are accepted (binary and text modes are the same here).
WINPLAT_API std::FILE* fopen(const char* path, const char* mode);
WINPLAT_API int remove(const char* path);
WINPLAT_API int rename(const char* oldPath, const char* newPath);

}  // namespace crt

// Wide-path forms with their Microsoft names (glibc has none of these).
WINPLAT_API std::FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
WINPLAT_API int _wremove(const WCHAR* path);
WINPLAT_API int _wrename(const WCHAR* oldPath, const WCHAR* newPath);
