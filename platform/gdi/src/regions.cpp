// Regions and the clip of a DC: regions made from rectangles, polygons and region data, combined,
// selected as the clip, painted; the clip made from a path.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dcdraw.h"
#include "record.h"
#include "winplat/errors.h"

namespace wingdi {
namespace {

// 0x7FFFFFF is 134217727, and 16 times that is 2147483632, which still fits a signed 32-bit value.
// Coordinates checked against it can be turned into 28.4 without overflow.
constexpr LONG kMaxCoordinate = 0x7FFFFFF;  // what 28.4 holds
// Checked against the height of a path's bounds before it is rasterized, so a huge outline is
// refused before time and memory are spent on its rows.
constexpr int64_t kMaxRegionRows = 1 << 16;
constexpr DWORD kMaxRegionRects = 1u << 20;

bool InRange(int64_t v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; }

int Complexity(pixman_region32_t* region) {
  int count = 0;
  pixman_region32_rectangles(region, &count);
  return count == 0 ? NULLREGION : count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int Complexity(const std::vector<RECTL>& rects) {
  return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// A round trip through pixman gives the canonical form: no overlaps, sorted in bands, neighbours
// merged. Complexity counts rectangles, so it needs this form: {0,0,10,10} and {10,0,20,10} become
// one rectangle and count as SIMPLEREGION, not COMPLEXREGION.
std::vector<RECTL> Normalized(const std::vector<RECTL>& rects) {
  pixman_region32_t r;
  RegionFromRects(rects, &r);
  auto out = RectsOf(&r);
  pixman_region32_fini(&r);
  return out;
}

// Takes the engine lock itself to enter the object in the handle table, so the callers here do
// their geometry first, without the lock. The rectangles should already be in canonical form.
HRGN AddRegion(std::vector<RECTL> rects) {
  auto o = std::make_shared<GdiObject>();
  o->type = GdiObject::Type::Region;
  o->region = std::move(rects);
  std::lock_guard lock(EngineLock());
  return reinterpret_cast<HRGN>(AddObjectLocked(std::move(o)));
}

// Rectangles through a transform: exact for one without rotation, else their outlines filled.
bool MapRects(const Affine& m, const std::vector<RECTL>& rects, std::vector<RECTL>& out) {
  out.clear();
  if (m.IsIdentity()) {
    out = rects;
    return true;
  }
  // Rotated or sheared rectangles are gathered in this one path and filled together below. On
  // false, out may hold part of the result and must not be used.
  std::vector<PathRecord> path;
  for (const RECTL& r : rects) {
    // The corners run around the rectangle, so 0 and 2 are opposite ones. That lets the unrotated
    // case build its result from these two, with min and max putting a mirrored rectangle back in
    // order.
    const double xs[4] = {double(r.left), double(r.right), double(r.right), double(r.left)};
    const double ys[4] = {double(r.top), double(r.top), double(r.bottom), double(r.bottom)};
    std::vector<POINTFIX> corners;
    for (int i = 0; i < 4; ++i) {
      const auto [x, y] = m.Apply(xs[i], ys[i]);
      POINTFIX p;
      if (!ToFix(x, p.x) || !ToFix(y, p.y)) return false;
      corners.push_back(p);
    }
    if (m.m12 == 0 && m.m21 == 0) {
      // Rounds 28.4 to the nearest pixel, halves upward: 24 (1.5 pixels) gives 32 >> 4 = 2, while
      // 23 gives 31 >> 4 = 1. The sum is made in 64 bits so that a value near the limit does not
      // overflow.
      auto pixel = [](FIX v) { return static_cast<LONG>((int64_t{v} + 8) >> 4); };
      out.push_back(RECTL{pixel(std::min(corners[0].x, corners[2].x)), pixel(std::min(corners[0].y, corners[2].y)),
                          pixel(std::max(corners[0].x, corners[2].x)), pixel(std::max(corners[0].y, corners[2].y))});
    } else {
      AddPolygon(path, corners, true);
    }
  }
  if (!path.empty()) {
    const RECTL bounds = PathPixelBounds(path);
    if (int64_t{bounds.bottom} - bounds.top > kMaxRegionRows) return false;
    pixman_region32_t region;
    // Winding fill keeps a spot covered by two outlines inside; an alternate fill would punch it
    // out.
    RasterizePath(path, true, bounds, &region);
    for (const RECTL& r : RectsOf(&region)) out.push_back(r);
    pixman_region32_fini(&region);
  }
  // Rounding can make neighbours touch, overlap or shrink to nothing, so the result is brought
  // back to canonical form.
  out = Normalized(out);
  return true;
}

RECTL DeviceExtent(const Device& device) {
  return RECTL{0, 0, static_cast<LONG>(device.gdiInfo.ulHorzRes), static_cast<LONG>(device.gdiInfo.ulVertRes)};
}

// A DC with bounds keeps its clip inside them.
int BoundLocked(DcState& s) {
  // Without bounds nothing is cut, and a trivial clip, which stands for the whole surface, is
  // reported as one rectangle.
  if (!s.bounds) return s.clip.trivial ? SIMPLEREGION : Complexity(s.clip.rects);
  std::vector<RECTL> cut;
  // A trivial clip has no rectangles to cut, so the bounds themselves are the starting list. After
  // this the clip is no longer trivial, even if every rectangle was dropped: it is then an empty
  // clip that lets nothing through.
  for (const RECTL& r : s.clip.trivial ? std::vector<RECTL>{*s.bounds} : s.clip.rects) {
    const RECTL c{std::max(r.left, s.bounds->left), std::max(r.top, s.bounds->top), std::min(r.right, s.bounds->right),
                  std::min(r.bottom, s.bounds->bottom)};
    if (c.left < c.right && c.top < c.bottom) cut.push_back(c);
  }
  s.clip.trivial = false;
  s.clip.rects = std::move(cut);
  return Complexity(s.clip.rects);
}

// Combines the DC's clip with a region; the answer is the new clip's complexity, ERROR on failure.
int CombineClipLocked(DcState& s, const Device& device, const std::vector<RECTL>* region, int mode) {
  // A null region has a meaning only for RGN_COPY, where it removes the clip; the other modes need
  // a second operand. The range test relies on RGN_AND being the lowest mode and RGN_COPY the
  // highest.
  if (mode < RGN_AND || mode > RGN_COPY || (region == nullptr && mode != RGN_COPY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  if (mode == RGN_COPY) {
    s.clip = ClipSpec{};
    if (region != nullptr) {
      s.clip.trivial = false;
      s.clip.rects = *region;
    }
    return BoundLocked(s);
  }
  pixman_region32_t current, other;
  // A trivial clip must become real rectangles before it can be combined. Excluding a rectangle
  // from an unclipped DC therefore gives the device's extent with a hole in it.
  if (s.clip.trivial) {
    RegionFromRects({DeviceExtent(device)}, &current);
  } else {
    RegionFromRects(s.clip.rects, &current);
  }
  RegionFromRects(*region, &other);
  switch (mode) {
    case RGN_AND: pixman_region32_intersect(&current, &current, &other); break;
    case RGN_OR: pixman_region32_union(&current, &current, &other); break;
    case RGN_DIFF: pixman_region32_subtract(&current, &current, &other); break;
    // Exclusive or is the union less the intersection. The intersection has to be taken first,
    // because the union then overwrites current.
    case RGN_XOR: {
      pixman_region32_t both;
      pixman_region32_init(&both);
      pixman_region32_intersect(&both, &current, &other);
      pixman_region32_union(&current, &current, &other);
      pixman_region32_subtract(&current, &current, &both);
      pixman_region32_fini(&both);
      break;
    }
  }
  // Starting from a fresh ClipSpec also drops a path kept by SelectClipPath, which would no longer
  // describe the combined clip.
  s.clip = ClipSpec{};
  s.clip.trivial = false;
  s.clip.rects = RectsOf(&current);
  pixman_region32_fini(&current);
  pixman_region32_fini(&other);
  return BoundLocked(s);
}

int ClipRectCall(HDC hdc, int left, int top, int right, int bottom, int mode) {
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return ERROR;
  std::lock_guard lock(EngineLock());
  DcState& s = dc.draw->state;
  RECTL r;
  // The corners are put in order in logical space, so callers may give them either way round.
  if (!ToDeviceRect(s, std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom), r)) {
    return ERROR;
  }
  const std::vector<RECTL> rects{r};
  return CombineClipLocked(s, *dc.device, &rects, mode);
}

// A region's rectangles through the DC's transform, for painting.
bool DeviceRegionLocked(const DcState& s, const std::vector<RECTL>& logical, std::vector<RECTL>& out) {
  if (!MapRects(LogicalToDevice(s), logical, out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// With a null brush the operation keeps the one NewOpLocked put in it. Everything needed is copied
// into op under the lock; Submit runs after the lock is released.
BOOL PaintRegionWith(HDC hdc, HRGN rgn, const BrushSpec* brush) {
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  DrawOp op;
  {
    std::lock_guard lock(EngineLock());
    const auto region = FindObjectLocked(rgn, GdiObject::Type::Region);
    if (!region) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    const DcState& s = dc.draw->state;
    op = NewOpLocked(s, DrawOp::Kind::Region);
    if (brush != nullptr) op.brush = *brush;
    if (!DeviceRegionLocked(s, region->region, op.region)) return FALSE;
  }
  // A null brush or an empty region is a success with nothing to draw, so no operation is
  // submitted.
  if (op.brush.kind == BrushSpec::Kind::Null || op.region.empty()) return TRUE;
  return Submit(dc, std::move(op));
}

}  // namespace
}  // namespace wingdi

using namespace wingdi;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  if (!InRange(left) || !InRange(top) || !InRange(right) || !InRange(bottom)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Reversed corners are accepted: (10,10,0,0) makes the same region as (0,0,10,10).
  const RECTL r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  return AddRegion(Normalized({r}));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (points == nullptr || count < 2 || count > (1 << 20) || (fillMode != ALTERNATE && fillMode != WINDING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<POINTFIX> fixed;
  for (int i = 0; i < count; ++i) {
    if (!InRange(points[i].x) || !InRange(points[i].y)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // Whole pixels to 28.4: 3 becomes 48. The range check just before keeps this product within 32
    // bits.
    fixed.push_back(POINTFIX{points[i].x * 16, points[i].y * 16});
  }
  std::vector<PathRecord> path;
  AddPolygon(path, fixed, true);
  const RECTL bounds = PathPixelBounds(path);
  // The points may each be in range and still span too many rows; the height is taken in 64 bits
  // and refused before rasterizing.
  if (int64_t{bounds.bottom} - bounds.top > kMaxRegionRows) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pixman_region32_t region;
  RasterizePath(path, fillMode == WINDING, bounds, &region);
  auto rects = RectsOf(&region);
  pixman_region32_fini(&region);
  return AddRegion(std::move(rects));
}

HRGN ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data) {
  if (data == nullptr || size < sizeof(RGNDATAHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RGNDATAHEADER header;
  // Header and rectangles are copied out with memcpy, so the caller's buffer need not be aligned.
  std::memcpy(&header, data, sizeof header);
  // The byte count is compared in 64 bits so that a large nCount cannot wrap, and the subtraction
  // cannot go below zero because size was checked above. With a 32-byte header and 16-byte
  // rectangles, nCount 3 needs a size of at least 80.
  if (header.dwSize != sizeof(RGNDATAHEADER) || header.iType != RDH_RECTANGLES || header.nCount > kMaxRegionRects ||
      uint64_t{header.nCount} * sizeof(RECT) > uint64_t{size} - sizeof(RGNDATAHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<RECTL> rects;
  const auto* bytes = reinterpret_cast<const BYTE*>(data) + sizeof(RGNDATAHEADER);
  for (DWORD i = 0; i < header.nCount; ++i) {
    RECT r;
    std::memcpy(&r, bytes + size_t{i} * sizeof(RECT), sizeof r);
    if (!InRange(r.left) || !InRange(r.top) || !InRange(r.right) || !InRange(r.bottom)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    rects.push_back(RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                          std::max(r.top, r.bottom)});
  }
  Affine m;
  if (xform != nullptr) {
    // An infinite or NaN coefficient would spoil each mapped corner, so it is refused before any
    // mapping.
    for (float v : {xform->eM11, xform->eM12, xform->eM21, xform->eM22, xform->eDx, xform->eDy}) {
      if (!std::isfinite(v)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
    }
    m = Affine{xform->eM11, xform->eM12, xform->eM21, xform->eM22, xform->eDx, xform->eDy};
  }
  std::vector<RECTL> mapped;
  // Normalizing first means that MapRects handles merged, non-overlapping rectangles, and that the
  // identity case, which copies its input, also yields canonical form.
  if (!MapRects(m, Normalized(rects), mapped)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return AddRegion(std::move(mapped));
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  std::lock_guard lock(EngineLock());
  const auto d = FindObjectLocked(destination, GdiObject::Type::Region);
  const auto a = FindObjectLocked(source1, GdiObject::Type::Region);
  // RGN_COPY ignores source2, so a stands in for b and a null or stale second handle does not fail
  // the call.
  const auto b = mode == RGN_COPY ? a : FindObjectLocked(source2, GdiObject::Type::Region);
  // The mode is judged before the handles: when both are bad, the error is
  // ERROR_INVALID_PARAMETER.
  if (mode < RGN_AND || mode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  if (!d || !a || !b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  if (mode == RGN_COPY) {
    d->region = a->region;
    return Complexity(d->region);
  }
  // The result is built in out, apart from both sources, so the destination may be the same region
  // as source1 or source2.
  pixman_region32_t ra, rb, out;
  RegionFromRects(a->region, &ra);
  RegionFromRects(b->region, &rb);
  pixman_region32_init(&out);
  switch (mode) {
    case RGN_AND: pixman_region32_intersect(&out, &ra, &rb); break;
    case RGN_OR: pixman_region32_union(&out, &ra, &rb); break;
    case RGN_DIFF: pixman_region32_subtract(&out, &ra, &rb); break;
    case RGN_XOR: {
      pixman_region32_t both;
      pixman_region32_init(&both);
      pixman_region32_intersect(&both, &ra, &rb);
      pixman_region32_union(&out, &ra, &rb);
      pixman_region32_subtract(&out, &out, &both);
      pixman_region32_fini(&both);
      break;
    }
  }
  d->region = RectsOf(&out);
  const int answer = Complexity(&out);
  pixman_region32_fini(&ra);
  pixman_region32_fini(&rb);
  pixman_region32_fini(&out);
  return answer;
}

int GetRgnBox(HRGN region, LPRECT box) {
  std::lock_guard lock(EngineLock());
  const auto r = FindObjectLocked(region, GdiObject::Type::Region);
  if (!r || box == nullptr) {
    SetLastError(r ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return ERROR;
  }
  *box = RECT{0, 0, 0, 0};
  // The first rectangle seeds the box, since starting from zeros would wrongly stretch it to the
  // origin. An empty region skips the loop and leaves the zero box with NULLREGION.
  for (size_t i = 0; i < r->region.size(); ++i) {
    const RECTL& q = r->region[i];
    if (i == 0) *box = RECT{q.left, q.top, q.right, q.bottom};
    box->left = std::min(box->left, q.left);
    box->top = std::min(box->top, q.top);
    box->right = std::max(box->right, q.right);
    box->bottom = std::max(box->bottom, q.bottom);
  }
  return Complexity(r->region);
}

int SelectClipRgn(HDC hdc, HRGN region) { return ExtSelectClipRgn(hdc, region, RGN_COPY); }

int ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return ERROR;
  std::lock_guard lock(EngineLock());
  std::shared_ptr<GdiObject> r;
  // A null handle is passed on as a null region, which CombineClipLocked takes only with RGN_COPY.
  // That is how SelectClipRgn(hdc, nullptr) removes the clip.
  if (region != nullptr) {
    r = FindObjectLocked(region, GdiObject::Type::Region);
    if (!r) {
      SetLastError(ERROR_INVALID_HANDLE);
      return ERROR;
    }
  }
  return CombineClipLocked(dc.draw->state, *dc.device, r ? &r->region : nullptr, mode);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  // A DC that has its own table of calls is answered by that table, and the engine's clip is not
  // touched.
  if (const auto* foreign = ForeignCalls(hdc)) return foreign->IntersectClipRect(hdc, left, top, right, bottom);
  return ClipRectCall(hdc, left, top, right, bottom, RGN_AND);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return ClipRectCall(hdc, left, top, right, bottom, RGN_DIFF);
}

int GetClipBox(HDC hdc, LPRECT box) {
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return ERROR;
  if (box == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  std::lock_guard lock(EngineLock());
  const DcState& s = dc.draw->state;
  RECTL bounds = DeviceExtent(*dc.device);
  int answer = SIMPLEREGION;
  if (!s.clip.trivial) {
    pixman_region32_t r;
    RegionFromRects(s.clip.rects, &r);
    const pixman_box32_t* e = pixman_region32_extents(&r);
    // The extents point into the region, so they are copied before it is released.
    bounds = RECTL{e->x1, e->y1, e->x2, e->y2};
    answer = Complexity(&r);
    pixman_region32_fini(&r);
  }
  // Back to logical coordinates.
  Affine inverse;
  // A transform that cannot be inverted has no logical box; the caller's rectangle is then left as
  // it was.
  if (!LogicalToDevice(s).Invert(inverse)) return ERROR;
  const double xs[4] = {double(bounds.left), double(bounds.right), double(bounds.left), double(bounds.right)};
  const double ys[4] = {double(bounds.top), double(bounds.top), double(bounds.bottom), double(bounds.bottom)};
  // All four corners go through the inverse, because under a rotation any of them may be the
  // outermost. The starting values are beyond any coordinate, so the first corner replaces them.
  double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
  for (int i = 0; i < 4; ++i) {
    const auto [x, y] = inverse.Apply(xs[i], ys[i]);
    l = std::min(l, x);
    t = std::min(t, y);
    r = std::max(r, x);
    b = std::max(b, y);
  }
  auto clamp = [](double v) { return static_cast<LONG>(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0)); };
  *box = RECT{clamp(l), clamp(t), clamp(r), clamp(b)};
  return answer;
}

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush) {
  // Opened before the brush is looked up, so a call that fails on a bad handle is recorded too.
  NoteCall note(hdc, "FillRgn");
  BrushSpec spec;
  {
    std::lock_guard lock(EngineLock());
    const auto b = FindObjectLocked(brush, GdiObject::Type::Brush);
    if (!b) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    spec = b->brush;
  }
  return PaintRegionWith(hdc, region, &spec);
}

BOOL PaintRgn(HDC hdc, HRGN region) {
  NoteCall note(hdc, "PaintRgn");
  return PaintRegionWith(hdc, region, nullptr);
}

BOOL SelectClipPath(HDC hdc, int mode) {
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  std::lock_guard lock(EngineLock());
  DcState& s = dc.draw->state;
  if (mode < RGN_AND || mode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!s.pathReady) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  // The path is used up by this call, even if combining then fails. The clear is needed because a
  // moved-from vector is not promised to be empty.
  std::vector<PathRecord> path = std::move(s.path);
  s.path.clear();
  s.pathReady = false;
  const RECTL extent = DeviceExtent(*dc.device);
  pixman_region32_t region;
  // Rasterized within the device's extent, so parts of the path beyond it do not enter the clip.
  RasterizePath(path, s.fillMode == WINDING, extent, &region);
  const std::vector<RECTL> rects = RectsOf(&region);
  pixman_region32_fini(&region);
  // Settled before the clip is combined, because afterwards the clip is no longer trivial. RGN_AND
  // on an unclipped DC amounts to RGN_COPY: the path was already cut to the extent that it would
  // be intersected with.
  const bool alone = mode == RGN_COPY || (mode == RGN_AND && s.clip.trivial);
  if (CombineClipLocked(s, *dc.device, &rects, mode == RGN_AND && s.clip.trivial ? RGN_COPY : mode) == ERROR) {
    return FALSE;
  }
  // A clip that is the path alone goes to the driver as that path.
  if (alone && !rects.empty()) s.clip.path = std::move(path);
  return TRUE;
}
