#pragma once
// Control interface of the graphics engine for the host program and the tests: the engine version it
// offers drivers, cancelled spooler jobs, and engine objects made from plain data. The driver code never
// calls these.
#include <cstdint>
#include <vector>

#include "winplat/winddi.h"

namespace winplat::gdi::control {

// The engine version handed to DrvEnableDriver (default DDI_DRIVER_VERSION_NT5).
WINGDI_API void SetEngineVersion(ULONG version);
// Cancels a spooler job: from now on EngCheckAbort of its device's surfaces answers TRUE.
WINGDI_API void CancelJob(DWORD jobId);
// Whether banded pages ask the driver for each band's information (DrvQueryPerBandInfo); an older
// engine does not. Default true.
WINGDI_API void SetQueryPerBandInfo(bool query);
// Bitmaps of more bytes than this fail with ERROR_NOT_ENOUGH_MEMORY, as when memory runs short; 0 (the
// default) sets no limit of its own.
WINGDI_API void SetBitmapLimit(uint64_t bytes);
// Escapes on a device context the engine does not know (a program that plays the engine itself hands
// its own handle to a printer's configuration library) go to this handler; null (the default) fails them
// with ERROR_INVALID_HANDLE.
using ForeignEscapeHandler = int (*)(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);
WINGDI_API void SetForeignEscapeHandler(ForeignEscapeHandler handler);
// The state, text and query calls on one such handle go to the program's own calls instead (each of them
// set); null calls end it. The escapes still go to the escape handler.
struct ForeignDcCalls {
  int (*SaveDC)(HDC dc);
  BOOL (*RestoreDC)(HDC dc, int saved);
  int (*SetGraphicsMode)(HDC dc, int mode);
  BOOL (*SetViewportOrgEx)(HDC dc, int x, int y, LPPOINT previous);
  BOOL (*SetWindowOrgEx)(HDC dc, int x, int y, LPPOINT previous);
  UINT (*SetTextAlign)(HDC dc, UINT align);
  int (*SetMapMode)(HDC dc, int mode);
  COLORREF (*SetTextColor)(HDC dc, COLORREF color);
  int (*SetBkMode)(HDC dc, int mode);
  HGDIOBJ (*SelectObject)(HDC dc, HGDIOBJ object);
  BOOL (*GetTextExtentPoint32W)(HDC dc, LPCWSTR text, int count, LPSIZE size);
  int (*IntersectClipRect)(HDC dc, int left, int top, int right, int bottom);
  BOOL (*ExtTextOutW)(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx);
  int (*GetDeviceCaps)(HDC dc, int index);
};
WINGDI_API void SetForeignDcCalls(HDC dc, const ForeignDcCalls* calls);
// Forgets the cancelled jobs, the engine version, the band query and the bitmap limit set.
WINGDI_API void Reset();

// A clip of the union of the rectangles (TC_RECTANGLES): DC_RECT for one rectangle, DC_COMPLEX for more,
// rclBounds their extent. Deleted with EngDeleteClip.
WINGDI_API CLIPOBJ* MakeClip(const std::vector<RECTL>& rectangles);

struct SubPath {
  std::vector<POINTFIX> points;  // the first is the start; the others lines, or Béziers (3 per curve)
  bool beziers = false;
  bool closed = false;
};
// A path built with the engine's building calls. Deleted with EngDeletePath.
WINGDI_API PATHOBJ* MakePath(const std::vector<SubPath>& subPaths);

// Brushes for the surface of a device (their realization goes to its driver). Deleted with DeleteBrush.
WINGDI_API BRUSHOBJ* MakeSolidBrush(SURFOBJ* target, COLORREF color);
WINGDI_API BRUSHOBJ* MakeHatchBrush(SURFOBJ* target, ULONG style, COLORREF foreground, COLORREF background);
WINGDI_API BRUSHOBJ* MakePatternBrush(SURFOBJ* target, HSURF pattern);
WINGDI_API void DeleteBrush(BRUSHOBJ* brush);

// A colour translation between two palettes; deleted with DeleteTranslation.
WINGDI_API XLATEOBJ* MakeTranslation(HPALETTE source, HPALETTE destination);
WINGDI_API void DeleteTranslation(XLATEOBJ* translation);

// The device colour of a COLORREF on a surface, through its palette.
WINGDI_API ULONG DeviceColor(SURFOBJ* surface, COLORREF color);

}  // namespace winplat::gdi::control

namespace winplat::gdi::control {

// The realization of the font selected into a DC at its current transform, as the DC's text would use
// it; it lives as long as the font object does. Null for an unknown DC or when no face can be had.
WINGDI_API FONTOBJ* RealizeFont(HDC dc);

}  // namespace winplat::gdi::control
