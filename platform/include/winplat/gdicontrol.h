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

// A world-to-device transform as the engine hands it with a geometric pen, for XFORMOBJ_iGetXform and
// XFORMOBJ_bApplyXform. Deleted with DeleteXform.
WINGDI_API XFORMOBJ* MakeXform(const XFORML& matrix);
WINGDI_API void DeleteXform(XFORMOBJ* xform);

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

#include <string>

namespace winplat::gdi::control {

// ---- Window rasters --------------------------------------------------------------------------
// The raster of a top-level window (what GetDC and BeginPaint draw on) made anew at this size, filled with
// the scheme's face colour; a window without one gets 640 x 480 at its first GetDC. False for a window
// that does not exist or a size the engine refuses.
WINGDI_API bool SetWindowRaster(HWND window, LONG width, LONG height);
// A DC on a part of the window's raster (device pixels): the part's top-left is its origin and it is
// clipped to the part, as an owner-drawn item's DC is. Released with ReleaseDC; null for no window.
WINGDI_API HDC GetPartDC(HWND window, const RECT& part);
// The window's raster as 0x00RRGGBB pixels, rows top first; false when it has none.
WINGDI_API bool WindowPixels(HWND window, std::vector<uint32_t>& pixels, LONG& width, LONG& height);
// The engine forgets the window's raster (the window went).
WINGDI_API void ForgetWindow(HWND window);

// ---- Pictures of windows ---------------------------------------------------------------------
// A text that a picture cut at its control's edge: a label (static, button, check box, radio button, group
// caption) wider than the room the plain look gives it, a word of a wrapping static wider than the static,
// more lines than its height holds, or the items of a list box without a scroll bar that its height does
// not hold (the last item's text, their height against the list's); or a label whose first line of text a
// group box's top frame line runs through.
struct CutText {
  int id = 0;             // the control's id
  std::u16string text;    // its text without mnemonics
  LONG needed = 0;        // pixels the text takes (its width, or its lines' height)
  LONG room = 0;          // pixels the control gives it
  int crossedBy = 0;      // not 0: the id of a group box whose frame line runs through the text
};
// Paints the window (a dialog) and its visible children with a plain look on its top-level window's
// raster, at its place there (the raster grows to hold it), through the engine's own drawing calls; the
// owners of owner-drawn controls get WM_DRAWITEM (per item for lists) with a DC on the control's part.
// Statics wrap their text at blanks to their width, except SS_LEFTNOWORDWRAP and SS_SIMPLE ones. Then
// writes the window's part of the raster as a PNG, whole or not at all (a temporary file renamed over it).
// False for no window, an empty one or a file that cannot be written (errno then says why; it is 0 after a
// failure that is not the file's). The texts cut short are added to `cuts` when given.
WINGDI_API bool RenderWindow(HWND window, const std::string& pngPath, std::vector<CutText>* cuts = nullptr);
// The same for a property sheet's page with the sheet's frame around it: a tab for each page of the
// sheet in its order (the page's own in front; outside a running sheet, the pages made so far), the page
// below them at the place the sheet gives its pages (kSheetPageLeft, kSheetPageTop of
// winplat/sheetcontrol.h, where it is moved when it lies elsewhere), and OK, Cancel, Apply and Help.
WINGDI_API bool RenderSheet(HWND page, const std::string& pngPath, std::vector<CutText>* cuts = nullptr);
// The picture of a message box as MessageBoxW shows it: its icon, its text wrapped and its buttons (the
// style's set, its default one framed), without the caption bar.
WINGDI_API bool RenderMessageBox(const std::u16string& text, UINT type, const std::string& pngPath,
                                 std::vector<CutText>* cuts = nullptr);

// ---- The record of each DC ---------------------------------------------------------------------
// While recording is on, each drawing call on a DC (printer, memory and window DCs) and each escape is
// noted with the DC's state at the call; DCs keep their record until it is taken, even past DeleteDC.
struct RecordedCall {
  std::string call;              // "Rectangle", "ExtTextOutW", "ExtEscape", ...
  std::vector<POINT> logical;    // the points or corners as the program gave them
  std::vector<POINT> device;     // the same through the DC's transform, in device pixels (rounded)
  std::u16string text;           // the text of the text calls
  LOGFONTW font{};               // the DC's font (its escapement turns the text)
  DWORD penStyle = 0;            // the selected pen: PS_ style, width in logical units, colour
  LONG penWidth = 0;
  COLORREF penColor = 0;
  UINT brushStyle = 0;           // the selected brush: BS_ style, colour, hatch
  COLORREF brushColor = 0;
  ULONG_PTR brushHatch = 0;
  COLORREF textColor = 0, bkColor = 0;
  int bkMode = 0;
  int rop2 = 0;
  DWORD rop = 0;                 // the ternary raster operation of the blits, 0 for the others
  int code = 0;                  // an escape's number, a fill's type
  std::vector<BYTE> data;        // an escape's input
  bool succeeded = true;         // the call's answer
};
WINGDI_API void SetRecording(bool on);
// The calls noted on the DC since the last take, and forgets them.
WINGDI_API std::vector<RecordedCall> TakeRecord(HDC dc);
// A line of text for a call: its name, points (logical -> device), text, font and colours.
WINGDI_API std::string DescribeCall(const RecordedCall& call);

}  // namespace winplat::gdi::control
