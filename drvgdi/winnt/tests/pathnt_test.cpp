// The driver's path object, the outline of a clip region, the raster operation tables and the
// conversion of path coordinates.
#include <gtest/gtest.h>

#include <vector>

#include "winnt/pathnt.h"
#include "winplat/gdicontrol.h"

namespace {

using winplat::gdi::control::MakeClip;
using winplat::gdi::control::MakePath;

// One enumerated path record in a form that EXPECT_EQ can compare. The points are copied into a
// vector, so a Record stays valid after the path moves on to its next record or is deleted.
struct Record {
  FLONG flags;
  std::vector<POINTFIX> points;
  bool operator==(const Record& o) const {
    if (flags != o.flags || points.size() != o.points.size()) return false;
    // POINTFIX is a plain C structure without an equality operator, so the coordinates are
    // compared one by one.
    for (size_t i = 0; i < points.size(); ++i) {
      if (points[i].x != o.points[i].x || points[i].y != o.points[i].y) return false;
    }
    return true;
  }
};

// Enumerates the whole path from its start, so it can be called again on the same path.
std::vector<Record> Records(GPathNT& path) {
  std::vector<Record> out;
  path.EnumStart();
  BOOL more = TRUE;
  while (more) {
    PATHDATA d{};
    // Enum answers whether more records follow, so the last record arrives together with FALSE. It
    // has to be stored before the loop condition is tested, or the final sub-path would be lost.
    more = path.Enum(&d);
    // An empty path answers FALSE at once with no points and no flags. Leaving here gives an empty
    // list instead of one blank record.
    if (d.count == 0 && !more && out.empty() && d.flags == 0) break;
    out.push_back(Record{d.flags, std::vector<POINTFIX>(d.pptfx, d.pptfx + d.count)});
  }
  return out;
}

TEST(PathNT, APathOfItsOwnKeepsItsSubPathsAndBounds) {
  GPathNT path;
  EXPECT_TRUE(path.IsOwnList());
  const POINTFIX line[] = {{160, 16}, {160, 160}};
  const POINTFIX curve[] = {{0, 0}, {-32, 48}, {8, 8}};
  EXPECT_FALSE(path.PolyLineTo(line, 2)) << "nothing to continue";
  path.MoveTo({16, 16});
  EXPECT_TRUE(path.PolyLineTo(line, 2));
  path.CloseFigure();
  path.MoveTo({0, 0});
  EXPECT_TRUE(path.PolyBezierTo(curve, 3));
  // The point of each MoveTo becomes the first point of the record that follows. The curve
  // therefore has four points, and (0, 0) appears twice because its first control point equals the
  // start. Only the closed figure carries the end and close flags.
  const std::vector<Record> want = {
      {PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, {{16, 16}, {160, 16}, {160, 160}}},
      {PD_BEGINSUBPATH | PD_BEZIERS, {{0, 0}, {0, 0}, {-32, 48}, {8, 8}}},
  };
  EXPECT_EQ(Records(path), want);
  RECTFX bounds;
  path.GetBounds(&bounds);
  // The bounds cover the control points too: -32 is the x of the curve's second control point,
  // while 160 comes from the lines.
  EXPECT_EQ(bounds.xLeft, -32);
  EXPECT_EQ(bounds.yTop, 0);
  EXPECT_EQ(bounds.xRight, 160);
  EXPECT_EQ(bounds.yBottom, 160);
  GPathNT empty;
  // Count and flags start at 7, so the zero count below shows that Enum filled the structure
  // although it answered FALSE.
  PATHDATA d{7, 7, nullptr};
  empty.EnumStart();
  EXPECT_FALSE(empty.Enum(&d));
  EXPECT_EQ(d.count, 0u);
}

TEST(PathNT, AWrappedPathIsTheEnginesAndAnOwnedOneGoesWithTheWrapper) {
  PATHOBJ* engine = MakePath({{{{0, 0}, {160, 0}, {160, 160}}, false, true}});
  ASSERT_NE(engine, nullptr);
  {
    // With false the wrapper leaves the engine's path alone when the scope ends, which the later
    // use of the same pointer depends on.
    GPathNT borrowed(engine, false);
    EXPECT_FALSE(borrowed.IsOwnList());
    const std::vector<Record> records = Records(borrowed);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].points.size(), 3u);
    RECTFX bounds;
    borrowed.GetBounds(&bounds);
    EXPECT_EQ(bounds.xRight, 160);
  }
  // Still there after the borrowing wrapper; the owning one deletes it (the sanitizer sees a leak otherwise).
  GPathNT owned(engine, true);
  EXPECT_EQ(Records(owned).size(), 1u);
}

TEST(PathNT, ARegionOfOneVerticalChainBecomesOneClosedOutline) {
  // A step: a wide top rectangle, a narrower one below it, shifted right.
  CLIPOBJ* clip = MakeClip({{0, 0, 10, 4}, {2, 4, 12, 8}});
  ASSERT_NE(clip, nullptr);
  std::unique_ptr<GPathNT> path = ClipRegionToPath(clip);
  ASSERT_NE(path, nullptr);
  // Converts whole pixels to 28.4 fixed point, in which one pixel is 16 units.
  auto at = [](LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; };
  // The outline starts at the bottom left, climbs the left side, crosses the top and descends the
  // right side. Each step adds two points at the shared row, as (2, 4) and (0, 4) do on the left.
  // Closing the figure draws the bottom edge from (12, 8) back to (2, 8).
  const std::vector<Record> want = {{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE,
                                     {at(2, 8), at(2, 4), at(0, 4), at(0, 0), at(10, 0), at(10, 4), at(12, 4),
                                      at(12, 8)}}};
  EXPECT_EQ(Records(*path), want);
  EngDeleteClip(clip);
}

TEST(PathNT, ARegionWithAGapOrNoOverlapHasNoOutline) {
  struct Case {
    const char* what;
    std::vector<RECTL> rects;
  };
  // In the first case the upper rectangle ends at row 4 and the next begins at 5. In the second
  // the rows meet at 4, but the upper one ends at x 10 and the lower one starts at 20.
  const Case cases[] = {
      {"a row between the rectangles", {{0, 0, 10, 4}, {0, 5, 10, 8}}},
      {"no overlap", {{0, 0, 10, 4}, {20, 4, 30, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLIPOBJ* clip = MakeClip(c.rects);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(ClipRegionToPath(clip), nullptr);
    EngDeleteClip(clip);
  }
}

TEST(PathNT, AnOutlineOfMoreStepsThanItHoldsFails) {
  // Every rectangle moves both sides: two points per side per step, 510 positions on each side.
  std::vector<RECTL> rects;
  // Left edges alternate between 0 and 1 and right edges between 10 and 11. Neighbours touch and
  // overlap, so only the size can make this fail: 300 rectangles at two points each need 600
  // positions per side.
  for (LONG i = 0; i < 300; ++i) rects.push_back(RECTL{i % 2, i, 10 + i % 2, i + 1});
  CLIPOBJ* clip = MakeClip(rects);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(ClipRegionToPath(clip), nullptr);
  EngDeleteClip(clip);
}

TEST(RasterOperations, MixesAndTernaryOperationsTranslateBothWays) {
  const uint8_t table[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                             0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  // Mix codes count from 1, hence the index rop2 - 1. Mix 5, for example, is table[4], 0x50, and
  // has to come back as 5.
  for (uint32_t rop2 = 1; rop2 <= 16; ++rop2) {
    EXPECT_EQ(MixToRop(rop2), table[rop2 - 1]) << rop2;
    uint32_t back = 0;
    EXPECT_TRUE(RopToMix(table[rop2 - 1], &back));
    EXPECT_EQ(back, rop2);
  }
  // Codes outside 1 to 16 answer 0xF0, the same operation as mix 13.
  EXPECT_EQ(MixToRop(0), 0xF0);
  EXPECT_EQ(MixToRop(17), 0xF0);
  uint32_t code = 0;
  EXPECT_TRUE(RopToMix(0x50, &code));
  EXPECT_EQ(code, 5u);
  EXPECT_TRUE(RopToMix(0x0A, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_FALSE(RopToMix(0x12, &code));
  EXPECT_FALSE(RopToMix(0xCC, &code)) << "the source copy involves a source";
}

TEST(PathCoordinates, FixedPointBecomesWholeDotsClampedTo16Bits) {
  struct Case {
    FIX value;
    int16_t dots;
  };
  // The division by 16 rounds down, not toward zero: -1 becomes -1 and -17 becomes -2. Clamping
  // comes after it, so 70000 * 16 is 70000 dots and then 32767.
  const Case cases[] = {{-1, -1}, {0, 0}, {15, 0}, {16, 1}, {-16, -1}, {-17, -2}, {70000 * 16, 32767},
                        {-70000 * 16, -32768}};
  for (const Case& c : cases) EXPECT_EQ(FixToDevice(c.value), c.dots) << c.value;
  EXPECT_EQ(ClampToShort(70000), 32767);
  EXPECT_EQ(ClampToShort(-5), -5);
}

TEST(PathCoordinates, RunPointsScaleAlongTheMajorAxis) {
  // A line 10 pixels right and 5 down: pixel 4 along it is 64 right, 32 down in 28.4.
  EXPECT_EQ(ScaledRunPoint(160, 4, 160), 64);
  // The result is delta * pixels * 16 / major length: 80 * 4 * 16 / 160 = 32.
  EXPECT_EQ(ScaledRunPoint(80, 4, 160), 32);
  EXPECT_EQ(ScaledRunPoint(-80, 3, 160), -24);
  EXPECT_EQ(ScaledRunPoint(-7, 1, 160), 0) << "truncated toward zero";
  // A major length of zero answers 0 instead of dividing by it.
  EXPECT_EQ(ScaledRunPoint(160, 4, 0), 0);
}

}  // namespace
