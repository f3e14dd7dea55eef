// Drawing hooks called as the engine calls them, on a page of a document: the commands they send, read
// back from the spooler's job with the PCL XL tokenizer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "hooks_fixture.h"
#include "page_fixture.h"
#include "winplat/gdicontrol.h"

namespace gditest {
namespace {

using winplat::gdi::control::MakeClip;
using winplat::gdi::control::MakePath;

POINTFIX Fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

class DrawingHooksTest : public PageHooksTest {
 protected:
  // A fill of a rectangle through a clip of `count` small rectangles; the commands of the page.
  std::vector<std::string> FillThrough(int count) {
    std::vector<RECTL> rects;
    for (LONG i = 0; i < count; ++i) rects.push_back(RECTL{(i % 2) * 20, i * 2, (i % 2) * 20 + 10, i * 2 + 1});
    CLIPOBJ* clip = MakeClip(rects);
    PATHOBJ* rect = MakePath({{{Fx(0, 0), Fx(40, 0), Fx(40, 300), Fx(0, 300)}, false, true}});
    EXPECT_TRUE(Hook<PFN_DrvFillPath>(INDEX_DrvFillPath)(so_, rect, clip, solid_, nullptr, 0x0D0D, FP_WINDINGMODE));
    EngDeletePath(rect);
    EngDeleteClip(clip);
    return Finish();
  }
};

TEST_F(DrawingHooksTest, ARectangleFillIsOneRectangleAndABezierStrokeAPathOfCurves) {
  Start();
  PATHOBJ* rect = MakePath({{{Fx(100, 100), Fx(300, 100), Fx(300, 200), Fx(100, 200)}, false, true}});
  EXPECT_TRUE(Hook<PFN_DrvFillPath>(INDEX_DrvFillPath)(so_, rect, nullptr, solid_, nullptr, 0x0D0D, FP_WINDINGMODE));
  EngDeletePath(rect);
  PATHOBJ* curve = MakePath({{{Fx(10, 10), Fx(50, 0), Fx(90, 100), Fx(120, 40)}, true, false}});
  LINEATTRS la{};
  la.elWidth.l = 0;
  EXPECT_TRUE(Hook<PFN_DrvStrokePath>(INDEX_DrvStrokePath)(so_, curve, nullptr, nullptr, solid_, nullptr, &la, 0x0D0D));
  EngDeletePath(curve);
  const std::vector<std::string> page = Finish();
  EXPECT_EQ(Count(page, "RectanglePath BoundingBox=sint16_box(100,100,300,200)"), 1) << Dump(page);
  EXPECT_EQ(Count(page, "BezierRelPath NumberOfPoints=uint16(3)"), 1) << Dump(page);
  // Width 0 is one dot, solid.
  EXPECT_TRUE(Has(page, "SetPenWidth PenWidth=uint16(1)")) << Dump(page);
  EXPECT_TRUE(Has(page, "SetLineDash SolidLine=ubyte(0)")) << Dump(page);
}

TEST_F(DrawingHooksTest, ACosmeticLineThroughTwoRectanglesIsSentAsItsVisibleRunsWithoutAClip) {
  Start();
  CLIPOBJ* clip = MakeClip({{0, 0, 30, 40}, {60, 0, 90, 40}});
  ASSERT_EQ(clip->iDComplexity, DC_COMPLEX);
  PATHOBJ* line = MakePath({{{Fx(0, 20), Fx(100, 20)}, false, false}});
  LINEATTRS la{};
  EXPECT_TRUE(Hook<PFN_DrvStrokePath>(INDEX_DrvStrokePath)(so_, line, clip, nullptr, solid_, nullptr, &la, 0x0D0D));
  EngDeletePath(line);
  EngDeleteClip(clip);
  const std::vector<std::string> page = Finish();
  EXPECT_EQ(Count(page, "LineRelPath NumberOfPoints=uint16(1) PointType=ubyte(3) data8[4]=1E 00 00 00"), 2) << Dump(page);
  EXPECT_TRUE(Has(page, "SetCursor Point=sint16_xy(0,20)")) << Dump(page);
  EXPECT_TRUE(Has(page, "SetCursor Point=sint16_xy(60,20)")) << Dump(page);
  EXPECT_EQ(Count(page, "SetClipRectangle"), 0) << Dump(page);
  EXPECT_EQ(Count(page, "SetClipIntersect"), 0) << Dump(page);
}

TEST_F(DrawingHooksTest, ARectangleFillThroughAComplexClipFillsTheClipWithinTheRectangle) {
  Start();
  CLIPOBJ* clip = MakeClip({{0, 0, 6, 6}, {4, 6, 10, 10}});
  PATHOBJ* rect = MakePath({{{Fx(0, 0), Fx(10, 0), Fx(10, 10), Fx(0, 10)}, false, true}});
  EXPECT_TRUE(Hook<PFN_DrvFillPath>(INDEX_DrvFillPath)(so_, rect, clip, solid_, nullptr, 0x0D0D, FP_WINDINGMODE));
  // A path that is not one rectangle is refused: the engine draws it another way.
  PATHOBJ* triangle = MakePath({{{Fx(0, 0), Fx(10, 0), Fx(5, 10)}, false, true}});
  EXPECT_FALSE(Hook<PFN_DrvFillPath>(INDEX_DrvFillPath)(so_, triangle, clip, solid_, nullptr, 0x0D0D, FP_WINDINGMODE));
  PATHOBJ* five = MakePath({{{Fx(0, 0), Fx(10, 0), Fx(10, 10), Fx(0, 10), Fx(1, 1)}, false, true}});
  EXPECT_FALSE(Hook<PFN_DrvFillPath>(INDEX_DrvFillPath)(so_, five, clip, solid_, nullptr, 0x0D0D, FP_WINDINGMODE));
  // A stroke-and-fill through such a clip is refused whatever its path.
  LINEATTRS la{};
  EXPECT_FALSE(Hook<PFN_DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath)(so_, rect, clip, nullptr, solid_, &la, solid_,
                                                                          nullptr, 0x0D0D, FP_WINDINGMODE));
  EngDeletePath(five);
  EngDeletePath(triangle);
  EngDeletePath(rect);
  EngDeleteClip(clip);
  const std::vector<std::string> page = Finish();
  EXPECT_EQ(Count(page, "RectanglePath"), 0) << Dump(page);
  EXPECT_EQ(Count(page, "PaintPath"), 1) << Dump(page);
  EXPECT_EQ(Count(page, "CloseSubPath"), 2) << Dump(page);
  EXPECT_TRUE(Has(page, "SetClipRectangle BoundingBox=sint16_box(0,0,10,10) ClipRegion=ubyte(0)")) << Dump(page);
}

TEST_F(DrawingHooksTest, APatternBlitThroughAComplexClipIsAFillAndASourceCopyIsNot) {
  Start();
  CLIPOBJ* clip = MakeClip({{0, 0, 6, 6}, {4, 6, 10, 10}});
  RECTL target{0, 0, 10, 10};
  EXPECT_TRUE(Hook<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(so_, nullptr, nullptr, clip, nullptr, &target, nullptr, nullptr,
                                                    solid_, nullptr, 0xF0F0));
  EXPECT_TRUE(Hook<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(so_, nullptr, nullptr, clip, nullptr, &target, nullptr, nullptr,
                                                    solid_, nullptr, 0xCCCC));
  EngDeleteClip(clip);
  const std::vector<std::string> page = Finish();
  // The pattern blit fills the clip's outline; the source copy goes to the device's blit, which makes a
  // rectangle of the target through the clip.
  EXPECT_EQ(Count(page, "LineRelPath"), 2) << Dump(page);
  EXPECT_TRUE(Has(page, "SetROP ROP3=ubyte(240)")) << Dump(page);
  EXPECT_TRUE(Has(page, "SetROP ROP3=ubyte(204)")) << Dump(page);
  EXPECT_TRUE(Has(page, "RectanglePath BoundingBox=sint16_box(0,0,10,10)")) << Dump(page);
}

// A fill through a clip of `count` rectangles on a printer that clips to paths; the commands of the page.
TEST_F(DrawingHooksTest, AClipOfAHundredRectanglesGoesAsRectanglesWhenTheJobClipsToPaths) {
  Start(AllowClipPaths);
  const std::vector<std::string> page = FillThrough(100);
  // The clip's 100 rectangles and the fill's.
  EXPECT_EQ(Count(page, "RectanglePath"), 101) << Dump(page);
  EXPECT_EQ(Count(page, "CloseSubPath"), 0) << Dump(page);
  EXPECT_EQ(Count(page, "SetClipReplace"), 1) << Dump(page);
}

TEST_F(DrawingHooksTest, AClipOfMoreThanAHundredRectanglesGoesAsAPathWhenTheJobClipsToPaths) {
  Start(AllowClipPaths);
  const std::vector<std::string> page = FillThrough(101);
  // The clip's outline, one closed sub-path per rectangle, and the fill's rectangle.
  EXPECT_EQ(Count(page, "RectanglePath"), 1) << Dump(page);
  EXPECT_EQ(Count(page, "CloseSubPath"), 101) << Dump(page);
  EXPECT_EQ(Count(page, "SetClipReplace"), 1) << Dump(page);
}

}  // namespace
}  // namespace gditest
