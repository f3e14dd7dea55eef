#pragma once
// National-language support: code pages and their conversions, and the default language.
//
// Code pages offered: UTF-8 (65001); the single-byte Windows pages 874 and 1250-1258 and every other
// single-byte page the C library's iconv knows as "CP<n>" (437, 850, ...); the double-byte pages 932,
// 936, 949, 950 and 1361. Conversions run over tables built once per page from iconv. Bytes that a
// single-byte page leaves undefined map to the Unicode character of the same value, as on Windows.
#include <string>
#include <string_view>

#include "winplat/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x1;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_COMPOSITECHECK = 0x200;
constexpr DWORD WC_DEFAULTCHAR = 0x40;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

constexpr UINT MAX_LEADBYTES = 12;
constexpr UINT MAX_DEFAULTCHAR = 2;

struct CPINFO {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];  // pairs of first and last lead byte, ended by a zero pair
};

// The ANSI code page (1252 unless configured) and the OEM code page (437 unless configured).
WINPLAT_API UINT GetACP();
WINPLAT_API UINT GetOEMCP();
WINPLAT_API BOOL IsValidCodePage(UINT codePage);
WINPLAT_API BOOL GetCPInfo(UINT codePage, CPINFO* info);
WINPLAT_API BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
WINPLAT_API BOOL IsDBCSLeadByte(BYTE testChar);

// Converts bytes of a code page to UTF-16. `byteCount` -1: up to and including the terminating null.
// `wideCount` 0: answers the size needed. Answers the characters written, or 0 with
// ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER, ERROR_INVALID_FLAGS, or (with
// MB_ERR_INVALID_CHARS) ERROR_NO_UNICODE_TRANSLATION for input that is not valid in the page.
WINPLAT_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int byteCount, LPWSTR wide,
                                    int wideCount);
// Converts UTF-16 to a code page. `wideCount` -1: up to and including the terminating null. `byteCount` 0:
// answers the size needed. Characters the page lacks become the default character (the given one, else
// '?') and set *usedDefaultChar; for UTF-8 both must be null. No best-fit mapping is made.
WINPLAT_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                                    int byteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar);

// Language of the system and of the user (0x0409 unless configured) and the matching locale ids.
WINPLAT_API LANGID GetSystemDefaultLangID();
WINPLAT_API LANGID GetUserDefaultLangID();
WINPLAT_API LCID GetSystemDefaultLCID();
WINPLAT_API LCID GetUserDefaultLCID();

namespace winplat {
// Conversions between the ANSI code page and UTF-16, for narrow names handed to the platform.
WINPLAT_API std::u16string AnsiToWide(std::string_view text);
WINPLAT_API std::string WideToAnsi(std::u16string_view text);
}  // namespace winplat
