#pragma once
// Resources of a module: strings and the version information of a resource file (winplat/resformat.h)
// that LoadLibraryW loaded as a data-only module.
#include "winplat/types.h"

constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Copies string `id` of the module into the buffer, cut to size - 1 characters and terminated, and
// answers the number of characters copied (0 when there is no such string: the buffer then holds an
// empty string). A size of 0 stores a read-only pointer to the text (not terminated) in the buffer
// and answers the text's length. The string of the user's language is taken, else the neutral one,
// else the first of that id.
WINPLAT_API int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO is 13 DWORDs");

// The size of the file's version block, 0 when it has none (ERROR_RESOURCE_TYPE_NOT_FOUND) or the file
// cannot be read (ERROR_FILE_NOT_FOUND, ERROR_BAD_FORMAT). The handle is set to 0.
WINPLAT_API DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
// Copies the version block; a buffer smaller than the block fails with ERROR_INSUFFICIENT_BUFFER.
WINPLAT_API BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, LPVOID data);
// A value of a version block that GetFileVersionInfoW filled: "\" the fixed information,
// "\VarFileInfo\Translation" the translations (DWORDs), "\StringFileInfo\<lang+cp>\<name>" a string
// (length in characters with its terminator). The pointer points into the block. FALSE when absent or
// when the block is damaged.
WINPLAT_API BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

// ---- resources by type ---------------------------------------------------------------------------------
using HRSRC = struct HRSRC__*;
using HGLOBAL = void*;
// Types of FindResourceW (integer resource ids).
#define RT_CURSOR reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(1))
#define RT_BITMAP reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(2))
#define RT_DIALOG reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(5))
#define RT_STRING reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(6))
#define RT_VERSION reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(16))

// The resource of that type and integer id (MAKEINTRESOURCEW) in a data-only module: the user's language,
// else the neutral one, else the first. Names that are texts are not found
// (ERROR_RESOURCE_NAME_NOT_FOUND); a module that is not a resource file gives
// ERROR_RESOURCE_DATA_NOT_FOUND. The handle stays valid while the module is loaded.
WINPLAT_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The resource's bytes. A dialog template, bitmap or cursor whose contents disagree with its size fails
// with ERROR_INVALID_DATA (null), so that a reader never goes past the entry.
WINPLAT_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
WINPLAT_API LPVOID LockResource(HGLOBAL data);
WINPLAT_API DWORD SizeofResource(HMODULE module, HRSRC resource);
WINPLAT_API BOOL FreeResource(HGLOBAL data);
