// Lines, curves, polygons, rectangles, ellipses and arcs, and the path bracket. Each shape becomes a
// path in device 28.4, drawn at once or added to the DC's open path.
#include <cmath>

#include "dcdraw.h"
#include "record.h"
#include "winplat/errors.h"

namespace wingdi {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Caps one point list at 4,194,304 entries. PolyPolyline and PolyPolygon also hold the sum of all
// their counts to it.
constexpr size_t kMaxPoints = size_t{1} << 22;

// A point in logical units. Doubles keep the half units of a centre (a box from 0 to 5 has its
// centre at 2.5), so rounding waits until Map has applied the transform.
struct LPt {
  double x, y;
};

// Lets a helper record the error and give up in one return statement.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// Logical points (doubles) to device 28.4.
bool Map(const DcState& s, const std::vector<LPt>& points, std::vector<POINTFIX>& out) {
  // The transform is worked out once for the whole list, from whatever state is passed in. Callers
  // here pass a Snapshot's state, so no lock is needed while mapping.
  const Affine m = LogicalToDevice(s);
  out.clear();
  for (const LPt& p : points) {
    const auto [x, y] = m.Apply(p.x, p.y);
    POINTFIX f;
    // One coordinate that does not convert fails the whole shape. The points mapped before it stay
    // in `out`, so callers must drop the list when this returns false.
    if (!ToFix(x, f.x) || !ToFix(y, f.y)) return Fail(ERROR_INVALID_PARAMETER);
    out.push_back(f);
  }
  return true;
}

enum class Use { Stroke, Fill };

// Draws the figure (stroked and/or filled), or adds it to the open path.
BOOL Emit(HDC hdc, const std::vector<PathRecord>& figure, bool stroke, bool fill, bool ellipse,
          const POINTL* newCurrent = nullptr) {
  DcAccess dc;
  // The DC is resolved before the engine lock is taken, and every function here that needs both
  // keeps that order.
  if (!AccessDc(hdc, dc)) return FALSE;
  DrawOp op;
  {
    // The lock covers the look at the path state and the making of the op, which belong together.
    // It is let go before Submit.
    std::lock_guard lock(EngineLock());
    DcState& s = dc.draw->state;
    // Moves the current position ahead of both exits below, so a line call moves it even when it
    // only extends a path or has a null pen.
    if (newCurrent != nullptr) s.current = *newCurrent;
    // Inside a bracket nothing is drawn. The stroke, fill and ellipse arguments are dropped here,
    // because FillPath, StrokePath or StrokeAndFillPath decides later how the collected path is
    // drawn.
    if (s.inPath) {
      PathAddLocked(s, figure);
      return TRUE;
    }
    op = NewOpLocked(s, DrawOp::Kind::Path);
  }
  op.path = figure;
  op.stroke = stroke;
  op.fill = fill;
  op.ellipse = ellipse;
  // With no pen to stroke and no brush to fill there is nothing to submit, and that counts as
  // success. A filled shape with a null pen still goes on, as does an outlined one with a null
  // brush.
  if ((!op.stroke || op.pen.null) && (!op.fill || op.brush.kind == BrushSpec::Kind::Null)) return TRUE;
  return Submit(dc, std::move(op));
}

// Points of a call, checked.
bool TakePoints(const POINT* points, size_t count, size_t minimum, std::vector<LPt>& out) {
  // `minimum` differs by caller: 1 for LineTo and PolylineTo, 2 for lines and polygons, 3 for
  // PolyBezierTo and 4 for PolyBezier. The rule that curves come in threes is left to the callers.
  if (points == nullptr || count < minimum || count > kMaxPoints) return Fail(ERROR_INVALID_PARAMETER);
  out.clear();
  for (size_t i = 0; i < count; ++i) out.push_back(LPt{double(points[i].x), double(points[i].y)});
  return true;
}

// The part of a DC's state that shapes need for mapping, copied so the geometry can be computed
// without the lock. `ok` stays false when the DC could not be accessed, and callers must test it
// before using `state`.
struct Snapshot {
  DcState state;
  bool ok = false;
};
Snapshot Take(HDC hdc) {
  Snapshot snap;
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return snap;
  std::lock_guard lock(EngineLock());
  // Fields are copied one by one, so the collected path is left out. A shape that comes to depend
  // on another field of DcState must have it added here, or it will see that field's default.
  snap.state.mapMode = dc.draw->state.mapMode;
  snap.state.windowOrg = dc.draw->state.windowOrg;
  snap.state.viewportOrg = dc.draw->state.viewportOrg;
  snap.state.windowExt = dc.draw->state.windowExt;
  snap.state.viewportExt = dc.draw->state.viewportExt;
  snap.state.graphicsMode = dc.draw->state.graphicsMode;
  snap.state.world = dc.draw->state.world;
  snap.state.current = dc.draw->state.current;
  snap.state.arcDirection = dc.draw->state.arcDirection;
  snap.ok = true;
  return snap;
}

// The Bézier points of an elliptic arc (logical) from angle a0 through sweep (radians, y down on screen:
// positive sweeps turn counterclockwise as seen), at most a quarter turn per curve. The start point is
// not included.
void ArcCurves(double cx, double cy, double rx, double ry, double a0, double sweep, std::vector<LPt>& out) {
  // One curve per quarter turn, rounded up. The 1e-9 keeps a full turn at 4 curves when the
  // division lands a hair above 4, and the maximum of 1 covers a tiny sweep.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  const double step = sweep / pieces;
  // Length of the control arms as a fraction of the tangent vectors, about 0.5523 for a quarter
  // turn. A negative step gives a negative k, so clockwise arcs need no case of their own.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < pieces; ++i) {
    const double a = a0 + step * i, b = a + step;
    const LPt p0{cx + rx * std::cos(a), cy - ry * std::sin(a)};
    const LPt p3{cx + rx * std::cos(b), cy - ry * std::sin(b)};
    // Derivatives of the ellipse at both ends of the piece. The y parts are negated because y
    // grows downward, matching the `cy - ry * sin` of the points.
    const LPt d0{-rx * std::sin(a), -ry * std::cos(a)}, d3{-rx * std::sin(b), -ry * std::cos(b)};
    // Appends three points per curve: the arm leaving the start, the arm arriving at the end, and
    // the end itself. The start is the last point already in the caller's figure.
    out.push_back(LPt{p0.x + k * d0.x, p0.y + k * d0.y});
    out.push_back(LPt{p3.x - k * d3.x, p3.y - k * d3.y});
    out.push_back(p3);
  }
}

// A figure of a first point and Bézier curves (or lines), closed or open.
bool Figure(const DcState& s, const std::vector<LPt>& points, bool beziers, bool close, std::vector<PathRecord>& out) {
  std::vector<POINTFIX> fixed;
  if (!Map(s, points, fixed)) return false;
  // Everything goes into one record that opens a subpath. With `beziers` set, the list must be a
  // start point plus a multiple of three, since nothing here checks it.
  PathRecord r{PD_BEGINSUBPATH | (beziers ? PD_BEZIERS : FLONG{0}), std::move(fixed)};
  if (close) r.flags |= PD_CLOSEFIGURE;
  // Appends rather than replaces, so PolyPolyline and PolyPolygon can gather many figures in one
  // list by calling this in a loop.
  out.push_back(std::move(r));
  return true;
}

enum class ArcKind { Arc, Pie, Chord };

// Shared body of Arc, Pie and Chord. The start and end points need not lie on the ellipse: each
// only gives a direction from the centre, and the arc runs between the two directions in the DC's
// arc direction.
BOOL ArcShape(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye, ArcKind kind) {
  Snapshot snap = Take(hdc);
  if (!snap.ok) return FALSE;
  // Widening to double before adding or subtracting keeps extreme int coordinates from
  // overflowing.
  const double cx = (double(left) + right) / 2, cy = (double(top) + bottom) / 2;
  const double rx = std::fabs(double(right) - left) / 2, ry = std::fabs(double(bottom) - top) / 2;
  // A box without width or height draws nothing and succeeds. Leaving here also protects the
  // divisions by rx and ry that follow.
  if (rx == 0 || ry == 0) return TRUE;
  // Dividing by the radii turns the ellipse into a unit circle, so the angle is the parameter that
  // ArcCurves expects and not the plain geometric angle. The minus sign turns downward y into an
  // upward angle.
  const double a0 = std::atan2(-(ys - cy) / ry, (xs - cx) / rx);
  const double a1 = std::atan2(-(ye - cy) / ry, (xe - cx) / rx);
  double sweep = a1 - a0;
  // Brings the sweep to the sign of the direction. For the box 0,0 to 100,100 with start (100,50)
  // and end (50,0), a0 is 0 and a1 is a quarter turn: counterclockwise gives one curve, clockwise
  // gives minus three quarters and three curves. Equal directions give a full ellipse, since zero
  // also takes a turn.
  if (snap.state.arcDirection == AD_COUNTERCLOCKWISE) {
    while (sweep <= 0) sweep += 2 * kPi;
  } else {
    while (sweep >= 0) sweep -= 2 * kPi;
  }
  std::vector<LPt> points{LPt{cx + rx * std::cos(a0), cy - ry * std::sin(a0)}};
  ArcCurves(cx, cy, rx, ry, a0, sweep, points);
  std::vector<PathRecord> figure;
  if (kind == ArcKind::Pie) {
    // From the centre out to the arc, along it, and back.
    std::vector<POINTFIX> centre, arc;
    if (!Map(snap.state, {LPt{cx, cy}, points.front()}, centre)) return FALSE;
    // The arc's start is already the end of the centre's line, so it is left out of the curve
    // record.
    std::vector<LPt> curve(points.begin() + 1, points.end());
    if (!Map(snap.state, curve, arc)) return FALSE;
    figure.push_back(PathRecord{PD_BEGINSUBPATH, centre});
    // Closing the figure draws the second radius, from the arc's end back to the centre.
    figure.push_back(PathRecord{PD_BEZIERS | PD_CLOSEFIGURE, arc});
  } else if (!Figure(snap.state, points, true, kind == ArcKind::Chord, figure)) {
    return FALSE;
  }
  return Emit(hdc, figure, true, kind != ArcKind::Arc, false);
}

// A run of lines or curves from the current position, which moves to its end.
BOOL FromCurrent(HDC hdc, const POINT* points, DWORD count, bool beziers) {
  std::vector<LPt> given;
  if (!TakePoints(points, count, beziers ? 3 : 1, given) || (beziers && count % 3 != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Snapshot snap = Take(hdc);
  if (!snap.ok) return FALSE;
  given.insert(given.begin(), LPt{double(snap.state.current.x), double(snap.state.current.y)});
  std::vector<PathRecord> figure;
  if (!Figure(snap.state, given, beziers, false, figure)) return FALSE;
  // The new position is kept in logical units as the caller gave it, not mapped back from the
  // device. Emit stores it.
  const POINTL end{points[count - 1].x, points[count - 1].y};
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  {
    std::lock_guard lock(EngineLock());
    DcState& s = dc.draw->state;
    // With a figure open in the path, its last point is where this run starts. Dropping the begin
    // flag and the repeated first point joins the two, so that CloseFigure later closes back to
    // the figure's real start.
    if (s.inPath && s.figureOpen && !s.path.empty()) {
      // Goes on with the open figure.
      figure.front().flags &= ~FLONG{PD_BEGINSUBPATH};
      figure.front().points.erase(figure.front().points.begin());
    }
  }
  return Emit(hdc, figure, true, false, false, &end);
}

}  // namespace
}  // namespace wingdi

using namespace wingdi;

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  std::lock_guard lock(EngineLock());
  DcState& s = dc.draw->state;
  // Hands out the old position before it is overwritten.
  if (previous != nullptr) *previous = POINT{s.current.x, s.current.y};
  s.current = POINTL{x, y};
  if (s.inPath) {
    const POINT p{x, y};
    std::vector<POINTFIX> d;
    if (!ToDevice(s, &p, 1, d)) return FALSE;
    // In a bracket, a move starts a new subpath of one point, which the next LineTo or
    // PolyBezierTo then continues.
    s.path.push_back(PathRecord{PD_BEGINSUBPATH, d});
    s.figureOpen = true;
  }
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  NoteCall note(hdc, "LineTo", {POINT{x, y}});
  const POINT p{x, y};
  return FromCurrent(hdc, &p, 1, false);
}

BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count) {
  NoteCall note(hdc, "PolylineTo", points, count);
  return FromCurrent(hdc, points, count, false);
}
BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count) {
  NoteCall note(hdc, "PolyBezierTo", points, count);
  return FromCurrent(hdc, points, count, true);
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  // A negative count is passed on as 0, since the cast to size_t would turn it into a huge length.
  // The check below then refuses the call.
  NoteCall note(hdc, "Polyline", points, count > 0 ? static_cast<size_t>(count) : 0);
  std::vector<LPt> given;
  if (count < 0 || !TakePoints(points, static_cast<size_t>(count), 2, given)) return FALSE;
  Snapshot snap = Take(hdc);
  std::vector<PathRecord> figure;
  if (!snap.ok || !Figure(snap.state, given, false, false, figure)) return FALSE;
  return Emit(hdc, figure, true, false, false);
}

BOOL PolyBezier(HDC hdc, const POINT* points, DWORD count) {
  NoteCall note(hdc, "PolyBezier", points, count);
  std::vector<LPt> given;
  // A start point plus three per curve: 4, 7 or 10 points pass, 5 or 6 do not.
  if (!TakePoints(points, count, 4, given) || (count - 1) % 3 != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Snapshot snap = Take(hdc);
  std::vector<PathRecord> figure;
  if (!snap.ok || !Figure(snap.state, given, true, false, figure)) return FALSE;
  return Emit(hdc, figure, true, false, false);
}

BOOL PolyPolyline(HDC hdc, const POINT* points, const DWORD* counts, DWORD polylines) {
  NoteCall note(hdc, "PolyPolyline");
  if (points == nullptr || counts == nullptr || polylines == 0 || polylines > kMaxPoints) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Snapshot snap = Take(hdc);
  if (!snap.ok) return FALSE;
  std::vector<PathRecord> figures;
  size_t at = 0;
  for (DWORD i = 0; i < polylines; ++i) {
    std::vector<LPt> given;
    // `at` does not exceed kMaxPoints, so the subtraction cannot wrap, and testing the remainder
    // avoids an overflowing sum. A bad count fails the call before anything is drawn, because all
    // figures go out in one Emit.
    if (counts[i] > kMaxPoints - at || !TakePoints(points + at, counts[i], 2, given)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    at += counts[i];
    if (!Figure(snap.state, given, false, false, figures)) return FALSE;
  }
  return Emit(hdc, figures, true, false, false);
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  NoteCall note(hdc, "Polygon", points, count > 0 ? static_cast<size_t>(count) : 0);
  std::vector<LPt> given;
  if (count < 0 || !TakePoints(points, static_cast<size_t>(count), 2, given)) return FALSE;
  Snapshot snap = Take(hdc);
  std::vector<PathRecord> figure;
  // Closing adds the last side, so callers need not repeat the first point.
  if (!snap.ok || !Figure(snap.state, given, false, true, figure)) return FALSE;
  return Emit(hdc, figure, true, true, false);
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons) {
  NoteCall note(hdc, "PolyPolygon");
  if (points == nullptr || counts == nullptr || polygons <= 0 || static_cast<size_t>(polygons) > kMaxPoints) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Snapshot snap = Take(hdc);
  if (!snap.ok) return FALSE;
  std::vector<PathRecord> figures;
  size_t at = 0;
  for (int i = 0; i < polygons; ++i) {
    std::vector<LPt> given;
    if (counts[i] < 0 || static_cast<size_t>(counts[i]) > kMaxPoints - at ||
        !TakePoints(points + at, static_cast<size_t>(counts[i]), 2, given)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    at += static_cast<size_t>(counts[i]);
    if (!Figure(snap.state, given, false, true, figures)) return FALSE;
  }
  // All polygons travel as one path, so they are filled together and not one over the other.
  return Emit(hdc, figures, true, true, false);
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  NoteCall note(hdc, "Rectangle", {POINT{left, top}, POINT{right, bottom}});
  Snapshot snap = Take(hdc);
  if (!snap.ok) return FALSE;
  // Sorting the sides lets callers give the corners in any order.
  const double l = std::min(left, right), r = std::max(left, right);
  const double t = std::min(top, bottom), b = std::max(top, bottom);
  if (l == r || t == b) return TRUE;
  std::vector<PathRecord> figure;
  if (!Figure(snap.state, {LPt{l, t}, LPt{r, t}, LPt{r, b}, LPt{l, b}}, false, true, figure)) return FALSE;
  return Emit(hdc, figure, true, true, false);
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  NoteCall note(hdc, "RoundRect", {POINT{left, top}, POINT{right, bottom}});
  Snapshot snap = Take(hdc);
  if (!snap.ok) return FALSE;
  const double l = std::min(left, right), r = std::max(left, right);
  const double t = std::min(top, bottom), b = std::max(top, bottom);
  if (l == r || t == b) return TRUE;
  // Width and height are those of the whole corner ellipse, so they are halved, and then held to
  // half the box. A 100 by 40 box with corners of 60 by 60 gets rx 30 and ry 20.
  const double rx = std::min(std::fabs(double(width)) / 2, (r - l) / 2);
  const double ry = std::min(std::fabs(double(height)) / 2, (b - t) / 2);
  if (rx == 0 || ry == 0) return Rectangle(hdc, left, top, right, bottom);
  // Corners as quarter ellipses, counterclockwise from the top right; sides as lines between them.
  std::vector<PathRecord> figure;
  const struct {
    double cx, cy, a;
  } corners[4] = {{r - rx, t + ry, 0}, {l + rx, t + ry, kPi / 2}, {l + rx, b - ry, kPi}, {r - rx, b - ry, 3 * kPi / 2}};
  std::vector<POINTFIX> start;
  if (!Map(snap.state, {LPt{r, t + ry}}, start)) return FALSE;
  figure.push_back(PathRecord{PD_BEGINSUBPATH, start});
  // Each turn adds a corner curve and the line to where the next corner starts. The last line ends
  // at (r, t + ry), the figure's first point, because the index wraps to corner 0.
  for (int i = 0; i < 4; ++i) {
    std::vector<LPt> curve;
    ArcCurves(corners[i].cx, corners[i].cy, rx, ry, corners[i].a, kPi / 2, curve);
    std::vector<POINTFIX> mapped;
    if (!Map(snap.state, curve, mapped)) return FALSE;
    figure.push_back(PathRecord{PD_BEZIERS, mapped});
    const auto& next = corners[(i + 1) % 4];
    const double a = next.a;
    std::vector<POINTFIX> line;
    if (!Map(snap.state, {LPt{next.cx + rx * std::cos(a), next.cy - ry * std::sin(a)}}, line)) return FALSE;
    figure.push_back(PathRecord{0, line});
  }
  figure.back().flags |= PD_CLOSEFIGURE;
  return Emit(hdc, figure, true, true, false);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  NoteCall note(hdc, "Ellipse", {POINT{left, top}, POINT{right, bottom}});
  Snapshot snap = Take(hdc);
  if (!snap.ok) return FALSE;
  const double cx = (double(left) + right) / 2, cy = (double(top) + bottom) / 2;
  const double rx = std::fabs(double(right) - left) / 2, ry = std::fabs(double(bottom) - top) / 2;
  if (rx == 0 || ry == 0) return TRUE;
  // Starts at the rightmost point and makes a full turn of four curves, 13 points in all.
  std::vector<LPt> points{LPt{cx + rx, cy}};
  ArcCurves(cx, cy, rx, ry, 0, 2 * kPi, points);
  std::vector<PathRecord> figure;
  if (!Figure(snap.state, points, true, true, figure)) return FALSE;
  // The one caller that sets the ellipse flag, telling the receiver of the op that this path is a
  // whole ellipse.
  return Emit(hdc, figure, true, true, true);
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  NoteCall note(hdc, "Arc", {POINT{l, t}, POINT{r, b}, POINT{xs, ys}, POINT{xe, ye}});
  return ArcShape(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Arc);
}
BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  NoteCall note(hdc, "Pie", {POINT{l, t}, POINT{r, b}, POINT{xs, ys}, POINT{xe, ye}});
  return ArcShape(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Pie);
}
BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  NoteCall note(hdc, "Chord", {POINT{l, t}, POINT{r, b}, POINT{xs, ys}, POINT{xe, ye}});
  return ArcShape(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Chord);
}

// ---- The path bracket -------------------------------------------------------------------------------
namespace {
template <class F>
BOOL WithPath(HDC hdc, F&& f) {
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  std::lock_guard lock(EngineLock());
  // `f` runs with the engine lock held and its result is the call's result, so each step of the
  // bracket changes its flags as one unit.
  return f(dc.draw->state);
}

// Fills and/or strokes the finished path, which is then gone.
BOOL DrawPath(HDC hdc, bool stroke, bool fill) {
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  DrawOp op;
  {
    std::lock_guard lock(EngineLock());
    DcState& s = dc.draw->state;
    // Only a path finished by EndPath can be drawn. One that is still open, or already drawn,
    // fails here.
    if (!s.pathReady) {
      SetLastError(ERROR_CAN_NOT_COMPLETE);
      return FALSE;
    }
    op = NewOpLocked(s, DrawOp::Kind::Path);
    // The path is taken out under the lock, so it is used up even when the null pen and brush test
    // below finds nothing to draw.
    op.path = std::move(s.path);
    s.path.clear();
    s.pathReady = false;
  }
  op.stroke = stroke;
  op.fill = fill;
  if (op.path.empty() || ((!stroke || op.pen.null) && (!fill || op.brush.kind == BrushSpec::Kind::Null))) return TRUE;
  return Submit(dc, std::move(op));
}
}  // namespace

BOOL BeginPath(HDC hdc) {
  return WithPath(hdc, [](DcState& s) {
    // Starting a bracket throws away any path collected before, finished or not.
    s.path.clear();
    s.inPath = true;
    s.pathReady = false;
    s.figureOpen = false;
    return TRUE;
  });
}

BOOL EndPath(HDC hdc) {
  return WithPath(hdc, [](DcState& s) {
    if (!s.inPath) {
      SetLastError(ERROR_CAN_NOT_COMPLETE);
      return FALSE;
    }
    s.inPath = false;
    s.pathReady = true;
    return TRUE;
  });
}

BOOL CloseFigure(HDC hdc) {
  return WithPath(hdc, [](DcState& s) {
    if (!s.inPath || !s.figureOpen || s.path.empty()) {
      SetLastError(ERROR_CAN_NOT_COMPLETE);
      return FALSE;
    }
    // The flag goes on the last record, which ends the open figure. Clearing figureOpen makes the
    // next line or curve start a new subpath, and makes a second CloseFigure in a row fail.
    s.path.back().flags |= PD_CLOSEFIGURE;
    s.figureOpen = false;
    return TRUE;
  });
}

BOOL AbortPath(HDC hdc) {
  return WithPath(hdc, [](DcState& s) {
    s.path.clear();
    // Succeeds in any state, even without a bracket, and leaves the DC drawing directly again.
    s.inPath = s.pathReady = s.figureOpen = false;
    return TRUE;
  });
}

BOOL FillPath(HDC hdc) {
  NoteCall note(hdc, "FillPath");
  return DrawPath(hdc, false, true);
}
BOOL StrokePath(HDC hdc) {
  NoteCall note(hdc, "StrokePath");
  return DrawPath(hdc, true, false);
}
BOOL StrokeAndFillPath(HDC hdc) {
  NoteCall note(hdc, "StrokeAndFillPath");
  return DrawPath(hdc, true, true);
}
