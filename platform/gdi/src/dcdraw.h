#pragma once
// Internal: a printer DC's drawing state (its attributes, selected objects, clip and path), the GDI
// objects programs make, and the way a DC's drawing reaches the driver (at once, or journalled for a
// banded page). All of it is guarded by the engine lock, which is never held while a driver runs.
#include <memory>
#include <optional>
#include <vector>

#include "draw.h"

namespace wingdi {

struct GdiObject {
  enum class Type { Pen, Brush, Region } type = Type::Pen;
  bool stock = false;
  int selections = 0;  // DCs (and saved states) that hold it selected
  PenSpec pen;         // deviceWidth holds the width in logical units
  DWORD penStyle = PS_SOLID;  // as the program made the pen (for the record)
  LONG penWidth = 0;
  bool insideFrame = false;
  BrushSpec brush;
  std::vector<RECTL> region;  // device coordinates
};
std::shared_ptr<GdiObject> FindObjectLocked(HGDIOBJ handle, GdiObject::Type type);
HGDIOBJ AddObjectLocked(std::shared_ptr<GdiObject> object);
// The stock solid brush of a colour of the scheme (made the first time); null for an index it lacks.
HBRUSH SysColorBrushLocked(int index);

struct FontObject;

struct DcState {
  int mapMode = MM_TEXT;
  POINTL windowOrg{0, 0}, viewportOrg{0, 0};
  SIZEL windowExt{1, 1}, viewportExt{1, 1};
  int graphicsMode = GM_COMPATIBLE;
  Affine world;
  POINTL current{0, 0};  // logical
  int rop2 = R2_COPYPEN;
  int bkMode = OPAQUE;
  COLORREF bkColor = 0xFFFFFF;
  int fillMode = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  POINTL brushOrg{0, 0};
  FLOAT miterLimit = 10;
  int arcDirection = AD_COUNTERCLOCKWISE;
  HGDIOBJ penHandle = nullptr, brushHandle = nullptr;
  std::shared_ptr<GdiObject> pen, brush;
  ClipSpec clip;
  // The part of the device the DC may draw in whatever its clip (an owner-drawn item's DC), device pixels.
  std::optional<RECTL> bounds;
  // The path bracket: open between BeginPath and EndPath, ready after EndPath.
  bool inPath = false, pathReady = false;
  std::vector<PathRecord> path;  // device 28.4
  bool figureOpen = false;
  // Text: the selected font (null: the default one), colour and alignment.
  HGDIOBJ fontHandle = nullptr;
  std::shared_ptr<FontObject> font;
  COLORREF textColor = 0;
  UINT textAlign = TA_LEFT | TA_TOP;
};

struct DrawContext {
  DcState state;
  std::vector<DcState> saved;
  std::vector<DrawOp> journal;
  // The area of the last picture the DC had to copy, kept for the next one of the same size.
  std::shared_ptr<BYTE> pictureArea;
  size_t pictureBytes = 0;
};

// A DC as its drawing calls see it.
struct DcAccess {
  std::shared_ptr<Device> device;
  std::shared_ptr<DrawContext> draw;
  bool inPage = false;
  bool banding = false;  // the device's surface is marked for banding
  bool memory = false;   // a memory DC, whose bitmap may hold the very bits a call reads
};
// Finds the DC (ERROR_INVALID_HANDLE when it is none).
bool AccessDc(HDC dc, DcAccess& access);
// The drawing state of every DC starts with the stock objects selected.
void InitDrawContextLocked(DrawContext& draw);
void ReleaseStateLocked(DcState& state);

// The transform from logical to device pixels.
Affine LogicalToDevice(const DcState& state);
// Logical points to device 28.4; false (ERROR_INVALID_PARAMETER set) beyond the range.
bool ToDevice(const DcState& state, const POINT* points, size_t count, std::vector<POINTFIX>& out);
// The device rectangle of a logical one (corners through the transform, ordered).
bool ToDeviceRect(const DcState& state, LONG left, LONG top, LONG right, LONG bottom, RECTL& out);
// The attributes every drawing takes from the DC: clip, brush origin, mix, background.
DrawOp NewOpLocked(const DcState& state, DrawOp::Kind kind);
// The selected pen as the device sees it.
PenSpec DevicePenLocked(const DcState& state);
// Sends the drawing (at once, or into the page's journal on a banding surface); FALSE when refused.
BOOL Submit(const DcAccess& dc, DrawOp op);

// DIBs: the engine bitmap (top-down, with the DIB's palette) of a BITMAPINFO and its bits, of which
// `scans` rows from `firstScan` (counted from the DIB's bottom) are given; null with the last error for
// a bad header, colour table, usage or RLE data.
std::shared_ptr<Surface> BitmapOfDib(const BITMAPINFO* info, const void* bits, UINT usage, UINT firstScan, UINT scans,
                                     DWORD& error);
// A packed DIB: the bits follow the header and its colour table.
std::shared_ptr<Surface> BitmapOfPackedDib(const BITMAPINFO* info, UINT usage, DWORD& error);
// A packed DIB of `size` bytes from outside (a resource): every part of it checked against the size.
std::shared_ptr<Surface> BitmapOfPackedDibBytes(const BYTE* data, size_t size, DWORD& error);

// Whether a + b fits a 32-bit coordinate.
bool InRangeSum(int64_t a, int64_t b);

// Adds a figure to the DC's open path (device 28.4).
void PathAddLocked(DcState& state, const std::vector<PathRecord>& figure);

}  // namespace wingdi
