// Vector shapes of the PCL 5e back-end in QX-GL/2: figures that are filled (or belong to a path) are
// collected in the printer's polygon buffer and painted with "FP" and "EP" when the figure ends; strokes
// go out directly. Lines and polygons use polyline encoding relative to the pen position, curves absolute
// Bezier points; ellipses become four Bezier segments from integer sine and arctangent tables. The line
// attributes (width, dashes, caps, joins, miter limit), the fill rule and the clip window are kept here
// too.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/state.h"
#include "graphics/brush.h"
#include "graphics/cap.h"
#include "graphics/clip.h"
#include "graphics/fillmode.h"
#include "graphics/graphic.h"
#include "graphics/joint.h"
#include "graphics/paint.h"
#include "graphics/pen.h"
#include "graphics/shape.h"
#include "pdl/pcl5e.h"

namespace {

// The polyline, polyline-to, poly-Bezier-to and ellipse commands are shapes with no fields of their own,
// derived from GShapeGraphic alone; the back-end only sees their declarations, so it reaches the shape
// part through the object's address.
template <typename Command>
GShapeGraphic* ShapeOf(Command* command) {
  return static_cast<GShapeGraphic*>(static_cast<void*>(command));
}

// The state masks of the mode switch that a drawing operation asks for: source transparency, raster
// operation and input window.
constexpr uint32_t kDrawMask = GPcl5e::kRestoreSourceTransparency | GPcl5e::kRestoreRasterOperation |
                               GPcl5e::kRestoreInputWindow;
// Clip modes: the page, one rectangle, several rectangles.
constexpr int32_t kClipPage = 0;
constexpr int32_t kClipRectangle = 1;
constexpr int32_t kClipRectangles = 2;

// The sine of 0 to 90 degrees scaled by 65536 (row 90 stands for 65536).
constexpr std::array<uint16_t, 91> kSineTable{
    0,     1143,  2287,  3429,  4571,  5711,  6850,  7986,  9120,  10252, 11380, 12504, 13625, 14742,
    15854, 16961, 18064, 19160, 20251, 21336, 22414, 23486, 24550, 25606, 26655, 27696, 28729, 29752,
    30767, 31772, 32768, 33753, 34728, 35693, 36647, 37589, 38521, 39440, 40348, 41243, 42125, 42995,
    43852, 44695, 45525, 46341, 47142, 47930, 48702, 49460, 50203, 50931, 51643, 52339, 53019, 53684,
    54331, 54963, 55577, 56175, 56755, 57319, 57864, 58393, 58903, 59395, 59870, 60326, 60764, 61183,
    61583, 61965, 62328, 62672, 62997, 63303, 63589, 63856, 64103, 64332, 64540, 64729, 64898, 65047,
    65177, 65286, 65376, 65446, 65496, 65526, 0};

// A[k] = 100 x arctan(k / 100) in degrees, truncated, for k = 0 to 100.
const std::array<int32_t, 101>& ArctanTable() {
  // The table is built on the first call and then shared. Each entry is in hundredths of a degree,
  // one tenth of the unit the callers work in, so that interpolation between rows keeps a digit in
  // reserve. For k = 50, atan(0.5) is 26.565 degrees and the entry is 2656.
  static const std::array<int32_t, 101> table = [] {
    std::array<int32_t, 101> t{};
    const double pi = std::acos(-1.0);
    for (int k = 0; k <= 100; ++k) t[static_cast<size_t>(k)] = static_cast<int32_t>(100.0 * std::atan(k / 100.0) * 180.0 / pi);
    // Row 100 is set outright because truncating a floating-point result just under 4500 would
    // give 4499.
    t[100] = 4500;
    return t;
  }();
  return table;
}

// Values past either end stick at -32768 or 32767 rather than wrapping, so 40000 becomes 32767 and
// not a negative coordinate.
int16_t Clamp16(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// NaN fails the comparison with itself and yields 0. The range tests come before the cast, because
// converting an out-of-range double to an integer is undefined.
int32_t ClampInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

GShortRect Ordered(const GShortRect& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// Touching or disjoint rectangles count as empty too: Intersection of x ranges 0 to 10 and 20 to
// 30 gives left 20 and right 10, which this test catches.
bool IsEmpty(const GShortRect& r) { return r.right <= r.left || r.bottom <= r.top; }

GShortRect Intersection(const GShortRect& a, const GShortRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Keeps the earliest nonzero result when several steps are combined. Both arguments are evaluated
// before the call, so the second step still takes place.
int16_t Either(int16_t first, int16_t second) { return first != 0 ? first : second; }

// A pen width in dots from the pen's width and the page's horizontal scale, kept within the 16-bit range
// of the widths the printer is told.
int32_t ScaledWidth(int16_t width, float scale) {
  return std::clamp(ClampInt(static_cast<double>(static_cast<float>(width) * scale)), 0, int32_t{INT16_MAX});
}

}  // namespace

// Drops what is remembered about the printer's pen and polygon buffer. The width -1 can't equal a
// result of ScaledWidth, which is at least 0, so the next SetPenWidth writes its command.
void GPcl5e::ResetVectorState() {
  polygon_state_ = 0;
  pen_position_ = {0, 0};
  remembered_polygon_.reset();
  pen_width_written_ = -1;
}

// ---- integer trigonometry ---------------------------------------------------------------------------------

int32_t GPcl5e::SinTenths(int32_t angle) {
  // Sine of an angle in tenths of a degree, scaled so that 90 degrees gives 32768. The angle is
  // folded into 0 to 900, interpolated between two whole-degree rows and given its sign back at
  // the end. For 225, rows 22 and 23 hold 24550 and 25606; half of the difference is added, giving
  // 25078, and halving that gives 12539.
  int32_t a = angle % 3600;
  if (a < 0) a += 3600;
  const int32_t quadrant = (a / 900) % 4;
  switch (quadrant) {
    case 1: a = 1800 - a; break;
    case 2: a = a - 1800; break;
    case 3: a = 3600 - a; break;
    default: break;
  }
  const int32_t i = a / 10;
  int32_t e = kSineTable[static_cast<size_t>(i)];
  int32_t f = 0;
  // The table's last row holds 0 because 65536 does not fit in 16 bits. From 89 degrees on, the
  // upper neighbour is therefore set by hand; at exactly 900 this also avoids reading row 91,
  // which does not exist.
  if (a >= 890) {
    f = 65536;
    if (e == 0) e = 65536;
  } else {
    f = kSineTable[static_cast<size_t>(i + 1)];
  }
  const int32_t result = (e + (a % 10) * (f - e) / 10) / 2;
  return quadrant >= 2 ? -result : result;
}

// Direction of a vector in tenths of a degree, from 0 to 3599, with positive dy upwards. The
// smaller side divided by the larger keeps the ratio within 0 to 1, the span of the table. For (3,
// 4) the ratio is 750 per mille, row 75 gives 3686, cut to 368, and because dy is the larger side
// the answer is 900 - 368 = 532.
int32_t GPcl5e::Atan2Tenths(int32_t dx, int32_t dy) {
  if (dy == 0) return dx < 0 ? 1800 : 0;
  if (dx == 0) return dy > 0 ? 900 : 2700;
  const int64_t ax = std::llabs(int64_t{dx}), ay = std::llabs(int64_t{dy});
  const int64_t r = std::min(ax, ay) * 1000 / std::max(ax, ay);
  // Row i is the nearest hundredth and o, from -5 to 4, the thousandths left over. A ratio of 997
  // gives i = 100 and o = -3, so the interpolation goes down to row 99; a positive o occurs only
  // below row 100, and the index stays inside the table.
  const auto i = static_cast<int32_t>((r + 5) / 10);
  const auto o = static_cast<int32_t>(r - 10 * int64_t{i});
  const auto& A = ArctanTable();
  const auto at = [&A](int32_t k) { return A[static_cast<size_t>(k)]; };
  int32_t v = at(i);
  if (o > 0) v = at(i) + o * (at(i + 1) - at(i)) / 10;
  if (o < 0) v = at(i) + o * (at(i) - at(i - 1)) / 10;
  v /= 10;
  if (ax < ay) v = 900 - v;
  int32_t result = 0;
  if (dx > 0 && dy > 0) result = v;
  else if (dx < 0 && dy > 0) result = 1800 - v;
  else if (dx < 0) result = 1800 + v;
  else result = 3600 - v;
  // A tiny angle below the positive x axis can round to v = 0, which makes 3600; the remainder
  // brings it back to 0.
  return result % 3600;
}

// Fills points with a start point followed by three Bezier points for each segment, and returns
// how many were written. The arc runs along the ellipse inside box from the direction of p to that
// of q: mode 0 goes clockwise on a page whose y grows downwards, mode 1 the other way. The box
// must be ordered, or the radii turn negative.
int32_t GPcl5e::ArcPoints(const GShortRect& box, GShortPoint p, GShortPoint q, int32_t mode,
                          std::array<GShortPoint, kArcPointCount>& points) {
  const int32_t cx = (int32_t{box.left} + box.right) / 2, cy = (int32_t{box.top} + box.bottom) / 2;
  const int32_t rx = (int32_t{box.right} - box.left) / 2, ry = (int32_t{box.bottom} - box.top) / 2;
  // Stretches the shorter axis so that the ellipse becomes a circle before the angle is taken.
  // With rx = 100 and ry = 50, an offset of (100, -50) becomes (100, -100), which is 450. The y
  // offset is negated because page coordinates grow downwards while the angles grow upwards.
  const auto angle_of = [&](GShortPoint pt) {
    int64_t dx = int64_t{pt.x} - cx, dy = int64_t{pt.y} - cy;
    if (ry < rx && ry != 0) {
      dy = rx * dy / ry;
    } else if (rx != 0) {
      dx = ry * dx / rx;
    }
    return Atan2Tenths(static_cast<int32_t>(std::clamp<int64_t>(dx, INT32_MIN + 1, INT32_MAX)),
                       static_cast<int32_t>(std::clamp<int64_t>(-dy, INT32_MIN + 1, INT32_MAX)));
  };
  int32_t t = 0, u = 0;
  if (mode == 0) {
    t = angle_of(q);
    u = angle_of(p);
  } else {
    t = angle_of(p);
    u = angle_of(q);
  }
  // Equal points mean the full ellipse; without this the sweep would be 0 and only one point would
  // come out.
  if (p.x == q.x && p.y == q.y) u = t + 3600;
  int32_t sweep = u - t;
  if (sweep < 0) sweep += 3600;
  // Rounds up so that no segment spans more than 90 degrees. A sweep of 1000 gives two segments of
  // 500 each; a full turn of 3600 gives four, hence 13 points, the largest count.
  const int32_t n = (sweep + 899) / 900;
  int32_t a = u;
  const auto on_ellipse = [&](int32_t angle) {
    return GShortPoint{Clamp16(cx + int64_t{rx} * CosTenths(angle) / 32767),
                       Clamp16(cy - int64_t{ry} * SinTenths(angle) / 32767)};
  };
  points[0] = on_ellipse(a);
  // Different points can still lie in the same direction from the centre. The early return also
  // keeps the next line from dividing by zero.
  if (n == 0) return 1;
  const int32_t m = sweep / n;
  // Length of the control handles for a circle, 4/3 of the tangent of a quarter of the segment's
  // angle, scaled by 5000. For a 90-degree segment it is about 2761, or 0.552 of the radius.
  const int32_t k = SinTenths(m / 4) * 20000 / CosTenths(m / 4) / 3;
  const int64_t kx = int64_t{rx} * k / 5000, ky = int64_t{ry} * k / 5000;
  int32_t count = 1;
  for (int32_t s = 0; s < n; ++s) {
    const GShortPoint previous = points[static_cast<size_t>(count - 1)];
    // The first control point follows the tangent onwards from the previous end point, the second,
    // below, follows it back from the new end point. The angle falls as the arc advances, which is
    // why sine goes with x and cosine with y, both added here and subtracted there.
    points[static_cast<size_t>(count)] = {Clamp16(previous.x + SinTenths(a) * kx / 32767),
                                          Clamp16(previous.y + CosTenths(a) * ky / 32767)};
    a -= m;
    if (a < 0) a += 3600;
    const GShortPoint end = on_ellipse(a);
    points[static_cast<size_t>(count + 1)] = {Clamp16(end.x - kx * SinTenths(a) / 32767),
                                              Clamp16(end.y - ky * CosTenths(a) / 32767)};
    points[static_cast<size_t>(count + 2)] = end;
    count += 3;
  }
  // Mode 1 was walked from q to p. Reversing the whole list, control points included, keeps the
  // same curve and makes it start at p.
  if (mode == 1) std::reverse(points.begin(), points.begin() + count);
  return count;
}

// ---- polygon buffer ---------------------------------------------------------------------------------------

void GPcl5e::ClosePolygonFigure() {
  // PM1 ends the current subpolygon but stays in polygon mode, so a path can hold several figures.
  // Callers do this before moving the pen, so that the move isn't joined to the figure before it.
  if ((polygon_state_ & kPolygonOpen) != 0) Emit("PM1");
}

// Decides whether the next figure goes into the polygon buffer or straight to the page. With fill
// set, or inside a figure already being collected, nothing is painted yet and the paint is chosen
// later in PaintPolygon. Callers save polygon_state_ beforehand and hand it to EndPaint.
void GPcl5e::BeginPaint(bool fill) {
  if (fill) polygon_state_ |= kPolygonPaint;
  if ((polygon_state_ & kPolygonPaint) != 0) {
    // PM0 clears the printer's buffer and further points change it, so the polygon remembered by
    // DrawPolygon no longer matches.
    remembered_polygon_.reset();
    // The pen position at PM0 becomes the polygon's first point, so the move to the start has to
    // be written before this call.
    if ((polygon_state_ & kPolygonOpen) == 0) {
      Emit("PM0");
      polygon_state_ |= kPolygonOpen;
    }
    return;
  }
  const bool plain_stroke = paint_flags_ == kStroke && (pen_paint_kind_ == kSolidPaint || pen_paint_kind_ == kTransparentPattern);
  SetPatternTransparency(plain_stroke ? 0 : pattern_transparent_);
  SelectPaint(pen_paint_kind_, kPenUse, false);
}

// Paints only if the paint bit was set since saved_state was taken, so that the outermost figure
// finishes the polygon. A piece inside a path saved a state with the bit already on, finds no
// difference and returns, leaving the buffer open for the next piece.
void GPcl5e::EndPaint(uint8_t saved_state) {
  if (((saved_state ^ polygon_state_) & kPolygonPaint) == 0) return;
  Emit("PM2");
  PaintPolygon();
  polygon_state_ = saved_state;
}

// Needs a buffer closed by PM2. The fill comes before the edge, so that the stroke lies on top of
// it.
void GPcl5e::PaintPolygon() {
  if ((paint_flags_ & kFill) != 0) {
    SelectPaint(brush_paint_kind_, kBrushUse, false);
    Emit("FP%fA%A0", {fill_rule_});
  }
  if ((paint_flags_ & kStroke) != 0) {
    SelectPaint(pen_paint_kind_, kPenUse, false);
    Emit("EP");
  }
}

// ---- point lists ------------------------------------------------------------------------------------------

void GPcl5e::WriteAbsolutePoints(const GShortPoint* points, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    Emit(i + 1 < count ? "%fA%A0,%fB%A0," : "%fA%A0,%fB%A0", {points[i].x, points[i].y});
}

// Each offset is taken from the point before, so pen_position_ must match the printer's pen on
// entry. From (10, 10), the points (15, 10) and (15, 20) go out as 5, 0 and 0, 10. The semicolon
// after the last pair ends the PE command; with a count of 0 it would not be written, so callers
// return early for empty lists.
void GPcl5e::WriteRelativePoints(const GShortPoint* points, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    Emit(i + 1 < count ? "%fA%G0%fB%G0" : "%fA%G0%fB%G0;",
         {int32_t{points[i].x} - pen_position_.x, int32_t{points[i].y} - pen_position_.y});
    pen_position_ = points[i];
  }
}

namespace {
std::vector<GShortPoint> PointsOf(const GShapeGraphic& shape, uint32_t first, uint32_t count) {
  std::vector<GShortPoint> points(count);
  for (uint32_t i = 0; i < count; ++i) points[i] = shape.GetPoint(first + i);
  return points;
}
}  // namespace

// ---- shapes -----------------------------------------------------------------------------------------------

int16_t GPcl5e::DrawEllipse(GEllipseGraphic* graphic) {
  if (graphic == nullptr) return TakePendingError();
  GShapeGraphic* shape = ShapeOf(graphic);
  EnterGL2(kDrawMask);
  const GShortRect box = Ordered(shape->GetBoundingBox());
  const GShortPoint top_centre{static_cast<int16_t>((int32_t{box.left} + box.right) / 2), box.top};
  std::array<GShortPoint, kArcPointCount> points{};
  // The same point passed twice asks ArcPoints for the full turn. Its first point goes into the
  // pen move below, and the other twelve are the four Bezier segments.
  const int32_t count = ArcPoints(box, top_centre, top_centre, 0, points);
  ClosePolygonFigure();
  Emit("PU%fA%A0,%fB%A0", {points[0].x, points[0].y});
  const uint8_t saved = polygon_state_;
  BeginPaint(true);
  Emit("PDBZ");
  WriteAbsolutePoints(points.data() + 1, static_cast<uint32_t>(count - 1));
  EndPaint(saved);
  pen_position_ = points[static_cast<size_t>(count - 1)];
  return TakePendingError();
}

// A filled path, or a closed one that is only stroked, is gathered as one polygon; other paths are
// stroked piece by piece. Every child is played even after an error, and the first nonzero result
// is returned.
int16_t GPcl5e::DrawPath(GPathGraphic* graphic) {
  if (graphic == nullptr) return TakePendingError();
  EnterGL2(kDrawMask);
  const uint8_t saved = polygon_state_;
  if ((paint_flags_ & kFill) != 0 || (paint_flags_ == kStroke && graphic->IsClosed() != 0))
    polygon_state_ |= kPolygonPaint;
  // The pieces add to the figure being built: rectangles among them join the polygon buffer too.
  ++path_depth_;
  int16_t result = 0;
  for (uint32_t i = 0; i < graphic->Children().GetCount(); ++i) {
    auto* element = dynamic_cast<GCommand*>(graphic->Children().ChildAt(i));
    if (element != nullptr) result = Either(result, element->PlayOn(*this));
  }
  --path_depth_;
  EndPaint(saved);
  return Either(result, TakePendingError());
}

// Continues from the current pen position, which serves as the start of the first segment, so two
// segments need only six points.
int16_t GPcl5e::DrawPolyBezierToShape(GShapeGraphic* shape) {
  const uint32_t count = shape->GetSegmentCount() * 3;
  if (count == 0) return 0;
  const uint8_t saved = polygon_state_;
  BeginPaint(false);
  Emit("PDBZ");
  const std::vector<GShortPoint> points = PointsOf(*shape, 0, count);
  WriteAbsolutePoints(points.data(), count);
  EndPaint(saved);
  pen_position_ = points.back();
  return 0;
}

int16_t GPcl5e::DrawPolyBezierTo(GPolyBezierToGraphic* graphic) {
  if (graphic == nullptr) return TakePendingError();
  EnterGL2(kDrawMask);
  DrawPolyBezierToShape(ShapeOf(graphic));
  return TakePendingError();
}

int16_t GPcl5e::DrawPolyBezier(GPolyBezierGraphic* graphic) {
  if (graphic == nullptr) return TakePendingError();
  EnterGL2(kDrawMask);
  if (graphic->GetSegmentCount() == 0) return TakePendingError();
  ClosePolygonFigure();
  const GShortPoint start = graphic->GetStartPoint();
  Emit("PU%fA%A0,%fB%A0", {start.x, start.y});
  const uint8_t saved = polygon_state_;
  // In polygon mode this opens the buffer here. DrawPolyBezierToShape then sees the paint bit
  // already set and leaves the painting to the EndPaint of this method.
  BeginPaint(graphic->GetPolygonMode() != 0);
  pen_position_ = start;
  ++path_depth_;
  DrawPolyBezierToShape(graphic);
  --path_depth_;
  EndPaint(saved);
  return TakePendingError();
}

int16_t GPcl5e::DrawPolylineToShape(GShapeGraphic* shape) {
  const uint32_t count = shape->GetPointCount();
  if (count == 0) return 0;
  const uint8_t saved = polygon_state_;
  BeginPaint(false);
  Emit("PE");
  const std::vector<GShortPoint> points = PointsOf(*shape, 0, count);
  WriteRelativePoints(points.data(), count);
  EndPaint(saved);
  return 0;
}

int16_t GPcl5e::DrawPolylineTo(GPolyLineToGraphic* graphic) {
  if (graphic == nullptr) return TakePendingError();
  EnterGL2(kDrawMask);
  DrawPolylineToShape(ShapeOf(graphic));
  return TakePendingError();
}

int16_t GPcl5e::DrawPolyline(GPolyLineGraphic* graphic) {
  if (graphic == nullptr) return TakePendingError();
  GShapeGraphic* shape = ShapeOf(graphic);
  EnterGL2(kDrawMask);
  if (shape->GetPointCount() == 0) return TakePendingError();
  ClosePolygonFigure();
  const GShortPoint start = shape->GetStartPoint();
  Emit("PE=<%fA%G0%fB%G0;", {start.x, start.y});
  // Has to be set before the points are written, since the first offset is measured from here.
  pen_position_ = start;
  ++path_depth_;
  DrawPolylineToShape(shape);
  --path_depth_;
  return TakePendingError();
}

int16_t GPcl5e::DrawPolygon(GPolygonGraphic* graphic) {
  if (graphic == nullptr) return TakePendingError();
  EnterGL2(kDrawMask);
  const uint32_t count = graphic->GetPointCount();
  std::vector<GShortPoint> points = PointsOf(*graphic, 0, count);
  // A polygon drawn twice in a row, for instance first filled and then stroked, needs only the
  // paint commands the second time. Inside a path this shortcut is barred, because the points must
  // join the figure being collected.
  if (remembered_polygon_ && (polygon_state_ & kPolygonPaint) == 0 && *remembered_polygon_ == points) {
    // The printer's polygon buffer still holds it.
    PaintPolygon();
    return TakePendingError();
  }
  remembered_polygon_.reset();
  if (count == 0) return TakePendingError();
  ClosePolygonFigure();
  const GShortPoint first = points.front();
  Emit("PE=<%fA%G0%fB%G0;", {first.x, first.y});
  pen_position_ = first;
  const uint8_t saved = polygon_state_;
  BeginPaint(true);
  Emit("PE");
  // The list begins with the first point itself, an offset of 0, 0, and the pair after the loop
  // leads back to it. The triangle (0, 0), (10, 0), (10, 5) gives 0, 0, then 10, 0, then 0, 5 and
  // finally -10, -5.
  for (const GShortPoint& p : points) {
    Emit("%fA%G0%fB%G0", {int32_t{p.x} - pen_position_.x, int32_t{p.y} - pen_position_.y});
    pen_position_ = p;
  }
  Emit("%fA%G0%fB%G0;", {int32_t{first.x} - pen_position_.x, int32_t{first.y} - pen_position_.y});
  pen_position_ = first;
  EndPaint(saved);
  // Remembered only when the polygon stood alone; as part of a path the buffer holds other figures
  // as well.
  if ((polygon_state_ & kPolygonPaint) == 0) remembered_polygon_ = std::move(points);
  return TakePendingError();
}

int16_t GPcl5e::DrawRectangle(GRectangleGraphic* graphic) {
  if (graphic == nullptr) return TakePendingError();
  EnterGL2(kDrawMask);
  const GShortRect box = Ordered(graphic->GetBoundingBox());
  GState* state = GetSubState(attrid::kGraphicState);
  auto* clip = state != nullptr ? dynamic_cast<GClipToRectangle*>(state->FindByClassId(classid::kClipToRectangle))
                                : nullptr;
  int16_t result = 0;
  if (clip_mode_ == kClipRectangles && clip != nullptr) {
    // Each clip rectangle is filled where it lies inside the rectangle asked for.
    for (uint32_t i = 0; i < clip->GetCount() && result == 0; ++i) {
      const GShortRect piece = Intersection(Ordered(clip->GetRectangle(i)), box);
      if (!IsEmpty(piece)) result = FillRectangle(piece);
    }
  } else {
    result = FillRectangle(box);
  }
  return Either(result, TakePendingError());
}

// Expects an ordered rectangle. Inside a path or with a stroke it goes through the polygon buffer;
// a plain fill uses the shorter rectangle commands. The error is returned without being taken,
// which DrawRectangle does at the end.
int16_t GPcl5e::FillRectangle(GShortRect rect) {
  if (IsEmpty(rect)) return pending_error_;
  const int32_t width = int32_t{rect.right} - rect.left, height = int32_t{rect.bottom} - rect.top;
  if (path_depth_ > 0 || (paint_flags_ & kStroke) != 0) {
    ClosePolygonFigure();
    Emit("PE=<%fA%G0%fB%G0;", {rect.left, rect.top});
    pen_position_ = {rect.left, rect.top};
    const uint8_t saved = polygon_state_;
    BeginPaint(true);
    // Four relative steps: right by the width, down by the height, then back left and up. The pen
    // ends at the top left corner, where pen_position_ already has it.
    Emit("PE%fC%G0%f0%G0%f0%G0%fD%G0%f0C-%G0%f0%G0%f0%G0%f0D-%G0;", {0, 0, width, height});
    EndPaint(saved);
  } else if (paint_flags_ == kFill) {
    // The clip is applied to the coordinates here, so the printer's own window isn't needed for
    // this fill and can be switched off along with it.
    if (clip_mode_ == kClipRectangle) rect = Intersection(rect, Ordered(clip_rect_));
    if (IsEmpty(rect)) return pending_error_;
    const int32_t w = int32_t{rect.right} - rect.left, h = int32_t{rect.bottom} - rect.top;
    // The fill takes the brush's paint.
    SelectPaint(brush_paint_kind_, kBrushUse, false);
    const bool window = clip_mode_written_ == kClipRectangle;
    // RR builds its rectangle in the printer's polygon buffer and so destroys the remembered
    // polygon.
    if (!caps_.quick_rectangle_fill) remembered_polygon_.reset();
    if (caps_.quick_rectangle_fill) {
      Emit(window ? "IWPU%fA%A0,%fB%A0RQ%fC%A0,%fD%A0" : "PU%fA%A0,%fB%A0RQ%fC%A0,%fD%A0", {rect.left, rect.top, w, h});
    } else {
      Emit(window ? "IWPU%fA%A0,%fB%A0RR%fC%A0,%fD%F1" : "PU%fA%A0,%fB%A0RR%fC%A0,%fD%F1", {rect.left, rect.top, w, h});
    }
    // IW without parameters has removed the window. If one clip rectangle is still in force, the
    // next drawing operation must write it again; otherwise the pending request is dropped.
    if (window) {
      clip_mode_written_ = kClipPage;
      if (clip_mode_ == kClipRectangle) {
        gl2_pending_ |= kRestoreInputWindow;
      } else {
        gl2_pending_ &= ~kRestoreInputWindow;
      }
    }
  }
  pen_position_ = {rect.left, rect.top};
  return pending_error_;
}

// ---- line attributes --------------------------------------------------------------------------------------

void GPcl5e::SetPenWidth(int32_t width) {
  if (width == pen_width_written_) return;
  EnterGL2(0);
  // Millimetres of the device's dots (24 a millimetre at 600 dpi, in proportion at other resolutions).
  Emit("PW%fA600*B/24/1 1000/+%F3", {width == 0 ? 2 : width + 1, (int32_t{x_resolution_} + y_resolution_) / 2});
  pen_width_written_ = width;
}

int16_t GPcl5e::VisitPen(GPen* attribute) {
  if (attribute == nullptr) return 0;
  attribute->SetChanged(0);
  paint_flags_ |= kStroke;
  int16_t result = 0;
  // LT without parameters returns to solid lines. It is sent only when a dashed pen has set a line
  // type before.
  if (IsInPage() && user_line_type_ != 0) {
    EnterGL2(0);
    Emit("LT");
    user_line_type_ = 0;
  }
  if (GPaint* paint = attribute->GetPaint()) result = paint->AcceptAsPen(*this);
  if (IsInPage()) SetPenWidth(ScaledWidth(attribute->GetWidth(), scale_x_));
  return Either(result, TakePendingError());
}

int16_t GPcl5e::VisitDashedPen(GDashedPen* attribute) {
  if (attribute == nullptr) return 0;
  attribute->SetChanged(0);
  paint_flags_ |= kStroke;
  int16_t result = 0;
  if (GPaint* paint = attribute->GetPaint()) result = paint->AcceptAsPen(*this);
  if (!IsInPage()) return result;
  SetPenWidth(ScaledWidth(attribute->GetWidth(), scale_x_));
  const int32_t resolution = (int32_t{x_resolution_} + y_resolution_) / 2;
  EnterGL2(0);
  // UL takes the dash lengths as shares of the whole pattern, so plain dots will do here; the real
  // length follows with LT.
  Emit("UL1");
  int64_t sum = 0;
  for (uint32_t i = 0; i < attribute->GetDashCount(); ++i) {
    const int32_t dash = attribute->GetDashes()[i];
    Emit(",%fA%A0", {dash});
    sum += dash;
  }
  // Turns the sum of the dashes into millimetres at 25 to the inch; the final 1 tells the printer
  // that the length is absolute. Dashes of 60 and 60 dots at 600 dpi make a pattern of 120 x 25 /
  // 600 = 5 mm.
  Emit("LT1,%fA25*B/%F2,1", {static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)), resolution});
  user_line_type_ = 1;
  return Either(result, TakePendingError());
}

int16_t GPcl5e::VisitNoPen(GNoPen* attribute) {
  if (attribute != nullptr) attribute->SetChanged(0);
  paint_flags_ &= ~kStroke;
  return 0;
}

// Setting the fill flag is what makes PaintPolygon write FP and lets FillRectangle take its direct
// route; VisitNoBrush clears it again.
int16_t GPcl5e::VisitBrush(GBrush* attribute) {
  if (attribute == nullptr) return 0;
  attribute->SetChanged(0);
  int16_t result = 0;
  if (GPaint* paint = attribute->GetPaint()) result = paint->AcceptAsBrush(*this);
  paint_flags_ |= kFill;
  return result;
}

int16_t GPcl5e::VisitNoBrush(GNoBrush* attribute) {
  if (attribute != nullptr) attribute->SetChanged(0);
  paint_flags_ &= ~kFill;
  return 0;
}

int16_t GPcl5e::VisitCap(GCap* attribute) {
  if (attribute == nullptr) return 0;
  attribute->SetChanged(0);
  int32_t value = 0;
  switch (attribute->GetCap()) {
    case GCap::kRound: value = 4; break;
    case GCap::kSquare: value = 2; break;
    case GCap::kButt: value = 1; break;
    // An unknown cap writes nothing, so the printer keeps the one it has.
    default: return 0;
  }
  if (!IsInPage()) return 0;
  EnterGL2(0);
  Emit("LA1,%fA%A0", {value});
  return TakePendingError();
}

int16_t GPcl5e::VisitJoint(GJoint* attribute) {
  if (attribute == nullptr) return 0;
  attribute->SetChanged(0);
  int32_t value = 0;
  switch (attribute->GetJoint()) {
    case GJoint::kMiter: value = 1; break;
    case GJoint::kRound: value = 4; break;
    case GJoint::kBevel: value = 5; break;
    case GJoint::kNone: value = 6; break;
    default: return 0;
  }
  if (!IsInPage()) return 0;
  EnterGL2(0);
  Emit("LA2,%fA%A0", {value});
  return TakePendingError();
}

int16_t GPcl5e::VisitMiterJoint(GMiterJoint* attribute) {
  if (attribute == nullptr) return 0;
  attribute->SetChanged(0);
  if (!IsInPage()) return 0;
  EnterGL2(0);
  // One LA command sets both the mitred join (2,1) and its limit (3 and the value). The limit is
  // cut to a whole number, so 10.7 is sent as 10.
  Emit("LA2,1,3,%fA%A0", {ClampInt(static_cast<double>(attribute->GetMiterLimit()))});
  return TakePendingError();
}

// Nothing is written here: the rule travels as the parameter of the next FP. Any other mode leaves
// the rule as it was.
int16_t GPcl5e::VisitFillMode(GFillMode* attribute) {
  if (attribute == nullptr) return 0;
  attribute->SetChanged(0);
  if (attribute->GetMode() == GFillMode::kEvenOdd) fill_rule_ = 0;
  if (attribute->GetMode() == GFillMode::kWinding) fill_rule_ = 1;
  return 0;
}

// ---- clips ------------------------------------------------------------------------------------------------

int16_t GPcl5e::VisitClipToPage(GClipToPage* attribute) {
  if (attribute != nullptr) attribute->SetChanged(0);
  clip_mode_ = kClipPage;
  // Only marks the window as out of date. The drawing methods pass this bit to EnterGL2 in
  // kDrawMask, so clips that change several times between drawings need no output here.
  gl2_pending_ |= kRestoreInputWindow;
  return 0;
}

int16_t GPcl5e::VisitClipToPath(GClipToPath* attribute) {
  // The path is not used as a window.
  if (attribute != nullptr) attribute->SetChanged(0);
  return 0;
}

int16_t GPcl5e::VisitClipToRectangle(GClipToRectangle* attribute) {
  if (attribute == nullptr) return 0;
  attribute->SetChanged(0);
  if (attribute->GetCount() < 2) {
    clip_mode_ = kClipRectangle;
    clip_rect_ = attribute->GetRectangle(0);
  } else {
    // Several rectangles don't fit in one input window, so only the mode is kept. DrawRectangle
    // fetches the rectangles from the graphic state and cuts its fill to each of them.
    clip_mode_ = kClipRectangles;
  }
  gl2_pending_ |= kRestoreInputWindow;
  return 0;
}

int16_t GPcl5e::VisitClipToSingleRectangle(GClipToSingleRectangle* attribute) {
  if (attribute == nullptr) return 0;
  attribute->SetChanged(0);
  clip_mode_ = kClipRectangle;
  clip_rect_ = attribute->GetRectangle();
  gl2_pending_ |= kRestoreInputWindow;
  return 0;
}
