// Paths: the records a built path enumerates, its bounds, and the runs of its cosmetic lines through a
// clip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "winplat/gdicontrol.h"

namespace {

using winplat::gdi::control::MakeClip;
using winplat::gdi::control::MakePath;

// FIX is 28.4 fixed point, 16 units to the pixel, so a plain 8 in these tests is half a pixel. The
// largest value used, 100000000 pixels, gives 1600000000 and still fits in 32 bits; about 134
// million pixels is the limit.
constexpr FIX PxPath(LONG pixels) { return pixels * 16; }

// Holds its points by value, so a result can be compared after the enumeration has moved on. The
// defaulted comparison is what ElementsAre uses: the flags and the points in order must both
// match.
struct Record {
  FLONG flags;
  std::vector<std::pair<FIX, FIX>> points;
  bool operator==(const Record&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Record. Coordinates are printed in raw FIX units, 160 for ten pixels.
void PrintTo(const Record& r, std::ostream* os) {
  *os << "flags " << r.flags << " {";
  for (const auto& [x, y] : r.points) *os << "(" << x << "," << y << ")";
  *os << "}";
}

// Rewinds the path first, so it can be called at any time while the path exists.
std::vector<Record> Records(PATHOBJ* path) {
  std::vector<Record> records;
  PATHOBJ_vEnumStart(path);
  PATHDATA data;
  BOOL more = TRUE;
  while (more) {
    // FALSE comes together with the last record, not after it, so the data has to be stored before
    // `more` is tested again. A count of 0 ends the loop for a path with nothing to enumerate.
    more = PATHOBJ_bEnum(path, &data);
    if (data.count == 0) break;
    Record r{data.flags, {}};
    for (ULONG i = 0; i < data.count; ++i) r.points.emplace_back(data.pptfx[i].x, data.pptfx[i].y);
    records.push_back(r);
  }
  return records;
}

TEST(EnginePathTest, ABuiltPathEnumeratesItsRecordsAndBounds) {
  PATHOBJ* path = EngCreatePath();
  ASSERT_NE(path, nullptr);
  POINTFIX lines[] = {{PxPath(10), 0}, {PxPath(10), PxPath(10)}};
  POINTFIX curve[] = {{PxPath(5), PxPath(12)}, {PxPath(2), PxPath(12)}, {0, PxPath(10)}};
  // The y of 8 is half a pixel, and this single point is enough to clear PO_ALL_INTEGERS for the
  // whole path.
  POINTFIX second[] = {{PxPath(30), 8}};
  ASSERT_TRUE(PATHOBJ_bMoveTo(path, POINTFIX{0, 0}));
  ASSERT_TRUE(PATHOBJ_bPolyLineTo(path, lines, 2));
  ASSERT_TRUE(PATHOBJ_bPolyBezierTo(path, curve, 3));
  ASSERT_TRUE(PATHOBJ_bCloseFigure(path));
  ASSERT_TRUE(PATHOBJ_bMoveTo(path, POINTFIX{PxPath(20), -PxPath(4)}));
  ASSERT_TRUE(PATHOBJ_bPolyLineTo(path, second, 1));

  // The move point opens the record of the lines that follow it, and the change from lines to
  // curves starts a new record within the same figure. The end and close flags therefore sit on
  // the second record only.
  EXPECT_THAT(Records(path),
              ::testing::ElementsAre(Record{PD_BEGINSUBPATH, {{0, 0}, {PxPath(10), 0}, {PxPath(10), PxPath(10)}}},
                                     Record{PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE,
                                            {{PxPath(5), PxPath(12)}, {PxPath(2), PxPath(12)}, {0, PxPath(10)}}},
                                     Record{PD_BEGINSUBPATH | PD_ENDSUBPATH, {{PxPath(20), -PxPath(4)}, {PxPath(30), 8}}}));
  EXPECT_EQ(path->fl & (PO_BEZIERS | PO_ALL_INTEGERS), PO_BEZIERS);  // one point is not on a whole pixel
  // The line that closes the first figure is not counted.
  EXPECT_EQ(path->cCurves, 4u);                                     // two lines, a curve, a line
  RECTFX bounds;
  PATHOBJ_vGetBounds(path, &bounds);
  EXPECT_EQ(bounds.xLeft, 0);
  EXPECT_EQ(bounds.yTop, -PxPath(4));
  EXPECT_EQ(bounds.xRight, PxPath(30));
  // The bounds enclose the control points, not the curve: the curve itself rises only to y = 11.5
  // pixels (184), but its control points at 12 pixels give 192.
  EXPECT_EQ(bounds.yBottom, PxPath(12));
  EngDeletePath(path);
}

TEST(EnginePathTest, ACurveRightAfterTheMoveIsOneRecordAndBadBuildingCallsAreRefused) {
  PATHOBJ* path = EngCreatePath();
  POINTFIX curve[] = {{16, 0}, {32, 16}, {48, 48}};
  EXPECT_FALSE(PATHOBJ_bPolyLineTo(path, curve, 1));  // nothing to go on from
  EXPECT_FALSE(PATHOBJ_bCloseFigure(path));
  ASSERT_TRUE(PATHOBJ_bMoveTo(path, POINTFIX{0, 0}));
  EXPECT_FALSE(PATHOBJ_bPolyBezierTo(path, curve, 2));  // not whole curves
  ASSERT_TRUE(PATHOBJ_bPolyBezierTo(path, curve, 3));
  EXPECT_EQ(path->fl & PO_ALL_INTEGERS, PO_ALL_INTEGERS);
  // The move point and the three curve points share one record of four, since no lines come
  // between them.
  EXPECT_THAT(Records(path), ::testing::ElementsAre(Record{PD_BEGINSUBPATH | PD_BEZIERS | PD_ENDSUBPATH,
                                                           {{0, 0}, {16, 0}, {32, 16}, {48, 48}}}));
  ASSERT_TRUE(PATHOBJ_bCloseFigure(path));
  EXPECT_FALSE(PATHOBJ_bPolyLineTo(path, curve, 1));  // a closed figure takes no more
  EngDeletePath(path);

  EXPECT_FALSE(PATHOBJ_bMoveTo(path, POINTFIX{0, 0}));  // deleted
  // The count starts at 1 so that the 0 checked below must have been written by the failing call.
  PATHDATA data{1, 1, nullptr};
  EXPECT_FALSE(PATHOBJ_bEnum(path, &data));
  EXPECT_EQ(data.count, 0u);
}

struct ClipLineResult {
  POINTFIX a, b;
  std::vector<std::pair<LONG, LONG>> runs;
};

// Collects one entry for each batch of runs, so a line whose runs don't fit in one buffer appears
// several times with the same end points. runsPerCall must be at least 1.
std::vector<ClipLineResult> ClipLines(PATHOBJ* path, CLIPOBJ* clip, ULONG runsPerCall) {
  PATHOBJ_vEnumStartClipLines(path, clip, nullptr, nullptr);
  // CLIPLINE already contains one RUN, hence the minus one: for 8 runs the buffer is the structure
  // plus 7 more.
  std::vector<BYTE> buffer(sizeof(CLIPLINE) + (runsPerCall - 1) * sizeof(RUN));
  std::vector<ClipLineResult> out;
  // The limit of 100 calls turns an enumeration that never reports its end into a failed
  // expectation instead of a hang.
  for (int guard = 0; guard < 100; ++guard) {
    auto* line = reinterpret_cast<CLIPLINE*>(buffer.data());
    const BOOL more = PATHOBJ_bEnumClipLines(path, static_cast<ULONG>(buffer.size()), line);
    // A batch without runs is skipped, but `more` still decides whether to go on.
    if (line->c != 0) {
      ClipLineResult r{line->ptfxA, line->ptfxB, {}};
      for (ULONG i = 0; i < line->c; ++i) r.runs.emplace_back(line->arun[i].iStart, line->arun[i].iStop);
      out.push_back(r);
    }
    if (!more) break;
  }
  return out;
}

TEST(EnginePathTest, ADiagonalCosmeticLineThroughTwoRectanglesGivesRunsByPixelIndex) {
  PATHOBJ* path = MakePath({{{{0, 0}, {PxPath(20), PxPath(20)}}}});
  CLIPOBJ* clip = MakeClip({RECTL{0, 0, 5, 5}, RECTL{10, 10, 15, 15}});
  // Pixels (p, p) for p = 0..19; the last pixel (20, 20) is left out.
  const auto lines = ClipLines(path, clip, 8);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].a.x, 0);
  EXPECT_EQ(lines[0].b.y, PxPath(20));
  // iStop is exclusive, like the right and bottom edges of the rectangles: pixels 0 to 4 lie in
  // the first one, giving 0 to 5.
  EXPECT_THAT(lines[0].runs, ::testing::ElementsAre(std::pair<LONG, LONG>{0, 5}, std::pair<LONG, LONG>{10, 15}));

  // One run per call: the same line comes twice, once for each run.
  const auto split = ClipLines(path, clip, 1);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_THAT(split[0].runs, ::testing::ElementsAre(std::pair<LONG, LONG>{0, 5}));
  EXPECT_THAT(split[1].runs, ::testing::ElementsAre(std::pair<LONG, LONG>{10, 15}));
  EngDeleteClip(clip);
  EngDeletePath(path);
}

TEST(EnginePathTest, ALineAcrossTheWholeCoordinateRangeIsWalkedOnlyWhereTheClipIs) {
  // 2 * 10^8 pixels long: only the pixels over the clip's extent are looked at.
  PATHOBJ* path = MakePath({{{{PxPath(-100000000), PxPath(5)}, {PxPath(100000000), PxPath(5)}}}});
  CLIPOBJ* clip = MakeClip({RECTL{0, 0, 10, 10}});
  const auto lines = ClipLines(path, clip, 4);
  ASSERT_EQ(lines.size(), 1u);
  // The index counts from the line's start: x = 0 is pixel 0 - (-100000000) = 100000000, and the
  // ten columns of the clip end at 100000010.
  EXPECT_THAT(lines[0].runs, ::testing::ElementsAre(std::pair<LONG, LONG>{100000000, 100000010}));
  EngDeletePath(path);
  // The same from right to left.
  path = MakePath({{{{PxPath(100000000), PxPath(5)}, {PxPath(-100000000), PxPath(5)}}}});
  const auto back = ClipLines(path, clip, 4);
  ASSERT_EQ(back.size(), 1u);
  // Pixel i now lies at x = 100000000 - i. The clip is entered at x = 9, index 99999991, and x = 0
  // is index 100000000, so the exclusive stop is one more.
  EXPECT_THAT(back[0].runs, ::testing::ElementsAre(std::pair<LONG, LONG>{99999991, 100000001}));
  EngDeletePath(path);
  EngDeleteClip(clip);
}

TEST(EnginePathTest, ClipLinesWalkEachSegmentAndTheClosingOne) {
  // A triangle without a clip: every pixel of each segment but its last.
  PATHOBJ* path = MakePath({{{{0, 0}, {PxPath(3), PxPath(1)}, {0, PxPath(4)}}, false, true}});
  // Leaving out each segment's last pixel means a corner is drawn once, by the segment that starts
  // there: 3 + 3 + 4 = 10 pixels in all.
  const auto lines = ClipLines(path, nullptr, 8);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[0].runs, ::testing::ElementsAre(std::pair<LONG, LONG>{0, 3}));  // x-major, 3 pixels
  EXPECT_THAT(lines[1].runs, ::testing::ElementsAre(std::pair<LONG, LONG>{0, 3}));  // 45 degrees, 3 pixels
  EXPECT_THAT(lines[2].runs, ::testing::ElementsAre(std::pair<LONG, LONG>{0, 4}));  // the closing segment
  // The closing segment runs from the last point back to the first, and its runs are counted in
  // that direction.
  EXPECT_EQ(lines[2].a.y, PxPath(4));
  EXPECT_EQ(lines[2].b.y, 0);
  EngDeletePath(path);

  PATHOBJ* curved = MakePath({{{{0, 0}, {16, 0}, {32, 16}, {48, 48}}, true, false}});
  EXPECT_TRUE(ClipLines(curved, nullptr, 8).empty());  // Béziers have no clip lines
  EngDeletePath(curved);
}

}  // namespace
