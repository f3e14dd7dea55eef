#pragma once
// The graphics engine as programs call it: printer device contexts, documents and pages, escapes and
// device capabilities. A printer DC loads the printer's graphics library (its driver file) and drives it
// through the driver interface (winplat/winddi.h); the printer's configuration library gets the document
// events (winplat/winddiui.h) around each call.
#include "winplat/spooler.h"
#include "winplat/types.h"

#if defined(WINGDI_BUILD)
#define WINGDI_API __attribute__((visibility("default")))
#else
#define WINGDI_API
#endif

using PVOID = void*;
using HDC = struct HDC__*;
using COLORREF = DWORD;  // 0x00BBGGRR

constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
  return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) | (static_cast<COLORREF>(blue) << 16);
}
constexpr BYTE GetRValue(COLORREF color) { return static_cast<BYTE>(color); }
constexpr BYTE GetGValue(COLORREF color) { return static_cast<BYTE>(color >> 8); }
constexpr BYTE GetBValue(COLORREF color) { return static_cast<BYTE>(color >> 16); }

constexpr DWORD LF_FACESIZE = 32;

struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW");

struct DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;    // null: the job goes to the spooler's folder
  LPCWSTR lpszDatatype;  // null: the spooler's default
  DWORD fwType;
};

// A printer's graphics library that offers a bad hook table or bad answers.
constexpr DWORD ERROR_BAD_DRIVER = 2001;

// Answer of the document and page calls on failure.
constexpr int SP_ERROR = -1;

// Indexes of GetDeviceCaps.
constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int TEXTCAPS = 34;
constexpr int ASPECTX = 40;
constexpr int ASPECTY = 42;
constexpr int ASPECTXY = 44;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;

// Device technologies (TECHNOLOGY).
constexpr ULONG DT_PLOTTER = 0;
constexpr ULONG DT_RASDISPLAY = 1;
constexpr ULONG DT_RASPRINTER = 2;
constexpr ULONG DT_RASCAMERA = 3;
constexpr ULONG DT_CHARSTREAM = 4;

// Text capabilities (TEXTCAPS, GDIINFO flTextCaps).
constexpr ULONG TC_OP_CHARACTER = 0x00000001;
constexpr ULONG TC_OP_STROKE = 0x00000002;
constexpr ULONG TC_CP_STROKE = 0x00000004;
constexpr ULONG TC_CR_90 = 0x00000008;
constexpr ULONG TC_CR_ANY = 0x00000010;
constexpr ULONG TC_SF_X_YINDEP = 0x00000020;
constexpr ULONG TC_SA_DOUBLE = 0x00000040;
constexpr ULONG TC_SA_INTEGER = 0x00000080;
constexpr ULONG TC_SA_CONTIN = 0x00000100;
constexpr ULONG TC_EA_DOUBLE = 0x00000200;
constexpr ULONG TC_IA_ABLE = 0x00000400;
constexpr ULONG TC_UA_ABLE = 0x00000800;
constexpr ULONG TC_SO_ABLE = 0x00001000;
constexpr ULONG TC_RA_ABLE = 0x00002000;
constexpr ULONG TC_VA_ABLE = 0x00004000;

// Escapes the engine knows by number.
constexpr int QUERYESCSUPPORT = 8;
constexpr int PASSTHROUGH = 19;

// A printer DC: opens the printer `device` (the driver name is not used; the printer names its driver),
// loads its graphics library and enables a device with the DEVMODE (null: the printer's). Null with the
// last error set when the printer, its driver or the device cannot be had.
WINGDI_API HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devMode);
// Ends a document still in progress (as AbortDoc), disables the device and closes the printer.
WINGDI_API BOOL DeleteDC(HDC dc);
// Gives the DC a device made with another DEVMODE; between pages a document goes on on it. The DC, or
// null when the driver refused (the old device stays).
WINGDI_API HDC ResetDCW(HDC dc, const DEVMODEW* devMode);
// The spooler's job id (above 0), or SP_ERROR.
WINGDI_API int StartDocW(HDC dc, const DOCINFOW* docInfo);
WINGDI_API int StartPage(HDC dc);
WINGDI_API int EndPage(HDC dc);
WINGDI_API int EndDoc(HDC dc);
WINGDI_API int AbortDoc(HDC dc);
// The driver's answer to the escape; 0 when it has no escape hook, -1 for an unknown DC.
WINGDI_API int ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);
// A capability from the device's GDIINFO; 0 for an index it does not answer.
WINGDI_API int GetDeviceCaps(HDC dc, int index);
