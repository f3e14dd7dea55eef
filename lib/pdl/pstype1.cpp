// Type 1 charstrings of TrueType glyph outlines (quadratic splines become cubic curves) and the
// encryption of charstrings and eexec sections.
#include "pdl/pstype1.h"

#include <algorithm>
#include <memory>

#include "fonts/bigend.h"
#include "fonts/fontsrc.h"
#include "fonts/ttftfile.h"

namespace pstype1 {

namespace {

// The multiplier and increment of the key step in Encrypt. The Type 1 format fixes both, and an
// interpreter decrypts with the same pair, so neither can change.
constexpr uint16_t kC1 = 52845;
constexpr uint16_t kC2 = 22719;

// Charstring commands.
constexpr uint8_t kClosePath = 9;
constexpr uint8_t kEndChar = 14;
// The first byte of a two-byte command. kSbw is only written after it, so its value 7 does not
// clash with kVLineTo.
constexpr uint8_t kEscape = 12;
constexpr uint8_t kSbw = 7;
constexpr uint8_t kHLineTo = 6;
constexpr uint8_t kHMoveTo = 22;
constexpr uint8_t kRLineTo = 5;
constexpr uint8_t kRMoveTo = 21;
constexpr uint8_t kRRCurveTo = 8;
constexpr uint8_t kVLineTo = 7;
constexpr uint8_t kVMoveTo = 4;

// Glyph flags and composite flags of the TrueType format.
constexpr uint8_t kOnCurve = 1;
constexpr uint8_t kXShort = 2;
constexpr uint8_t kYShort = 4;
constexpr uint8_t kRepeat = 8;
constexpr uint8_t kXSame = 16;
constexpr uint8_t kYSame = 32;
constexpr uint16_t kArgsAreWords = 1;
constexpr uint16_t kArgsAreXY = 2;
constexpr uint16_t kHaveScale = 8;
constexpr uint16_t kMoreComponents = 32;
constexpr uint16_t kHaveXYScale = 64;
constexpr uint16_t kHaveTwoByTwo = 128;
constexpr int kDeepest = 16;

// Reads the sections in their stored order: contour ends, instructions (skipped), flags, all x
// values, then all y values. One offset runs through them, so each section must be consumed
// exactly for the next to be found.
bool SimpleContours(std::span<const uint8_t> g, int16_t count, std::vector<GContour>& contours) {
  std::vector<uint16_t> ends(static_cast<size_t>(count));
  uint64_t at = 10;
  for (int16_t i = 0; i < count; ++i) {
    if (!bigend::U16(g, at, ends[static_cast<size_t>(i)])) return false;
    // A falling end index would turn the iterator range built below backwards. An equal one passes
    // and gives an empty contour, which Charstring skips.
    if (i > 0 && ends[static_cast<size_t>(i)] < ends[static_cast<size_t>(i - 1)]) return false;
    at += 2;
  }
  uint16_t instructions = 0;
  if (!bigend::U16(g, at, instructions)) return false;
  at += 2 + instructions;
  // The ends are indexes of last points, so ends of 3 and 7 mean 8 points.
  const size_t points = count == 0 ? 0 : static_cast<size_t>(ends.back()) + 1;
  std::vector<uint8_t> flags;
  flags.reserve(points);
  while (flags.size() < points) {
    if (at >= g.size()) return false;
    const uint8_t f = g[at++];
    flags.push_back(f);
    if ((f & kRepeat) != 0) {
      if (at >= g.size()) return false;
      // A repeat count that runs past the last point is cut there, which keeps flags and points
      // the same length.
      for (uint8_t r = g[at++]; r > 0 && flags.size() < points; --r) flags.push_back(f);
    }
  }
  std::vector<GOutlinePoint> pts(points);
  // Adds up the stored differences for one axis. For a short value the same bit is the sign: byte
  // 5 gives +5 with the bit and -5 without. For a long value a set bit means no change and no
  // bytes stored.
  auto coords = [&](bool is_x) -> bool {
    int32_t value = 0;
    const uint8_t short_bit = is_x ? kXShort : kYShort;
    const uint8_t same_bit = is_x ? kXSame : kYSame;
    for (size_t i = 0; i < points; ++i) {
      const uint8_t f = flags[i];
      if ((f & short_bit) != 0) {
        if (at >= g.size()) return false;
        const int32_t d = g[at++];
        value += (f & same_bit) != 0 ? d : -d;
      } else if ((f & same_bit) == 0) {
        uint16_t d = 0;
        if (!bigend::U16(g, at, d)) return false;
        at += 2;
        value += static_cast<int16_t>(d);
      }
      (is_x ? pts[i].x : pts[i].y) = value;
      pts[i].on_curve = (f & kOnCurve) != 0;
    }
    return true;
  };
  // The x pass must run first, as it leaves the offset where the y values begin.
  if (!coords(true) || !coords(false)) return false;
  size_t first = 0;
  for (uint16_t end : ends) {
    contours.emplace_back(pts.begin() + static_cast<std::ptrdiff_t>(first), pts.begin() + end + 1);
    first = static_cast<size_t>(end) + 1;
  }
  return true;
}

// Collects the contours of a glyph, calling itself for each component of a composite. The walking
// list holds the composites being expanded on the current path, so a glyph may be used twice side
// by side but not inside itself.
bool ContoursAt(MTrueTypeFileFont& file, uint16_t glyph, int depth, std::vector<uint16_t>& walking,
                std::vector<GContour>& contours) {
  if (depth > kDeepest || std::find(walking.begin(), walking.end(), glyph) != walking.end()) return false;
  std::unique_ptr<GByteBlock> block;
  const uint32_t length = file.GetGlyphData(true, glyph, block);
  if (block == nullptr) return false;
  if (length == 0 || block->GetData() == nullptr) return true;  // an empty glyph
  const std::span<const uint8_t> g(block->GetData(), std::min(length, block->GetSize()));
  uint16_t raw_count = 0;
  if (!bigend::U16(g, 0, raw_count)) return false;
  // Read as signed, because a negative count marks a composite: 0xFFFF becomes -1.
  const auto count = static_cast<int16_t>(raw_count);
  if (count >= 0) return SimpleContours(g, count, contours);

  walking.push_back(glyph);
  uint64_t at = 10;
  // Set beforehand so that the loop reads the first component; from then on each component's own
  // flags decide.
  uint16_t flags = kMoreComponents;
  while ((flags & kMoreComponents) != 0) {
    uint16_t component = 0;
    if (!bigend::U16(g, at, flags) || !bigend::U16(g, at + 2, component)) return false;
    at += 4;
    int32_t dx = 0, dy = 0;
    if ((flags & kArgsAreWords) != 0) {
      uint16_t a = 0, b = 0;
      if (!bigend::U16(g, at, a) || !bigend::U16(g, at + 2, b)) return false;
      dx = static_cast<int16_t>(a);
      dy = static_cast<int16_t>(b);
      at += 4;
    } else {
      if (at + 2 > g.size()) return false;
      dx = static_cast<int8_t>(g[at]);
      dy = static_cast<int8_t>(g[at + 1]);
      at += 2;
    }
    // Scales in 2.14 fixed point.
    double xx = 1, xy = 0, yx = 0, yy = 1;
    auto f2dot14 = [&](double& v) -> bool {
      uint16_t raw = 0;
      if (!bigend::U16(g, at, raw)) return false;
      // 0x4000 is 16384 and gives 1.0; 0xC000 gives -1.0.
      v = static_cast<int16_t>(raw) / 16384.0;
      at += 2;
      return true;
    };
    if ((flags & kHaveScale) != 0) {
      if (!f2dot14(xx)) return false;
      yy = xx;
    } else if ((flags & kHaveXYScale) != 0) {
      if (!f2dot14(xx) || !f2dot14(yy)) return false;
    } else if ((flags & kHaveTwoByTwo) != 0) {
      if (!f2dot14(xx) || !f2dot14(xy) || !f2dot14(yx) || !f2dot14(yy)) return false;
    }
    if ((flags & kArgsAreXY) == 0) dx = dy = 0;  // point matching is not followed
    std::vector<GContour> parts;
    if (!ContoursAt(file, component, depth + 1, walking, parts)) return false;
    for (GContour& c : parts) {
      for (GOutlinePoint& p : c) {
        const double x = p.x * xx + p.y * yx;
        const double y = p.x * xy + p.y * yy;
        // Rounds halves away from zero, so 10.5 becomes 11 and -10.5 becomes -11. The offset is
        // added after scaling and is not scaled itself.
        p.x = static_cast<int32_t>(x >= 0 ? x + 0.5 : x - 0.5) + dx;
        p.y = static_cast<int32_t>(y >= 0 ? y + 0.5 : y - 0.5) + dy;
      }
      contours.push_back(std::move(c));
    }
  }
  walking.pop_back();
  return true;
}

// Turns absolute coordinates into the relative ones the commands take. It remembers the current
// point, which each drawing call must move along with the bytes it writes.
class GCharstringWriter {
 public:
  GCharstringWriter(int32_t x, int32_t y) : x_(x), y_(y) {}
  void MoveTo(int32_t x, int32_t y) {
    const int32_t dx = x - x_, dy = y - y_;
    if (dx == 0) {
      Op({dy}, kVMoveTo);
    } else if (dy == 0) {
      Op({dx}, kHMoveTo);
    } else {
      Op({dx, dy}, kRMoveTo);
    }
    x_ = x;
    y_ = y;
  }
  void LineTo(int32_t x, int32_t y) {
    const int32_t dx = x - x_, dy = y - y_;
    // A line of no length is dropped. MoveTo does write a move of zero, since each contour needs a
    // move to begin with.
    if (dx == 0 && dy == 0) return;
    if (dx == 0) {
      Op({dy}, kVLineTo);
    } else if (dy == 0) {
      Op({dx}, kHLineTo);
    } else {
      Op({dx, dy}, kRLineTo);
    }
    x_ = x;
    y_ = y;
  }
  // A quadratic spline from the current point through the control point to the end.
  void QuadTo(int32_t qx, int32_t qy, int32_t x, int32_t y) {
    // The cubic's control points lie two thirds of the way to the quadratic's. From 0 through 30
    // to 90 they are 20 and 50, written as 20, 30 and 40. The differences are taken from the
    // rounded points, so they sum to the exact end and no error builds up.
    const int32_t c1x = (2 * qx + x_) / 3, c1y = (2 * qy + y_) / 3;
    const int32_t c2x = (2 * qx + x) / 3, c2y = (2 * qy + y) / 3;
    Op({c1x - x_, c1y - y_, c2x - c1x, c2y - c1y, x - c2x, y - c2y}, kRRCurveTo);
    x_ = x;
    y_ = y;
  }
  void Close() { out.push_back(kClosePath); }
  void Op(std::initializer_list<int32_t> numbers, uint8_t op) {
    for (int32_t n : numbers) AppendNumber(out, n);
    out.push_back(op);
  }

  std::vector<uint8_t> out;

 private:
  int32_t x_;
  int32_t y_;
};

}  // namespace

// Each encrypted byte feeds the key for the next, and every call starts again from the given key.
// A section must therefore be passed whole, in one call.
void Encrypt(std::span<uint8_t> bytes, uint16_t key) {
  uint16_t r = key;
  for (uint8_t& b : bytes) {
    const auto c = static_cast<uint8_t>(b ^ (r >> 8));
    // The unsigned 32-bit sum holds the largest product, (255 + 65535) * 52845, which would
    // overflow an int.
    r = static_cast<uint16_t>((uint32_t{c} + r) * kC1 + kC2);
    b = c;
  }
}

// Uses the shortest form that fits: 0 becomes the byte 139, 500 becomes 248 136 (392 is 256 +
// 136), and -108 becomes 251 0. Numbers beyond 1131 either way take the byte 255 and four bytes,
// highest first.
void AppendNumber(std::vector<uint8_t>& out, int32_t v) {
  if (v >= -107 && v <= 107) {
    out.push_back(static_cast<uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    out.push_back(static_cast<uint8_t>(((v - 108) >> 8) + 247));
    out.push_back(static_cast<uint8_t>((v - 108) & 0xFF));
  } else if (v >= -1131 && v <= -108) {
    out.push_back(static_cast<uint8_t>(((-v - 108) >> 8) + 251));
    out.push_back(static_cast<uint8_t>((-v - 108) & 0xFF));
  } else {
    const auto u = static_cast<uint32_t>(v);
    out.push_back(255);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(u >> shift));
  }
}

bool GlyphContours(MTrueTypeFileFont& file, uint16_t glyph, std::vector<GContour>& contours) {
  std::vector<uint16_t> walking;
  contours.clear();
  return ContoursAt(file, glyph, 0, walking, contours);
}

std::vector<uint8_t> Charstring(const std::vector<GContour>& contours, int32_t side_bearing, int32_t advance) {
  // The writer starts at the side bearing because sbw puts the interpreter's current point there,
  // and the first move is relative to it.
  GCharstringWriter w(side_bearing, 0);
  w.out.assign(std::begin(kLeadBytes), std::end(kLeadBytes));
  AppendNumber(w.out, side_bearing);
  AppendNumber(w.out, 0);
  AppendNumber(w.out, advance);
  AppendNumber(w.out, 0);
  w.out.push_back(kEscape);
  w.out.push_back(kSbw);
  for (const GContour& c : contours) {
    if (c.empty()) continue;
    const size_t n = c.size();
    // Start on an on-curve point, or between the first two off-curve points when there is none.
    size_t start = n;
    for (size_t i = 0; i < n; ++i) {
      if (c[i].on_curve) {
        start = i;
        break;
      }
    }
    const bool synthetic = start == n;
    // With off-curve points (10,0) and (20,10) first, the start is (15,5). A lone off-curve point
    // is its own start.
    const GOutlinePoint first =
        synthetic ? GOutlinePoint{(c[0].x + c[n > 1 ? 1 : 0].x) / 2, (c[0].y + c[n > 1 ? 1 : 0].y) / 2, true} : c[start];
    std::vector<const GOutlinePoint*> rest;
    if (synthetic) {
      for (size_t k = 1; k < n; ++k) rest.push_back(&c[k]);
      // The first point comes last here, so it is the control point of the curve that returns to
      // the start.
      rest.push_back(&c[0]);
    } else {
      // Counting up to n brings the start point round again as the last one, which closes the
      // outline back to it.
      for (size_t k = 1; k <= n; ++k) rest.push_back(&c[(start + k) % n]);
    }
    w.MoveTo(first.x, first.y);
    const GOutlinePoint* control = nullptr;
    for (const GOutlinePoint* p : rest) {
      if (p->on_curve) {
        if (control != nullptr) {
          w.QuadTo(control->x, control->y, p->x, p->y);
          control = nullptr;
        } else {
          w.LineTo(p->x, p->y);
        }
      } else {
        if (control != nullptr) {
          // Two off-curve points in a row imply an on-curve point halfway between them, where one
          // curve ends and the next begins.
          const int32_t mx = (control->x + p->x) / 2, my = (control->y + p->y) / 2;
          w.QuadTo(control->x, control->y, mx, my);
        }
        control = p;
      }
    }
    // Only a synthetic start leaves a control point over; otherwise the list ends with the
    // on-curve start.
    if (control != nullptr) w.QuadTo(control->x, control->y, first.x, first.y);
    w.Close();
  }
  w.out.push_back(kEndChar);
  return w.out;
}

}  // namespace pstype1
