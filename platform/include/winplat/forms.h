#pragma once
// Spooler forms: the standard built-in forms of a print server (positions 1 to 118, the position being
// the DEVMODE paper code) followed by the user and printer forms, which are kept in the registry under
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Forms. Sizes are in thousandths of a millimetre. Forms
// belong to the server: any printer handle (or the server handle) reaches the same list.
#include "winplat/types.h"

constexpr DWORD FORM_USER = 0;
constexpr DWORD FORM_BUILTIN = 1;
constexpr DWORD FORM_PRINTER = 2;

struct FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;
  RECTL ImageableArea;
};

// Level 1 only. The records come first in the buffer, their names after them. A buffer that is too
// small fails with ERROR_INSUFFICIENT_BUFFER, the size needed and 0 records.
WINPLAT_API BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE forms, DWORD bufferSize, LPDWORD needed,
                            LPDWORD returned);
// One form by name (without regard to case); ERROR_INVALID_FORM_NAME when there is none.
WINPLAT_API BOOL GetFormW(HANDLE printer, LPWSTR formName, DWORD level, LPBYTE form, DWORD bufferSize,
                          LPDWORD needed);
// Adds a user or printer form; ERROR_FILE_EXISTS for a name in use, ERROR_INVALID_FORM_SIZE for an empty
// size or an imageable area outside it, ERROR_INVALID_PARAMETER for a missing or over-long name.
WINPLAT_API BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE form);
// Changes the size and imageable area of a form that is not built in (ERROR_INVALID_PARAMETER for a
// built-in form).
WINPLAT_API BOOL SetFormW(HANDLE printer, LPWSTR formName, DWORD level, LPBYTE form);
WINPLAT_API BOOL DeleteFormW(HANDLE printer, LPWSTR formName);
