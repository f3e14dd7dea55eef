#pragma once
// Basic Windows types as the driver code uses them. Widths follow the Windows 64-bit data model:
// LONG and DWORD are 32 bits, WCHAR is a UTF-16 code unit.
#include <cstddef>
#include <cstdint>

#if defined(WINPLAT_BUILD)
#define WINPLAT_API __attribute__((visibility("default")))
#else
#define WINPLAT_API
#endif

// Marks a function that a driver library exports by name.
#define DRV_EXPORT __attribute__((visibility("default")))

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using UINT = uint32_t;
using INT = int32_t;
using WCHAR = char16_t;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using HANDLE = void*;
using HMODULE = struct HMODULE__*;
using HINSTANCE = HMODULE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(WCHAR) == 2, "Windows data model");
