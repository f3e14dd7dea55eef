// Painting calls of windows and bitmaps: FillRect, DrawFocusRect, pixels, flood fills and DPtoLP. Those
// that read pixels work on the bitmap a memory or window DC draws on; their drawing goes to the DC's
// device as any other drawing does.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dcdraw.h"
#include "display.h"
#include "memdc.h"
#include "raster.h"
#include "record.h"
#include "winplat/errors.h"

namespace wingdi {
namespace {

// The whole device pixel of a logical point.
bool DevicePixel(const DcState& s, int x, int y, POINTL& out) {
  const auto [dx, dy] = LogicalToDevice(s).Apply(x, y);
  // The limit lies below the largest 32-bit LONG, so the rounding below fits and SetPixel can
  // still add 1 to the result. NaN and infinity are rejected as well.
  if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > 1e9 || std::fabs(dy) > 1e9) return false;
  out = POINTL{static_cast<LONG>(std::lround(dx)), static_cast<LONG>(std::lround(dy))};
  return true;
}

bool InClip(const ClipSpec& clip, LONG x, LONG y) {
  // A trivial clip lets every pixel through, whereas a non-trivial one without rectangles lets
  // none. Right and bottom edges are exclusive: 0 to 10 contains 9 but not 10.
  if (clip.trivial) return true;
  return std::any_of(clip.rects.begin(), clip.rects.end(),
                     [&](const RECTL& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; });
}

// The bitmap a DC draws on when it is a memory or window DC; null for a printer's DC.
std::shared_ptr<Surface> DcBitmapLocked(const DcAccess& dc) {
  if (!dc.memory) return nullptr;
  return FindSurfaceLocked(dc.device->surface);
}

// An 8 x 8 one-bit pattern of alternate pixels, white on black.
std::shared_ptr<Surface> DotPatternLocked() {
  DWORD error = 0;
  auto pattern = MakeBitmapLocked(SIZEL{8, 8}, BMF_1BPP, BMF_TOPDOWN, error);
  if (!pattern) return nullptr;
  // Even rows hold the bits 10101010 and odd rows 01010101, so the dots shift by one pixel per row
  // into a checkerboard. Rows are stepped by lDelta because a scan line can be longer than its one
  // byte of pixels.
  for (LONG y = 0; y < 8; ++y) {
    *(static_cast<BYTE*>(pattern->so.pvScan0) + static_cast<intptr_t>(pattern->so.lDelta) * y) =
        (y & 1) == 0 ? 0xAA : 0x55;
  }
  pattern->palette = DefaultPaletteFor(BMF_1BPP);
  return pattern;
}

}  // namespace
}  // namespace wingdi

using namespace wingdi;

BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  // A null array is accepted when the count is 0.
  if (count < 0 || (count > 0 && points == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Affine inverse;
  {
    std::lock_guard lock(EngineLock());
    // A transform that squeezes the plane to a line or point has no inverse and ends here, before
    // a point is touched.
    if (!LogicalToDevice(dc.draw->state).Invert(inverse)) {
      SetLastError(ERROR_ARITHMETIC_OVERFLOW);
      return FALSE;
    }
  }
  for (int i = 0; i < count; ++i) {
    const auto [x, y] = inverse.Apply(points[i].x, points[i].y);
    // Checked before rounding, because a value beyond the LONG range could not be stored. Points
    // are converted in place, so those before a failing one have already changed.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 2147483647.0 || std::fabs(y) > 2147483647.0) {
      SetLastError(ERROR_ARITHMETIC_OVERFLOW);
      return FALSE;
    }
    points[i] = POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
  }
  return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  NoteCall note(hdc, "FillRect", rect);
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return 0;
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DrawOp op;
  {
    std::lock_guard lock(EngineLock());
    // A small number stands for a colour of the scheme, plus one.
    const auto value = reinterpret_cast<uintptr_t>(brush);
    // COLOR_WINDOW + 1 is 6 and becomes index 5. These numbers stay below the first stock handle,
    // 0x100, so they cannot be mistaken for a real brush; 0 is left alone and fails the lookup.
    if (value > 0 && value <= COLOR_MENUBAR + 1) brush = SysColorBrushLocked(static_cast<int>(value - 1));
    const auto object = FindObjectLocked(brush, GdiObject::Type::Brush);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    const DcState& s = dc.draw->state;
    op = NewOpLocked(s, DrawOp::Kind::PatBlt);
    // The passed brush replaces the DC's own for this operation. Its description is copied, so the
    // drawing below no longer depends on the handle once the lock is gone.
    op.brush = object->brush;
    if (!ToDeviceRect(s, rect->left, rect->top, rect->right, rect->bottom, op.rect)) return 0;
  }
  note.Brush(op.brush);
  // PATCOPY: the result is the brush alone, whatever was there before.
  op.rop3 = 0xF0;
  // With a null brush or an empty rectangle there is nothing to draw, which counts as success.
  if (op.brush.kind == BrushSpec::Kind::Null || op.rect.left == op.rect.right || op.rect.top == op.rect.bottom) return 1;
  return Submit(dc, std::move(op)) ? 1 : 0;
}

// Drawing works by XOR, so a second call with the same rectangle and DC state removes the frame.
BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  NoteCall note(hdc, "DrawFocusRect", rect);
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DrawOp base;
  RECTL r{};
  {
    std::lock_guard lock(EngineLock());
    const DcState& s = dc.draw->state;
    base = NewOpLocked(s, DrawOp::Kind::PatBlt);
    if (!ToDeviceRect(s, rect->left, rect->top, rect->right, rect->bottom, r)) return FALSE;
    base.brush = BrushSpec{BrushSpec::Kind::Pattern, 0, 0, DotPatternLocked()};
  }
  if (!base.brush.pattern) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  base.rop3 = 0x5A;  // PATINVERT: the white dots invert, the black ones leave the pixel
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return TRUE;
  // The frame's four sides, each pixel once.
  std::vector<RECTL> sides{RECTL{r.left, r.top, r.right, r.top + 1}};
  // A pixel inverted twice would return to its old value, so the sides must not overlap. Top and
  // bottom take the corners, and left and right run only between them: a 4 by 3 frame has 4 + 4 +
  // 1 + 1 = 10 pixels. The tests drop sides that would coincide in a frame one pixel high or wide.
  if (r.bottom - r.top > 1) sides.push_back(RECTL{r.left, r.bottom - 1, r.right, r.bottom});
  if (r.bottom - r.top > 2) {
    sides.push_back(RECTL{r.left, r.top + 1, r.left + 1, r.bottom - 1});
    if (r.right - r.left > 1) sides.push_back(RECTL{r.right - 1, r.top + 1, r.right, r.bottom - 1});
  }
  BOOL ok = TRUE;
  for (const RECTL& side : sides) {
    DrawOp op = base;
    op.rect = side;
    // Submit stands before `&& ok` so that the remaining sides are still drawn after one has
    // failed.
    ok = Submit(dc, std::move(op)) && ok;
  }
  return ok;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return CLR_INVALID;
  std::lock_guard lock(EngineLock());
  const auto surface = DcBitmapLocked(dc);
  const auto bits = surface ? BitsOf(&surface->so) : std::nullopt;
  POINTL p{};
  // `bits` is tested first because the size checks read through it. A printer DC, a point outside
  // the bitmap and a point outside the clip all give CLR_INVALID.
  if (!bits || !DevicePixel(dc.draw->state, x, y, p) || p.x < 0 || p.y < 0 || p.x >= bits->cx || p.y >= bits->cy ||
      !InClip(dc.draw->state.clip, p.x, p.y)) {
    return CLR_INVALID;
  }
  // The qualified GetPixel reads the raw value in the bitmap's format; the palette and Decode turn
  // it into a colour.
  const Rgb c = Decode(surface->EffectivePalette()->View(), wingdi::GetPixel(bits->Row(p.y), bits->format, p.x));
  return RGB(c.r, c.g, c.b);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  NoteCall note(hdc, "SetPixel", {POINT{x, y}});
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return CLR_INVALID;
  DrawOp op;
  POINTL p{};
  {
    std::lock_guard lock(EngineLock());
    const DcState& s = dc.draw->state;
    if (!DevicePixel(s, x, y, p)) return CLR_INVALID;
    op = NewOpLocked(s, DrawOp::Kind::PatBlt);
  }
  op.brush = BrushSpec{BrushSpec::Kind::Solid, color & 0xFFFFFF, 0, nullptr};
  op.rop3 = 0xF0;
  op.rect = RECTL{p.x, p.y, p.x + 1, p.y + 1};
  // A printer's page cannot be read back, so the requested colour is the answer.
  if (!dc.memory) return Submit(dc, std::move(op)) ? (color & 0xFFFFFF) : CLR_INVALID;
  if (!Submit(dc, std::move(op))) return CLR_INVALID;
  // Reading back reports the colour the bitmap really holds, which can differ from the request in
  // a format with few colours. A pixel outside the clip gives CLR_INVALID.
  return GetPixel(hdc, x, y);
}

BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type) {
  NoteCall note(hdc, "ExtFloodFill", {POINT{x, y}});
  note.Code(static_cast<int>(type));
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  if (type != FLOODFILLBORDER && type != FLOODFILLSURFACE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DrawOp op;
  {
    std::lock_guard lock(EngineLock());
    const DcState& s = dc.draw->state;
    const auto surface = DcBitmapLocked(dc);
    const auto bits = surface ? BitsOf(&surface->so) : std::nullopt;
    POINTL seed{};
    if (!bits || !DevicePixel(s, x, y, seed) || seed.x < 0 || seed.y < 0 || seed.x >= bits->cx ||
        seed.y >= bits->cy || !InClip(s.clip, seed.x, seed.y)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The colour is converted to the bitmap's own pixel value once, so the fill can compare raw
    // values without decoding each pixel.
    const ULONG value = DeviceColorLocked(*surface, color & 0xFFFFFF);
    const LONG w = bits->cx, h = bits->cy;
    // With FLOODFILLSURFACE the fill spreads over pixels of the given colour; with FLOODFILLBORDER
    // it spreads until it meets that colour. The clip bounds both.
    auto fills = [&](LONG px, LONG py) {
      const bool same = wingdi::GetPixel(bits->Row(py), bits->format, px) == value;
      return (type == FLOODFILLSURFACE ? same : !same) && InClip(s.clip, px, py);
    };
    if (!fills(seed.x, seed.y)) return FALSE;
    // Scan-line fill: each run of fillable pixels once, its neighbours above and below queued.
    std::vector<BYTE> seen(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    std::vector<POINTL> pending{seed};
    while (!pending.empty()) {
      const POINTL at = pending.back();
      pending.pop_back();
      BYTE* row = &seen[static_cast<size_t>(at.y) * static_cast<size_t>(w)];
      // A queued pixel may since have been covered by a run reached another way, so it is tested
      // again when taken out.
      if (row[at.x] != 0 || !fills(at.x, at.y)) continue;
      LONG left = at.x, right = at.x + 1;
      while (left > 0 && row[left - 1] == 0 && fills(left - 1, at.y)) --left;
      while (right < w && row[right] == 0 && fills(right, at.y)) ++right;
      std::fill(row + left, row + right, BYTE{1});
      // Runs never overlap, since `seen` marks their pixels, so each becomes one rectangle a pixel
      // high. The bitmap is not changed during the search; drawing follows once the region is
      // complete.
      op.region.push_back(RECTL{left, at.y, right, at.y + 1});
      for (const LONG ny : {at.y - 1, at.y + 1}) {
        if (ny < 0 || ny >= h) continue;
        const BYTE* next = &seen[static_cast<size_t>(ny) * static_cast<size_t>(w)];
        for (LONG px = left; px < right; ++px) {
          // Queues only the first pixel of each fillable stretch in the neighbouring row: under a
          // run from 2 to 9, stretches 2-3 and 6-8 queue 2 and 6. Testing `px == left` first also
          // keeps px - 1 from going below 0. Parts beyond the run's ends are found when the pixel
          // is taken out.
          if (next[px] == 0 && (px == left || next[px - 1] != 0 || !fills(px - 1, ny)) && fills(px, ny)) {
            pending.push_back(POINTL{px, ny});
          }
        }
      }
    }
    // The region is saved first because the next line replaces the whole operation, including the
    // field that collected it.
    const auto region = std::move(op.region);
    op = NewOpLocked(s, DrawOp::Kind::Region);
    op.region = region;
  }
  if (op.brush.kind == BrushSpec::Kind::Null || op.region.empty()) return TRUE;
  return Submit(dc, std::move(op));
}
