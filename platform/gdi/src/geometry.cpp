// Geometry of the drawing calls: transforms, flattening of curves, the pixels a path covers, and the
// outline of a wide stroke.
#include <algorithm>
#include <cmath>

#include "draw.h"

namespace wingdi {
namespace {

// Turns paths held in sixteenths of a pixel into straight segments, pixel regions and stroke
// outlines. Curves are split first; the flattened records are then grouped into sub-path polygons,
// which both the scan conversion and the stroke widening walk. The scan conversion sets the pixels
// whose centres lie inside, and the widening emits new path records. Separate helpers compose and
// invert transforms, convert pixels to fixed point, and move rectangles in and out of pixman
// regions. The functions share no mutable state, so the order of calls is set only by the data
// they pass on.
constexpr double kPi = 3.14159265358979323846;
// Rows a rasterized path may cover, so that a call stays bounded in time.
constexpr int64_t kMaxRasterRows = 1 << 16;

// The unit depends on the user: FlattenCurve works in sixteenths of a pixel, Polygons yields
// pixels, and WidenPath scales those back to sixteenths.
struct Pt {
  double x, y;
};

// Splits the curve in halves until each is flat, appending only end points. The start p0 is not
// written, so the caller must have emitted it already.
void FlattenCurve(Pt p0, Pt p1, Pt p2, Pt p3, int depth, std::vector<POINTFIX>& out) {
  // Flat enough when the control points lie within a quarter pixel (4 units) of the chord.
  const double dx = p3.x - p0.x, dy = p3.y - p0.y;
  const double length = std::hypot(dx, dy);
  auto distance = [&](Pt p) {
    // When start and end coincide the chord has no direction to divide by, so the distance to p0
    // is used. Otherwise it is the perpendicular distance: for a chord (0,0) to (100,0) and a
    // control point (30,3) it is 300 / 100 = 3, flat enough.
    return length < 1e-9 ? std::hypot(p.x - p0.x, p.y - p0.y) : std::fabs((p.x - p0.x) * dy - (p.y - p0.y) * dx) / length;
  };
  // The depth limit bounds one curve at 2^12 = 4096 points, whatever its size.
  if (depth >= 12 || (distance(p1) <= 4 && distance(p2) <= 4)) {
    // Halves round up on both sides of zero, so that a curve moved by whole pixels (a band's origin)
    // flattens to the same points moved.
    out.push_back(POINTFIX{static_cast<FIX>(std::floor(p3.x + 0.5)), static_cast<FIX>(std::floor(p3.y + 0.5))});
    return;
  }
  // Midpoints of midpoints give the split point m. For (0,0), (0,64), (64,64), (64,0): a = (0,32),
  // b = (32,64), c = (64,32), ab = (16,48), bc = (48,48), m = (32,48).
  const Pt a{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, b{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2},
      c{(p2.x + p3.x) / 2, (p2.y + p3.y) / 2};
  const Pt ab{(a.x + b.x) / 2, (a.y + b.y) / 2}, bc{(b.x + c.x) / 2, (b.y + c.y) / 2};
  const Pt m{(ab.x + bc.x) / 2, (ab.y + bc.y) / 2};
  // The first half must go before the second: its last point m is where the second starts, and the
  // output is in curve order.
  FlattenCurve(p0, a, ab, m, depth + 1, out);
  FlattenCurve(m, bc, c, p3, depth + 1, out);
}

// Horizontal sides are left out, so y1 - y0 is a nonzero divisor. The direction is 1 for a side
// drawn towards larger y, -1 for one turned over to fit.
struct Edge {
  double x0, y0, x1, y1;  // y0 < y1
  int direction;
};

struct Polygon {
  std::vector<Pt> points;
  bool closed = false;
};

// The sub-paths of a path, flattened, in pixels; a fill closes each of them.
std::vector<Polygon> Polygons(const std::vector<PathRecord>& path) {
  std::vector<Polygon> polygons;
  for (const PathRecord& r : Flatten(path)) {
    // A record without the begin flag continues the last polygon. The test for an empty list keeps
    // back() valid when the very first record lacks the flag.
    if ((r.flags & PD_BEGINSUBPATH) != 0 || polygons.empty()) polygons.emplace_back();
    for (const POINTFIX& p : r.points) polygons.back().points.push_back(Pt{p.x / 16.0, p.y / 16.0});
    if ((r.flags & PD_CLOSEFIGURE) != 0) polygons.back().closed = true;
  }
  return polygons;
}

}  // namespace

// Applies this transform first and n second, for points taken as row vectors. Scaling by 2, then
// moving by 10, gives dx = 10 and sends 3 to 16; the other order gives dx = 20 and sends 3 to 26.
Affine Affine::Then(const Affine& n) const {
  Affine r;
  r.m11 = m11 * n.m11 + m12 * n.m21;
  r.m12 = m11 * n.m12 + m12 * n.m22;
  r.m21 = m21 * n.m11 + m22 * n.m21;
  r.m22 = m21 * n.m12 + m22 * n.m22;
  r.dx = dx * n.m11 + dy * n.m21 + n.dx;
  r.dy = dx * n.m12 + dy * n.m22 + n.dy;
  return r;
}

// A singular or non-finite matrix returns false and leaves the output untouched. The output must
// be another object, as the members are still read after it is partly written.
bool Affine::Invert(Affine& inverse) const {
  const double det = m11 * m22 - m12 * m21;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  inverse.m11 = m22 / det;
  inverse.m12 = -m12 / det;
  inverse.m21 = -m21 / det;
  inverse.m22 = m11 / det;
  // The offset is taken back through the inverted linear part, so that part must be set first.
  // Scale 2 with offset 10 gives 0.5 and -5, and 16 returns to 3.
  inverse.dx = -(dx * inverse.m11 + dy * inverse.m21);
  inverse.dy = -(dx * inverse.m12 + dy * inverse.m22);
  return true;
}

// The limit kMaxFix counts pixels, hence the factor 16. Beyond it, or for a non-finite value, the
// result is false and the output stays as it was.
bool ToFix(double pixels, FIX& out) {
  const double v = std::nearbyint(pixels * 16);
  if (!std::isfinite(v) || std::fabs(v) > kMaxFix * 16) return false;
  out = static_cast<FIX>(v);
  return true;
}

std::vector<PathRecord> Flatten(const std::vector<PathRecord>& path) {
  std::vector<PathRecord> flat;
  POINTFIX current{0, 0};
  for (const PathRecord& r : path) {
    if ((r.flags & PD_BEZIERS) == 0) {
      flat.push_back(r);
      // A curve record that continues the sub-path starts here, since it does not repeat its start
      // point.
      if (!r.points.empty()) current = r.points.back();
      continue;
    }
    // The other flags survive, so sub-path starts and closes are kept. Without PD_BEZIERS the
    // result passes unchanged through a second flattening.
    PathRecord out{r.flags & ~FLONG{PD_BEZIERS}, {}};
    size_t i = 0;
    if ((r.flags & PD_BEGINSUBPATH) != 0 && !r.points.empty()) {
      current = r.points.front();
      out.points.push_back(current);
      i = 1;
    }
    // Each curve takes three points; a remainder of one or two is dropped. Seven points after a
    // begin flag give curves at i = 1 and i = 4.
    for (; i + 3 <= r.points.size(); i += 3) {
      FlattenCurve(Pt{double(current.x), double(current.y)}, Pt{double(r.points[i].x), double(r.points[i].y)},
                   Pt{double(r.points[i + 1].x), double(r.points[i + 1].y)},
                   Pt{double(r.points[i + 2].x), double(r.points[i + 2].y)}, 0, out.points);
      current = r.points[i + 2];
    }
    // A record with no points is still kept when it closes the figure, because Polygons reads the
    // close from its flag.
    if (!out.points.empty() || (out.flags & PD_CLOSEFIGURE) != 0) flat.push_back(std::move(out));
  }
  return flat;
}

// Uses control points without flattening. A Bezier curve stays within the hull of its control
// points, so the box holds the curve but may be larger than it.
RECTL PathPixelBounds(const std::vector<PathRecord>& path) {
  bool any = false;
  FIX l = 0, t = 0, r = 0, b = 0;
  for (const auto& record : path) {
    for (const auto& p : record.points) {
      if (!any) {
        l = r = p.x;
        t = b = p.y;
        any = true;
      }
      l = std::min(l, p.x);
      r = std::max(r, p.x);
      t = std::min(t, p.y);
      b = std::max(b, p.y);
    }
  }
  if (!any) return RECTL{0, 0, 0, 0};
  // Left and top round down, right and bottom round up and are exclusive: 17 to 33 gives 1 to 3.
  // The sum is 64-bit so that adding 15 cannot overflow.
  return RECTL{l >> 4, t >> 4, static_cast<LONG>((int64_t{r} + 15) >> 4), static_cast<LONG>((int64_t{b} + 15) >> 4)};
}

// Walks pixel rows and fills between the crossings of each row's centre line. The output is
// initialised here on every path, so the caller hands over an uninitialised region and must finish
// it afterwards.
void RasterizePath(const std::vector<PathRecord>& path, bool winding, const RECTL& window, pixman_region32_t* out) {
  pixman_region32_init(out);
  std::vector<Edge> edges;
  double top = 1e300, bottom = -1e300;
  for (auto& polygon : Polygons(path)) {
    const auto& points = polygon.points;
    for (size_t i = 0; i < points.size(); ++i) {
      const Pt a = points[i], b = points[(i + 1) % points.size()];
      if (a.y == b.y) continue;
      edges.push_back(a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1});
      top = std::min(top, std::min(a.y, b.y));
      bottom = std::max(bottom, std::max(a.y, b.y));
    }
  }
  if (edges.empty()) return;
  // Rows whose centres (y + 0.5) lie within the path's extent and the window.
  int64_t y0 = std::max<int64_t>(window.top, static_cast<int64_t>(std::ceil(top - 0.5)));
  // The last row is exclusive: an extent of 1.2 to 3.5 gives ceil(0.7) = 1 and ceil(3.0) = 3, thus
  // rows 1 and 2.
  int64_t y1 = std::min<int64_t>(window.bottom, static_cast<int64_t>(std::ceil(bottom - 0.5)));
  if (y1 - y0 > kMaxRasterRows) y1 = y0 + kMaxRasterRows;
  std::vector<pixman_box32_t> boxes;
  std::vector<std::pair<double, int>> crossings;
  // Edges by their top; the active ones are those the row's centre line crosses.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  // These point into edges, which must not grow or be sorted again from here on.
  std::vector<const Edge*> active;
  size_t nextEdge = 0;
  for (int64_t y = y0; y < y1; ++y) {
    const double cy = static_cast<double>(y) + 0.5;
    while (nextEdge < edges.size() && edges[nextEdge].y0 <= cy) active.push_back(&edges[nextEdge++]);
    // An edge counts from its top up to but not including its bottom. Two edges that meet on a
    // centre line are then counted once, where twice would flip the inside test.
    active.erase(std::remove_if(active.begin(), active.end(), [cy](const Edge* e) { return e->y1 <= cy; }),
                 active.end());
    crossings.clear();
    for (const Edge* e : active) {
      crossings.emplace_back(e->x0 + (cy - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0), e->direction);
    }
    std::sort(crossings.begin(), crossings.end());
    int count = 0;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      // With two nested squares drawn the same way the winding count runs 1, 2, 1 and fills the
      // middle; the alternate count runs 1, 2, 3 and leaves it open.
      count += winding ? crossings[i].second : 1;
      const bool inside = winding ? count != 0 : (count & 1) != 0;
      if (!inside) continue;
      // Pixels x whose centres x + 0.5 lie in [a, b).
      const double a = std::max<double>(std::ceil(crossings[i].first - 0.5), window.left);
      // Clipping is done on doubles, before the cast to 32 bits. Crossings at 1.75 and 4.5 give 2
      // and 4, thus pixels 2 and 3.
      const double b = std::min<double>(std::ceil(crossings[i + 1].first - 0.5), window.right);
      if (a < b) {
        boxes.push_back(pixman_box32_t{static_cast<int32_t>(a), static_cast<int32_t>(y), static_cast<int32_t>(b),
                                       static_cast<int32_t>(y + 1)});
      }
    }
  }
  // The boxes come row by row, left to right, apart within a row: one pass builds the region (a union
  // per box would cost the region's size each time).
  if (!boxes.empty()) {
    pixman_region32_fini(out);
    pixman_region32_init_rects(out, boxes.data(), static_cast<int>(boxes.size()));
  }
}

void AddPolygon(std::vector<PathRecord>& path, const std::vector<POINTFIX>& points, bool close) {
  if (points.empty()) return;
  PathRecord r{PD_BEGINSUBPATH, points};
  if (close) r.flags |= PD_CLOSEFIGURE;
  path.push_back(std::move(r));
}

// Returns whether any pixel is covered. The region is initialised either way, so the caller must
// finish it even after false.
bool RegionFromRects(const std::vector<RECTL>& rects, pixman_region32_t* out) {
  // In one pass (pixman sorts and merges them), not a union per rectangle.
  std::vector<pixman_box32_t> boxes;
  boxes.reserve(rects.size());
  for (const RECTL& r : rects) {
    if (r.left >= r.right || r.top >= r.bottom) continue;
    boxes.push_back(pixman_box32_t{r.left, r.top, r.right, r.bottom});
  }
  if (boxes.empty()) {
    pixman_region32_init(out);
  } else {
    pixman_region32_init_rects(out, boxes.data(), static_cast<int>(boxes.size()));
  }
  return pixman_region32_not_empty(out);
}

// Copies the boxes, since the array belongs to the region and goes with it.
std::vector<RECTL> RectsOf(pixman_region32_t* region) {
  int count = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(region, &count);
  std::vector<RECTL> rects;
  rects.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) rects.push_back(RECTL{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
  return rects;
}

// Builds the stroke from overlapping pieces: a rectangle for each segment, with join and cap
// pieces added beside it.
std::vector<PathRecord> WidenPath(const std::vector<PathRecord>& path, const PenSpec& pen) {
  // A width below one pixel is drawn as one. A width of 3 gives 24 units, or 1.5 pixels to either
  // side.
  const double half = std::max(pen.deviceWidth, 1.0) * 8;  // half the width in 28.4 units
  std::vector<PathRecord> out;
  // Clamps where ToFix refuses, because casting a double outside the integer's range is undefined.
  auto fix = [](double v) { return static_cast<FIX>(std::clamp(std::nearbyint(v), -kMaxFix * 16, kMaxFix * 16)); };
  auto disc = [&](Pt c) {
    std::vector<POINTFIX> points;
    for (int k = 0; k < 16; ++k) {
      const double a = 2 * kPi * k / 16;
      points.push_back(POINTFIX{fix(c.x + half * std::cos(a)), fix(c.y - half * std::sin(a))});
    }
    AddPolygon(out, points, true);
  };
  // Every piece is added with the same turning direction, so that a winding fill unites them.
  auto oriented = [&](std::vector<POINTFIX> points) {
    // Twice the signed area tells the turning direction: (0,0), (0,16), (16,16) sums to -256 and
    // is reversed.
    double area = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      const auto& a = points[i];
      const auto& b = points[(i + 1) % points.size()];
      area += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (area < 0) std::reverse(points.begin(), points.end());
    AddPolygon(out, points, true);
  };
  for (auto& polygon : Polygons(path)) {
    std::vector<Pt> points;
    for (const Pt& p : polygon.points) points.push_back(Pt{p.x * 16, p.y * 16});
    // Repeating the first point makes the closing side an ordinary segment: three points become
    // four and give three segments.
    if (polygon.closed && points.size() > 1) points.push_back(points.front());
    const size_t n = points.size();
    if (n == 1) {
      if (pen.cap == ENDCAP_ROUND) disc(points[0]);
      continue;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
      Pt a = points[i], b = points[i + 1];
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      if (len < 1e-9) continue;
      const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
      if (pen.cap == ENDCAP_SQUARE) {
        // Moves only the local copies of the end points, by half the width. The points array keeps
        // the true vertices.
        if (i == 0) a = Pt{a.x - ux * half, a.y - uy * half};
        if (i + 2 == n) b = Pt{b.x + ux * half, b.y + uy * half};
      }
      // The segment's direction turned by a quarter and scaled to half the width; adding and
      // subtracting it gives the rectangle's long sides.
      const double nx = -uy * half, ny = ux * half;
      oriented({POINTFIX{fix(a.x + nx), fix(a.y + ny)}, POINTFIX{fix(b.x + nx), fix(b.y + ny)},
                POINTFIX{fix(b.x - nx), fix(b.y - ny)}, POINTFIX{fix(a.x - nx), fix(a.y - ny)}});
      // Joins at inner vertices, caps at the ends.
      const bool last = i + 2 == n;
      if (!last) {
        if (pen.join == JOIN_ROUND) {
          disc(points[i + 1]);
        } else {
          const Pt c = points[i + 2];
          const double len2 = std::hypot(c.x - b.x, c.y - b.y);
          if (len2 > 1e-9) {
            const double vx = (c.x - b.x) / len2, vy = (c.y - b.y) / len2;
            const double mx = -vy * half, my = vx * half;
            const double cross = ux * vy - uy * vx;
            // With y down, a turn from (1,0) to (0,1) has cross = 1. Side -1 then picks the normal
            // pointing to smaller y, away from the turn.
            const double side = cross > 0 ? -1 : 1;  // the outer side of the turn
            // The vertex and the two outer corners form the bevel, which also remains when a miter
            // exceeds its limit.
            std::vector<POINTFIX> join = {POINTFIX{fix(b.x), fix(b.y)},
                                          POINTFIX{fix(b.x + side * nx), fix(b.y + side * ny)},
                                          POINTFIX{fix(b.x + side * mx), fix(b.y + side * my)}};
            const double cosTheta = ux * vx + uy * vy;
            // The tip's distance in half widths, 1 / cos of half the turn: 1 for a straight line,
            // about 1.414 for a right angle. The lower bound avoids dividing by zero when the path
            // doubles back.
            const double miter = 1 / std::sqrt(std::max((1 + cosTheta) / 2, 1e-12));
            if (pen.join == JOIN_MITER && miter <= pen.miterLimit) {
              const double bx = (side * nx + side * mx), by = (side * ny + side * my);
              const double bl = std::hypot(bx, by);
              if (bl > 1e-9) {
                // The tip goes between the two outer corners, so the outline does not cross
                // itself.
                join.insert(join.begin() + 2, POINTFIX{fix(b.x + bx / bl * half * miter), fix(b.y + by / bl * half * miter)});
              }
            }
            oriented(join);
          }
        }
      }
      if (pen.cap == ENDCAP_ROUND) {
        if (i == 0) disc(points[0]);
        if (last) disc(points[i + 1]);
      }
    }
  }
  return out;
}

}  // namespace wingdi
