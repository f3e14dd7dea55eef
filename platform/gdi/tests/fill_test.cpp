// The engine's own fills and strokes on bitmaps: fill modes, curves, cosmetic lines with the engine's
// pixel walk and styles, and geometric pens (caps, joins, miters, dashes) against golden images.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "raster_support.h"

namespace {

using namespace rastertest;
using winplat::gdi::control::DeleteBrush;
using winplat::gdi::control::MakeClip;
using winplat::gdi::control::MakeHatchBrush;
using winplat::gdi::control::MakePath;
using winplat::gdi::control::MakeSolidBrush;
using winplat::gdi::control::SubPath;

// Converts pixels to 28.4 fixed point, where one pixel is 16 units, rounding to the nearest
// sixteenth. Px(3.25) is exactly 52, while Px(0.4) is 6.4 rounded to 6. The result must fit a
// 32-bit FIX, so the magnitude has to stay below 2^27 pixels.
FIX Px(double v) { return static_cast<FIX>(std::lround(v * 16)); }
// A MIX carries the foreground rop2 in its low byte and the background rop2 in the next one. Both
// are set here, so the brush replaces the target whichever half applies.
constexpr MIX kCopy = R2_COPYPEN | (R2_COPYPEN << 8);

// A five-pointed star drawn in one stroke: its centre is wound twice.
std::vector<POINTFIX> Star(double cx, double cy, double r) {
  std::vector<POINTFIX> points;
  for (int k = 0; k < 5; ++k) {
    // Each step is 4/5 of pi, or 144 degrees, so every edge skips a vertex and crosses two others.
    // Starting at -pi/2 puts the first point at the top, because y grows downwards.
    const double a = -M_PI / 2 + k * 4 * M_PI / 5;
    points.push_back(POINTFIX{Px(cx + r * std::cos(a)), Px(cy + r * std::sin(a))});
  }
  return points;
}

// The arms of the star have winding number 1 and are filled in both modes. The pentagon in the
// middle has winding number 2: even, so alternate mode leaves it open, but not zero, so winding
// mode fills it.
TEST(EngineFillTest, ASelfIntersectingStarIsFilledInBothModes) {
  const struct {
    FLONG mode;
    std::vector<std::string> picture;
  } cases[] = {
      {FP_ALTERNATEMODE,
       {"................", "........#.......", "........#.......", "........#.......",
        ".......###......", ".......###......", "...####...####..", "....##.....##...",
        ".....#..........", "......#...#.....", ".....#######....", ".....##...##....",
        ".....#.....#....", "....#.......#...", "................", "................"}},
      {FP_WINDINGMODE,
       {"................", "........#.......", "........#.......", "........#.......",
        ".......###......", ".......###......", "...###########..", "....#########...",
        ".....######.....", "......#####.....", ".....#######....", ".....##...##....",
        ".....#.....#....", "....#.......#...", "................", "................"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    Bitmap target(16, 16, BMF_1BPP);
    // The bitmap starts all white, so the pixels painted by the black brush are the ones the
    // picture marks.
    target.FillBytes(0xFF);
    // The two flags after the points say whether they are Bézier control points and whether the
    // figure is closed. Here they are plain corners of a closed figure.
    PATHOBJ* path = MakePath({SubPath{Star(8.5, 8, 7), false, true}});
    BRUSHOBJ* brush = MakeSolidBrush(target.so, RGB(0, 0, 0));
    ASSERT_TRUE(EngFillPath(target.so, path, nullptr, brush, nullptr, kCopy, c.mode));
    DeleteBrush(brush);
    EngDeletePath(path);
    EXPECT_EQ(target.Picture(RGB(0, 0, 0)), c.picture);
  }
}

TEST(EngineFillTest, FillsTakePixelCentresAndLeaveTheRightAndBottomEdgesOut) {
  Bitmap target(8, 8, BMF_8BPP);
  // A rectangle of whole pixels (1,1)-(5,4) covers 4 x 3 pixels; a curve fills a rounded area within the clip.
  PATHOBJ* rect = MakePath({SubPath{{{Px(1), Px(1)}, {Px(5), Px(1)}, {Px(5), Px(4)}, {Px(1), Px(4)}}, false, true}});
  BRUSHOBJ* brush = MakeSolidBrush(target.so, RGB(0xFF, 0xFF, 0xFF));
  ASSERT_TRUE(EngFillPath(target.so, rect, nullptr, brush, nullptr, kCopy, FP_ALTERNATEMODE));
  EngDeletePath(rect);
  // Column 1 has its centre at 1.5 and column 4 at 4.5, both inside 1 to 5, while column 5 has its
  // centre at 5.5 and stays out. Rows 1 to 3 follow in the same way from the edges 1 and 4.
  EXPECT_EQ(target.Picture(RGB(0xFF, 0xFF, 0xFF)),
            (std::vector<std::string>{"........", ".####...", ".####...", ".####...", "........", "........", "........",
                                      "........"}));
  // Cut to the clip.
  target.FillBytes(0);
  PATHOBJ* again = MakePath({SubPath{{{Px(0), Px(0)}, {Px(8), Px(0)}, {Px(8), Px(8)}, {Px(0), Px(8)}}, false, true}});
  // The second path covers the whole bitmap, so the result shows the clip alone. Its right and
  // bottom edges are exclusive: the first rectangle leaves columns 2 and 3 of row 2, the second
  // the single pixel (6,6).
  CLIPOBJ* clip = MakeClip({RECTL{2, 2, 4, 3}, RECTL{6, 6, 7, 7}});
  ASSERT_TRUE(EngFillPath(target.so, again, clip, brush, nullptr, kCopy, FP_WINDINGMODE));
  EngDeleteClip(clip);
  EngDeletePath(again);
  DeleteBrush(brush);
  EXPECT_EQ(target.Picture(RGB(0xFF, 0xFF, 0xFF)),
            (std::vector<std::string>{"........", "........", "..##....", "........", "........", "........", "......#.",
                                      "........"}));
}

TEST(EngineFillTest, CurvesAreFilledAsTheirOutline) {
  // A circle of radius 6 from four Béziers: symmetric, and as many pixels as a disc of that size, within one
  // pixel per row.
  const double k = 0.5523 * 6, c = 8;
  // One start point and then three points for each curve, two controls and an end, make 13 points
  // for four quarter arcs. The last point equals the first, so closing the figure adds no visible
  // edge.
  SubPath circle{{{Px(c + 6), Px(c)},
                  {Px(c + 6), Px(c + k)}, {Px(c + k), Px(c + 6)}, {Px(c), Px(c + 6)},
                  {Px(c - k), Px(c + 6)}, {Px(c - 6), Px(c + k)}, {Px(c - 6), Px(c)},
                  {Px(c - 6), Px(c - k)}, {Px(c - k), Px(c - 6)}, {Px(c), Px(c - 6)},
                  {Px(c + k), Px(c - 6)}, {Px(c + 6), Px(c - k)}, {Px(c + 6), Px(c)}},
                 true, true};
  Bitmap target(16, 16, BMF_1BPP);
  PATHOBJ* path = MakePath({circle});
  BRUSHOBJ* brush = MakeSolidBrush(target.so, RGB(255, 255, 255));
  ASSERT_TRUE(EngFillPath(target.so, path, nullptr, brush, nullptr, kCopy, FP_ALTERNATEMODE));
  DeleteBrush(brush);
  EngDeletePath(path);
  const auto picture = target.Picture(RGB(255, 255, 255));
  int total = 0;
  for (int y = 0; y < 16; ++y) {
    const auto first = picture[y].find('#'), last = picture[y].rfind('#');
    // A row without ink gives npos for both searches, and the width computed from them would be
    // meaningless, so it is skipped before any arithmetic.
    if (first == std::string::npos) continue;
    total += static_cast<int>(last - first + 1);
    EXPECT_EQ(first, 16 - 1 - last) << "row " << y;  // symmetric about x = 8
    // Half the chord of the ideal disc at the height of the row's centre. Row 2 lies 5.5 from the
    // middle, so half is sqrt(36 - 30.25), about 2.4, and the row should be about 4.8 pixels wide.
    // The clamp to zero keeps the root defined for a row whose centre lies outside the disc.
    const double half = std::sqrt(std::max(0.0, 36 - (y + 0.5 - c) * (y + 0.5 - c)));
    EXPECT_NEAR(static_cast<double>(last - first + 1), 2 * half, 1.01) << "row " << y;
  }
  // The disc's area is about 113.1 pixels. The sum over the rows may differ from it by 6, which is
  // tighter than letting every row use up its own tolerance.
  EXPECT_NEAR(total, M_PI * 36, 6);
}

TEST(EngineFillTest, AWideSurfaceIsFilledAndStrokedAcrossItsTiles) {
  Bitmap target(5000, 3, BMF_8BPP);
  // The rectangle covers rows 0 and 1 and columns 1 to 4998. Row 2 stays empty for the styled
  // line, so the two drawings can be checked apart.
  PATHOBJ* path = MakePath({SubPath{{{Px(1), 0}, {Px(4999), 0}, {Px(4999), Px(2)}, {Px(1), Px(2)}}, false, true}});
  BRUSHOBJ* brush = MakeSolidBrush(target.so, RGB(255, 255, 255));
  ASSERT_TRUE(EngFillPath(target.so, path, nullptr, brush, nullptr, kCopy, FP_ALTERNATEMODE));
  EngDeletePath(path);
  // A styled line along row 2, three on and one off, going on across the tiles.
  PATHOBJ* line = MakePath({SubPath{{{0, Px(2)}, {Px(5000), Px(2)}}, false, false}});
  // FLOAT_LONG is a union. A cosmetic line reads its style lengths from the integer member l,
  // whereas the geometric pens further down fill in the float member e.
  FLOAT_LONG style[2];
  style[0].l = 3;
  style[1].l = 1;
  // Zeroing the structure leaves the geometric flag unset, which makes the line cosmetic, and
  // starts the style state at zero, so the pattern begins with a full dash at x = 0.
  LINEATTRS la{};
  la.fl = LA_STYLED;
  la.cstyle = 2;
  la.pstyle = style;
  ASSERT_TRUE(EngStrokePath(target.so, line, nullptr, nullptr, brush, nullptr, &la, kCopy));
  EngDeletePath(line);
  DeleteBrush(brush);
  for (LONG x = 0; x < 5000; ++x) {
    ASSERT_EQ(target.Get(x, 0), x >= 1 && x < 4999 ? 0xFFu : 0u) << x;
    // The period is 4: remainders 0 to 2 are drawn and 3 is the gap. A style restarted at a tile
    // edge that is not a multiple of 4 would shift the pattern and show up here.
    ASSERT_EQ(target.Get(x, 2), x % 4 != 3 ? 0xFFu : 0u) << x;
  }
}

TEST(EngineFillTest, AFillChangesTheCoveredPixelsInTheClipAsABlitOfItsBrushAndMixWould) {
  // The covered pixels (centres inside) of a rectangle cut by two clip rectangles change as the brush's
  // blit over the whole surface changes them; every other pixel keeps the background.
  const RECTL clipRects[] = {{0, 0, 10, 12}, {20, 4, 40, 12}};
  // States the expected coverage independently of the engine. The path runs from 3.25 to 33.25, so
  // the first centre inside is 3.5 and the last 32.5, giving columns 3 to 32. Vertically, 2.25 to
  // 9.75 takes the centres 2.5 to 9.5, giving rows 2 to 9.
  auto covered = [&](LONG x, LONG y) {
    bool inClip = false;
    for (const RECTL& r : clipRects) inClip = inClip || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
    return inClip && x >= 3 && x <= 32 && y >= 2 && y <= 9;
  };
  const struct {
    ULONG format;
    bool hatch;
    ULONG rop2;
    // The same mix written as a ternary raster operation, repeated in both bytes. With the pattern
    // as 0xF0 and the destination as 0xAA, XOR gives 0x5A, copy gives 0xF0 and OR gives 0xFA. A
    // new case must keep rop2 and rop4 in step, or the blit stops being a valid reference.
    ROP4 rop4;
  } cases[] = {
      {BMF_24BPP, false, R2_XORPEN, 0x5A5A}, {BMF_24BPP, true, R2_COPYPEN, 0xF0F0},
      {BMF_24BPP, true, R2_MERGEPEN, 0xFAFA}, {BMF_8BPP, false, R2_COPYPEN, 0xF0F0},
      {BMF_8BPP, true, R2_XORPEN, 0x5A5A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " hatch " << c.hatch << " rop2 " << c.rop2);
    Bitmap target(40, 12, c.format), blit(40, 12, c.format);
    for (LONG y = 0; y < 12; ++y) {
      for (LONG x = 0; x < 40; ++x) {
        // A varied background makes mixes that read the destination give different results from
        // pixel to pixel. At (1,0) the value is 37 * 0x010307 = 0x257003, of which the 8-bit
        // format keeps 0x03.
        const ULONG v = (ULONG(x) * 37 + ULONG(y) * 101) * 0x010307u;
        target.Set(x, y, c.format == BMF_8BPP ? v & 0xFF : v & 0xFFFFFF);
        blit.Set(x, y, target.Get(x, y));
      }
    }
    BRUSHOBJ* brush = c.hatch ? MakeHatchBrush(target.so, HS_DIAGCROSS, RGB(200, 30, 90), RGB(10, 250, 40))
                              : MakeSolidBrush(target.so, RGB(200, 30, 90));
    ASSERT_NE(brush, nullptr);
    // The origin shifts the hatch pattern over the surface. The blit and the fill must be given
    // the same one, or their hatch lines would fall on different pixels.
    POINTL origin{1, 2};
    RECTL whole{0, 0, 40, 12};
    ASSERT_TRUE(EngBitBlt(blit.so, nullptr, nullptr, nullptr, nullptr, &whole, nullptr, nullptr, brush, &origin, c.rop4));
    // The background is saved before the fill, because the fill changes target in place and the
    // pixels outside the coverage are later compared with their old values.
    std::vector<std::vector<ULONG>> background(12, std::vector<ULONG>(40));
    for (LONG y = 0; y < 12; ++y) {
      for (LONG x = 0; x < 40; ++x) background[size_t(y)][size_t(x)] = target.Get(x, y);
    }
    PATHOBJ* path = MakePath({SubPath{{{Px(3.25), Px(2.25)}, {Px(33.25), Px(2.25)}, {Px(33.25), Px(9.75)},
                                       {Px(3.25), Px(9.75)}}, false, true}});
    CLIPOBJ* clip = MakeClip({clipRects[0], clipRects[1]});
    // Both bytes of the mix hold the same rop2, matching the doubled rop4. The XOR cases also need
    // each covered pixel to be painted exactly once, since a second pass would bring the
    // background back.
    ASSERT_TRUE(EngFillPath(target.so, path, clip, brush, &origin, c.rop2 | (c.rop2 << 8), FP_ALTERNATEMODE));
    EngDeletePath(path);
    EngDeleteClip(clip);
    DeleteBrush(brush);
    for (LONG y = 0; y < 12; ++y) {
      for (LONG x = 0; x < 40; ++x) {
        ASSERT_EQ(target.Get(x, y), covered(x, y) ? blit.Get(x, y) : background[size_t(y)][size_t(x)]) << x << "," << y;
      }
    }
  }
}

TEST(EngineFillTest, CoordinatesAtTheEndsOfTheirRangeAreCutNotWrapped) {
  Bitmap target(8, 8, BMF_8BPP), source(4, 4, BMF_8BPP), mask(4, 4, BMF_1BPP);
  source.FillBytes(0x11);
  mask.FillBytes(0xFF);
  // Just 15 below the largest LONG. A rectangle from -big to big is 2 * big wide, which no longer
  // fits a signed 32-bit value, so plain LONG arithmetic on widths or offsets would overflow.
  const LONG big = 0x7FFFFFF0;
  const struct {
    RECTL rect;
    POINTL at;
  } cases[] = {{{-big, -big, big, big}, {big, big}}, {{-big, 0, 8, 8}, {-big, 0}}, {{0, 0, 8, 8}, {big, -big}}};
  for (const auto& c : cases) {
    RECTL rect = c.rect;
    POINTL at = c.at;
    EXPECT_TRUE(EngCopyBits(target.so, source.so, nullptr, nullptr, &rect, &at));
    // In rop4 0xAACC the low byte applies where the mask is 1 and copies the source, and the high
    // byte keeps the destination where it is 0. The mask is all ones, so this acts as a plain copy
    // that also has to cut the mask's coordinates.
    EXPECT_TRUE(EngBitBlt(target.so, source.so, mask.so, nullptr, nullptr, &rect, &at, &at, nullptr, nullptr, 0xAACC));
    RECTL to = c.rect, from{-big, -big, big, big};
    EXPECT_TRUE(EngStretchBlt(target.so, source.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, &at, COLORONCOLOR));
  }
  // Only the second case reaches the target: source pixel x is target x + 0 there.
  EXPECT_EQ(target.Row(0).substr(0, 8), "11111111");
}

TEST(EngineFillTest, ShapesReachingFarBeyondTheSurfaceAreCutBeforeTheyAreRendered) {
  const double far = 1 << 26;  // pixels: within 28.4, beyond what the coverage renderer holds
  Bitmap target(8, 8, BMF_8BPP);
  BRUSHOBJ* brush = MakeSolidBrush(target.so, RGB(255, 255, 255));
  // The base lies 10 pixels above the bitmap and the tip 2^26 pixels below it, so all 64 pixels
  // are well inside. Px(far) is 2^30, which still fits a FIX.
  PATHOBJ* triangle = MakePath({SubPath{{{Px(-far), Px(-10)}, {Px(far), Px(-10)}, {Px(0), Px(far)}}, false, true}});
  ASSERT_TRUE(EngFillPath(target.so, triangle, nullptr, brush, nullptr, kCopy, FP_WINDINGMODE));
  EngDeletePath(triangle);
  for (const std::string& row : target.Picture(RGB(255, 255, 255))) EXPECT_EQ(row, "########");
  target.FillBytes(0);
  PATHOBJ* line = MakePath({SubPath{{{Px(-far), Px(4)}, {Px(far), Px(4)}}, false, false}});
  LINEATTRS la{};
  la.fl = LA_GEOMETRIC;
  // A width of 2 around the centre line y = 4 covers y from 3 to 5, that is rows 3 and 4 in full.
  la.elWidth.e = 2;
  la.iEndCap = ENDCAP_BUTT;
  la.eMiterLimit = 10;
  ASSERT_TRUE(EngStrokePath(target.so, line, nullptr, nullptr, brush, nullptr, &la, kCopy));
  EngDeletePath(line);
  DeleteBrush(brush);
  EXPECT_EQ(target.Picture(RGB(255, 255, 255)),
            (std::vector<std::string>{"........", "........", "........", "########", "########", "........", "........",
                                      "........"}));
}

// Cosmetic lines: the engine's pixel walk, the same pixels as the clip-line runs, the last one left out.
// A band's drawing is the page's drawing moved by the band's origin: a wide stroke and a fill of a curve
// cover the same pixels whatever whole pixels they are moved by, and wherever the engine's tiles and the
// clip's window cut them.
TEST(EngineStrokeTest, CurvesMovedByWholePixelsCoverTheSamePixelsMoved) {
  const LONG width = 2200, height = 48;
  // A curve as the engine flattens it: short segments whose joins meet near the tiles' edge at x = 2048.
  const auto wave = [](double dx, double dy) {
    std::vector<POINTFIX> points;
    // The move is subtracted before the conversion. A whole pixel is 16 units, so moved points
    // keep the same fraction of a pixel as the originals, and a difference in the pictures comes
    // from the drawing, not from rounding the input.
    for (double x = 1900.3; x < 2200; x += 2.75) points.push_back(POINTFIX{Px(x - dx), Px(24.4 + 14 * std::sin(x / 23) - dy)});
    return points;
  };
  LINEATTRS la{};
  la.fl = LA_GEOMETRIC;
  la.elWidth.e = 9;
  la.iEndCap = ENDCAP_ROUND;
  la.iJoin = JOIN_ROUND;
  la.eMiterLimit = 10;
  // Strokes and fills the same curve into a fresh bitmap and returns its picture. A null window
  // means no clip. The fill treats the open curve as closed by a straight edge from its last point
  // to its first.
  const auto draw = [&](double dx, double dy, const RECTL* window) {
    auto target = std::make_unique<Bitmap>(width, height, BMF_1BPP);
    BRUSHOBJ* brush = MakeSolidBrush(target->so, RGB(255, 255, 255));
    PATHOBJ* path = MakePath({SubPath{wave(dx, dy), false, false}});
    CLIPOBJ* clip = window != nullptr ? MakeClip({*window}) : nullptr;
    EXPECT_TRUE(EngStrokePath(target->so, path, clip, nullptr, brush, nullptr, &la, kCopy));
    EXPECT_TRUE(EngFillPath(target->so, path, clip, brush, nullptr, kCopy, FP_ALTERNATEMODE));
    if (clip != nullptr) EngDeleteClip(clip);
    EngDeletePath(path);
    DeleteBrush(brush);
    return target->Picture(RGB(255, 255, 255));
  };
  const auto whole = draw(0, 0, nullptr);
  // Each move puts the tile edge at x = 2048 on another part of the curve or away from it. With dx
  // = -7 it falls on page column 2041, and with dx = 1600 the curve starts near x = 300, far from
  // that edge. The first case moves nothing and lets only the window cut.
  const struct {
    LONG dx, dy;
    RECTL window;
  } moves[] = {{0, 0, {1993, 5, width, height}}, {-7, 0, {0, 0, width, height}}, {300, 16, {0, 0, width, 32}},
               {1600, 24, {10, 0, 900, 24}}};
  for (const auto& m : moves) {
    SCOPED_TRACE(testing::Message() << m.dx << ", " << m.dy);
    const auto moved = draw(m.dx, m.dy, &m.window);
    int differ = 0;
    int inked = 0;  // the window holds part of the curve: equal pictures of nothing prove nothing
    for (LONG y = m.window.top; y < m.window.bottom; ++y) {
      for (LONG x = m.window.left; x < m.window.right; ++x) {
        const LONG wx = x + m.dx, wy = y + m.dy;
        // A window pixel may map outside the page picture, such as columns 0 to 6 when dx is -7.
        // There is nothing to compare it with, and indexing whole would run out of bounds.
        if (wx < 0 || wx >= width || wy < 0 || wy >= height) continue;
        differ += moved[y][x] != whole[wy][wx];
        inked += moved[y][x] == '#';
      }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(inked, 0);
  }
}

TEST(EngineStrokeTest, CosmeticLinesAreThePixelsOfTheClipLineRuns) {
  const struct {
    double x0, y0, x1, y1;
  } lines[] = {{2, 2, 20, 2}, {3, 3, 3, 17}, {1, 1, 25, 9}, {25, 20, 2, 4}, {5, 30, 9, 1}, {0.4, 0.6, 30.3, 30.7}};
  for (const auto& l : lines) {
    SCOPED_TRACE(testing::Message() << l.x0 << "," << l.y0 << " - " << l.x1 << "," << l.y1);
    Bitmap target(32, 32, BMF_1BPP);
    PATHOBJ* path = MakePath({SubPath{{{Px(l.x0), Px(l.y0)}, {Px(l.x1), Px(l.y1)}}, false, false}});
    BRUSHOBJ* brush = MakeSolidBrush(target.so, RGB(255, 255, 255));
    // All-zero attributes describe a solid cosmetic line, and the enumeration below gets the same
    // structure, so both walk the same kind of line.
    LINEATTRS la{};
    ASSERT_TRUE(EngStrokePath(target.so, path, nullptr, nullptr, brush, nullptr, &la, kCopy));
    DeleteBrush(brush);
    // The runs of the same line under a clip of the whole bitmap.
    CLIPOBJ* clip = MakeClip({RECTL{0, 0, 32, 32}});
    // Starts the enumeration on this path and clip. Both have to stay alive until the loop has
    // fetched the last runs, so they are deleted only after it.
    PATHOBJ_vEnumStartClipLines(path, clip, target.so, &la);
    // CLIPLINE ends in an array with room for one run. The 63 runs behind it extend that space, so
    // one call can return up to 64, and the size passed in covers the whole buffer.
    struct {
      CLIPLINE line;
      RUN more[63];
    } buffer{};
    LONG runPixels = 0;
    BOOL more;
    // The runs are counted before the return value is tested, because the call that reports no
    // more data may itself have delivered the last runs.
    do {
      more = PATHOBJ_bEnumClipLines(path, sizeof buffer, &buffer.line);
      // iStop is exclusive, so the difference is the number of pixels. The line from (2,2) to
      // (20,2) should add up to 18, for columns 2 to 19.
      for (ULONG i = 0; i < buffer.line.c; ++i) runPixels += buffer.line.arun[i].iStop - buffer.line.arun[i].iStart;
    } while (more);
    EngDeleteClip(clip);
    EngDeletePath(path);
    LONG set = 0;
    for (LONG y = 0; y < 32; ++y) {
      // A one-bit pixel reads as 0 or 1, so the sum is the number of pixels set.
      for (LONG x = 0; x < 32; ++x) set += static_cast<LONG>(target.Get(x, y));
    }
    EXPECT_EQ(set, runPixels);
    EXPECT_EQ(target.Get(std::lround(l.x0), std::lround(l.y0)), 1u);  // the first pixel is drawn
    EXPECT_EQ(target.Get(std::lround(l.x1) % 32, std::lround(l.y1) % 32), 0u);  // the last is left out
  }
}

// Cosmetic lines whose points lie at the ends of the 28.4 range: the walk rounds every point to a pixel
// without overflow, draws what of the line crosses the bitmap and nothing of what lies beyond it.
TEST(EngineStrokeTest, CosmeticLinesAtTheEndsOfTheFixRangeDrawOnlyWhatCrossesTheBitmap) {
  // kTop is one sixteenth below 2^27 pixels, so it rounds up to pixel 2^27, and adding half a
  // pixel in 32 bits would already overflow. kBottom is exactly -2^27 pixels.
  constexpr FIX kTop = INT32_MAX, kBottom = INT32_MIN;
  // A line with both ends beyond the bitmap sets 32 pixels, one for each column or row it crosses.
  // The line that comes from the right and ends at x = 10 sets columns 31 down to 11, which is 21,
  // because its end pixel is left out.
  const struct {
    const char* name;
    std::vector<POINTFIX> points;
    LONG inked;  // pixels of the 32 x 32 bitmap the line sets
  } cases[] = {
      {"a figure at the top of the range", {{kTop, kTop}, {kTop, kTop - 1}, {kTop - 16, kTop}}, 0},
      {"a figure at the bottom of the range", {{kBottom, kBottom}, {kBottom + 16, kBottom}, {kBottom, kBottom + 1}}, 0},
      {"across the bitmap from end to end", {{kBottom, Px(5)}, {kTop, Px(5)}}, 32},
      {"down the bitmap from end to end", {{Px(7), kTop}, {Px(7), kBottom}}, 32},
      {"from the top of the range into the bitmap", {{kTop, Px(9)}, {Px(10), Px(9)}}, 21},
      // Slanted lines over the whole range: the minor step times the pixels walked exceeds 64 bits.
      {"diagonally from end to end", {{kBottom, kBottom}, {kTop, kTop}}, 32},
      {"diagonally from end to end, backwards", {{kTop, kTop}, {kBottom, kBottom}}, 32},
      {"half as steep from end to end", {{kBottom, kBottom / 2}, {kTop, kTop / 2}}, 32},
      {"steep from end to end", {{kBottom / 2, kBottom}, {kTop / 2, kTop}}, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap target(32, 32, BMF_1BPP);
    PATHOBJ* path = MakePath({SubPath{c.points, false, false}});
    BRUSHOBJ* brush = MakeSolidBrush(target.so, RGB(255, 255, 255));
    LINEATTRS la{};
    EXPECT_TRUE(EngStrokePath(target.so, path, nullptr, nullptr, brush, nullptr, &la, kCopy));
    DeleteBrush(brush);
    EngDeletePath(path);
    LONG set = 0;
    for (LONG y = 0; y < 32; ++y) {
      for (LONG x = 0; x < 32; ++x) set += static_cast<LONG>(target.Get(x, y));
    }
    EXPECT_EQ(set, c.inked);
  }
  // The diagonal through the origin sets exactly the pixels of the bitmap's own diagonal.
  Bitmap target(32, 32, BMF_1BPP);
  PATHOBJ* path = MakePath({SubPath{{{kBottom, kBottom}, {kTop, kTop}}, false, false}});
  BRUSHOBJ* brush = MakeSolidBrush(target.so, RGB(255, 255, 255));
  LINEATTRS la{};
  EXPECT_TRUE(EngStrokePath(target.so, path, nullptr, nullptr, brush, nullptr, &la, kCopy));
  DeleteBrush(brush);
  EngDeletePath(path);
  // The count above says how many pixels were set but not where, so the positions are checked one
  // by one for this line.
  for (LONG i = 0; i < 32; ++i) EXPECT_EQ(target.Get(i, i), 1u) << i;
}

TEST(EngineStrokeTest, StyledAndAlternateCosmeticLinesFollowTheirStyleAlongTheFigure) {
  const struct {
    FLONG flags;
    // Lengths in pixels, dash first. With LA_STARTGAP the first length is a gap instead, so {2, 1}
    // gives two pixels off and one on. LA_ALTERNATE draws every other pixel and takes no array.
    std::vector<LONG> style;
    const char* row;  // y = 1, a line from (0,1) to (12,1) then on to (12, 3)
  } cases[] = {
      {LA_STYLED, {2, 1}, "##.##.##.##....."},
      {LA_STYLED | LA_STARTGAP, {2, 1}, "..#..#..#..#...."},
      {LA_STYLED, {3, 3}, "###...###...####"},
      {LA_ALTERNATE, {}, "#.#.#.#.#.#....."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    Bitmap target(16, 4, BMF_1BPP);
    PATHOBJ* path = MakePath({SubPath{{{0, Px(1)}, {Px(12), Px(1)}, {Px(12), Px(3)}}, false, false}});
    BRUSHOBJ* brush = MakeSolidBrush(target.so, RGB(255, 255, 255));
    std::vector<FLOAT_LONG> style;
    for (LONG v : c.style) {
      FLOAT_LONG s;
      s.l = v;
      style.push_back(s);
    }
    LINEATTRS la{};
    la.fl = c.flags;
    la.cstyle = static_cast<ULONG>(style.size());
    // The pointer is taken after the last push_back, since growing the vector may move its
    // storage. The vector must also outlive the stroke call, which reads the lengths through it.
    la.pstyle = style.empty() ? nullptr : style.data();
    ASSERT_TRUE(EngStrokePath(target.so, path, nullptr, nullptr, brush, nullptr, &la, kCopy));
    DeleteBrush(brush);
    EngDeletePath(path);
    const auto picture = target.Picture(RGB(255, 255, 255));
    std::string row = picture[1];
    // The vertical part continues the style: pixel 12 of row 1 is the 13th pixel of the figure.
    EXPECT_EQ(row.substr(0, 12), std::string(c.row).substr(0, 12));
  }
}

// ---- Geometric pens against golden images --------------------------------------------------------------
std::string GoldenPath(const std::string& name) { return std::string(WINGDI_GOLDEN_FOLDER) + "/" + name + ".png"; }

// Compares the one-bit picture with its golden PNG (black = set); WINGDI_UPDATE_GOLDEN=1 writes it instead.
void ExpectGolden(const Bitmap& bitmap, LONG width, LONG height, const std::string& name) {
  // Only the presence of the variable counts, so even a value of 0 switches to writing. That
  // branch returns without comparing anything, so such a run says nothing about the drawing.
  if (std::getenv("WINGDI_UPDATE_GOLDEN") != nullptr) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(out));
    // cairo gives the stride in bytes and may pad the rows, so they are stepped by stride / 4
    // pixels of 32 bits, not by width.
    const int stride = cairo_image_surface_get_stride(out) / 4;
    for (LONG y = 0; y < height; ++y) {
      for (LONG x = 0; x < width; ++x) data[y * stride + x] = bitmap.Get(x, y) != 0 ? 0x000000 : 0xFFFFFF;
    }
    // The pixels were written behind cairo's back, so it has to be told before it reads the
    // surface again to encode the PNG.
    cairo_surface_mark_dirty(out);
    EXPECT_EQ(cairo_surface_write_to_png(out, GoldenPath(name).c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(out);
    return;
  }
  cairo_surface_t* golden = cairo_image_surface_create_from_png(GoldenPath(name).c_str());
  // A file that can't be loaded gives an error surface, not a null pointer, so the status is what
  // has to be tested. A failed ASSERT leaves only this helper, and the caller goes on with its
  // next case.
  ASSERT_EQ(cairo_surface_status(golden), CAIRO_STATUS_SUCCESS) << GoldenPath(name);
  ASSERT_EQ(cairo_image_surface_get_width(golden), width);
  ASSERT_EQ(cairo_image_surface_get_height(golden), height);
  // The format of a loaded PNG depends on the file. Painting it onto an RGB24 surface gives one
  // known layout of 32 bits per pixel for the comparison.
  cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(rgb);
  cairo_set_source_surface(cr, golden, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Pending drawing must be finished before the pixel memory is read directly.
  cairo_surface_flush(rgb);
  const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(rgb));
  const int stride = cairo_image_surface_get_stride(rgb) / 4;
  int differ = 0;
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      // The top byte of an RGB24 pixel is unused and may hold anything, so it is masked off. Only
      // pure black counts as set, and any grey in the golden image is read as unset.
      const bool black = (data[y * stride + x] & 0xFFFFFF) == 0;
      if (black != (bitmap.Get(x, y) != 0)) ++differ;
    }
  }
  cairo_surface_destroy(rgb);
  cairo_surface_destroy(golden);
  EXPECT_EQ(differ, 0) << name;
}

TEST(EngineStrokeTest, GeometricPensMatchTheirGoldenImagesForEachCapJoinAndDash) {
  const struct {
    const char* name;
    ULONG cap, join;
    // A miter reaches 1 / sin(angle / 2) line widths. The two corners of the figure measure about
    // 55 and 96 degrees, giving about 2.2 and 1.35. A limit of 10 therefore keeps both points,
    // while 1.2 cuts both off.
    float width, miter;
    // Alternating dash and gap lengths: 9 on, 4 off, 2 on, 4 off, repeating after 19. An empty
    // list means a solid line.
    std::vector<float> dashes;
  } cases[] = {
      {"stroke_cap_round", ENDCAP_ROUND, JOIN_ROUND, 7, 10, {}},
      {"stroke_cap_square", ENDCAP_SQUARE, JOIN_ROUND, 7, 10, {}},
      {"stroke_cap_butt", ENDCAP_BUTT, JOIN_ROUND, 7, 10, {}},
      {"stroke_join_bevel", ENDCAP_BUTT, JOIN_BEVEL, 7, 10, {}},
      {"stroke_join_miter", ENDCAP_BUTT, JOIN_MITER, 7, 10, {}},
      {"stroke_join_miter_limited", ENDCAP_BUTT, JOIN_MITER, 7, 1.2f, {}},
      {"stroke_dashes", ENDCAP_BUTT, JOIN_MITER, 3, 10, {9, 4, 2, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap target(48, 40, BMF_1BPP);
    // An open figure with a sharp turn and a wide one.
    PATHOBJ* path = MakePath({SubPath{{{Px(6), Px(32)}, {Px(20), Px(8)}, {Px(30), Px(30)}, {Px(42), Px(26)}}, false, false}});
    BRUSHOBJ* brush = MakeSolidBrush(target.so, RGB(255, 255, 255));
    std::vector<FLOAT_LONG> style;
    for (float v : c.dashes) {
      FLOAT_LONG s;
      s.e = v;
      style.push_back(s);
    }
    LINEATTRS la{};
    // LA_STYLED is added only when there are dashes, so the solid cases never announce a style
    // while passing a null array.
    la.fl = LA_GEOMETRIC | (style.empty() ? 0 : LA_STYLED);
    la.iEndCap = c.cap;
    la.iJoin = c.join;
    la.elWidth.e = c.width;
    la.eMiterLimit = c.miter;
    la.cstyle = static_cast<ULONG>(style.size());
    la.pstyle = style.empty() ? nullptr : style.data();
    ASSERT_TRUE(EngStrokePath(target.so, path, nullptr, nullptr, brush, nullptr, &la, kCopy));
    DeleteBrush(brush);
    EngDeletePath(path);
    ExpectGolden(target, 48, 40, c.name);
  }
}

}  // namespace
