// Vector drawing and the graphics state of the PCL XL back-end: shapes and paths as PCL XL paths, relative
// point runs, clipping, pen and brush sources, line attributes, raster operations and the page transform.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/attrib.h"
#include "core/coloropt.h"
#include "core/enumattr.h"
#include "core/valattr.h"
#include "graphics/brush.h"
#include "graphics/cap.h"
#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/fillmode.h"
#include "graphics/graphic.h"
#include "graphics/gray.h"
#include "graphics/joint.h"
#include "graphics/paint.h"
#include "graphics/pen.h"
#include "graphics/rop.h"
#include "graphics/shape.h"
#include "graphics/transform.h"
#include "pclxl/ostrel.h"
#include "pclxl/xlops.h"

namespace {

// The graphics library's polyline, polyline-to, poly-Bezier-to and ellipse commands are shapes with no
// fields of their own, derived from GShapeGraphic alone; the back-end only sees their declarations, so it
// reaches the shape part through the object's address.
template <typename Command>
GShapeGraphic* ShapeOf(Command* command) {
  // The cast through void* adjusts no address, so it holds only while the shape part lies at the
  // start of the command. A second base class placed ahead of GShapeGraphic would make the pointer
  // wrong.
  return static_cast<GShapeGraphic*>(static_cast<void*>(command));
}

// The grey level the job's grey routine gives a colour.
uint8_t GrayOf(const GRGBColor& color) {
  return static_cast<uint8_t>(GGrayConverter::GrayLuminance(color.GetRed(), color.GetGreen(), color.GetBlue()) &
                              0xFF);
}

// The operators that make a colour the pen's or the brush's source.
struct ColorSourceOps {
  void (*rgb)(XLStream* s, const uint8_t* rgb, uint16_t count);
  void (*gray)(XLStream* s, uint8_t grayLevel);
};
constexpr ColorSourceOps kPenSource{&XLOpSetPenSourceRGB, &XLOpSetPenSourceGray};
constexpr ColorSourceOps kBrushSource{&XLOpSetBrushSourceRGB, &XLOpSetBrushSourceGray};

// The paint's colour as the source, in RGB with colour output, else as its grey level; a paint without a
// colour writes nothing.
void WriteColorSource(XLStream* s, GColorPaint* paint, bool colour, const ColorSourceOps& ops) {
  const GColor* color = paint->GetColor();
  if (color == nullptr) return;
  const GRGBColor rgb = color->AsRGBColor();
  if (colour) {
    const uint8_t bytes[3] = {rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue()};
    // The colour space is set before the source, since the source's values are read in the space
    // then current.
    XLOpSetColorSpace(s, XLColorSpace::RGB);
    ops.rgb(s, bytes, 3);
  } else {
    XLOpSetColorSpace(s, XLColorSpace::Gray);
    ops.gray(s, GrayOf(rgb));
  }
}

// The most points one run may carry: its point count is a 16-bit value.
constexpr int32_t kMaxRunPoints = 32767;
// Points of small steps in a row from which a run of byte points pays.
constexpr int32_t kNarrowRunPoints = 6;

// A displacement, from the point before for lines and from the start of the curve for curves. It
// is held in 32 bits because two 16-bit coordinates can lie up to 65535 apart.
struct Step {
  int32_t dx;
  int32_t dy;
};

bool IsSmall(const Step& s) { return s.dx >= -127 && s.dx <= 127 && s.dy >= -127 && s.dy <= 127; }

// Writes units [first, last) of the steps (unit points each) as LineRelPath or BezierRelPath runs of the
// point type, several runs when the points pass the 16-bit count.
void WriteRun(XLStream* s, bool curves, const std::vector<Step>& steps, int32_t unit, int32_t first, int32_t last,
              XLDataType point_type) {
  // Dividing by the unit keeps a curve's three points in one run: 32767 / 3 gives 10922 curves, or
  // 32766 points. 40000 line steps go as a run of 32767 and one of 7233.
  const int32_t max_units = kMaxRunPoints / unit;
  while (first < last) {
    const int32_t units = last - first < max_units ? last - first : max_units;
    const int32_t points = units * unit;
    if (curves) {
      XLOpBezierRelPathPoints(s, static_cast<uint16_t>(points), point_type);
    } else {
      XLOpLineRelPathPoints(s, static_cast<uint16_t>(points), point_type);
    }
    // The length has to equal the bytes written below, two for a byte point and four for a 16-bit
    // one, or the printer would lose its place in the stream. Six byte points announce 12.
    XLWriteDataLength(s, static_cast<uint32_t>(points) * (point_type == XLDataType::SByte ? 2 : 4));
    for (int32_t i = first * unit; i < (first + units) * unit; ++i) {
      const Step& p = steps[static_cast<size_t>(i)];
      if (point_type == XLDataType::SByte) {
        XLWriteRawByte(s, static_cast<uint8_t>(static_cast<int8_t>(p.dx)));
        XLWriteRawByte(s, static_cast<uint8_t>(static_cast<int8_t>(p.dy)));
      } else {
        XLWriteRawUInt16(s, static_cast<uint16_t>(p.dx));
        XLWriteRawUInt16(s, static_cast<uint16_t>(p.dy));
      }
    }
    first += units;
  }
}

// Sends displacements in runs: 16-bit points by default, byte points for stretches of small units long
// enough to pay. A unit is one point (lines) or a group of three (curves).
void WriteRelativeRuns(XLStream* s, bool curves, const std::vector<Step>& steps) {
  const int32_t unit = curves ? 3 : 1;
  const int32_t count = static_cast<int32_t>(steps.size()) / unit;
  auto small = [&](int32_t u) {
    for (int32_t k = 0; k < unit; ++k) {
      if (!IsSmall(steps[static_cast<size_t>(u * unit + k)])) return false;
    }
    return true;
  };
  // The loop is in one of two modes. In wide mode the units from start on wait for a 16-bit run
  // while small ones are being counted; in narrow mode they wait for a byte run. A run is written
  // when the mode changes, and the last one after the loop.
  bool narrow = false;
  int32_t start = 0;         // first unit of the pending run
  int32_t small_start = -1;  // first unit of the small units being counted in wide mode
  int32_t u = 0;
  while (u < count) {
    if (narrow) {
      if (small(u)) {
        ++u;
        continue;
      }
      // A large unit ends the byte run. u is not advanced, so wide mode judges the same unit and
      // it opens the next run.
      WriteRun(s, curves, steps, unit, start, u, XLDataType::SByte);
      narrow = false;
      start = u;
      small_start = -1;
      continue;  // the unit is taken again in wide mode
    }
    if (!small(u)) {
      small_start = -1;
    } else {
      if (small_start < 0) small_start = u;
      // Lines with small steps from 4 to 9 switch at step 9, when the count reaches 6: steps 0 to
      // 3 go out as 16-bit points and the byte run starts at 4. For curves two small groups in a
      // row suffice.
      if ((u - small_start + 1) * unit >= kNarrowRunPoints) {
        WriteRun(s, curves, steps, unit, start, small_start, XLDataType::SInt16);
        narrow = true;
        start = small_start;
        small_start = -1;
      }
    }
    ++u;
  }
  // This holds only for an empty list, as start otherwise stays on a unit that has not been
  // written.
  if (start >= count) return;
  if (narrow) {
    WriteRun(s, curves, steps, unit, start, count, XLDataType::SByte);
  } else if (small_start == 0 && count >= 2) {
    // Here the whole list is small yet below the threshold, as with four line steps, and byte
    // points still halve the data. A single unit goes the wide way below.
    WriteRun(s, curves, steps, unit, start, count, XLDataType::SByte);
  } else {
    WriteRun(s, curves, steps, unit, start, count, XLDataType::SInt16);
  }
}

// SetClipMode from a clip's winding flag (none when it is not given); the clip region from its exterior
// flag.
void WriteClipMode(XLStream* s, const GClip& clip) {
  if (clip.GetWinding() == GClip::kEvenOdd) XLOpSetClipMode(s, XLClipMode::EvenOdd);
  if (clip.GetWinding() == GClip::kWinding) XLOpSetClipMode(s, XLClipMode::NonZeroWinding);
}
XLClipRegion ClipRegion(const GClip& clip) {
  return clip.GetExterior() == GClip::kOutside ? XLClipRegion::Exterior : XLClipRegion::Interior;
}

// A colour attribute's device value as a vendor-unique command with one byte.
void WriteVendorByte(XLStream* s, uint16_t function, uint8_t value) {
  XLOpVendorUniqueByte(s, function, value);
}

XLBox16 Box16(const GShortRect& r) { return {r.left, r.top, r.right, r.bottom}; }
XLPoint16 Point16(const GShortPoint& p) { return {p.x, p.y}; }

// The first non-zero of two results.
int16_t Either(int16_t first, int16_t second) { return first != 0 ? first : second; }

constexpr uint16_t kVUColorMap = 0x1001;
constexpr uint16_t kVUHalftone = 0x1002;

}  // namespace

// ---- painting -------------------------------------------------------------------------------------------

namespace {
bool Fills(GOstrelPaintKind kind) { return kind == GOstrelPaintKind::kColor || kind == GOstrelPaintKind::kPattern; }
}  // namespace

bool GOstrel::BrushFills() const { return Fills(brush_kind_); }

bool GOstrel::PaintFills() const {
  // The brush decides, and the pen is asked just when the brush is kNone: a colour pen without a
  // brush counts as painting, whereas a brush of some further kind does not, whatever the pen.
  return Fills(brush_kind_) || (brush_kind_ == GOstrelPaintKind::kNone && Fills(pen_kind_));
}

// Paints the path built so far. With transparent_ at 1 the printer stands in transparent modes, so
// a colour or pattern is made opaque for this one step and the modes are put back. With 0, as
// VisitRasterOperation sets it, they are opaque already.
void GOstrel::WritePaintStep() {
  XLStream* s = stream_.get();
  const bool opaque = transparent_ == 1 && PaintFills();
  if (opaque) {
    XLOpSetPatternTxMode(s, XLTxMode::Opaque);
    XLOpSetSourceTxMode(s, XLTxMode::Opaque);
  }
  XLOpPaintPath(s);
  if (opaque) {
    XLOpSetPatternTxMode(s, XLTxMode::Transparent);
    XLOpSetSourceTxMode(s, XLTxMode::Transparent);
  }
}

// ---- figures given by a box -----------------------------------------------------------------------------

int16_t GOstrel::DrawRectangle(GRectangleGraphic* graphic) {
  XLStream* s = stream_.get();
  // The figures below share this scheme: outside a path a figure starts its own and paints it at
  // once; inside one it adds its outline and leaves the painting to the function that raised
  // path_depth_.
  const bool top = !IsBuildingPath();
  if (top) XLOpNewPath(s);
  const GShortRect box = graphic->GetBoundingBox();
  if (box.right != box.left && box.bottom != box.top) {
    XLOpRectanglePath_SInt16(s, Box16(box));
    // Later relative runs are measured from current_point_, so a figure records where it leaves
    // off, here the box's top left corner.
    current_point_ = {box.left, box.top};
    if (top) WritePaintStep();
  }
  return TakeStreamError();
}

int16_t GOstrel::DrawEllipseShape(GShapeGraphic* shape) {
  XLStream* s = stream_.get();
  const bool top = !IsBuildingPath();
  if (top) XLOpNewPath(s);
  const GShortRect box = shape->GetBoundingBox();
  XLOpEllipsePath_SInt16(s, Box16(box));
  current_point_ = {box.left, box.top};
  if (top) WritePaintStep();
  return TakeStreamError();
}

int16_t GOstrel::DrawEllipse(GEllipseGraphic* graphic) { return DrawEllipseShape(ShapeOf(graphic)); }

int16_t GOstrel::DrawRoundRectangle(GGraphic* graphic) {
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  if (shape == nullptr) return 0;
  XLStream* s = stream_.get();
  const bool top = !IsBuildingPath();
  if (top) XLOpNewPath(s);
  const GShortRect box = shape->GetBoundingBox();
  const GShortSize corner = shape->GetCornerSize();
  XLOpRoundRectanglePath_SInt16(s, Box16(box), static_cast<uint16_t>(corner.width),
                                static_cast<uint16_t>(corner.height));
  current_point_ = {box.left, box.top};
  if (top) WritePaintStep();
  return TakeStreamError();
}

int16_t GOstrel::DrawArc(GGraphic* graphic) {
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  if (shape == nullptr) return 0;
  XLStream* s = stream_.get();
  const bool top = !IsBuildingPath();
  if (top) XLOpNewPath(s);
  const GShortRect box = shape->GetBoundingBox();
  const GShortPoint start = shape->GetStartPoint();
  const GShortPoint end = shape->GetEndPoint();
  XLOpArcPath_SInt16(s, Box16(box), Point16(start), Point16(end),
                     shape->GetMode() != 0 ? XLArcDirection::CounterClockwise : XLArcDirection::Clockwise);
  // The arc ends where the ray from the box's centre towards the end point meets the ellipse.
  const double left = box.left, top_edge = box.top, right = box.right, bottom = box.bottom;
  const double cx = (left + right) / 2, cy = (top_edge + bottom) / 2;
  const double rx = std::fabs(right - left) / 2, ry = std::fabs(bottom - top_edge) / 2;
  const double dx = end.x - cx, dy = end.y - cy;
  current_point_ = end;
  // The division needs a box with both extents and an end point off the centre; otherwise
  // current_point_ stays at the end point as given.
  if (rx > 0 && ry > 0 && (dx != 0 || dy != 0)) {
    // t shortens or lengthens the ray to reach the ellipse. For a box from (0, 0) to (200, 100)
    // and the end point (300, 50), dx is 200 and rx 100, so t is 0.5 and the arc ends at (200,
    // 50).
    const double t = 1.0 / std::sqrt((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry));
    current_point_ = {static_cast<int16_t>(std::lround(cx + t * dx)), static_cast<int16_t>(std::lround(cy + t * dy))};
  }
  if (top) WritePaintStep();
  return TakeStreamError();
}

// Chords and pies: the bounding box and the two end points, swapped when the shape runs the other way.
int16_t GOstrel::DrawBoxWithEnds(GGraphic* graphic, BoxWithEndsOperator op) {
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  if (shape == nullptr) return 0;
  XLStream* s = stream_.get();
  const bool top = !IsBuildingPath();
  if (top) XLOpNewPath(s);
  const GShortRect box = shape->GetBoundingBox();
  GShortPoint a = shape->GetStartPoint(), b = shape->GetEndPoint();
  // The chord and pie operators are given no direction, unlike the arc's, so the other direction
  // is had by exchanging the ends. Mode 0 is the one DrawArc sends as clockwise.
  if (shape->GetMode() == 0) std::swap(a, b);
  op(s, Box16(box), Point16(a), Point16(b));
  current_point_ = {box.left, box.top};
  if (top) WritePaintStep();
  return TakeStreamError();
}

int16_t GOstrel::DrawChord(GGraphic* graphic) { return DrawBoxWithEnds(graphic, &XLOpChordPath_SInt16); }

int16_t GOstrel::DrawPie(GGraphic* graphic) { return DrawBoxWithEnds(graphic, &XLOpPiePath_SInt16); }

// ---- point lists ------------------------------------------------------------------------------------------

int16_t GOstrel::DrawPolylineToShape(GShapeGraphic* shape) {
  XLStream* s = stream_.get();
  const uint32_t count = shape->GetPointCount();
  if (count > 0) {
    std::vector<Step> steps(count);
    // The first step starts at current_point_, which must therefore match the printer's cursor.
    // From (10, 10), the points (15, 10) and (15, 30) become the steps (5, 0) and (0, 20).
    GShortPoint previous = current_point_;
    for (uint32_t i = 0; i < count; ++i) {
      const GShortPoint p = shape->GetPoint(i);
      steps[i] = {int32_t{p.x} - previous.x, int32_t{p.y} - previous.y};
      previous = p;
    }
    WriteRelativeRuns(s, false, steps);
    current_point_ = previous;
  }
  if (!IsBuildingPath()) WritePaintStep();
  return TakeStreamError();
}

int16_t GOstrel::DrawPolyBezierToShape(GShapeGraphic* shape) {
  XLStream* s = stream_.get();
  const uint32_t count = shape->GetPointCount();
  const uint32_t groups = count / 3;
  if (groups > 0) {
    std::vector<Step> steps(static_cast<size_t>(groups) * 3);
    GShortPoint base = current_point_;
    for (uint32_t g = 0; g < groups; ++g) {
      for (uint32_t k = 0; k < 3; ++k) {
        const GShortPoint p = shape->GetPoint(g * 3 + k);
        // The three points of a curve are taken from the curve's start, not from one another. From
        // (30, 10), the points (40, 10), (50, 20) and (60, 20) give (10, 0), (20, 10) and (30,
        // 10), and the next curve starts at (60, 20).
        steps[g * 3 + k] = {int32_t{p.x} - base.x, int32_t{p.y} - base.y};
      }
      base = shape->GetPoint(g * 3 + 2);
    }
    WriteRelativeRuns(s, true, steps);
    current_point_ = base;
  }
  // Points short of a whole curve are still drawn, in absolute coordinates: of 7 points the last
  // becomes a line, and of 8 the last two become a curve whose first point serves as both control
  // points.
  const uint32_t left_over = count - groups * 3;
  if (left_over == 1) {
    const GShortPoint p = shape->GetPoint(groups * 3);
    XLOpLinePath_SInt16(s, p.x, p.y);
  } else if (left_over == 2) {
    const GShortPoint c = shape->GetPoint(groups * 3), e = shape->GetPoint(groups * 3 + 1);
    XLOpBezierPath_SInt16(s, Point16(c), Point16(c), Point16(e));
  }
  if (!IsBuildingPath()) WritePaintStep();
  return TakeStreamError();
}

int16_t GOstrel::DrawPolylineTo(GPolyLineToGraphic* graphic) { return DrawPolylineToShape(ShapeOf(graphic)); }
int16_t GOstrel::DrawPolyBezierTo(GPolyBezierToGraphic* graphic) { return DrawPolyBezierToShape(ShapeOf(graphic)); }

int16_t GOstrel::DrawOpenShape(GShapeGraphic* shape, int16_t (GOstrel::*drawTo)(GShapeGraphic*)) {
  XLStream* s = stream_.get();
  const bool top = !IsBuildingPath();
  if (top) XLOpNewPath(s);
  int16_t result = 0;
  if (shape->GetPointCount() > 0) {
    const GShortPoint start = shape->GetStartPoint();
    XLOpSetCursor_SInt16(s, start.x, start.y);
    current_point_ = start;
    // Raised so that drawTo adds to this path without painting it. It must be lowered again before
    // the function returns, or later figures would take themselves for parts of a path.
    ++path_depth_;
    result = (this->*drawTo)(shape);
    --path_depth_;
  }
  if (top) WritePaintStep();
  return Either(result, TakeStreamError());
}

int16_t GOstrel::DrawPolylineShape(GShapeGraphic* shape) {
  return DrawOpenShape(shape, &GOstrel::DrawPolylineToShape);
}

int16_t GOstrel::DrawPolyline(GPolyLineGraphic* graphic) { return DrawPolylineShape(ShapeOf(graphic)); }

int16_t GOstrel::DrawPolyBezier(GPolyBezierGraphic* graphic) {
  return DrawOpenShape(graphic, &GOstrel::DrawPolyBezierToShape);
}

int16_t GOstrel::DrawPolygon(GPolygonGraphic* graphic) {
  XLStream* s = stream_.get();
  const bool top = !IsBuildingPath();
  if (top) XLOpNewPath(s);
  const uint32_t count = graphic->GetPointCount();
  if (count > 0) {
    const GShortPoint first = graphic->GetPoint(0);
    XLOpSetCursor_SInt16(s, first.x, first.y);
    std::vector<Step> steps(count);
    // previous starts as the first vertex and the loop at index 0, so the first step is (0, 0): a
    // triangle sends three steps, and CloseSubPath draws its third side.
    GShortPoint previous = first;
    for (uint32_t i = 0; i < count; ++i) {
      const GShortPoint p = graphic->GetPoint(i);
      steps[i] = {int32_t{p.x} - previous.x, int32_t{p.y} - previous.y};
      previous = p;
    }
    WriteRelativeRuns(s, false, steps);
    XLOpCloseSubPath(s);
    current_point_ = previous;
  }
  if (top) WritePaintStep();
  return TakeStreamError();
}

// ---- paths ------------------------------------------------------------------------------------------------

int16_t GOstrel::DrawPath(GPathGraphic* graphic) {
  XLStream* s = stream_.get();
  if (!IsBuildingPath()) XLOpNewPath(s);
  ++path_depth_;
  int16_t result = 0;
  for (uint32_t i = 0; i < graphic->Children().GetCount(); ++i) {
    auto* element = dynamic_cast<GCommand*>(graphic->Children().ChildAt(i));
    if (element != nullptr) result = Either(result, element->PlayOn(*this));
  }
  --path_depth_;
  // With the depth lowered, this tells a path inside another, which is at most closed, from an
  // outermost one, which is painted. A path played for VisitClipToPath must stay unpainted,
  // because SetClipReplace takes it up afterwards.
  if (IsBuildingPath()) {
    if (graphic->IsClosed() != 0) XLOpCloseSubPath(s);
  } else if (!IsDefiningClipPath()) {
    WritePaintStep();
  }
  return Either(result, TakeStreamError());
}

// ---- scan lines -------------------------------------------------------------------------------------------

int16_t GOstrel::BeginScan(GGraphic*) {
  XLStream* s = stream_.get();
  in_scan_ = 1;
  // EndScan makes the same test to undo this, so neither the brush kind nor transparent_ may
  // change between the two calls; otherwise the modes would be left opaque or be altered without
  // need.
  if (BrushFills() && transparent_ == 1) {
    XLOpSetPatternTxMode(s, XLTxMode::Opaque);
    XLOpSetSourceTxMode(s, XLTxMode::Opaque);
  }
  XLOpBeginScan(s);
  return TakeStreamError();
}

int16_t GOstrel::DrawScanLine(GGraphic* graphic) {
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  if (shape == nullptr) return 0;
  const uint32_t n = shape->GetPointCount();
  // Each point after the first holds a span from x = its x to x = its y on the line of the first's y.
  if (n < 2 || n - 1 > 0xFFFF) return TakeStreamError();
  XLStream* s = stream_.get();
  const GShortPoint p0 = shape->GetPoint(0), p1 = shape->GetPoint(1);
  XLOpScanLineRel(s, static_cast<uint16_t>(p0.y), static_cast<uint16_t>(p1.x), static_cast<uint16_t>(n - 1));
  int32_t previous_end = p1.x;
  for (uint32_t i = 1; i < n; ++i) {
    const GShortPoint p = shape->GetPoint(i);
    XLWriteRawUInt16(s, static_cast<uint16_t>(p.x - previous_end));
    XLWriteRawUInt16(s, static_cast<uint16_t>(p.y - p.x));
    previous_end = p.y;
  }
  return TakeStreamError();
}

int16_t GOstrel::EndScan(GGraphic*) {
  XLStream* s = stream_.get();
  in_scan_ = 0;
  XLOpEndScan(s);
  if (BrushFills() && transparent_ == 1) {
    XLOpSetPatternTxMode(s, XLTxMode::Transparent);
    XLOpSetSourceTxMode(s, XLTxMode::Transparent);
  }
  return TakeStreamError();
}

// ---- pen, brush and line attributes -------------------------------------------------------------------------

int16_t GOstrel::VisitBrush(GBrush* attribute) {
  int16_t result = 0;
  // A colour paint calls back into VisitColorPaintAsBrush, which sets brush_kind_ and writes the
  // source. A brush without a paint leaves both as they were.
  if (GPaint* paint = attribute->GetPaint()) result = paint->AcceptAsBrush(*this);
  attribute->SetChanged(0);
  return Either(result, TakeStreamError());
}

int16_t GOstrel::VisitNoBrush(GNoBrush* attribute) {
  brush_kind_ = GOstrelPaintKind::kNone;
  XLOpSetBrushSourceNull(stream_.get());
  attribute->SetChanged(0);
  return TakeStreamError();
}

int16_t GOstrel::VisitPen(GPen* attribute) {
  XLStream* s = stream_.get();
  // A dash pattern stays in force at the printer until it is replaced, so a plain pen has to
  // cancel that of an earlier dashed one.
  XLOpSetLineDashSolid(s);
  XLOpSetPenWidth(s, static_cast<uint16_t>(attribute->GetWidth()));
  int16_t result = 0;
  if (GPaint* paint = attribute->GetPaint()) result = paint->AcceptAsPen(*this);
  attribute->SetChanged(0);
  return Either(result, TakeStreamError());
}

int16_t GOstrel::VisitDashedPen(GDashedPen* attribute) {
  XLStream* s = stream_.get();
  const uint32_t count = attribute->GetDashCount() > 0xFFFF ? 0xFFFF : attribute->GetDashCount();
  std::vector<uint16_t> dashes(count);
  for (uint32_t i = 0; i < count; ++i) dashes[i] = static_cast<uint16_t>(attribute->GetDashes()[i]);
  XLOpSetLineDash(s, dashes.data(), static_cast<uint16_t>(count), static_cast<uint16_t>(attribute->GetDashOffset()));
  XLOpSetPenWidth(s, static_cast<uint16_t>(attribute->GetWidth()));
  int16_t result = 0;
  if (GPaint* paint = attribute->GetPaint()) result = paint->AcceptAsPen(*this);
  attribute->SetChanged(0);
  return Either(result, TakeStreamError());
}

int16_t GOstrel::VisitNoPen(GNoPen* attribute) {
  pen_kind_ = GOstrelPaintKind::kNone;
  XLOpSetPenSourceNull(stream_.get());
  attribute->SetChanged(0);
  return TakeStreamError();
}

int16_t GOstrel::VisitColorPaintAsPen(GColorPaint* paint) {
  // The kind is recorded even when the paint has no colour and WriteColorSource writes nothing.
  // Stream errors are collected by the pen's visit, so 0 is returned here.
  pen_kind_ = GOstrelPaintKind::kColor;
  WriteColorSource(stream_.get(), paint, color_ != 0, kPenSource);
  return 0;
}

int16_t GOstrel::VisitColorPaintAsBrush(GColorPaint* paint) {
  brush_kind_ = GOstrelPaintKind::kColor;
  WriteColorSource(stream_.get(), paint, color_ != 0, kBrushSource);
  return 0;
}

int16_t GOstrel::VisitCap(GCap* attribute) {
  switch (attribute->GetCap()) {
    case GCap::kRound: XLOpSetLineCap(stream_.get(), XLLineCap::Round); break;
    case GCap::kSquare: XLOpSetLineCap(stream_.get(), XLLineCap::Square); break;
    case GCap::kButt: XLOpSetLineCap(stream_.get(), XLLineCap::Butt); break;
    default: break;
  }
  attribute->SetChanged(0);
  return TakeStreamError();
}

int16_t GOstrel::VisitJoint(GJoint* attribute) {
  const int32_t joint = attribute->GetJoint();
  // The value is cast straight over, so the joints from kMiter to kNone must keep the same numbers
  // as XLLineJoin; values outside that range write nothing.
  if (joint >= GJoint::kMiter && joint <= GJoint::kNone) XLOpSetLineJoin(stream_.get(), static_cast<XLLineJoin>(joint));
  attribute->SetChanged(0);
  return TakeStreamError();
}

int16_t GOstrel::VisitMiterJoint(GMiterJoint* attribute) {
  XLStream* s = stream_.get();
  // Rounded to the nearest whole number and kept within the 16-bit value.
  const float limit = attribute->GetMiterLimit();
  // Infinity and NaN count as 0, because lround has no defined result for them. Halves round away
  // from zero: 10.5 gives 11, while -2 gives 0 and 70000 gives 65535.
  const long rounded = std::isfinite(limit) ? std::lround(std::fmin(std::fmax(limit, 0.0f), 65535.0f)) : 0;
  XLOpSetMiterLimit(s, static_cast<uint16_t>(rounded));
  XLOpSetLineJoin(s, XLLineJoin::Miter);
  attribute->SetChanged(0);
  return TakeStreamError();
}

int16_t GOstrel::VisitFillMode(GFillMode* attribute) {
  if (attribute->GetMode() == GFillMode::kEvenOdd) XLOpSetFillMode(stream_.get(), XLFillMode::EvenOdd);
  if (attribute->GetMode() == GFillMode::kWinding) XLOpSetFillMode(stream_.get(), XLFillMode::NonZeroWinding);
  attribute->SetChanged(0);
  return TakeStreamError();
}

// ---- clipping ---------------------------------------------------------------------------------------------

int16_t GOstrel::VisitClipToPage(GClipToPage* attribute) {
  XLOpSetClipToPage(stream_.get());
  attribute->SetChanged(0);
  return TakeStreamError();
}

int16_t GOstrel::VisitClipToPath(GClipToPath* attribute) {
  XLStream* s = stream_.get();
  // DrawPath asks for this state through IsDefiningClipPath and then leaves the path unpainted. It
  // has to be set before the path is played and cleared once the clip has been taken from it.
  defining_clip_ = 1;
  WriteClipMode(s, *attribute);
  int16_t result = 0;
  if (GPathGraphic* path = attribute->GetPath()) result = path->PlayOn(*this);
  XLOpSetClipReplace(s, ClipRegion(*attribute));
  defining_clip_ = 0;
  attribute->SetChanged(0);
  return Either(result, TakeStreamError());
}

int16_t GOstrel::VisitClipToRectangle(GClipToRectangle* attribute) {
  XLStream* s = stream_.get();
  WriteClipMode(s, *attribute);
  const uint32_t count = attribute->GetCount();
  // One rectangle has an operator of its own; several go into one path that replaces the clip.
  // With none, the clip region stays as it was.
  if (count == 1) {
    const GShortRect r = attribute->GetRectangle(0);
    XLOpSetClipRectangle_SInt16(s, r.left, r.top, r.right, r.bottom, ClipRegion(*attribute));
  } else if (count >= 2) {
    // Clears out earlier figures, which would otherwise become part of the clip. Where rectangles
    // overlap, the clip mode decides: under even-odd an area covered twice falls outside.
    XLOpNewPath(s);
    for (uint32_t i = 0; i < count; ++i) {
      const GShortRect r = attribute->GetRectangle(i);
      XLOpRectanglePath_SInt16(s, Box16(r));
    }
    XLOpSetClipReplace(s, ClipRegion(*attribute));
  }
  attribute->SetChanged(0);
  return TakeStreamError();
}

int16_t GOstrel::VisitClipToSingleRectangle(GClipToSingleRectangle* attribute) {
  XLStream* s = stream_.get();
  WriteClipMode(s, *attribute);
  const GShortRect r = attribute->GetRectangle();
  XLOpSetClipRectangle_SInt16(s, r.left, r.top, r.right, r.bottom, ClipRegion(*attribute));
  attribute->SetChanged(0);
  return TakeStreamError();
}

// ---- raster operation, colour controls and transform ----------------------------------------------------------

int16_t GOstrel::VisitRasterOperation(GRasterOperation* attribute) {
  XLStream* s = stream_.get();
  const uint16_t code = attribute->GetCode();
  if (attribute->GetKind() == GRasterOperation::kPlain) {
    XLOpSetROP(s, static_cast<uint8_t>(code & 0xFF));
  } else if (attribute->GetKind() == GRasterOperation::kTransparency) {
    // The upper half of the high byte decides the modes, and the low byte is the raster operation:
    // 0xA0CC gives transparent modes and 0xCC, 0x00CC gives opaque modes and the same 0xCC.
    const bool transparent = ((code >> 8) & 0xF0) == 0xA0;
    transparent_ = transparent ? 1 : 0;
    const XLTxMode mode = transparent ? XLTxMode::Transparent : XLTxMode::Opaque;
    XLOpSetPatternTxMode(s, mode);
    XLOpSetSourceTxMode(s, mode);
    XLOpSetROP(s, static_cast<uint8_t>(code & 0xFF));
  }
  attribute->SetChanged(0);
  return TakeStreamError();
}

int16_t GOstrel::VisitColorMap(GColorMap* attribute) {
  WriteVendorByte(stream_.get(), kVUColorMap, static_cast<uint8_t>(attribute->MapCode(GetConfiguration())));
  attribute->SetChanged(0);
  return TakeStreamError();
}

int16_t GOstrel::VisitHalftone(GHalftone* attribute) {
  WriteVendorByte(stream_.get(), kVUHalftone, static_cast<uint8_t>(attribute->MapCode(GetConfiguration())));
  attribute->SetChanged(0);
  return TakeStreamError();
}

void GOstrel::WritePageTransform(const GTransformAttribute& transform, bool with_scale) {
  XLStream* s = stream_.get();
  const GShortPoint offset = transform.GetOffset();
  // The origin, rotation and scale operators build on the matrix in force, so it is reset first;
  // otherwise a second transform would add to the first.
  XLOpSetPageDefaultCTM(s);
  XLOpSetPageOrigin_SInt16(s, offset.x, offset.y);
  XLOpSetPageRotation(s, transform.GetAngle());
  if (!with_scale) return;
  float sx = 1.0f, sy = 1.0f;
  transform.GetScale(sx, sy);
  XLOpSetPageScale(s, sx, sy);
  page_ctm_ = GTransformAttribute(transform.GetAngle(), offset, sx, sy);
}

int16_t GOstrel::VisitTransform(GTransformAttribute* attribute) {
  // Outside a page nothing is written and the attribute stays marked as changed, so that it can
  // still be sent later.
  if (!IsInPage()) return TakeStreamError();
  WritePageTransform(*attribute, true);
  attribute->SetChanged(0);
  return TakeStreamError();
}

int16_t GOstrel::VisitValueAttribute(GValueAttribute* attribute) {
  // Value, string, range and enum attributes have no operator here; their visits merely mark them
  // as dealt with.
  attribute->SetChanged(0);
  return 0;
}
int16_t GOstrel::VisitStringAttribute(GStringAttribute* attribute) {
  attribute->SetChanged(0);
  return 0;
}
int16_t GOstrel::VisitRangeAttribute(GRangeAttribute* attribute) {
  attribute->SetChanged(0);
  return 0;
}
int16_t GOstrel::VisitEnumAttribute(GEnumAttribute* attribute) {
  attribute->ClearAllChanged();
  return 0;
}

uint8_t GOstrel::MixModeToRop3(int32_t mix) {
  static constexpr uint8_t kRop3[16] = {204, 1, 2, 3, 84, 221, 86, 87, 168, 169, 170, 171, 252, 253, 250, 51};
  // Mixes 1 to 16 pick entries 0 to 15, so mix 13 gives 252. The mask keeps other values within
  // the table: 17 gives 204 like 1, and 0 gives 51 like 16.
  return kRop3[static_cast<uint32_t>(mix - 1) & 15];
}
