#pragma once
// The graphics engine's code-page services, as the engine offers them to printer drivers: conversions
// between a code page and UTF-16 counted in bytes, and the system's current code pages. They run over
// the platform's code pages.
#include "winplat/types.h"

// Converts BytesInMultiByteString bytes of the code page into at most BytesInWideCharString bytes of
// UTF-16; answers the bytes written, or -1 when the conversion fails.
INT EngMultiByteToWideChar(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString, LPSTR MultiByteString,
                           INT BytesInMultiByteString);
// Converts BytesInWideCharString bytes of UTF-16 into at most BytesInMultiByteString bytes of the code
// page (characters the page lacks become its default character); answers the bytes written, or -1.
INT EngWideCharToMultiByte(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString, LPSTR MultiByteString,
                           INT BytesInMultiByteString);
// The same with the system's ANSI code page; the bytes written go to *BytesIn... when it is given.
void EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString, ULONG* BytesInUnicodeString,
                            CHAR* MultiByteString, ULONG BytesInMultiByteString);
void EngUnicodeToMultiByteN(CHAR* MultiByteString, ULONG MaxBytesInMultiByteString, ULONG* BytesInMultiByteString,
                            WCHAR* UnicodeString, ULONG BytesInUnicodeString);
// The OEM and ANSI code pages of the system.
void EngGetCurrentCodePage(USHORT* OemCodePage, USHORT* AnsiCodePage);
