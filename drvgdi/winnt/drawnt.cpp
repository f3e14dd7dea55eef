// The device's vector drawing: paths, fills and painted regions as drawing commands, and the
// conversions of the engine's path, clip, line attribute and brush objects into graphics objects.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "brushnt.h"
#include "devicent.h"
#include "filters/watermark.h"
#include "graphics/brush.h"
#include "graphics/bundle.h"
#include "graphics/cap.h"
#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/fillmode.h"
#include "graphics/graphic.h"
#include "graphics/joint.h"
#include "graphics/paint.h"
#include "graphics/pen.h"
#include "graphics/rop.h"
#include "graphics/rpaint.h"
#include "graphics/shape.h"
#include "pathnt.h"
#include "pclxl/oldevice.h"

namespace {

// The clip rectangles that a clip of rectangles holds before it goes as a path.
constexpr ULONG kClipRectangleLimit = 100;
// The overlay's raster operation: the background leaves the page, the foreground is the device's copy.
constexpr uint16_t kOverlayBackground = 0xA000;
// This is a mix number, not a raster operation code, so it has to go through one of the mix
// conversions before it can be put into an operation.
constexpr int32_t kCopyPen = 13;

// Sorts each pair of edges, so the corners may come in either order: (10, 50, 2, 5) gives left 2,
// top 5, right 10, bottom 50. Rectangles compared with == must both come from here.
GShortRect Ordered(LONG left, LONG top, LONG right, LONG bottom) {
  return GShortRect{ClampToShort(std::min(left, right)), ClampToShort(std::min(top, bottom)),
                    ClampToShort(std::max(left, right)), ClampToShort(std::max(top, bottom))};
}

// Gives the record's points in device units. A record without a point array gives an empty list,
// whatever its count says.
std::vector<GShortPoint> DevicePoints(const PATHDATA& record) {
  std::vector<GShortPoint> points;
  if (record.pptfx == nullptr) return points;
  points.reserve(record.count);
  for (ULONG i = 0; i < record.count; ++i) {
    points.push_back(GShortPoint{FixToDevice(record.pptfx[i].x), FixToDevice(record.pptfx[i].y)});
  }
  return points;
}

// A path of one record of four points that run round an axis-aligned rectangle equal to the bounds.
bool IsRectanglePath(const GPathNT& path, const PATHDATA& record, const std::vector<GShortPoint>& p) {
  // Curves, ellipses and point counts other than four are ruled out first, because the tests below
  // index p[0] to p[3].
  if ((path.GetFlags() & PO_ELLIPSE) != 0 || (record.flags & PD_BEZIERS) != 0 || p.size() != 4) return false;
  // The first edge is vertical here, as in (0,0) (0,5) (9,5) (9,0); the next test takes the other
  // direction, as in (0,0) (9,0) (9,5) (0,5).
  const bool across = p[1].x == p[0].x && p[2].y == p[1].y && p[3].x == p[2].x && p[3].y == p[0].y;
  const bool down = p[1].y == p[0].y && p[2].x == p[1].x && p[3].y == p[2].y && p[3].x == p[0].x;
  if (!across && !down) return false;
  RECTFX bounds;
  path.GetBounds(&bounds);
  // The bounds go through the same rounding and ordering as the points, so the comparison is made
  // in device units. In either direction p[0] and p[2] are opposite corners and describe the whole
  // rectangle.
  const GShortRect box = Ordered(FixToDevice(bounds.xLeft), FixToDevice(bounds.yTop), FixToDevice(bounds.xRight),
                                 FixToDevice(bounds.yBottom));
  return Ordered(p[0].x, p[0].y, p[2].x, p[2].y) == box;
}

// One record's points as the shape of its kind (points copied into the shape).
GGraphic* ShapeOf(const PATHDATA& record, std::vector<GShortPoint>& points) {
  GPointList list{1, points.data(), points.data(), static_cast<uint32_t>(points.size())};
  // A record without points still gives a shape, with a default list in place of one built on an
  // empty vector's data.
  if (points.empty()) list = GPointList{};
  // A record that begins a subpath carries its own starting point. A later record continues from
  // the last point of the one before, and so needs the "To" form of the shape.
  const bool begins = (record.flags & PD_BEGINSUBPATH) != 0;
  if ((record.flags & PD_BEZIERS) != 0) {
    if (begins) return new GPolyBezierGraphic(list, nullptr, 0);
    return new GPolyBezierToGraphic(list, nullptr, 0);
  }
  if (begins) return new GPolyLineGraphic(list, nullptr, 0);
  return new GPolyLineToGraphic(list, nullptr, 0);
}

// Red is taken from the high end of the value: 0x00FF8000 gives red 255, green 128, blue 0. A
// COLORREF has the opposite order and is unpacked separately in MakeOverlayBrush.
GColorPaint* SolidPaint(ULONG color) {
  return new GColorPaint(new GRGBColor(static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                                       static_cast<uint8_t>(color), 255));
}

int16_t WidthOf(const LINEATTRS& la) {
  // elWidth is a union, and only the geometric flag tells whether its float or its integer member
  // is valid.
  const double width = (la.fl & LA_GEOMETRIC) != 0 ? static_cast<double>(la.elWidth.e) : la.elWidth.l;
  // The clamp comes before the cast because converting a double that LONG can't hold is undefined.
  // A width that is not finite counts as 0.
  const int16_t w = std::isfinite(width) ? ClampToShort(static_cast<LONG>(std::clamp(width, -1e9, 1e9))) : 0;
  // A width that comes out as 0 is drawn one dot wide; a geometric width of 0.4 is cut to 0 and
  // ends here as 1.
  return w == 0 ? int16_t{1} : w;
}

// Fractions are cut off and the result kept within 0 to 32767: 2.9 gives 2, 40000 gives 32767, and
// a length that is not finite gives 0.
int16_t DashOf(double length) {
  if (!std::isfinite(length)) return 0;
  return static_cast<int16_t>(std::clamp(length, 0.0, 32767.0));
}

}  // namespace

// ---- paths ----------------------------------------------------------------------------------------------

GGraphic* GDeviceNT::ConvertPath(GPathNT& path, FLONG, GGraphicBundle* bundle) {
  // The result is a plain rectangle when the whole path is one, otherwise an outer path with one
  // child path for each subpath. The bundle passes to the returned graphic, or is dropped when
  // memory runs out, so the caller must not use it afterwards.
  GCountedPtr result;
  GCountedPtr current;
  std::vector<GCountedPtr> stack;
  // Counts the subpaths begun and not yet ended. The innermost is in current, and those around it
  // wait on the stack.
  int open = 0;
  try {
    path.EnumStart();
    bool first = true;
    BOOL more = TRUE;
    do {
      PATHDATA record{0, 0, nullptr};
      more = path.Enum(&record);
      std::vector<GShortPoint> points = DevicePoints(record);
      if (first) {
        first = false;
        // When the first call reports nothing more, its record is the whole path; only then can
        // its four points stand for all of it.
        if (!more && IsRectanglePath(path, record, points)) {
          RECTFX b;
          path.GetBounds(&b);
          GShortRect box = Ordered(FixToDevice(b.xLeft), FixToDevice(b.yTop), FixToDevice(b.xRight),
                                   FixToDevice(b.yBottom));
          GGraphicBundle* owned = bundle;
          // Cleared before the handover, so that the catch block can't drop a bundle that now
          // belongs to the graphic.
          bundle = nullptr;
          return new GRectangleGraphic(box, owned, 0);
        }
        GGraphicBundle* owned = bundle;
        bundle = nullptr;
        result = GCountedPtr(new GPathGraphic(owned, 0));
      }
      // A record that arrives while no subpath is open starts one even without the begin flag, so
      // current is set before the shape is added below.
      if ((record.flags & PD_BEGINSUBPATH) != 0 || open == 0) {
        // A subpath that begins inside an open one puts the outer one aside; it is resumed when
        // the inner one ends.
        if (open > 0 && current) stack.push_back(std::move(current));
        current = GCountedPtr(new GPathGraphic(nullptr, 0));
        ++open;
      }
      current->AddChild(ShapeOf(record, points));
      // For example, with records begin, end, begin and end together, the second record moves the
      // first subpath into the result. The third opens another one, which stays in current because
      // no record follows, and is added after the loop.
      if ((record.flags & PD_ENDSUBPATH) != 0) {
        if ((record.flags & PD_CLOSEFIGURE) != 0) current.As<GPathGraphic>()->SetClosed();
        --open;
        if (!stack.empty()) {
          // The ended subpath becomes a child of the one around it, after the shapes that one
          // already holds, and later records go on with the outer one.
          GCountedPtr enclosing = std::move(stack.back());
          stack.pop_back();
          enclosing->AddChild(current.Detach());
          current = std::move(enclosing);
        } else if (more) {
          result->AddChild(current.Detach());
        }
      }
    } while (more);
    // Subpaths the records never ended are folded up from the innermost outward, so their shapes
    // still reach the result.
    while (!stack.empty()) {
      GCountedPtr enclosing = std::move(stack.back());
      stack.pop_back();
      enclosing->AddChild(current.Detach());
      current = std::move(enclosing);
    }
    // Adds the last subpath, which the loop leaves in current, or the outermost one left by the
    // folding above.
    if (current) result->AddChild(current.Detach());
    return static_cast<GGraphic*>(result.Detach());
  } catch (const std::bad_alloc&) {
    // Still set only when the failure came before the bundle was handed over.
    DropObject(bundle);
    return nullptr;
  }
}

// The common route for stroking, filling and painting. Outside an open path the graphic gets a
// bundle of its own and is submitted; inside one it is only added to that path.
BOOL GDeviceNT::DrawPath(GPathNT* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke, LINEATTRS* attributes,
                         BRUSHOBJ* fill, POINTL* brushOrigin, MIX mix, FLONG options) {
  if (CheckState(devop::kDraw) != 0 || ignoreOutput_) return TRUE;
  if (path == nullptr) return TRUE;
  const int32_t level = GetPathNesting();
  GGraphicBundle* bundle = nullptr;
  // Clip, brushes and pen are converted only at the outermost level. A graphic added to an open
  // path carries no bundle.
  if (level == 0) {
    bundle = MakeDrawingBundle(clip, fill, brushOrigin, stroke, brushOrigin, attributes, xform, mix);
    // Alternate wins if both flags are set. With neither, as when only stroking, the bundle gets
    // no fill mode.
    if ((options & FP_ALTERNATEMODE) != 0) {
      bundle->SetFillMode(new GFillMode(GFillMode::kEvenOdd, 0));
    } else if ((options & FP_WINDINGMODE) != 0) {
      bundle->SetFillMode(new GFillMode(GFillMode::kWinding, 0));
    }
  }
  GGraphic* graphic = ConvertPath(*path, options, bundle);
  if (graphic == nullptr) return TRUE;
  if (level > 0) {
    GPathGraphic* open = GetCurrentPath();
    if (open == nullptr) {
      DropObject(graphic);
      return TRUE;
    }
    // The graphic stays in the open path after this call returns, so it is made self-contained
    // before it is added. Nothing is submitted on this branch.
    graphic->MakeSelfContained();
    open->AddChild(graphic);
    return TRUE;
  }
  const int16_t error = SubmitChecked(graphic);
  // A failed submission also moves the flow to the failed state. The returned DDI_ERROR is -1 in a
  // BOOL, so a caller must compare with it; a test for nonzero can't tell it from TRUE.
  if (error != 0) {
    MapStateError(static_cast<uint16_t>(error));
    flow_.state = GDeviceFlow::kFailed;
    return static_cast<BOOL>(DDI_ERROR);
  }
  return TRUE;
}

// The missing fill brush becomes a GNoBrush in ConvertBrush, unless the overlay is on, which puts
// its own brush there.
BOOL GDeviceNT::StrokePath(GPathNT* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush, POINTL* brushOrigin,
                           LINEATTRS* attributes, MIX mix) {
  return DrawPath(path, clip, xform, brush, attributes, nullptr, brushOrigin, mix, 0);
}

// Without a stroke brush ConvertPen gives a GNoPen, and without line attributes the bundle gets no
// joint or cap.
BOOL GDeviceNT::FillPath(GPathNT* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix, FLONG options) {
  return DrawPath(path, clip, nullptr, nullptr, nullptr, brush, brushOrigin, mix, options);
}

BOOL GDeviceNT::StrokeAndFillPath(GPathNT* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke,
                                  LINEATTRS* attributes, BRUSHOBJ* fill, POINTL* brushOrigin, MIX mix, FLONG options) {
  return DrawPath(path, clip, xform, stroke, attributes, fill, brushOrigin, mix, options);
}

BOOL GDeviceNT::Paint(CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix) {
  if (CheckState(devop::kDraw) != 0 || ignoreOutput_) return TRUE;
  // The clip's own outline is the shape to fill, which is why DrawPath gets no clip below. Without
  // a clip or an outline there is nothing to paint, and the result is FALSE.
  PATHOBJ* outline = clip != nullptr ? CLIPOBJ_ppoGetPath(clip) : nullptr;
  if (outline == nullptr) return FALSE;
  GPathNT path(outline, true);
  return DrawPath(&path, nullptr, nullptr, nullptr, nullptr, brush, brushOrigin, mix, 0);
}

BOOL GDeviceNT::RealizeBrush(BRUSHOBJ* brush, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ* translation, ULONG hatch) {
  if (CheckState(devop::kRealizeBrush) != 0) return FALSE;
  return WriteRealizedBrush(brush, pattern, translation, hatch);
}

// ---- clips ----------------------------------------------------------------------------------------------

bool GDeviceNT::NeedsClipConversion(const CLIPOBJ* clip) const {
  // True only for a complex clip on a device that can't clip to a path. ConvertClip then sends
  // rectangles, however many there are.
  return clip != nullptr && clip->iDComplexity == DC_COMPLEX && !CanClipToPath();
}

namespace {

// The clip's outline as a path clip; none when it gives no path.
GClip* ClipPath(CLIPOBJ* clip) {
  PATHOBJ* outline = CLIPOBJ_ppoGetPath(clip);
  if (outline == nullptr) return nullptr;
  GPathNT path(outline, true);
  GGraphic* graphic = GDeviceNT::ConvertPath(path, 0, nullptr);
  if (graphic == nullptr) return nullptr;
  // ConvertPath gives a GRectangleGraphic for a rectangular outline, but the clip needs a path, so
  // anything else is wrapped in one as its only child.
  auto* asPath = dynamic_cast<GPathGraphic*>(graphic);
  if (asPath == nullptr) {
    asPath = new GPathGraphic(nullptr, 0);
    asPath->AddChild(graphic);
  }
  return new GClipToPath(asPath, GClip::kInside, GClip::kEvenOdd, 0);
}

// The clip's rectangles (a path clip when there are more than a limit that is not 0).
GClip* ClipRectangles(CLIPOBJ* clip, ULONG limit) {
  // The engine answers 0xFFFFFFFF when the region has more rectangles than the limit, so with a
  // limit of 100 a region of 101 goes as a path. With limit 0 this way out is closed and the
  // rectangles are always listed.
  if (CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, limit) == 0xFFFFFFFF && limit != 0) {
    return ClipPath(clip);
  }
  std::vector<GShortRect> rects;
  rects.reserve(64);
  struct {
    // The count followed by the rectangles is the layout the engine fills in. With eight to a
    // batch, 20 rectangles take three calls.
    ULONG c;
    RECTL arcl[8];
  } batch{};
  BOOL more = TRUE;
  while (more) {
    // Reset before each call, so that a call that writes nothing doesn't repeat the previous
    // batch.
    batch.c = 0;
    // FALSE means that no further batch follows, but this one may still hold rectangles, so they
    // are read before the loop ends.
    more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG*>(&batch));
    for (ULONG i = 0; i < std::min<ULONG>(batch.c, 8); ++i) {
      const RECTL& r = batch.arcl[i];
      if (rects.size() == rects.capacity()) rects.reserve(rects.size() + 64);
      rects.push_back(Ordered(r.left, r.top, r.right, r.bottom));
    }
  }
  return new GClipToRectangle(rects, GClip::kInside, GClip::kEvenOdd, 0);
}

}  // namespace

GClip* GDeviceNT::ConvertClip(CLIPOBJ* clip) {
  // A kept clip takes precedence over the one passed in. It is copied because the caller's bundle
  // takes the clip it gets, while the kept one must remain.
  if (GClip* kept = GetKeptClip()) return static_cast<GClip*>(kept->Copy());
  if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) return new GClipToPage(0);
  if (clip->iDComplexity == DC_RECT) {
    const RECTL& b = clip->rclBounds;
    return new GClipToRectangle(Ordered(b.left, b.top, b.right, b.bottom), GClip::kInside, GClip::kEvenOdd, 0);
  }
  if (clip->iDComplexity != DC_COMPLEX) return nullptr;
  // Tested before the clip's mode, since a clip given as a path must also go as rectangles when
  // the device can't take paths.
  if (NeedsClipConversion(clip)) return ClipRectangles(clip, 0);
  if (clip->iMode == TC_RECTANGLES) return ClipRectangles(clip, kClipRectangleLimit);
  if (clip->iMode == TC_PATHOBJ) return ClipPath(clip);
  // An unknown mode gives no clip object, and the bundle builders then leave the clip unset.
  return nullptr;
}

// ---- pens, caps and joints ------------------------------------------------------------------------------

double GDeviceNT::TransformScale(XFORMOBJ* xform) {
  if (xform == nullptr) return 1.0;
  XFORML m{};
  if (XFORMOBJ_iGetXform(xform, &m) == DDI_ERROR) return 1.0;
  // The root of the determinant's size is one average scale for both axes: scales of 2 and 8 give
  // 4, and a pure rotation or mirroring gives 1.
  const double determinant = static_cast<double>(m.eM11) * m.eM22 - static_cast<double>(m.eM12) * m.eM21;
  const double scale = std::sqrt(std::fabs(determinant));
  // A transform that flattens everything has scale 0, which would wipe out widths and dashes, so 1
  // is used instead.
  return std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

GPen* GDeviceNT::MakePen(GPaint* paint, const LINEATTRS* given, int xResolution, int yResolution,
                         double geometricScale) {
  // No paint means no pen at all, while paint without attributes gives a solid line one dot wide.
  if (paint == nullptr) return new GNoPen();
  if (given == nullptr) return new GPen(1, paint, 0);
  // A geometric pen in device units: its width and dashes through the scale, rounded to whole dots.
  LINEATTRS scaled;
  // Holds the scaled dash lengths that scaled.pstyle points to, so it must live as long as la is
  // read.
  std::vector<FLOAT_LONG> style;
  const LINEATTRS* la = given;
  // Only geometric pens go through the scale; cosmetic ones are measured in device units already.
  if ((given->fl & LA_GEOMETRIC) != 0 && geometricScale != 1.0 && std::isfinite(geometricScale)) {
    scaled = *given;
    auto through = [geometricScale](FLOATL v) {
      // Halves go to the even number in the default rounding mode: a width of 3 at scale 1.5 is
      // 4.5 and becomes 4.
      const double d = std::nearbyint(static_cast<double>(v) * geometricScale);
      return static_cast<FLOATL>(std::isfinite(d) ? std::clamp(d, -1e9, 1e9) : 0.0);
    };
    scaled.elWidth.e = through(given->elWidth.e);
    if (given->pstyle != nullptr && given->cstyle != 0) {
      // The entries are copied before scaling because the array belongs to the caller.
      style.assign(given->pstyle, given->pstyle + given->cstyle);
      for (FLOAT_LONG& entry : style) entry.e = through(entry.e);
      scaled.pstyle = style.data();
    }
    la = &scaled;
  }
  const bool geometric = (la->fl & LA_GEOMETRIC) != 0;
  const bool styled = la->pstyle != nullptr && la->cstyle != 0;
  if (!styled && (la->fl & LA_ALTERNATE) == 0) return new GPen(WidthOf(*la), paint, 0);
  // An alternate cosmetic pen has every other dot set, which a single dash entry of 1 describes.
  // This comes before the style array is used, so the flag wins over any style given.
  if (!geometric && (la->fl & LA_ALTERNATE) != 0) {
    auto dash = std::make_unique<int16_t[]>(1);
    dash[0] = 1;
    return new GDashedPen(std::move(dash), 1, WidthOf(*la), paint, 0, 0);
  }
  if (!styled) return new GPen(WidthOf(*la), paint, 0);
  const ULONG count = la->cstyle;
  auto dashes = std::make_unique<int16_t[]>(count);
  int16_t width = 1;
  if (geometric) {
    for (ULONG i = 0; i < count; ++i) dashes[i] = DashOf(la->pstyle[i].e);
    width = WidthOf(*la);
  } else {
    // Cosmetic style entries count units of a fiftieth of an inch, taken from the average
    // resolution: at 600 by 600 a unit is 12 dots, and an entry of 3 becomes 36. The width stays 1
    // here.
    const int unit = ((xResolution + yResolution) / 2) / 50;
    for (ULONG i = 0; i < count; ++i) dashes[i] = DashOf(static_cast<double>(la->pstyle[i].l) * unit);
  }
  int16_t offset = 0;
  if ((la->fl & LA_STARTGAP) != 0) {
    // A style that starts with a gap is turned so that its last entry comes first, and the offset
    // then skips that entry: 10, 20, 30, 40 becomes 40, 10, 20, 30 with offset 40, so the line
    // still begins with the gap of 10.
    std::rotate(dashes.get(), dashes.get() + count - 1, dashes.get() + count);
    offset = dashes[0];
  }
  return new GDashedPen(std::move(dashes), count, width, paint, offset, 0);
}

// Brush origin and mix play no part in the pen. A null brush leaves the paint null, which MakePen
// turns into a GNoPen.
GPen* GDeviceNT::ConvertPen(BRUSHOBJ* brush, POINTL*, MIX, LINEATTRS* attributes, XFORMOBJ* xform) {
  GPaint* paint = brush != nullptr ? MakePaint(brush) : nullptr;
  GDevModeNT* dm = GetDevModeObject();
  const int x = dm != nullptr ? dm->GetXResolution() : 0;
  const int y = dm != nullptr ? dm->GetYResolution() : 0;
  return MakePen(paint, attributes, x, y, TransformScale(xform));
}

GJoint* GDeviceNT::ConvertJoint(const LINEATTRS* la) {
  // Null attributes mean that nothing is stroked, and the bundle then gets no joint.
  if (la == nullptr) return nullptr;
  switch (la->iJoin) {
    case JOIN_ROUND: return new GJoint(GJoint::kRound, 0);
    case JOIN_BEVEL: return new GJoint(GJoint::kBevel, 0);
    case JOIN_MITER: return new GMiterJoint(la->eMiterLimit, 0);
    default: return new GJoint(GJoint::kNone, 0);
  }
}

GCap* GDeviceNT::ConvertCap(const LINEATTRS* la) {
  if (la == nullptr) return nullptr;
  switch (la->iEndCap) {
    case ENDCAP_SQUARE: return new GCap(GCap::kSquare, 0);
    case ENDCAP_ROUND: return new GCap(GCap::kRound, 0);
    default: return new GCap(GCap::kButt, 0);
  }
}

// ---- brushes and paints ---------------------------------------------------------------------------------

GPaint* GDeviceNT::MakePaint(BRUSHOBJ* brush) {
  if (brush == nullptr) return nullptr;
  // 0xFFFFFFFF marks a brush that has no solid colour and must be drawn from its realized pattern.
  if (brush->iSolidColor != 0xFFFFFFFF) return SolidPaint(brush->iSolidColor);
  // An existing realization is reused; otherwise the engine is asked for one, which may call back
  // into the driver to realize the brush.
  const void* realized = brush->pvRbrush != nullptr ? brush->pvRbrush : BRUSHOBJ_pvGetRbrush(brush);
  return MakeRasterPaint(realized);
}

GPaint* GDeviceNT::MakeTextPaint(BRUSHOBJ* brush, bool textAsBlack) {
  // White text keeps its colour, as it would otherwise turn visible or cover what it should leave
  // clear; the mask ignores the high byte. Pattern brushes are not affected.
  if (brush != nullptr && brush->iSolidColor != 0xFFFFFFFF && textAsBlack &&
      (brush->iSolidColor & 0xFFFFFF) != 0xFFFFFF) {
    return SolidPaint(0);
  }
  return MakePaint(brush);
}

GBrush* GDeviceNT::MakeOverlayBrush(COLORREF color) {
  // A COLORREF has red in its low byte: 0x000000FF is pure red.
  const GRGBColor rgb(static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color >> 16),
                      255);
  return new GBrush(new GRasterPaint(MakeHalftonePatternBitmap(rgb), 0, 0), 0);
}

GBrush* GDeviceNT::ConvertBrush(BRUSHOBJ* brush, POINTL*, MIX) {
  // The overlay colour replaces the brush, even a null one, so the given brush is never looked at
  // while the overlay is on.
  if (overlay_) return MakeOverlayBrush(overlayColor_);
  if (GPaint* paint = MakePaint(brush)) return new GBrush(paint, 0);
  return new GNoBrush();
}

GBrush* GDeviceNT::ConvertTextBrush(BRUSHOBJ* brush, POINTL*, MIX) {
  if (overlay_) return MakeOverlayBrush(overlayColor_);
  if (GPaint* paint = MakeTextPaint(brush)) return new GBrush(paint, 0);
  return new GNoBrush();
}

// ---- bundles and raster operations ----------------------------------------------------------------------

GRasterOperation* GDeviceNT::MakeRasterOperation(MIX mix) {
  // The low byte of a mix is for the foreground and the next one for the background, and the code
  // keeps that order: 0x070D puts the result for 7 in the high byte and the result for 13 in the
  // low one.
  const uint16_t code = static_cast<uint16_t>((MixToRop((mix >> 8) & 0xFF) << 8) | MixToRop(mix & 0xFF));
  return new GRasterOperation(code, GRasterOperation::kTransparency, 0);
}

GRasterOperation* GDeviceNT::MakeDeviceRasterOperation(MIX mix) {
  // A back end of this kind has its own mapping from mix to operation; any other, or none, falls
  // back to the common table.
  auto* backEnd = dynamic_cast<GPDLDevice*>(GetBackEnd());
  if (backEnd == nullptr) return MakeRasterOperation(mix);
  const uint16_t code = static_cast<uint16_t>((backEnd->MixModeToRop3(static_cast<int32_t>((mix >> 8) & 0xFF)) << 8) |
                                              backEnd->MixModeToRop3(static_cast<int32_t>(mix & 0xFF)));
  return new GRasterOperation(code, GRasterOperation::kTransparency, 0);
}

GRasterOperation* GDeviceNT::MakeRasterOperationFromRop(uint16_t code) {
  return new GRasterOperation(code, GRasterOperation::kTransparency, 0);
}

namespace {

GRasterOperation* OverlayRasterOperation(GDeviceNT& device) {
  auto* backEnd = dynamic_cast<GPDLDevice*>(device.GetBackEnd());
  const uint8_t copy = backEnd != nullptr ? backEnd->MixModeToRop3(kCopyPen) : MixToRop(kCopyPen);
  // The two parts can simply be joined, because the constant's low byte is zero and copy fills
  // only that byte.
  return new GRasterOperation(static_cast<uint16_t>(kOverlayBackground | copy), GRasterOperation::kTransparency, 0);
}

}  // namespace

GGraphicBundle* GDeviceNT::MakeDrawingBundle(CLIPOBJ* clip, BRUSHOBJ* fill, POINTL* fillOrigin, BRUSHOBJ* stroke,
                                             POINTL* strokeOrigin, LINEATTRS* attributes, XFORMOBJ* xform, MIX mix) {
  // The caller owns the bundle. Parts that convert to null are left unset rather than set to null.
  auto* bundle = new GGraphicBundle();
  if (GClip* c = ConvertClip(clip)) bundle->SetClip(c);
  if (GBrush* b = ConvertBrush(fill, fillOrigin, mix)) bundle->SetBrush(b);
  if (GPen* p = ConvertPen(stroke, strokeOrigin, mix, attributes, xform)) bundle->SetPen(p);
  if (GJoint* j = ConvertJoint(attributes)) bundle->SetJoint(j);
  if (GCap* c = ConvertCap(attributes)) bundle->SetCap(c);
  // The overlay's operation replaces the mix. Otherwise a mix of 0xFFFF means that none was given,
  // and the bundle gets no raster operation.
  if (overlay_) {
    bundle->SetRasterOperation(OverlayRasterOperation(*this));
  } else if (mix != 0xFFFF) {
    bundle->SetRasterOperation(MakeRasterOperation(mix));
  }
  return bundle;
}

GGraphicBundle* GDeviceNT::MakeFillBundle(CLIPOBJ* clip, BRUSHOBJ* brush) {
  auto* bundle = new GGraphicBundle();
  if (GClip* c = ConvertClip(clip)) bundle->SetClip(c);
  // Uses the text brush conversion and sets no pen, joint or cap; there is no mix either, so only
  // the overlay sets a raster operation.
  if (GBrush* b = ConvertTextBrush(brush, nullptr, 0xFFFF)) bundle->SetBrush(b);
  if (overlay_) bundle->SetRasterOperation(OverlayRasterOperation(*this));
  return bundle;
}

ULONG GDeviceNT::MapPaletteIndex(const std::vector<ULONG>& table, ULONG index) {
  // Without a table the index is already the colour. With one, an index past its end gives white:
  // in a table of 16, index 20 gives 0xFFFFFF.
  if (table.empty()) return index;
  return index < table.size() ? table[index] : 0xFFFFFF;
}

int GDeviceNT::GetPathLevel(const void*) const { return GetPathNesting(); }

bool GDeviceNT::IsClosedRenderMode(const void* info) {
  if (info == nullptr) return false;
  int16_t mode = 0;
  // Copied bytewise, so the data needs no particular alignment, but at least two bytes must be
  // readable.
  std::memcpy(&mode, info, sizeof mode);
  return mode == 2;
}
