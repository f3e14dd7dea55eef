// A DC's drawing state: saved states, mapping modes, the world transform, the current position and
// the attributes of its drawing; how a drawing takes them and reaches the driver.
#include <cmath>

#include "dcdraw.h"
#include "winplat/errors.h"

namespace wingdi {
namespace {

// Runs f on the DC's state under the engine lock; `fail` when the DC is none.
template <class R, class F>
R WithState(HDC hdc, R fail, F&& f) {
  DcAccess dc;
  // AccessDc comes before the lock because it takes the engine lock itself for its lookups. It
  // also sets the last error, so a caller just returns its fail value.
  if (!AccessDc(hdc, dc)) return fail;
  std::lock_guard lock(EngineLock());
  return f(dc.draw->state, dc);
}

// Fixed extents of the metric and English mapping modes: logical units per inch.
LONG UnitsPerInch(int mode) {
  // An inch is 25.4 mm, so tenths of a millimetre give 254 units and hundredths 2540. The 0 for
  // other modes tells SetMapMode that they have no fixed extents.
  switch (mode) {
    case MM_LOMETRIC: return 254;
    case MM_HIMETRIC: return 2540;
    case MM_LOENGLISH: return 100;
    case MM_HIENGLISH: return 1000;
    case MM_TWIPS: return 1440;
    default: return 0;
  }
}

// MM_ISOTROPIC keeps one scale on both axes: the larger viewport extent shrinks.
void MakeIsotropic(DcState& s) {
  if (s.mapMode != MM_ISOTROPIC) return;
  // The setters refuse extents of 0, so the division is defined. With a window of 100 by 100 and a
  // viewport of 300 by 200 the scales are 3 and 2; the smaller wins and the viewport's width
  // becomes 100 * 2 = 200.
  const double xs = std::fabs(double(s.viewportExt.cx) / s.windowExt.cx);
  const double ys = std::fabs(double(s.viewportExt.cy) / s.windowExt.cy);
  if (xs < ys) {
    const LONG v = static_cast<LONG>(std::lround(std::fabs(double(s.windowExt.cy) * xs)));
    s.viewportExt.cy = (s.viewportExt.cy < 0) != (s.windowExt.cy < 0) ? -std::max<LONG>(v, 1) : std::max<LONG>(v, 1);
  } else if (ys < xs) {
    const LONG v = static_cast<LONG>(std::lround(std::fabs(double(s.windowExt.cx) * ys)));
    s.viewportExt.cx = (s.viewportExt.cx < 0) != (s.windowExt.cx < 0) ? -std::max<LONG>(v, 1) : std::max<LONG>(v, 1);
  }
}

bool ValidXform(const XFORM* x) {
  if (x == nullptr) return false;
  for (float v : {x->eM11, x->eM12, x->eM21, x->eM22, x->eDx, x->eDy}) {
    if (!std::isfinite(v)) return false;
  }
  // Refuses a matrix that flattens the plane and so has no inverse: 2, 4, 1, 2 gives 2 * 2 - 4 * 1
  // = 0. The products are formed in double, so small float factors do not vanish.
  return std::fabs(double(x->eM11) * x->eM22 - double(x->eM12) * x->eM21) > 1e-12;
}

Affine AffineOf(const XFORM& x) { return Affine{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}; }

}  // namespace

Affine LogicalToDevice(const DcState& s) {
  Affine page;
  // Maps the window's origin onto the viewport's. With a scale of 2, window origin 100 and
  // viewport origin 10, dx is 10 - 200 = -190, and logical 100 lands on 200 - 190 = 10. The
  // extents must not be 0 here.
  page.m11 = double(s.viewportExt.cx) / s.windowExt.cx;
  page.m22 = double(s.viewportExt.cy) / s.windowExt.cy;
  page.dx = s.viewportOrg.x - s.windowOrg.x * page.m11;
  page.dy = s.viewportOrg.y - s.windowOrg.y * page.m22;
  // The world transform applies first and the page mapping after it. It is left out in compatible
  // mode, which SetGraphicsMode allows only while the world transform is the identity.
  return s.graphicsMode == GM_ADVANCED ? s.world.Then(page) : page;
}

bool ToDevice(const DcState& s, const POINT* points, size_t count, std::vector<POINTFIX>& out) {
  const Affine m = LogicalToDevice(s);
  out.clear();
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const auto [x, y] = m.Apply(points[i].x, points[i].y);
    POINTFIX p;
    // On a failure `out` holds just the points converted before it, so callers must not use it
    // after false.
    if (!ToFix(x, p.x) || !ToFix(y, p.y)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    out.push_back(p);
  }
  return true;
}

bool ToDeviceRect(const DcState& s, LONG left, LONG top, LONG right, LONG bottom, RECTL& out) {
  const POINT corners[2] = {{left, top}, {right, bottom}};
  std::vector<POINTFIX> d;
  if (!ToDevice(s, corners, 2, d)) return false;
  // Rounds 28.4 to the nearest pixel, halves upwards: 40 (2.5) gives 48 >> 4 = 3, and 39 gives 2.
  // The sum is made in 64 bits because adding 8 near the top of the range would overflow.
  auto pixel = [](FIX v) { return static_cast<LONG>((int64_t{v} + 8) >> 4); };
  // Ordering is needed since a mapping may turn an axis over: in the metric modes y grows upwards,
  // so the logical top can become the larger device value.
  out = RECTL{pixel(std::min(d[0].x, d[1].x)), pixel(std::min(d[0].y, d[1].y)), pixel(std::max(d[0].x, d[1].x)),
              pixel(std::max(d[0].y, d[1].y))};
  return true;
}

PenSpec DevicePenLocked(const DcState& s) {
  PenSpec pen = s.pen ? s.pen->pen : PenSpec{};
  pen.miterLimit = s.miterLimit;
  if (!pen.null && pen.geometric) {
    const Affine m = LogicalToDevice(s);
    // A geometric pen scales with the square root of the area factor, one width for both axes:
    // scales of 2 and 8 give sqrt(16) = 4, so a width of 3 becomes 12. Other pens are one device
    // pixel wide whatever the mapping.
    pen.deviceWidth = pen.width * std::sqrt(std::fabs(m.m11 * m.m22 - m.m12 * m.m21));
  } else {
    pen.deviceWidth = 1;
  }
  return pen;
}

// The attributes are taken when the drawing is made, so a journalled drawing is later played with
// the modes and colours of that moment and not those the DC has at the end of the page.
DrawOp NewOpLocked(const DcState& s, DrawOp::Kind kind) {
  DrawOp op;
  op.kind = kind;
  op.clip = s.clip;
  op.brushOrigin = POINTL{s.brushOrg.x, s.brushOrg.y};
  op.rop2 = s.rop2;
  op.transparent = s.bkMode == TRANSPARENT;
  op.background = s.bkColor;
  op.brush = s.brush ? s.brush->brush : BrushSpec{};
  op.pen = DevicePenLocked(s);
  op.fillMode = s.fillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
  op.worldToDevice = LogicalToDevice(s);
  op.stretchMode = s.stretchMode;
  return op;
}

BOOL Submit(const DcAccess& dc, DrawOp op) {
  if (dc.banding) {
    // Journalled for the bands of the page; outside a page there is nothing to draw on.
    std::lock_guard lock(EngineLock());
    // StartPage empties this journal and EndPage plays it. A drawing outside a page still reports
    // success, although nothing is kept.
    if (dc.inPage) dc.draw->journal.push_back(std::move(op));
    return TRUE;
  }
  // The driver runs inside this call, so callers must have let go of the engine lock before they
  // submit.
  return Execute(*dc.device, op, Placement{}) ? TRUE : FALSE;
}

void PathAddLocked(DcState& s, const std::vector<PathRecord>& figure) {
  for (const PathRecord& r : figure) s.path.push_back(r);
  // The last record decides: without PD_CLOSEFIGURE the figure stays open.
  s.figureOpen = !figure.empty() && (figure.back().flags & PD_CLOSEFIGURE) == 0;
}

}  // namespace wingdi

using namespace wingdi;

int SaveDC(HDC hdc) {
  // A DC registered through SetForeignDcCalls is served by its owner's functions and does not
  // touch the state kept here. The other setters with this line work the same way.
  if (const auto* foreign = ForeignCalls(hdc)) return foreign->SaveDC(hdc);
  return WithState(hdc, 0, [](DcState& s, DcAccess& dc) {
    // Bounds the memory of a program that saves without restoring.
    if (dc.draw->saved.size() >= 4096) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    dc.draw->saved.push_back(s);
    // The saved copy holds the pen and brush as well, so each counts one more selection;
    // ReleaseStateLocked is the counterpart when a state is let go.
    if (s.pen) ++s.pen->selections;
    if (s.brush) ++s.brush->selections;
    // The new depth is also the level's number, so the first save returns 1 and 0 is free to mean
    // failure.
    return static_cast<int>(dc.draw->saved.size());
  });
}

BOOL RestoreDC(HDC hdc, int savedDc) {
  if (const auto* foreign = ForeignCalls(hdc)) return foreign->RestoreDC(hdc, savedDc);
  // The states let go die after the engine's lock: a deleted font that only they held takes its
  // realizations along, which call the driver (DrvDestroyFont).
  std::vector<DcState> dropped;
  return WithState(hdc, FALSE, [&](DcState& s, DcAccess& dc) {
    auto& saved = dc.draw->saved;
    const int64_t depth = static_cast<int64_t>(saved.size());
    // With three states saved, -1 gives index 2 and 1 gives index 0. The sum is made in 64 bits so
    // that no negative argument can overflow.
    const int64_t index = savedDc < 0 ? depth + savedDc : int64_t{savedDc} - 1;  // -1: the last one saved
    if (savedDc == 0 || index < 0 || index >= depth) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ReleaseStateLocked(s);
    dropped.push_back(std::move(s));
    // Moved, not copied: the selections counted for the saved state now stand for the current one,
    // so its counts stay as they are.
    s = std::move(saved[static_cast<size_t>(index)]);
    // States saved after the restored one are lost with it: going back to level 1 of 3 drops
    // levels 2 and 3.
    for (size_t i = static_cast<size_t>(index) + 1; i < saved.size(); ++i) {
      ReleaseStateLocked(saved[i]);
      dropped.push_back(std::move(saved[i]));
    }
    // Removes the restored level too, so the same number cannot be restored twice.
    saved.resize(static_cast<size_t>(index));
    return TRUE;
  });
}

int SetMapMode(HDC hdc, int mode) {
  if (const auto* foreign = ForeignCalls(hdc)) return foreign->SetMapMode(hdc, mode);
  return WithState(hdc, 0, [&](DcState& s, DcAccess& dc) {
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const int previous = s.mapMode;
    s.mapMode = mode;
    const LONG dpiX = static_cast<LONG>(dc.device->gdiInfo.ulLogPixelsX);
    const LONG dpiY = static_cast<LONG>(dc.device->gdiInfo.ulLogPixelsY);
    if (mode == MM_TEXT) {
      s.windowExt = SIZEL{1, 1};
      s.viewportExt = SIZEL{1, 1};
    } else if (const LONG units = UnitsPerInch(mode)) {
      // One inch of logical units maps to one inch of dots: MM_LOMETRIC at 600 dpi makes 254 units
      // 600 pixels. The negative height makes y grow upwards.
      s.windowExt = SIZEL{units, units};
      s.viewportExt = SIZEL{dpiX, -dpiY};
    } else if (mode == MM_ISOTROPIC && previous != MM_ISOTROPIC && previous != MM_ANISOTROPIC) {
      s.windowExt = SIZEL{254, 254};  // as MM_LOMETRIC
      s.viewportExt = SIZEL{dpiX, -dpiY};
    }
    return previous;
  });
}

int GetMapMode(HDC hdc) {
  return WithState(hdc, 0, [](DcState& s, DcAccess&) { return s.mapMode; });
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  if (const auto* foreign = ForeignCalls(hdc)) return foreign->SetWindowOrgEx(hdc, x, y, previous);
  return WithState(hdc, FALSE, [&](DcState& s, DcAccess&) {
    if (previous != nullptr) *previous = POINT{s.windowOrg.x, s.windowOrg.y};
    s.windowOrg = POINTL{x, y};
    return TRUE;
  });
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  if (const auto* foreign = ForeignCalls(hdc)) return foreign->SetViewportOrgEx(hdc, x, y, previous);
  return WithState(hdc, FALSE, [&](DcState& s, DcAccess&) {
    if (previous != nullptr) *previous = POINT{s.viewportOrg.x, s.viewportOrg.y};
    s.viewportOrg = POINTL{x, y};
    return TRUE;
  });
}

BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE previous) {
  return WithState(hdc, FALSE, [&](DcState& s, DcAccess&) {
    // The old extents are reported before any test, so the caller gets them even when the mode has
    // fixed extents or the new values are refused.
    if (previous != nullptr) *previous = SIZE{s.windowExt.cx, s.windowExt.cy};
    if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return TRUE;  // fixed extents
    if (x == 0 || y == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    s.windowExt = SIZEL{x, y};
    MakeIsotropic(s);
    return TRUE;
  });
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE previous) {
  return WithState(hdc, FALSE, [&](DcState& s, DcAccess&) {
    if (previous != nullptr) *previous = SIZE{s.viewportExt.cx, s.viewportExt.cy};
    if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return TRUE;
    if (x == 0 || y == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    s.viewportExt = SIZEL{x, y};
    MakeIsotropic(s);
    return TRUE;
  });
}

BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
  return WithState(hdc, FALSE, [&](DcState& s, DcAccess&) {
    if (count < 0 || (count > 0 && points == nullptr)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const Affine m = LogicalToDevice(s);
    for (int i = 0; i < count; ++i) {
      const auto [x, y] = m.Apply(points[i].x, points[i].y);
      // Tested before the conversion, because a value that does not fit a LONG cannot be rounded
      // into one. The array is converted in place, so on an overflow the points before the failing
      // one are already changed.
      if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 2147483647.0 || std::fabs(y) > 2147483647.0) {
        SetLastError(ERROR_ARITHMETIC_OVERFLOW);
        return FALSE;
      }
      // Halves round away from zero: 10.5 gives 11 and -10.5 gives -11.
      points[i] = POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
    }
    return TRUE;
  });
}

int SetGraphicsMode(HDC hdc, int mode) {
  if (const auto* foreign = ForeignCalls(hdc)) return foreign->SetGraphicsMode(hdc, mode);
  return WithState(hdc, 0, [&](DcState& s, DcAccess&) {
    // Back to the compatible mode only with the identity world transform.
    if ((mode != GM_COMPATIBLE && mode != GM_ADVANCED) || (mode == GM_COMPATIBLE && !s.world.IsIdentity())) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const int previous = s.graphicsMode;
    s.graphicsMode = mode;
    return previous;
  });
}

BOOL SetWorldTransform(HDC hdc, const XFORM* xform) {
  return WithState(hdc, FALSE, [&](DcState& s, DcAccess&) {
    // The transform can be set in advanced mode only, which keeps the rule that a DC in compatible
    // mode has the identity.
    if (s.graphicsMode != GM_ADVANCED || !ValidXform(xform)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    s.world = AffineOf(*xform);
    return TRUE;
  });
}

BOOL ModifyWorldTransform(HDC hdc, const XFORM* xform, DWORD mode) {
  return WithState(hdc, FALSE, [&](DcState& s, DcAccess&) {
    // MWT_IDENTITY does not read the matrix, so a null pointer is accepted with it.
    if (s.graphicsMode != GM_ADVANCED || mode < MWT_IDENTITY || mode > MWT_RIGHTMULTIPLY ||
        (mode != MWT_IDENTITY && !ValidXform(xform))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    Affine next;
    // Left multiplication applies the new matrix before the present world transform and right
    // multiplication after it. For a doubling and a world shift of 10, x = 5 gives 20 on the left
    // and 30 on the right.
    if (mode == MWT_LEFTMULTIPLY) next = AffineOf(*xform).Then(s.world);
    if (mode == MWT_RIGHTMULTIPLY) next = s.world.Then(AffineOf(*xform));
    for (double v : {next.m11, next.m12, next.m21, next.m22, next.dx, next.dy}) {
      // Kept within the range of a float, because GetWorldTransform hands the members back as
      // floats.
      if (!std::isfinite(v) || std::fabs(v) > 3.4e38) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
    }
    Affine inverse;
    // Two valid matrices can still multiply to one too small to invert. The inverse itself is not
    // used; the test protects the stored transform, which is replaced only after it.
    if (!next.Invert(inverse)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    s.world = next;
    return TRUE;
  });
}

BOOL GetWorldTransform(HDC hdc, XFORM* xform) {
  return WithState(hdc, FALSE, [&](DcState& s, DcAccess&) {
    if (xform == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *xform = XFORM{float(s.world.m11), float(s.world.m12), float(s.world.m21), float(s.world.m22), float(s.world.dx),
                   float(s.world.dy)};
    return TRUE;
  });
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT point) {
  return WithState(hdc, FALSE, [&](DcState& s, DcAccess&) {
    if (point == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *point = POINT{s.current.x, s.current.y};
    return TRUE;
  });
}

namespace {
// The setters of one integer attribute: the previous value, 0 for a value out of [low, high].
int SetAttribute(HDC hdc, int value, int low, int high, int DcState::*field) {
  // The member pointer picks the attribute. The ranges passed in all begin at 1, so a returned 0
  // cannot be mistaken for a previous value.
  return WithState(hdc, 0, [&](DcState& s, DcAccess&) {
    if (value < low || value > high) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const int previous = s.*field;
    s.*field = value;
    return previous;
  });
}
}  // namespace

int SetROP2(HDC hdc, int rop2) { return SetAttribute(hdc, rop2, R2_BLACK, R2_WHITE, &DcState::rop2); }
int SetBkMode(HDC hdc, int mode) {
  if (const auto* foreign = ForeignCalls(hdc)) return foreign->SetBkMode(hdc, mode);
  return SetAttribute(hdc, mode, TRANSPARENT, OPAQUE, &DcState::bkMode);
}
int SetPolyFillMode(HDC hdc, int mode) { return SetAttribute(hdc, mode, ALTERNATE, WINDING, &DcState::fillMode); }
int SetStretchBltMode(HDC hdc, int mode) {
  return SetAttribute(hdc, mode, BLACKONWHITE, HALFTONE, &DcState::stretchMode);
}
int SetArcDirection(HDC hdc, int direction) {
  return SetAttribute(hdc, direction, AD_COUNTERCLOCKWISE, AD_CLOCKWISE, &DcState::arcDirection);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return WithState(hdc, CLR_INVALID, [&](DcState& s, DcAccess&) {
    const COLORREF previous = s.bkColor;
    // The top byte is dropped, so 0x02FF0000 is stored as 0xFF0000. A colour stored here therefore
    // cannot look like CLR_INVALID when it is returned as the previous one.
    s.bkColor = color & 0xFFFFFF;
    return previous;
  });
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  return WithState(hdc, FALSE, [&](DcState& s, DcAccess&) {
    if (previous != nullptr) *previous = POINT{s.brushOrg.x, s.brushOrg.y};
    // Stored as given and passed on by NewOpLocked without a transform, so the origin is in device
    // pixels whatever the mapping mode.
    s.brushOrg = POINTL{x, y};
    return TRUE;
  });
}

BOOL SetMiterLimit(HDC hdc, FLOAT limit, FLOAT* previous) {
  return WithState(hdc, FALSE, [&](DcState& s, DcAccess&) {
    // The test for a finite value comes first because a NaN would pass the comparison with 1. On a
    // refusal neither the limit nor `previous` is written.
    if (!std::isfinite(limit) || limit < 1) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (previous != nullptr) *previous = s.miterLimit;
    s.miterLimit = limit;
    return TRUE;
  });
}
