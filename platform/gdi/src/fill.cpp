// The engine's fills and strokes on bitmap surfaces. Coverage of fills and geometric strokes comes from
// cairo, rendered into a one-bit mask without antialiasing (pixel centres decide), over the window the
// clip and the surface leave; cosmetic lines are the engine's own pixel walk, the last pixel left out.
// The coverage then limits a raster operation of the brush and the mix.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "draw.h"
#include "raster.h"
#include "winplat/errors.h"

namespace wingdi {
namespace {

constexpr LONG kMaxStyle = 1 << 16;

bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }
RECTL Cut(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

BOOL Fail() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// The window a drawing may change: the surface cut to the clip's bounds.
RECTL WindowOf(const Bits& t, const std::optional<std::vector<RECTL>>& clip) {
  RECTL w{0, 0, t.cx, t.cy};
  if (!clip) return w;
  RECTL bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const RECTL& r : *clip) {
    bounds = RECTL{std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                   std::max(bounds.bottom, r.bottom)};
  }
  return Cut(w, bounds);
}

// The window in tiles of at most kTile x kTile pixels: cairo's images stay small whatever the surface.
constexpr LONG kTile = 2048;
template <class F>
bool ForEachTile(const RECTL& window, F&& f) {
  for (LONG top = window.top; top < window.bottom; top = top + std::min<LONG>(kTile, window.bottom - top)) {
    for (LONG left = window.left; left < window.right; left = left + std::min<LONG>(kTile, window.right - left)) {
      const RECTL tile{left, top, left + std::min<LONG>(kTile, window.right - left),
                       top + std::min<LONG>(kTile, window.bottom - top)};
      if (!f(tile)) return false;
    }
  }
  return true;
}

bool RecordsOf(PATHOBJ* po, std::vector<PathRecord>& records) {
  std::lock_guard lock(EngineLock());
  const Path* path = FindPathLocked(po);
  if (path == nullptr) return false;
  records = path->records;
  return true;
}

// cairo keeps device coordinates in 24.8 fixed point. A path reaching further than kFar pixels from the
// tile is cut to the tile widened by a margin first: a fill's figures polygon by polygon (which keeps the
// winding of every point inside), a stroke's lines segment by segment (the cuts lie outside the margin).
constexpr double kFar = 1 << 22;
struct Pt {
  double x, y;
};
using Figure = std::vector<Pt>;

bool Far(const std::vector<PathRecord>& records, const RECTL& tile) {
  for (const PathRecord& r : records) {
    for (const POINTFIX& p : r.points) {
      if (std::fabs(p.x / 16.0 - tile.left) > kFar || std::fabs(p.y / 16.0 - tile.top) > kFar) return true;
    }
  }
  return false;
}

std::vector<std::pair<Figure, bool>> Figures(const std::vector<PathRecord>& records) {
  std::vector<std::pair<Figure, bool>> figures;
  for (const PathRecord& r : Flatten(records)) {
    if ((r.flags & PD_BEGINSUBPATH) != 0 || figures.empty()) figures.emplace_back();
    for (const POINTFIX& p : r.points) figures.back().first.push_back(Pt{p.x / 16.0, p.y / 16.0});
    if ((r.flags & PD_CLOSEFIGURE) != 0) figures.back().second = true;
  }
  return figures;
}

// One side of the box: keeps what lies where inside() holds.
template <class Inside, class Cross>
Figure ClipSide(const Figure& in, Inside inside, Cross cross) {
  Figure out;
  for (size_t i = 0; i < in.size(); ++i) {
    const Pt a = in[i], b = in[(i + 1) % in.size()];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out.push_back(a);
    if (ia != ib) out.push_back(cross(a, b));
  }
  return out;
}

Figure ClipPolygon(Figure f, double x0, double y0, double x1, double y1) {
  auto atX = [](Pt a, Pt b, double x) { return Pt{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
  auto atY = [](Pt a, Pt b, double y) { return Pt{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
  f = ClipSide(f, [&](Pt p) { return p.x >= x0; }, [&](Pt a, Pt b) { return atX(a, b, x0); });
  f = ClipSide(f, [&](Pt p) { return p.x <= x1; }, [&](Pt a, Pt b) { return atX(a, b, x1); });
  f = ClipSide(f, [&](Pt p) { return p.y >= y0; }, [&](Pt a, Pt b) { return atY(a, b, y0); });
  f = ClipSide(f, [&](Pt p) { return p.y <= y1; }, [&](Pt a, Pt b) { return atY(a, b, y1); });
  return f;
}

// The part of segment a-b within the box (Liang-Barsky); false when none.
bool ClipSegment(Pt& a, Pt& b, double x0, double y0, double x1, double y1) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const Pt start{a.x + t0 * dx, a.y + t0 * dy}, end{a.x + t1 * dx, a.y + t1 * dy};
  a = start;
  b = end;
  return true;
}

// The path as cairo may take it for the tile; `stroke` cuts lines, otherwise figures are closed polygons.
std::vector<PathRecord> NearPath(const std::vector<PathRecord>& records, const RECTL& tile, double margin, bool stroke) {
  if (!Far(records, tile)) return records;
  const double x0 = tile.left - margin, y0 = tile.top - margin, x1 = tile.right + margin, y1 = tile.bottom + margin;
  auto fix = [](Pt p) { return POINTFIX{static_cast<FIX>(std::lround(p.x * 16)), static_cast<FIX>(std::lround(p.y * 16))}; };
  std::vector<PathRecord> out;
  for (auto& [figure, closed] : Figures(records)) {
    if (!stroke) {
      const Figure cut = ClipPolygon(figure, x0, y0, x1, y1);
      if (cut.size() < 3) continue;
      PathRecord r;
      r.flags = PD_BEGINSUBPATH | PD_CLOSEFIGURE;
      for (const Pt& p : cut) r.points.push_back(fix(p));
      out.push_back(std::move(r));
      continue;
    }
    const size_t segments = closed ? figure.size() : figure.size() - 1;
    for (size_t i = 0; i < segments && figure.size() > 1; ++i) {
      Pt a = figure[i], b = figure[(i + 1) % figure.size()];
      if (!ClipSegment(a, b, x0, y0, x1, y1)) continue;
      // A segment that goes on from the last one continues its figure, so that its join stays.
      if (!out.empty() && out.back().points.back().x == fix(a).x && out.back().points.back().y == fix(a).y) {
        out.back().points.push_back(fix(b));
      } else {
        out.push_back(PathRecord{PD_BEGINSUBPATH, {fix(a), fix(b)}});
      }
    }
  }
  return out;
}

// Pixels cairo renders beyond each side of a tile: what it draws at the edges of its image depends on
// where the edges lie, so a tile's own pixels are taken from well inside a larger image, and a shape
// looks the same whatever the tiles (or a band's window) it is cut into.
constexpr LONG kTileSeam = 16;

// A cairo context over a one-bit image of the window grown by the seam, device pixels as its user space.
class CairoMask {
 public:
  explicit CairoMask(const RECTL& tile)
      : window_{tile.left - kTileSeam, tile.top - kTileSeam, tile.right + kTileSeam, tile.bottom + kTileSeam} {
    const RECTL& window = window_;
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_A1, window.right - window.left, window.bottom - window.top);
    cr_ = cairo_create(surface_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr_, -double(window.left), -double(window.top));
  }
  ~CairoMask() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  CairoMask(const CairoMask&) = delete;
  CairoMask& operator=(const CairoMask&) = delete;
  cairo_t* cr() { return cr_; }
  // The image's top left in device pixels.
  double Left() const { return double(window_.left); }
  double Top() const { return double(window_.top); }
  bool Ok() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

  void AddPath(const std::vector<PathRecord>& records) {
    bool open = false;
    for (const PathRecord& r : records) {
      size_t k = 0;
      if ((r.flags & PD_BEGINSUBPATH) != 0 && !r.points.empty()) {
        cairo_move_to(cr_, r.points[0].x / 16.0, r.points[0].y / 16.0);
        open = true;
        k = 1;
      }
      if (!open) continue;
      if ((r.flags & PD_BEZIERS) != 0) {
        for (; k + 3 <= r.points.size(); k += 3) {
          cairo_curve_to(cr_, r.points[k].x / 16.0, r.points[k].y / 16.0, r.points[k + 1].x / 16.0,
                         r.points[k + 1].y / 16.0, r.points[k + 2].x / 16.0, r.points[k + 2].y / 16.0);
        }
      } else {
        for (; k < r.points.size(); ++k) cairo_line_to(cr_, r.points[k].x / 16.0, r.points[k].y / 16.0);
      }
      if ((r.flags & PD_CLOSEFIGURE) != 0) cairo_close_path(cr_);
    }
  }

  // The rendered bits inside the coverage's window into the coverage (cairo's one-bit rows hold pixels in
  // native 32-bit words). The image reaches past the coverage by whole bytes on each side.
  void Into(Coverage& c) {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    if (data == nullptr) return;
    // Pixel x of a row lies at bit x of its words, so at bit x % 8 of byte x / 8 (the words are little
    // endian); that byte, bit-reversed, is the coverage's byte of the same pixels.
    static_assert(std::endian::native == std::endian::little);
    static const auto reversed = [] {
      std::array<BYTE, 256> t{};
      for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int bit = 0; bit < 8; ++bit) r |= ((v >> bit) & 1) << (7 - bit);
        t[size_t(v)] = static_cast<BYTE>(r);
      }
      return t;
    }();
    const LONG dx = c.window.left - window_.left, dy = c.window.top - window_.top;
    const LONG w = c.window.right - c.window.left, h = c.window.bottom - c.window.top;
    if (dx < 0 || dy < 0 || dx % 8 != 0 || c.window.right > window_.right || c.window.bottom > window_.bottom) return;
    const size_t bytes = size_t(c.stride), skip = size_t(dx / 8);
    const size_t have = size_t(stride) - skip;  // bytes of the image row from the coverage's first pixel on
    const BYTE tail = (w & 7) == 0 ? BYTE{0xFF} : static_cast<BYTE>(0xFF << (8 - (w & 7)));
    const size_t used = std::min(bytes, size_t(w + 7) / 8);
    for (LONG y = 0; y < h; ++y) {
      const unsigned char* row = data + size_t(y + dy) * size_t(stride) + skip;
      BYTE* out = c.data.data() + size_t(y) * bytes;
      for (size_t i = 0; i < used && i < have; ++i) {
        if (row[i] != 0) out[i] |= reversed[row[i]];
      }
      if (used > 0) out[used - 1] &= tail;
    }
  }

 private:
  RECTL window_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

void Paint(const Bits& t, Coverage& coverage, const BrushTile& tile, const std::optional<std::vector<RECTL>>& clip,
           MIX mix) {
  Bits area = coverage.AsBits();
  Blt blt;
  blt.target = t;
  blt.rect = coverage.window;
  blt.brush = &tile;
  blt.area = &area;
  blt.areaOrigin = POINTL{coverage.window.left, coverage.window.top};
  blt.clip = clip ? &*clip : nullptr;
  blt.rop4 = Rop4OfMix(mix);
  RunBlt(blt);
}

// The cosmetic line pixels of the path, styled: one style unit is one pixel along the major axis, and the
// style goes on from line to line of a figure.
void CosmeticLines(const std::vector<PathRecord>& records, const LINEATTRS* la, Coverage& c) {
  std::vector<LONG> style;
  bool alternate = false, startGap = false;
  if (la != nullptr) {
    alternate = (la->fl & LA_ALTERNATE) != 0;
    startGap = (la->fl & LA_STARTGAP) != 0;
    if ((la->fl & LA_STYLED) != 0 && la->pstyle != nullptr && la->cstyle > 0 && la->cstyle <= 64) {
      for (ULONG i = 0; i < la->cstyle; ++i) style.push_back(std::clamp<LONG>(la->pstyle[i].l, 1, kMaxStyle));
    }
  }
  LONG period = 0;
  for (LONG v : style) period += v;
  int64_t position = 0;
  auto on = [&](int64_t at) {
    if (alternate) return (at & 1) == 0;
    if (period == 0) return true;
    LONG p = static_cast<LONG>(at % period);
    size_t i = 0;
    while (p >= style[i]) p -= style[i++];
    return ((i & 1) == 0) != startGap;
  };
  const RECTL window = c.window;
  auto line = [&](POINTFIX a, POINTFIX b) {
    const LONG n = WalkLine(a, b, [&](LONG p, LONG x, LONG y) {
      if (on(position + p)) c.Set(x, y);
    }, &window);
    position += n;
  };
  POINTFIX start{}, current{};
  for (const PathRecord& r : Flatten(records)) {
    size_t k = 0;
    if ((r.flags & PD_BEGINSUBPATH) != 0 && !r.points.empty()) {
      start = current = r.points[0];
      k = 1;
    }
    for (; k < r.points.size(); ++k) {
      line(current, r.points[k]);
      current = r.points[k];
    }
    if ((r.flags & PD_CLOSEFIGURE) != 0 && (current.x != start.x || current.y != start.y)) {
      line(current, start);
      current = start;
    }
  }
}

bool GeometricStroke(const std::vector<PathRecord>& records, XFORMOBJ* xform, const LINEATTRS& la, Coverage& c) {
  CairoMask mask(c.window);
  cairo_t* cr = mask.cr();
  // The path is kept in device pixels; width and dashes are in world units. Far paths are cut well outside
  // the tile: the pen's reach (its width through the transform, with miters) plus a margin.
  XFORML m{1, 0, 0, 1, 0, 0};
  if (xform != nullptr && XFORMOBJ_iGetXform(xform, &m) == DDI_ERROR) m = XFORML{1, 0, 0, 1, 0, 0};
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, m.eM11, m.eM12, m.eM21, m.eM22, -mask.Left(), -mask.Top());
  cairo_matrix_t check = matrix;
  if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) return false;
  {
    const double reach = (std::isfinite(la.elWidth.e) ? std::min<double>(std::fabs(la.elWidth.e), 1e7) : 0.0) *
                         (std::fabs(m.eM11) + std::fabs(m.eM12) + std::fabs(m.eM21) + std::fabs(m.eM22) + 1) *
                         (std::isfinite(la.eMiterLimit) ? std::clamp<double>(la.eMiterLimit, 1.0, 1e4) : 10.0);
    mask.AddPath(NearPath(records, c.window, std::isfinite(reach) ? std::min(reach + 16, kFar / 2) : kFar / 2, true));
  }
  cairo_set_matrix(cr, &matrix);
  const double width = std::isfinite(la.elWidth.e) ? std::clamp<double>(la.elWidth.e, 0.0, 1e7) : 0.0;
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, la.iEndCap == ENDCAP_BUTT ? CAIRO_LINE_CAP_BUTT
                         : la.iEndCap == ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, la.iJoin == JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                          : la.iJoin == JOIN_MITER ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
  const double limit = std::isfinite(la.eMiterLimit) ? std::clamp<double>(la.eMiterLimit, 1.0, 1e4) : 10.0;
  cairo_set_miter_limit(cr, limit);
  if ((la.fl & LA_STYLED) != 0 && la.pstyle != nullptr && la.cstyle > 0 && la.cstyle <= 64) {
    std::vector<double> dashes;
    double total = 0;
    for (ULONG i = 0; i < la.cstyle; ++i) {
      const double v = std::isfinite(la.pstyle[i].e) ? std::clamp<double>(la.pstyle[i].e, 0.0, 1e7) : 0.0;
      dashes.push_back(v);
      total += v;
    }
    if ((la.fl & LA_STARTGAP) != 0) dashes.insert(dashes.begin(), 0.0);
    if (total > 0) cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0.0);
  }
  cairo_stroke(cr);
  if (!mask.Ok()) return false;
  mask.Into(c);
  return true;
}

}  // namespace

bool FillPathBits(SURFOBJ* so, PATHOBJ* po, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* origin, MIX mix, FLONG mode) {
  const auto t = BitsOf(so);
  std::vector<PathRecord> records;
  if (!t || !RecordsOf(po, records)) return false;
  const auto tile = TileOfBrush(brush, so, origin);
  if (!tile) return false;
  const auto clipRects = ClipRectsOf(clip);
  const RECTL window = WindowOf(*t, clipRects);
  if (Empty(window)) return true;
  return ForEachTile(window, [&](const RECTL& part) {
    Coverage coverage = MakeCoverage(part);
    CairoMask mask(part);
    mask.AddPath(NearPath(records, part, 16, false));
    cairo_set_fill_rule(mask.cr(), mode == FP_WINDINGMODE ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(mask.cr());
    if (!mask.Ok()) return false;
    mask.Into(coverage);
    Paint(*t, coverage, *tile, clipRects, mix);
    return true;
  });
}

}  // namespace wingdi

using namespace wingdi;

BOOL EngFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                 FLONG options) {
  return FillPathBits(surface, path, clip, brush, brushOrigin, mix, options) ? TRUE : Fail();
}

BOOL EngStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                   POINTL* brushOrigin, LINEATTRS* attributes, MIX mix) {
  const auto t = BitsOf(surface);
  std::vector<PathRecord> records;
  if (!t || !RecordsOf(path, records)) return Fail();
  const auto tile = TileOfBrush(brush, surface, brushOrigin);
  if (!tile) return Fail();
  const auto clipRects = ClipRectsOf(clip);
  const RECTL window = WindowOf(*t, clipRects);
  if (Empty(window)) return TRUE;
  const bool ok = ForEachTile(window, [&](const RECTL& part) {
    Coverage coverage = MakeCoverage(part);
    if (attributes != nullptr && (attributes->fl & LA_GEOMETRIC) != 0) {
      if (!GeometricStroke(records, xform, *attributes, coverage)) return false;
    } else {
      CosmeticLines(records, attributes, coverage);
    }
    Paint(*t, coverage, *tile, clipRects, mix);
    return true;
  });
  return ok ? TRUE : Fail();
}

BOOL EngStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke,
                          LINEATTRS* attributes, BRUSHOBJ* fill, POINTL* brushOrigin, MIX fillMix, FLONG options) {
  if (!EngFillPath(surface, path, clip, fill, brushOrigin, fillMix, options)) return FALSE;
  // The outline takes the fill's foreground mix.
  return EngStrokePath(surface, path, clip, xform, stroke, brushOrigin, attributes, fillMix & 0xFF);
}
