#pragma once
// The graphics engine as programs call it: printer device contexts, documents and pages, escapes and
// device capabilities. A printer DC loads the printer's graphics library (its driver file) and drives it
// through the driver interface (winplat/winddi.h); the printer's configuration library gets the document
// events (winplat/winddiui.h) around each call.
#include "winplat/errors.h"
#include "winplat/spooler.h"
#include "winplat/types.h"

#if defined(WINGDI_BUILD)
#define WINGDI_API __attribute__((visibility("default")))
#else
#define WINGDI_API
#endif

using PVOID = void*;
using HDC = struct HDC__*;
using HGDIOBJ = void*;  // any GDI object handle converts to it
using HPEN = struct HPEN__*;
using HBRUSH = struct HBRUSH__*;
using HRGN = struct HRGN__*;
using COLORREF = DWORD;  // 0x00BBGGRR
using FLOAT = float;

struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPPOINT = POINT*;
using LPSIZE = SIZE*;
using LPRECT = RECT*;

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
// lfQuality.
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;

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
constexpr int SETCOPYCOUNT = 17;
constexpr int PASSTHROUGH = 19;
constexpr int GETTECHNOLOGY = 20;
constexpr int EPSPRINTING = 33;
constexpr int POSTSCRIPT_DATA = 37;
constexpr int POSTSCRIPT_IGNORE = 38;
constexpr int GETDEVICEUNITS = 42;
constexpr int GETFACENAME = 513;
constexpr int BEGIN_PATH = 4096;
constexpr int CLIP_TO_PATH = 4097;
constexpr int END_PATH = 4098;
constexpr int EXT_DEVICE_CAPS = 4099;
constexpr int RESTORE_CTM = 4100;
constexpr int SAVE_CTM = 4101;
constexpr int SET_SCREEN_ANGLE = 4105;
constexpr int TRANSFORM_CTM = 4107;
constexpr int SET_CLIP_BOX = 4108;
constexpr int SET_BOUNDS = 4109;
constexpr int OPENCHANNEL = 4110;
constexpr int DOWNLOADHEADER = 4111;
constexpr int CLOSECHANNEL = 4112;
constexpr int POSTSCRIPT_PASSTHROUGH = 4115;
constexpr int ENCAPSULATED_POSTSCRIPT = 4116;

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

// ---- Drawing on a DC ---------------------------------------------------------------------------
// Last errors of the drawing calls.
constexpr DWORD ERROR_ARITHMETIC_OVERFLOW = 534;
constexpr DWORD ERROR_INVALID_PIXEL_FORMAT = 2000;

// Answer of the region calls.
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = ERROR;
// CombineRgn and ExtSelectClipRgn modes.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Mapping modes.
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;
// Graphics modes.
constexpr int GM_COMPATIBLE = 1;
constexpr int GM_ADVANCED = 2;
// ModifyWorldTransform modes.
constexpr DWORD MWT_IDENTITY = 1;
constexpr DWORD MWT_LEFTMULTIPLY = 2;
constexpr DWORD MWT_RIGHTMULTIPLY = 3;

// x' = x * eM11 + y * eM21 + eDx, y' = x * eM12 + y * eM22 + eDy.
struct XFORM {
  FLOAT eM11;
  FLOAT eM12;
  FLOAT eM21;
  FLOAT eM22;
  FLOAT eDx;
  FLOAT eDy;
};

// Binary raster operations (SetROP2) and background modes.
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
// Polygon fill modes.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;
// Stretch modes.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
// Arc directions.
constexpr int AD_COUNTERCLOCKWISE = 1;
constexpr int AD_CLOCKWISE = 2;
// The answer of the colour calls on failure.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Ternary raster operations (PatBlt, StretchDIBits).
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Pens.
constexpr DWORD PS_SOLID = 0;
constexpr DWORD PS_DASH = 1;
constexpr DWORD PS_DOT = 2;
constexpr DWORD PS_DASHDOT = 3;
constexpr DWORD PS_DASHDOTDOT = 4;
constexpr DWORD PS_NULL = 5;
constexpr DWORD PS_INSIDEFRAME = 6;
constexpr DWORD PS_USERSTYLE = 7;
constexpr DWORD PS_ALTERNATE = 8;
constexpr DWORD PS_STYLE_MASK = 0x0000000F;
constexpr DWORD PS_ENDCAP_ROUND = 0x00000000;
constexpr DWORD PS_ENDCAP_SQUARE = 0x00000100;
constexpr DWORD PS_ENDCAP_FLAT = 0x00000200;
constexpr DWORD PS_ENDCAP_MASK = 0x00000F00;
constexpr DWORD PS_JOIN_ROUND = 0x00000000;
constexpr DWORD PS_JOIN_BEVEL = 0x00001000;
constexpr DWORD PS_JOIN_MITER = 0x00002000;
constexpr DWORD PS_JOIN_MASK = 0x0000F000;
constexpr DWORD PS_COSMETIC = 0x00000000;
constexpr DWORD PS_GEOMETRIC = 0x00010000;
constexpr DWORD PS_TYPE_MASK = 0x000F0000;

// Brushes.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_DIBPATTERNPT = 6;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;

// Device-independent bitmaps: a BITMAPINFOHEADER, its colour table or masks, then the bits.
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(RGBQUAD) == 4, "DIB headers");

// Region data: a header and nCount rectangles.
constexpr DWORD RDH_RECTANGLES = 1;
struct RGNDATAHEADER {
  DWORD dwSize;
  DWORD iType;
  DWORD nCount;
  DWORD nRgnSize;
  RECT rcBound;
};
struct RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1];
};
static_assert(sizeof(RGNDATAHEADER) == 32, "RGNDATAHEADER");

// DC state.
WINGDI_API int SaveDC(HDC dc);
WINGDI_API BOOL RestoreDC(HDC dc, int savedDc);
WINGDI_API int SetMapMode(HDC dc, int mode);
WINGDI_API int GetMapMode(HDC dc);
WINGDI_API BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous);
WINGDI_API BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
WINGDI_API BOOL SetWindowExtEx(HDC dc, int x, int y, LPSIZE previous);
WINGDI_API BOOL SetViewportExtEx(HDC dc, int x, int y, LPSIZE previous);
WINGDI_API BOOL LPtoDP(HDC dc, LPPOINT points, int count);
WINGDI_API int SetGraphicsMode(HDC dc, int mode);
WINGDI_API BOOL SetWorldTransform(HDC dc, const XFORM* xform);
WINGDI_API BOOL ModifyWorldTransform(HDC dc, const XFORM* xform, DWORD mode);
WINGDI_API BOOL GetWorldTransform(HDC dc, XFORM* xform);
WINGDI_API BOOL GetCurrentPositionEx(HDC dc, LPPOINT point);
WINGDI_API int SetROP2(HDC dc, int rop2);
WINGDI_API int SetBkMode(HDC dc, int mode);
WINGDI_API COLORREF SetBkColor(HDC dc, COLORREF color);
WINGDI_API int SetPolyFillMode(HDC dc, int mode);
WINGDI_API int SetStretchBltMode(HDC dc, int mode);
WINGDI_API BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous);
WINGDI_API BOOL SetMiterLimit(HDC dc, FLOAT limit, FLOAT* previous);
WINGDI_API int SetArcDirection(HDC dc, int direction);

// Objects.
WINGDI_API HPEN CreatePen(int style, int width, COLORREF color);
// styleCount entries of style for PS_USERSTYLE (none otherwise).
WINGDI_API HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* style2);
WINGDI_API HBRUSH CreateSolidBrush(COLORREF color);
WINGDI_API HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// A packed DIB: a BITMAPINFO, its colour table and its bits, read as its header states them.
WINGDI_API HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage);
WINGDI_API HGDIOBJ GetStockObject(int index);
WINGDI_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
WINGDI_API BOOL DeleteObject(HGDIOBJ object);

// Regions (device coordinates).
WINGDI_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
WINGDI_API HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
WINGDI_API HRGN ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data);
WINGDI_API int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);
WINGDI_API int GetRgnBox(HRGN region, LPRECT box);
WINGDI_API int SelectClipRgn(HDC dc, HRGN region);
WINGDI_API int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
WINGDI_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
WINGDI_API int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
WINGDI_API int GetClipBox(HDC dc, LPRECT box);
WINGDI_API BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
WINGDI_API BOOL PaintRgn(HDC dc, HRGN region);

// Shapes and paths.
WINGDI_API BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
WINGDI_API BOOL LineTo(HDC dc, int x, int y);
WINGDI_API BOOL Polyline(HDC dc, const POINT* points, int count);
WINGDI_API BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
WINGDI_API BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines);
WINGDI_API BOOL PolyBezier(HDC dc, const POINT* points, DWORD count);
WINGDI_API BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count);
WINGDI_API BOOL Polygon(HDC dc, const POINT* points, int count);
WINGDI_API BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
WINGDI_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
WINGDI_API BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
WINGDI_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
WINGDI_API BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
WINGDI_API BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
WINGDI_API BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
WINGDI_API BOOL BeginPath(HDC dc);
WINGDI_API BOOL EndPath(HDC dc);
WINGDI_API BOOL CloseFigure(HDC dc);
WINGDI_API BOOL AbortPath(HDC dc);
WINGDI_API BOOL FillPath(HDC dc);
WINGDI_API BOOL StrokePath(HDC dc);
WINGDI_API BOOL StrokeAndFillPath(HDC dc);
WINGDI_API BOOL SelectClipPath(HDC dc, int mode);

// Pictures.
//
// StretchDIBits and SetDIBitsToDevice hand the driver a surface of the DIB. On a printer's DC that draws at
// once (not banded) and a DIB whose rows the call reads in place (every row given, not run-length encoded;
// any depth, palette, top-down or bottom-up), the surface lies over the program's bits, read only, and
// ends with the call: the driver must copy what it keeps. Otherwise (a banded page journals the call past
// it, a memory DC may draw into the bits it reads, run-length data is decoded, a band of scan lines leaves
// the other rows 0) the DIB is copied into an area the DC keeps for its next copy of the same size.
WINGDI_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// The scan lines drawn, 0 on failure.
WINGDI_API int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                             int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                             DWORD rop);
// startScan and lines select the band of scan lines given in bits (counted from the bottom of the DIB).
WINGDI_API int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                                 UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// The driver's answer; 0 when it has no draw-escape hook, negative on failure.
WINGDI_API int DrawEscape(HDC dc, int escape, int inputSize, LPCSTR input);

// ---- Memory DCs --------------------------------------------------------------------------------
// A memory DC draws into the bitmap selected into it with the engine's own raster code (no driver); one
// made compatible with a printer DC takes that device's palette and colour rules. It starts with a
// 1 x 1 one-bit bitmap selected. Null (ERROR_INVALID_HANDLE) for an unknown DC.
using HBITMAP = struct HBITMAP__*;
WINGDI_API HDC CreateCompatibleDC(HDC dc);
// A bitmap over engine memory laid out as the DIB states it (bottom-up for a positive height, rows of
// whole DWORDs), with the DIB's colour table as its palette; *bits receives the pixels. RLE formats and
// file sections are refused (ERROR_INVALID_PARAMETER).
WINGDI_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                    DWORD offset);
// MaskBlt's raster operation: the foreground ROP3 where the mask is 1, the background one where it is 0.
constexpr DWORD MAKEROP4(DWORD foreground, DWORD background) { return ((background << 8) & 0xFF000000) | foreground; }
// The source is a memory DC (a printer DC has nothing to read); it is not needed by a raster operation
// without a source. Colours go to a one-bit target by the source DC's background colour (it becomes 1,
// every other colour 0), elsewhere to the nearest colour.
WINGDI_API BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, DWORD rop);
WINGDI_API BOOL StretchBlt(HDC dc, int xDest, int yDest, int destWidth, int destHeight, HDC source, int xSrc, int ySrc,
                           int srcWidth, int srcHeight, DWORD rop);
// The mask is a one-bit bitmap; without one MaskBlt is BitBlt with the foreground operation.
WINGDI_API BOOL MaskBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, HBITMAP mask,
                        int xMask, int yMask, DWORD rop);

// ---- Fonts and text ----------------------------------------------------------------------------
// Fonts are found by face name, weight and slant among the program's private fonts, then the system's
// (the system's look-up substitutes a similar face for a name it lacks). Text is placed by the advances
// of the face's glyphs (rounded to whole device pixels) after mapping characters through its cmap.
using HFONT = struct HFONT__*;

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr LONG FW_BLACK = 900;

constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE HANGUL_CHARSET = 129;
constexpr BYTE JOHAB_CHARSET = 130;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE CHINESEBIG5_CHARSET = 136;
constexpr BYTE GREEK_CHARSET = 161;
constexpr BYTE TURKISH_CHARSET = 162;
constexpr BYTE VIETNAMESE_CHARSET = 163;
constexpr BYTE HEBREW_CHARSET = 177;
constexpr BYTE ARABIC_CHARSET = 178;
constexpr BYTE BALTIC_CHARSET = 186;
constexpr BYTE RUSSIAN_CHARSET = 204;
constexpr BYTE THAI_CHARSET = 222;
constexpr BYTE EASTEUROPE_CHARSET = 238;
constexpr BYTE MAC_CHARSET = 77;
constexpr BYTE OEM_CHARSET = 255;

// lfOutPrecision and lfClipPrecision.
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;

constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;

// TEXTMETRIC tmPitchAndFamily bits.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;  // set for a variable-pitch font
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr BYTE TMPF_DEVICE = 0x08;

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
static_assert(sizeof(TEXTMETRICW) == 60, "TEXTMETRICW");

// Text alignment (SetTextAlign).
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// ExtTextOutW options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
constexpr UINT ETO_GLYPH_INDEX = 0x0010;

// Font escapes a printer's driver answers through its font management.
constexpr int DOWNLOADFACE = 514;

// Private fonts (AddFontResourceExW).
constexpr DWORD FR_PRIVATE = 0x10;
constexpr DWORD FR_NOT_ENUM = 0x20;

// Heights in logical units: negative for the em (character height), positive for the cell (ascender
// plus descender), 0 for a default; lfWidth 0 keeps the face's proportions. lfEscapement turns the
// baseline counter-clockwise in tenths of a degree.
WINGDI_API HFONT CreateFontIndirectW(const LOGFONTW* logFont);
WINGDI_API HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                             DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                             DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
// A font file for this process's text; the number of faces added, 0 when the file is no font.
WINGDI_API int AddFontResourceExW(LPCWSTR fileName, DWORD flags, PVOID reserved);
WINGDI_API BOOL RemoveFontResourceExW(LPCWSTR fileName, DWORD flags, PVOID reserved);
// A font file held in memory (copied); a handle for RemoveFontMemResourceEx, *fonts the faces added.
WINGDI_API HANDLE AddFontMemResourceEx(PVOID fileData, DWORD size, PVOID reserved, DWORD* fonts);
WINGDI_API BOOL RemoveFontMemResourceEx(HANDLE font);
WINGDI_API BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
// The extent of the string in logical units: the sum of its advances, the font's height.
WINGDI_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
// The glyph indices of the DC's font for the characters (count of them); with GGI_MARK_NONEXISTING_GLYPHS a
// character the font lacks gets 0xFFFF, else the index of the missing glyph. The count, or GDI_ERROR.
constexpr DWORD GGI_MARK_NONEXISTING_GLYPHS = 0x0001;
WINGDI_API DWORD GetGlyphIndicesW(HDC dc, LPCWSTR text, int count, WORD* indices, DWORD flags);
WINGDI_API COLORREF SetTextColor(HDC dc, COLORREF color);
WINGDI_API UINT SetTextAlign(HDC dc, UINT align);
// The string at (x, y) as the alignment places it; dx, when given, holds the advance after each character
// in logical units. ETO_OPAQUE paints the rectangle with the background colour first, ETO_CLIPPED keeps
// the text inside it, ETO_GLYPH_INDEX takes the string as glyph indices of the font. Without ETO_OPAQUE
// an OPAQUE background mode paints the string's box.
WINGDI_API BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                            const INT* dx);
WINGDI_API BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);

// ---- The display, windows and bitmaps --------------------------------------------------------
// One display: 96 dots per inch, 32 bits per pixel, 1024 x 768 pixels. Window DCs draw on a raster the
// engine keeps per top-level window (a child window's DC draws on its top-level window's raster); memory
// DCs made from no DC have the display's capabilities, so that their fonts have its resolution.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// A DC on the window's raster (null: the whole display); null (ERROR_INVALID_WINDOW_HANDLE) for a window
// that does not exist. Each GetDC is ended by one ReleaseDC, which answers 1, or 0 for a DC it did not give.
WINGDI_API HDC GetDC(HWND window);
WINGDI_API int ReleaseDC(HWND window, HDC dc);
// A DC on the window's raster for painting it, with the whole raster to paint (nothing is erased first).
WINGDI_API HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
WINGDI_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// The colours of the one colour scheme (a light grey face, black text, a navy selection).
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
// 0 for an index the scheme does not have.
WINGDI_API DWORD GetSysColor(int index);
// A stock solid brush of the colour (DeleteObject leaves it); null for an index the scheme does not have.
WINGDI_API HBRUSH GetSysColorBrush(int index);

// The stock font of dialogs and controls: 8 points at the display's resolution.
constexpr int DEFAULT_GUI_FONT = 17;

// A bitmap for the DC: the format and palette of the bitmap selected into a memory DC, 32 bits per pixel
// for a window, display or printer DC; a width or height of 0 gives a 1 x 1 one-bit bitmap.
WINGDI_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A one-bit bitmap (planes 1, bitsPerPixel 1) from rows of whole WORDs, top row first (bits: null for a
// bitmap of zeros); other formats fail with ERROR_INVALID_PARAMETER.
WINGDI_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;  // a DIB section's bits, else null
};
static_assert(sizeof(BITMAP) == 32, "BITMAP");
// Of a bitmap: its BITMAP; of a font: its LOGFONTW (the bytes copied; with a null buffer the size it
// needs). 0 for another handle or a buffer too small for the record.
WINGDI_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);

// Device points to logical ones through the inverse of the DC's transform (rounded).
WINGDI_API BOOL DPtoLP(HDC dc, LPPOINT points, int count);

// The rectangle (right and bottom edges left out) painted with the brush, or with the scheme's colour
// (HBRUSH)(COLOR_... + 1).
WINGDI_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// The one-pixel frame of the rectangle inverted in a dotted pattern: a second call restores the pixels.
WINGDI_API BOOL DrawFocusRect(HDC dc, const RECT* rect);

// ExtFloodFill: FLOODFILLBORDER fills up to the border colour, FLOODFILLSURFACE fills the area of the
// colour, with the DC's brush, from the seed, within the clip and the DC's bitmap. A DC without a bitmap
// (a printer's) or a seed outside the bitmap or the clip fails, drawing nothing.
constexpr UINT FLOODFILLBORDER = 0;
constexpr UINT FLOODFILLSURFACE = 1;
WINGDI_API BOOL ExtFloodFill(HDC dc, int x, int y, COLORREF color, UINT type);
// The colour of a pixel of the DC's bitmap; CLR_INVALID outside it or the clip, or for a DC without one.
WINGDI_API COLORREF GetPixel(HDC dc, int x, int y);
// Sets a pixel to the nearest colour the DC has and answers that colour (the colour asked on a printer's
// DC); -1 when nothing was drawn.
WINGDI_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// A bitmap resource (a packed DIB: header, colour table, bits) of the module, numbered by
// MAKEINTRESOURCEW: a one-bit DIB stays one-bit, others become the display's 32 bits. Null for a module,
// name or DIB that is not there or is damaged.
WINGDI_API HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);

// The font families the engine's font look-up finds (the program's added fonts, then the system's),
// each once in name order; with a family name, its faces. proc answers 0 to stop; the last answer.
constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD DEVICE_FONTTYPE = 0x0002;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;
using FONTENUMPROCW = int (*)(const LOGFONTW* logFont, const TEXTMETRICW* metrics, DWORD fontType, LPARAM param);
WINGDI_API int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW proc, LPARAM param);
