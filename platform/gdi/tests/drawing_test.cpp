// A program's drawing calls on a printer DC, as the driver's hooks see them: which hooks are called for
// each hook set and answer, and the objects they get.
#include <gmock/gmock.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "gdi_fixture.h"
#include "winplat/errors.h"

namespace gditest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Hook sets of the printer's graphics library: vector output and rasterized output.
constexpr FLONG kVectorHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                               HOOK_STROKEANDFILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP;
constexpr FLONG kVectorCaps = GCAPS_BEZIERS | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE | GCAPS_OPAQUERECT;
// Unlike the vector set this one hooks DrvPaint but not DrvStrokeAndFillPath, so an outlined shape
// arrives as a fill followed by a stroke.
constexpr FLONG kRasterHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH |
                               HOOK_FILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP;
// Lacks GCAPS_BEZIERS, so under this set curves must arrive as straight lines.
constexpr FLONG kRasterCaps = GCAPS_HALFTONE | GCAPS_COLOR_DITHER | GCAPS_MONO_DITHER;

// Each test picks the driver's behaviour through Settings(), draws on a page and compares the log
// lines word for word. A change in the fake driver's log format therefore shows up throughout
// these tests.
class DrawingTest : public GdiFixture {
 protected:
  // A DC in a page of a document, with the driver's log emptied; the hook calls (Drv* lines but the
  // document's and brushes' own) are what Hooks() answers.
  HDC StartPageDc() {
    // Checks here are EXPECTs, because ASSERT cannot be used in a function that returns a value.
    // The tests set hooks, capabilities and banding before calling this, and open a new DC after
    // changing them. Emptying the log drops the lines of the document's start.
    HDC dc = CreatePrinterDC();
    EXPECT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"doc", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &doc), 0);
    EXPECT_EQ(StartPage(dc), 1);
    TakeLog();
    return dc;
  }
  // Reading empties the log, so a second call gives just the lines added since the first.
  // DrvRealizeBrush is not among the names, so tests that check it read TakeLog directly.
  std::vector<std::string> Hooks() {
    std::vector<std::string> hooks;
    for (const std::string& line : TakeLog()) {
      for (const char* name : {"DrvStrokePath", "DrvFillPath", "DrvStrokeAndFillPath", "DrvPaint", "DrvBitBlt",
                               "DrvCopyBits", "DrvStretchBlt", "DrvStretchBltROP", "DrvDitherColor", "DrvDrawEscape", "DrvStartBanding",
                               "DrvNextBand", "DrvQueryPerBandInfo", "DrvSendPage"}) {
        // rfind from position 0 is a prefix test. The added space makes it match whole names, so
        // that a DrvStretchBltROP line does not pass as DrvStretchBlt.
        if (line.rfind(std::string(name) + " ", 0) == 0) {
          hooks.push_back(line);
          break;
        }
      }
    }
    return hooks;
  }
  // Results are not checked here. Tests that care about the end of the page, such as the banded
  // ones, call EndPage themselves.
  void Finish(HDC dc) {
    EndPage(dc);
    EndDoc(dc);
    DeleteDC(dc);
  }
};

// One row of the fallback table. A hook named in refuse is still called and logged but answers
// failure, so it appears in expected, followed by the simpler form the engine tries next.
struct Case {
  const char* name;
  FLONG hooks;
  FLONG caps;
  std::set<std::string> refuse;
  std::function<void(HDC)> draw;
  std::vector<std::string> expected;
};

// A pen of width 0 is one pixel wide, logged as w1. The page starts with one unit per pixel, so
// the rectangle's coordinates appear unchanged in the path.
void RectangleWithPenAndBrush(HDC dc) {
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  EXPECT_TRUE(Rectangle(dc, 10, 20, 110, 70));
}

// The four corners from the top left, closed by Z. The fill, the stroke and the combined call must
// all carry this same path.
const char* kRectPath = "M(10,20)L(110,20)L(110,70)L(10,70)Z";

TEST_F(DrawingTest, EachCallBecomesTheHooksItsSurfaceHooksAndTheNextFormWhenOneRefuses) {
  // mix=0D0D is R2_COPYPEN, 13, for foreground and background alike. The combined line holds both
  // the pen and the brush, which the two lines after it carry separately.
  const std::string saf = std::string("DrvStrokeAndFillPath ") + kRectPath +
                          " clip=T pen=#FF0000 la=fl0 w1 j0 c0 brush=#0000FF mix=0D0D mode=1";
  const std::string fill = std::string("DrvFillPath ") + kRectPath + " clip=T brush=#0000FF mix=0D0D mode=1";
  const std::string stroke = std::string("DrvStrokePath ") + kRectPath + " clip=T brush=#FF0000 la=fl0 w1 j0 c0 mix=0D0D xf=0";
  // The rows walk down the fallbacks. Stroke-and-fill falls apart into fill and stroke, a refused
  // fill becomes a painted region, a refused paint a pattern blit over it, and a refused stroke
  // the fill of its widened outline.
  const std::vector<Case> cases = {
      {"vector set: one stroke-and-fill", kVectorHooks, kVectorCaps, {}, RectangleWithPenAndBrush, {saf}},
      {"raster set: a fill, then a stroke", kRasterHooks, kRasterCaps, {}, RectangleWithPenAndBrush, {fill, stroke}},
      {"stroke-and-fill refused: fill then stroke", kVectorHooks, kVectorCaps, {"DrvStrokeAndFillPath"},
       RectangleWithPenAndBrush, {saf, fill, stroke}},
      {"fill refused: the region painted", kRasterHooks, kRasterCaps, {"DrvFillPath"},
       [](HDC dc) {
         // The null pen removes the stroke, so that the log shows the fill and its fallback alone.
         SelectObject(dc, GetStockObject(NULL_PEN));
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         Rectangle(dc, 10, 20, 110, 70);
       },
       {std::string("DrvFillPath ") + kRectPath + " clip=T brush=#000000 mix=0D0D mode=1",
        "DrvPaint clip=R(10,20,110,70) brush=#000000 mix=0D0D"}},
      {"fill and paint refused: a pattern blit over the region", kRasterHooks, kRasterCaps,
       {"DrvFillPath", "DrvPaint"},
       [](HDC dc) {
         // Same drawing as in the row above, now with DrvPaint refusing too. The region moves from
         // the path to the clip, and the blit's rectangle is the region's bounding box.
         SelectObject(dc, GetStockObject(NULL_PEN));
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         Rectangle(dc, 10, 20, 110, 70);
       },
       {std::string("DrvFillPath ") + kRectPath + " clip=T brush=#000000 mix=0D0D mode=1",
        "DrvPaint clip=R(10,20,110,70) brush=#000000 mix=0D0D",
        "DrvBitBlt src=none clip=R(10,20,110,70) rect=(10,20,110,70) brush=#000000 rop=F0F0"}},
      {"PatBlt: a pattern-copy blit", kVectorHooks, kVectorCaps, {},
       [](HDC dc) {
         // A start of (5, 6) and a size of 10 x 20 give the corner (15, 26). PATCOPY's operation
         // F0 is doubled to F0F0, for foreground and background.
         SelectObject(dc, CreateSolidBrush(RGB(1, 2, 3)));
         EXPECT_TRUE(PatBlt(dc, 5, 6, 10, 20, PATCOPY));
       },
       {"DrvBitBlt src=none clip=T rect=(5,6,15,26) brush=#010203 rop=F0F0"}},
      {"FillRgn without DrvPaint: a blit through a complex clip", kVectorHooks, kVectorCaps, {},
       [](HDC dc) {
         // The two separate squares join into one region of two rectangles. One blit over their
         // bounding box (0,0,30,30) is enough, because the clip cuts it back to the squares.
         HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(20, 20, 30, 30);
         CombineRgn(a, a, b, RGN_OR);
         EXPECT_TRUE(FillRgn(dc, a, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
       },
       {"DrvBitBlt src=none clip=C2(0,0,30,30)(0,0,10,10)(20,20,30,30) rect=(0,0,30,30) brush=#000000 rop=F0F0"}},
      {"stroke refused: the widened outline filled", kRasterHooks, kRasterCaps, {"DrvStrokePath", "DrvFillPath"},
       [](HDC dc) {
         // Width 4 puts 2 pixels on either side of y = 10, hence 8 to 12, and the flat caps keep
         // the ends at x = 10 and 30. With the fill refused as well, the outline ends up as a
         // painted region.
         LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
         SelectObject(dc, ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 4, &lb, 0, nullptr));
         MoveToEx(dc, 10, 10, nullptr);
         LineTo(dc, 30, 10);
       },
       {"DrvStrokePath M(10,10)L(30,10) clip=T brush=#000000 la=fl1 w4 j0 c2 mix=0D0D xf=0",
        "DrvFillPath M(10,8)L(30,8)L(30,12)L(10,12)Z clip=T brush=#000000 mix=0D0D mode=2",
        "DrvPaint clip=R(10,8,30,12) brush=#000000 mix=0D0D"}},
      {"without GCAPS_BEZIERS curves are flattened", kRasterHooks, kRasterCaps, {},
       [](HDC dc) {
         // Four points make a single curve. The number of lines it is flattened into is not fixed
         // by this test, so the expected list stays empty and the loop checks the shape of the
         // line instead.
         const POINT points[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
         PolyBezier(dc, points, 4);
       },
       {}},  // checked below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings are in place before the DC is created. They are replaced for each case, so
    // nothing carries over from the one before.
    Settings().hooks = c.hooks;
    Settings().graphicsCaps = c.caps;
    Settings().refuse = c.refuse;
    HDC dc = StartPageDc();
    c.draw(dc);
    const auto hooks = Hooks();
    // The case is recognized by the start of its name. If it were renamed, its log would be
    // compared with the empty list and fail.
    if (std::string(c.name).rfind("without GCAPS", 0) == 0) {
      ASSERT_EQ(hooks.size(), 1u);
      EXPECT_EQ(hooks[0].rfind("DrvStrokePath M(0,0)L(", 0), 0u) << hooks[0];
      EXPECT_EQ(hooks[0].find("B("), std::string::npos);
      EXPECT_EQ(hooks[0].find("bez"), std::string::npos);
    } else {
      EXPECT_THAT(hooks, ElementsAreArray(c.expected));
    }
    Finish(dc);
  }
}

TEST_F(DrawingTest, CurvesKeepTheirBeziersAndEllipsesAreFourCurvesWithTheEllipseFlag) {
  Settings().hooks = kVectorHooks;
  Settings().graphicsCaps = kVectorCaps;
  HDC dc = StartPageDc();
  // Without a brush there is nothing to fill, so the ellipse arrives as one stroke.
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, 0, 0, 100, 50);
  const auto hooks = Hooks();
  ASSERT_EQ(hooks.size(), 1u);
  EXPECT_EQ(hooks[0].rfind("DrvStrokePath bez ell M(100,25)B(", 0), 0u) << hooks[0];
  // The log writes B( before each control point, not before each curve. Four curves of three
  // points give the 12 expected here.
  size_t curves = 0;
  for (size_t at = hooks[0].find("B("); at != std::string::npos; at = hooks[0].find("B(", at + 1)) ++curves;
  EXPECT_EQ(curves, 12u);
  Finish(dc);
}

TEST_F(DrawingTest, ARotatedWorldTransformMovesThePointsAndReachesTheDriver) {
  Settings().hooks = kVectorHooks;
  Settings().graphicsCaps = kVectorCaps;
  HDC dc = StartPageDc();
  // With these entries x' = 100 - y and y' = x. The line's start (10, 0) goes to (100, 10) and its
  // end (10, 20) to (80, 10), as the logged path shows.
  XFORM quarter{0, 1, -1, 0, 100, 0};  // a quarter turn, then 100 to the right
  EXPECT_FALSE(SetWorldTransform(dc, &quarter));  // the compatible mode has none
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The advanced mode must come first, as the refusal above shows. The call answers the mode it
  // replaced.
  ASSERT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
  ASSERT_TRUE(SetWorldTransform(dc, &quarter));
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  SelectObject(dc, ExtCreatePen(PS_GEOMETRIC | PS_JOIN_MITER, 3, &lb, 0, nullptr));
  MoveToEx(dc, 10, 0, nullptr);
  LineTo(dc, 10, 20);
  EXPECT_THAT(Hooks(), ElementsAre("DrvStrokePath M(100,10)L(80,10) clip=T brush=#000000 la=fl1 w3 j2 c0 mix=0D0D xf=3"));
  Finish(dc);
}

TEST_F(DrawingTest, MappingModesScaleAndFlipTheLogicalSpace) {
  Settings().hooks = kVectorHooks;
  HDC dc = StartPageDc();
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  ASSERT_EQ(SetMapMode(dc, MM_LOENGLISH), MM_TEXT);  // 0.01 inch, y up; the device has 600 dpi
  // 100 units of 0.01 inch are 600 pixels at 600 dpi. With y pointing up from an origin at 600,
  // the square from (0,0) to (100,100) covers rows 600 up to 0, logged as (0,0,600,600).
  SetViewportOrgEx(dc, 0, 600, nullptr);
  PatBlt(dc, 0, 0, 100, 100, PATCOPY);
  // The mode must change before the extents, because the fixed modes ignore them. The origin at y
  // = 600 stays. With 2 and 3 pixels per unit, the unit square at (1,1) becomes (2,603) to
  // (4,606).
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1, 1, nullptr);
  SetViewportExtEx(dc, 2, 3, nullptr);
  PatBlt(dc, 1, 1, 1, 1, PATCOPY);
  EXPECT_THAT(Hooks(), ElementsAre("DrvBitBlt src=none clip=T rect=(0,0,600,600) brush=#000000 rop=F0F0",
                                   "DrvBitBlt src=none clip=T rect=(2,603,4,606) brush=#000000 rop=F0F0"));
  Finish(dc);
}

// A 4x2 DIB of 24 bits, bottom-up.
struct Dib24Drawing {
  // Four pixels of 3 bytes fill the 12 bytes of a row exactly, without padding. The bits stay 0,
  // so the picture is black and logs as px=000000.
  BITMAPINFO info{};
  BYTE bits[2][12] = {};
  Dib24Drawing() {
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  }
};

TEST_F(DrawingTest, APictureAtItsSizeIsCopiedOrBlittedAndAStretchedOneStretched) {
  Settings().hooks = kVectorHooks;
  Settings().graphicsCaps = kVectorCaps;
  Dib24Drawing dib;
  HDC dc = StartPageDc();
  // Two choices decide the hook: whether the size stays the same, and whether the operation is a
  // plain copy. The copy at its size goes to DrvCopyBits, SRCAND to DrvBitBlt, the doubled copy to
  // DrvStretchBlt and the doubled SRCINVERT to DrvStretchBltROP.
  EXPECT_EQ(StretchDIBits(dc, 10, 10, 4, 2, 0, 0, 4, 2, dib.bits, &dib.info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(StretchDIBits(dc, 10, 10, 4, 2, 0, 0, 4, 2, dib.bits, &dib.info, DIB_RGB_COLORS, SRCAND), 2);
  // The answer counts the scans of the source, 2, although the stretched picture is 4 rows high.
  EXPECT_EQ(StretchDIBits(dc, 10, 10, 8, 4, 0, 0, 4, 2, dib.bits, &dib.info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(StretchDIBits(dc, 10, 10, 8, 4, 0, 0, 4, 2, dib.bits, &dib.info, DIB_RGB_COLORS, SRCINVERT), 2);
  EXPECT_THAT(Hooks(), ElementsAre("DrvCopyBits src=4x2/5@0,0 clip=T rect=(10,10,14,12) px=000000",
                                   "DrvBitBlt src=4x2/5@0,0 clip=T rect=(10,10,14,12) brush=none rop=8888",
                                   "DrvStretchBlt src=4x2/5(0,0,4,2) clip=T rect=(10,10,18,14) mode=1",
                                   "DrvStretchBltROP src=4x2/5(0,0,4,2) clip=T rect=(10,10,18,14) mode=1 rop=6666"));
  Finish(dc);

  // Neither stretch hooked: stretched here and blitted.
  Settings().hooks = HOOK_BITBLT;
  // With DrvBitBlt as the one drawing hook, even a plain copy must go there. The source it gets
  // already has the target's size, 8 x 4, so the driver has nothing left to stretch.
  dc = StartPageDc();
  EXPECT_EQ(StretchDIBits(dc, 10, 10, 8, 4, 0, 0, 4, 2, dib.bits, &dib.info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_THAT(Hooks(), ElementsAre("DrvBitBlt src=8x4/6@0,0 clip=T rect=(10,10,18,14) brush=none rop=CCCC"));
  Finish(dc);
}

// A 2x2 DIB whose top-left pixel is red: its header, colour table or masks, and bits.
struct DibCase {
  // Rows are stored bottom-up, so the red pixel sits at the start of the second row in data.
  // sizeImage is set for the run-length cases, where the length cannot be worked out from width
  // and height.
  const char* name;
  WORD bits;
  DWORD compression;
  std::vector<DWORD> table;  // colours (0x00RRGGBB) or masks
  std::vector<BYTE> data;
  DWORD sizeImage = 0;
};

TEST_F(DrawingTest, EveryDibFormatReachesTheDriverWithItsColours) {
  Settings().hooks = kVectorHooks;
  // The cases describe one and the same picture, so the expected log line differs just in the
  // number of the bitmap format.
  const std::vector<DibCase> cases = {
      {"1 bit", 1, BI_RGB, {0x000000, 0xFF0000}, {0x00, 0, 0, 0, 0x80, 0, 0, 0}},
      {"4 bits", 4, BI_RGB, {0x000000, 0xFF0000}, {0x00, 0, 0, 0, 0x10, 0, 0, 0}},
      {"8 bits", 8, BI_RGB, {0x000000, 0xFF0000}, {0, 0, 0, 0, 1, 0, 0, 0}},
      {"16 bits 5-5-5", 16, BI_RGB, {}, {0, 0, 0, 0, 0x00, 0x7C, 0, 0}},
      {"16 bits 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {0, 0, 0, 0, 0x00, 0xF8, 0, 0}},
      {"24 bits", 24, BI_RGB, {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0}},
      {"32 bits", 32, BI_RGB, {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0}},
      {"32 bits, red low", 32, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000}, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0}},
      {"RLE8", 8, BI_RLE8, {0x000000, 0xFF0000}, {2, 0, 0, 0, 1, 1, 1, 0, 0, 1}, 10},
      {"RLE4", 4, BI_RLE4, {0x000000, 0xFF0000}, {2, 0, 0, 0, 2, 0x10, 0, 1}, 8},
  };
  for (const DibCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The table follows the 40-byte header without a gap, as the API expects. It has room for 4
    // entries, which limits the table of a case to that many.
    struct {
      BITMAPINFOHEADER header;
      DWORD table[4];
    } info{};
    info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, c.bits, c.compression, c.sizeImage, 0, 0, 0, 0};
    // The colour count belongs to palettes. For the bit-field cases the same place holds the three
    // masks, and the count stays 0.
    if (c.bits <= 8) info.header.biClrUsed = static_cast<DWORD>(c.table.size());
    std::copy(c.table.begin(), c.table.end(), info.table);
    HDC dc = StartPageDc();
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, c.data.data(), reinterpret_cast<BITMAPINFO*>(&info),
                                DIB_RGB_COLORS),
              2);
    // The number after the slash is the driver's format, from 1 for one bit to 6 for 32 bits.
    // Run-length pictures appear as plain 4 or 8 bits, because they are unpacked before the driver
    // sees them.
    EXPECT_THAT(Hooks(), ElementsAre("DrvCopyBits src=2x2/" + std::to_string(c.bits <= 8 ? (c.bits == 1 ? 1 : c.bits == 4 ? 2 : 3)
                                                                                         : c.bits == 16 ? 4 : c.bits == 24 ? 5 : 6) +
                                     "@0,0 clip=T rect=(0,0,2,2) px=FF0000"));
    Finish(dc);
  }
}

// A 5 x 3 picture of the eight colours of full channels (0x00RRGGBB), whose pixel (x, y) from the top has
// colour (x + 2y) mod 8: as DIB bits of each layout, in memory that can only be read.
struct PictureCase {
  // A case with startScan 0 and all 3 lines goes through StretchDIBits, and any other through
  // SetDIBitsToDevice. borrowed says whether the driver must see the program's own pointer or a
  // copy.
  const char* name;
  WORD bits;
  DWORD compression;  // BI_RGB or BI_RLE8
  bool topDown;
  UINT startScan = 0, lines = 3;  // SetDIBitsToDevice's band of scans; all three: StretchDIBits
  bool borrowed = true;           // the driver gets the program's own bits
};

// An odd width makes the row layouts matter: 5 pixels of 24 bits are 15 bytes padded to 16, and 5
// of 4 bits end in the middle of a byte.
constexpr LONG kPictureWidth = 5, kPictureHeight = 3;

ULONG PictureColor(LONG x, LONG y) {
  // Bit 2 of the index stands for red, bit 1 for green and bit 0 for blue. Pixel (1, 2) has index
  // 1 + 4 = 5, thus red and blue, 0xFF00FF. Full channels come through 5-5-5 without loss.
  const int i = (x + 2 * y) % 8;
  return ((i & 4) != 0 ? 0xFF0000u : 0u) | ((i & 2) != 0 ? 0x00FF00u : 0u) | ((i & 1) != 0 ? 0x0000FFu : 0u);
}

// The header (with the colour table of the eight colours for 4 and 8 bits) and the bits of the case.
std::vector<BYTE> PictureDib(const PictureCase& c, std::vector<BYTE>& bits) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[8];
  } info{};
  // A negative height marks top-down rows. The colour count is 8 for the palette formats and 0 for
  // the others, which ignore the table that follows.
  info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kPictureWidth, c.topDown ? -kPictureHeight : kPictureHeight,
                                 1, c.bits, c.compression, 0, 0, 0, c.bits <= 8 ? 8u : 0u, 0};
  // Entry i must be the colour PictureColor gives for index i, since the palette formats store the
  // index alone. RGBQUAD starts with blue, hence bit 0 in first place.
  for (int i = 0; i < 8; ++i) {
    info.colors[i] = RGBQUAD{static_cast<BYTE>((i & 1) ? 255 : 0), static_cast<BYTE>((i & 2) ? 255 : 0),
                             static_cast<BYTE>((i & 4) ? 255 : 0), 0};
  }
  // Rows round up to 32 bits. At 24 bits, (120 + 31) / 32 * 4 = 16 bytes, at 8 bits 8, and at 4
  // bits 4.
  const size_t stride = (size_t{c.bits} * kPictureWidth + 31) / 32 * 4;
  bits.clear();
  for (UINT scan = c.startScan; scan < c.startScan + c.lines; ++scan) {
    // Turns the scan in memory into the row from the top. Bottom-up, scan 0 is row 3 - 1 - 0 = 2.
    // With startScan 1 the first row written is row 1.
    const LONG y = c.topDown ? static_cast<LONG>(scan) : kPictureHeight - 1 - static_cast<LONG>(scan);
    std::vector<BYTE> row(stride, 0);
    for (LONG x = 0; x < kPictureWidth; ++x) {
      const ULONG rgb = PictureColor(x, y);
      const BYTE r = static_cast<BYTE>(rgb >> 16), g = static_cast<BYTE>(rgb >> 8), b = static_cast<BYTE>(rgb);
      const BYTE index = static_cast<BYTE>((x + 2 * y) % 8);
      switch (c.bits) {
        // Two pixels share a byte, the left one in the high half. The row starts as zeros, so OR
        // is enough to combine them.
        case 4: row[static_cast<size_t>(x / 2)] |= static_cast<BYTE>(x % 2 == 0 ? index << 4 : index); break;
        case 8: row[static_cast<size_t>(x)] = index; break;
        case 16: {
          // A full channel, 255 >> 3 = 31, fills its five bits. Red lies in bits 10 to 14, and the
          // low byte is stored first.
          const WORD v = static_cast<WORD>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
          row[static_cast<size_t>(2 * x)] = static_cast<BYTE>(v);
          row[static_cast<size_t>(2 * x + 1)] = static_cast<BYTE>(v >> 8);
          break;
        }
        default: {
          const size_t at = static_cast<size_t>(x) * (c.bits / 8);
          row[at] = b;
          row[at + 1] = g;
          row[at + 2] = r;
        }
      }
    }
    if (c.compression == BI_RLE8) {
      // An absolute run of the row's indices (padded to 16 bits), then the end of the line.
      bits.insert(bits.end(), {0, static_cast<BYTE>(kPictureWidth)});
      // Takes the 5 indices and leaves out the row's padding to 8 bytes.
      bits.insert(bits.end(), row.begin(), row.begin() + kPictureWidth);
      // The first 0 pads the odd run of 5 to 16 bits, and the other two end the line. With an even
      // width the padding byte would have to go.
      bits.insert(bits.end(), {0, 0, 0});
    } else {
      bits.insert(bits.end(), row.begin(), row.end());
    }
  }
  // The pair 0, 1 closes the picture, and the size is filled in once it is known: three rows of 2
  // + 5 + 3 bytes and this pair make 32.
  if (c.compression == BI_RLE8) {
    bits.insert(bits.end(), {0, 1});
    info.header.biSizeImage = static_cast<DWORD>(bits.size());
  }
  // The bytes are copied out, so the header outlives the local structure. The caller must keep the
  // returned vector as long as it uses a BITMAPINFO pointer into it.
  const auto* bytes = reinterpret_cast<const BYTE*>(&info);
  return std::vector<BYTE>(bytes, bytes + sizeof info);
}

// Memory the program's bits lie in, made read only once they are written.
class ReadOnlyBits {
 public:
  // mmap refuses a length of 0, so an empty vector still gets one byte.
  explicit ReadOnlyBits(const std::vector<BYTE>& bits) : size_(std::max<size_t>(bits.size(), 1)) {
    area_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A failed mapping becomes null, which the tests can assert on and the destructor can skip.
    if (area_ == MAP_FAILED) area_ = nullptr;
    if (area_ != nullptr) {
      std::memcpy(area_, bits.data(), bits.size());
      // Protected after the copy, not before, since the copy itself writes there. From here on, an
      // engine or driver that wrote into the program's bits would fault instead of going
      // unnoticed.
      mprotect(area_, size_, PROT_READ);
    }
  }
  ~ReadOnlyBits() {
    if (area_ != nullptr) munmap(area_, size_);
  }
  // A copy would unmap the same area a second time.
  ReadOnlyBits(const ReadOnlyBits&) = delete;
  ReadOnlyBits& operator=(const ReadOnlyBits&) = delete;
  const void* get() const { return area_; }

 private:
  size_t size_;
  void* area_ = nullptr;
};

TEST_F(DrawingTest, APictureIsTheProgramsBitsReadInPlaceOrACopyAndEitherEndsWithTheCall) {
  Settings().hooks = kVectorHooks;
  Settings().graphicsCaps = kVectorCaps;
  // In order on one DC: the copies of 8 bits share one size, so the band of scans after the run-length
  // picture takes the area that picture left, whose rows it does not give must be 0 again.
  const PictureCase cases[] = {
      {"24 bits top-down, padded rows", 24, BI_RGB, true},
      {"24 bits bottom-up", 24, BI_RGB, false},
      {"32 bits", 32, BI_RGB, false},
      {"16 bits 5-5-5", 16, BI_RGB, true},
      {"8 bits, a palette", 8, BI_RGB, false},
      {"4 bits top-down, a palette", 4, BI_RGB, true},
      {"run-length 8 bits", 8, BI_RLE8, false, 0, 3, false},
      {"a band of scans of 8 bits", 8, BI_RGB, false, 1, 2, false},
      {"the first scans of 24 bits", 24, BI_RGB, true, 0, 2, false},
  };
  HDC dc = StartPageDc();
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> data;
    const std::vector<BYTE> header = PictureDib(c, data);
    const ReadOnlyBits bits(data);
    ASSERT_NE(bits.get(), nullptr);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(header.data());
    // Cleared so that a call which does not reach the driver fails at the check below and is not
    // judged by the source of the case before.
    Settings().lastSource = nullptr;
    if (c.startScan == 0 && c.lines == 3) {
      EXPECT_EQ(StretchDIBits(dc, 0, 0, kPictureWidth, kPictureHeight, 0, 0, kPictureWidth, kPictureHeight, bits.get(),
                              info, DIB_RGB_COLORS, SRCCOPY),
                kPictureHeight);
    } else {
      // Destination and source rectangles keep the full height of 3 although just some scans are
      // supplied. The answer counts the scans given.
      EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, kPictureWidth, kPictureHeight, 0, 0, c.startScan, c.lines, bits.get(), info,
                                  DIB_RGB_COLORS),
                static_cast<int>(c.lines));
    }
    ASSERT_NE(Settings().lastSource, nullptr);
    // The pointers are compared, not the contents: equal means the driver read straight from the
    // protected memory. The run-length picture has to be unpacked and the bands completed, so
    // those three arrive as copies.
    EXPECT_EQ(Settings().lastSourceBits == bits.get(), c.borrowed);
    // Rows the call does not give are 0: black in each of these formats.
    std::vector<ULONG> expected;
    // For the band of 8 bits, scans 1 and 2 of a bottom-up picture are rows 1 and 0 from the top.
    // Row 2 was not given and must be black, even where an earlier copy left pixels.
    for (LONG y = 0; y < kPictureHeight; ++y) {
      const LONG scan = c.topDown ? y : kPictureHeight - 1 - y;
      const bool given = scan >= static_cast<LONG>(c.startScan) && scan < static_cast<LONG>(c.startScan + c.lines);
      for (LONG x = 0; x < kPictureWidth; ++x) expected.push_back(given ? PictureColor(x, y) : 0);
    }
    EXPECT_EQ(Settings().lastSourcePixels, expected);
    // The surface is gone with the call: the engine no longer knows it.
    EXPECT_EQ(winplat::gdi::control::DeviceColor(const_cast<SURFOBJ*>(Settings().lastSource), 0), 0xFFFFFFFFu);
  }
  Finish(dc);

  // A banded page journals the call past it: the driver gets a copy, when the page is played.
  Settings().banding = true;
  const PictureCase banded{"banded", 24, BI_RGB, true};
  std::vector<BYTE> data;
  const std::vector<BYTE> header = PictureDib(banded, data);
  const ReadOnlyBits bits(data);
  dc = StartPageDc();
  Settings().lastSource = nullptr;
  // The call reports success with its 3 scans although the driver has not been asked yet.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, kPictureWidth, kPictureHeight, 0, 0, kPictureWidth, kPictureHeight, bits.get(),
                          reinterpret_cast<const BITMAPINFO*>(header.data()), DIB_RGB_COLORS, SRCCOPY),
            kPictureHeight);
  EXPECT_EQ(Settings().lastSource, nullptr) << "nothing is drawn before the page ends";
  EndPage(dc);
  ASSERT_NE(Settings().lastSource, nullptr);
  // The page is played after the call has returned, when a program may already have changed or
  // freed its bits. The journal therefore must not hand out the program's pointer.
  EXPECT_NE(Settings().lastSourceBits, bits.get());
  std::vector<ULONG> expected;
  for (LONG y = 0; y < kPictureHeight; ++y) {
    for (LONG x = 0; x < kPictureWidth; ++x) expected.push_back(PictureColor(x, y));
  }
  EXPECT_EQ(Settings().lastSourcePixels, expected);
  EndDoc(dc);
  DeleteDC(dc);
}

TEST_F(DrawingTest, PenStylesAndPatternBrushesReachTheDriver) {
  Settings().hooks = kVectorHooks;
  HDC dc = StartPageDc();
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  const DWORD dashes[3] = {5, 2, 1};
  // The three dash lengths reach the driver as given, s5,2,1. The odd count is not doubled or
  // rounded.
  SelectObject(dc, ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, 2, &lb, 3, dashes));
  Polyline(dc, std::vector<POINT>{{0, 0}, {4, 0}}.data(), 2);
  // The alternate pen has no style lengths: it shows in the la flags alone, while PS_DASH after it
  // is spelled out as s6,2.
  SelectObject(dc, ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr));
  Polyline(dc, std::vector<POINT>{{0, 0}, {4, 0}}.data(), 2);
  SelectObject(dc, CreatePen(PS_DASH, 0, RGB(0, 0, 0)));
  Polyline(dc, std::vector<POINT>{{0, 0}, {4, 0}}.data(), 2);
  EXPECT_THAT(Hooks(), ElementsAre("DrvStrokePath M(0,0)L(4,0) clip=T brush=#000000 la=fl9 w2 j1 c1 s5,2,1 mix=0D0D xf=0",
                                   "DrvStrokePath M(0,0)L(4,0) clip=T brush=#000000 la=fl2 w1 j0 c0 mix=0D0D xf=0",
                                   "DrvStrokePath M(0,0)L(4,0) clip=T brush=#000000 la=fl8 w1 j0 c0 s6,2 mix=0D0D xf=0"));
  // A pattern brush is realized by the driver when it is used, from the pattern's own bitmap.
  struct {
    // Packed form: the header, two colours and then 8 rows of 4 bytes, one byte of pixels and
    // three of padding each.
    BITMAPINFOHEADER header;
    DWORD colors[2];
    BYTE bits[8 * 4];
  } packed{{sizeof(BITMAPINFOHEADER), 8, 8, 1, 1, BI_RGB, 0, 0, 0, 2, 0}, {0x000000, 0xFFFFFF}, {}};
  // The first row in memory is the bottom one, so this value comes last in the logged rows,
  // 00000000000000AA.
  packed.bits[0] = 0xAA;
  HBRUSH pattern = CreateDIBPatternBrushPt(&packed, DIB_RGB_COLORS);
  ASSERT_NE(pattern, nullptr);
  SelectObject(dc, pattern);
  PatBlt(dc, 0, 0, 8, 8, PATCOPY);
  // TakeLog is used because the brush realization expected here is a line that Hooks leaves out.
  const auto log = TakeLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("DrvRealizeBrush 1 hatch=6 pattern=8x8/1 rows=00000000000000AA mask=none xlate=2:000000,FFFFFF", 0), 0u)
      << log[0];
  EXPECT_EQ(log[1], "DrvBitBlt src=none clip=T rect=(0,0,8,8) brush=hatch6 rop=F0F0");
  EXPECT_FALSE(DeleteObject(pattern));  // still selected
  // Selecting another brush releases the pattern, and the deletion that was refused a moment ago
  // succeeds.
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(pattern));
  Finish(dc);
}

TEST_F(DrawingTest, DrawingOutsideAPageReachesAPlainSurfaceAndIsDroppedOnABandedOne) {
  for (bool banding : {false, true}) {
    SCOPED_TRACE(banding ? "banded" : "plain");
    Settings().banding = banding;
    HDC dc = CreatePrinterDC();
    // Drops the lines of the DC's creation. No document or page is started here, unlike in
    // StartPageDc.
    TakeLog();
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    // The call succeeds in both modes, so a program cannot tell from the answer that a banded
    // surface dropped the drawing.
    EXPECT_TRUE(PatBlt(dc, 0, 0, 1, 1, PATCOPY));
    EXPECT_EQ(Hooks().size(), banding ? 0u : 1u);
    DeleteDC(dc);
  }
}

TEST_F(DrawingTest, BadArgumentsFailWithTheDocumentedError) {
  HDC dc = StartPageDc();
  Dib24Drawing dib;
  // A depth of 7 bits is no DIB format. The header is refused as a whole and no scans are
  // reported.
  dib.info.bmiHeader.biBitCount = 7;
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, dib.bits, &dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // An RLE8 run past the end of its row.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } rle{{sizeof(BITMAPINFOHEADER), 4, 2, 1, 8, BI_RLE8, 4, 0, 0, 2, 0}, {}};
  // The first run asks for 5 pixels in rows of 4. It must be refused, not cut off or carried into
  // the next row.
  const BYTE runs[4] = {5, 1, 0, 1};
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 2, 0, 0, 0, 2, runs, reinterpret_cast<BITMAPINFO*>(&rle), DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  const BYTE good[6] = {4, 1, 0, 0, 0, 1};
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 2, 0, 0, 0, 2, good, reinterpret_cast<BITMAPINFO*>(&rle), DIB_RGB_COLORS), 2);
  EXPECT_FALSE(PatBlt(dc, 0, 0, 1, 1, SRCCOPY));  // a source where there is none
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Device coordinates have 28 bits before the point and 4 after it, so they are multiplied by 16.
  // The largest 32-bit value would overflow, and the call has to fail instead of wrapping around.
  EXPECT_FALSE(LineTo(dc, 0x7FFFFFFF, 0));  // beyond 28.4
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FillPath(dc));  // no path
  EXPECT_EQ(GetLastError(), ERROR_CAN_NOT_COMPLETE);
  // Dashes of length 0 add up to nothing, so a line could never advance along the pattern. The pen
  // is refused when it is created.
  const DWORD zeros[2] = {0, 0};
  LOGBRUSH lb{BS_SOLID, 0, 0};
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 2, &lb, 2, zeros), nullptr);
  // An alternate pen has to be one pixel wide. The pen test creates the same one with width 1 and
  // succeeds.
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 2, &lb, 0, nullptr), nullptr);
  // The header announces 1000 rectangles of 16 bytes, but the size passed covers the header alone.
  // The count must be checked against that size before any rectangle is read.
  RGNDATAHEADER header{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 1000, 0, {0, 0, 0, 0}};
  EXPECT_EQ(ExtCreateRegion(nullptr, sizeof header, reinterpret_cast<RGNDATA*>(&header)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  Finish(dc);
}

TEST_F(DrawingTest, ClipsAreRectanglesOrThePathTheyWereMadeFrom) {
  Settings().hooks = kVectorHooks;
  HDC dc = StartPageDc();
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(IntersectClipRect(dc, 0, 0, 50, 50), SIMPLEREGION);
  PatBlt(dc, 0, 0, 10, 10, PATCOPY);
  // Cutting a square out of the clip leaves four pieces, the strip above, those left and right of
  // the hole and the rest below, hence C4 in the log.
  EXPECT_EQ(ExcludeClipRect(dc, 10, 10, 20, 20), COMPLEXREGION);
  PatBlt(dc, 0, 0, 10, 10, PATCOPY);
  // Between BeginPath and EndPath the polygon is collected and not drawn, so it adds no line to
  // the three blits expected below.
  BeginPath(dc);
  const POINT triangle[3] = {{0, 0}, {40, 0}, {0, 40}};
  Polygon(dc, triangle, 3);
  EndPath(dc);
  // RGN_COPY replaces the earlier clip with its hole. The driver then gets the triangle as a path,
  // not as the many rectangles it would break into.
  EXPECT_TRUE(SelectClipPath(dc, RGN_COPY));
  PatBlt(dc, 0, 0, 10, 10, PATCOPY);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  // In the top row, whose centre is y = 0.5, the slanted edge lies at x = 39.5. Pixel 38 with its
  // centre at 38.5 is inside and pixel 39 on the edge is not, so the right bound is 39.
  EXPECT_EQ(box.right, 39);  // pixels whose centres lie inside
  const auto hooks = Hooks();
  ASSERT_EQ(hooks.size(), 3u);
  EXPECT_EQ(hooks[0], "DrvBitBlt src=none clip=R(0,0,50,50) rect=(0,0,10,10) brush=#000000 rop=F0F0");
  EXPECT_EQ(hooks[1].rfind("DrvBitBlt src=none clip=C4(0,0,50,50)(0,0,50,10)(0,10,10,20)(20,10,50,20)", 0), 0u);
  EXPECT_EQ(hooks[2], "DrvBitBlt src=none clip=P[M(0,0)L(40,0)L(0,40)Z] rect=(0,0,10,10) brush=#000000 rop=F0F0");
  Finish(dc);
}

TEST_F(DrawingTest, HatchesInTransparentModeLeaveTheirBackgroundAndIndexedSurfacesDitherColours) {
  Settings().hooks = kVectorHooks;
  HDC dc = StartPageDc();
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, CreateHatchBrush(HS_CROSS, RGB(0, 0, 0)));
  // Transparent mode turns the background half of the mix into R2_NOP, 11, which gives 0B0D. The
  // driver then leaves what lies between the hatch lines.
  SetBkMode(dc, TRANSPARENT);
  Rectangle(dc, 0, 0, 8, 8);
  EXPECT_THAT(Hooks(), ElementsAre("DrvFillPath M(0,0)L(8,0)L(8,8)L(0,8)Z clip=T brush=hatch4 mix=0B0D mode=1"));
  Finish(dc);

  Settings().indexed = true;
  dc = StartPageDc();
  // This grey is not in the surface's palette, so the driver is asked to dither it before the
  // blit. The white that follows is found there and goes straight to its index.
  SelectObject(dc, CreateSolidBrush(RGB(128, 128, 128)));
  PatBlt(dc, 0, 0, 4, 4, PATCOPY);
  SelectObject(dc, CreateSolidBrush(RGB(255, 255, 255)));  // in the palette: no dither
  PatBlt(dc, 0, 0, 4, 4, PATCOPY);
  EXPECT_THAT(Hooks(), ElementsAre("DrvDitherColor 808080",
                                   "DrvBitBlt src=none clip=T rect=(0,0,4,4) brush=#000001 rop=F0F0",
                                   "DrvBitBlt src=none clip=T rect=(0,0,4,4) brush=#000001 rop=F0F0"));
  Finish(dc);

  // The driver's own dither becomes a pattern of its indices, which it realizes.
  Settings().ditherAnswer = DCR_DRIVER;
  dc = StartPageDc();
  // The same grey as before, so that the difference in the log comes from the driver's answer
  // alone: the solid colour now arrives as a realized pattern brush.
  SelectObject(dc, CreateSolidBrush(RGB(128, 128, 128)));
  PatBlt(dc, 0, 0, 4, 4, PATCOPY);
  const auto log = TakeLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "DrvDitherColor 808080");
  EXPECT_THAT(log[1], ::testing::EndsWith(" hatch=6 pattern=2x2/3 rows= mask=none xlate=2:000000,000001"));
  EXPECT_EQ(log[2], "DrvBitBlt src=none clip=T rect=(0,0,4,4) brush=hatch6 rop=F0F0");
  Finish(dc);
}

TEST_F(DrawingTest, DrawEscapeGetsTheClipAndAnswersTheDriversAnswer) {
  HDC dc = StartPageDc();
  IntersectClipRect(dc, 1, 2, 3, 4);
  // The answer is the driver's own number and not a success flag, so it must come through
  // unchanged. The clip is logged as left, top, right and bottom.
  EXPECT_EQ(DrawEscape(dc, 4100, 3, "abc"), 4);
  EXPECT_THAT(Hooks(), ElementsAre("DrvDrawEscape 4100 clip=R(1,2,3,4) in=3"));
  Finish(dc);
}

TEST_F(DrawingTest, ABandedPageIsPlayedPerBandMovedAndCutToEachBand) {
  Settings().hooks = kRasterHooks;
  Settings().banding = true;
  Settings().bandHeight = 3000;  // bands at 0, 3000 and 6000 of 6600 rows
  // The page has 4800 x 6600 pixels, so the last band has 600 rows of the page left. Its clip is
  // still the full band, 3000 rows high.
  HDC dc = StartPageDc();
  HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
  SelectObject(dc, brush);
  // Rows 2900 to 3100 fall into two bands. The second playing subtracts the band's start of 3000
  // and gives -100 to 100, cut to the band by the clip.
  EXPECT_TRUE(PatBlt(dc, 100, 2900, 50, 200, PATCOPY));  // crosses the first two bands
  // Played at 6500 - 6000 = 500. Bands this call does not touch get no hook call for it at all.
  EXPECT_TRUE(PatBlt(dc, 0, 6500, 10, 10, PATCOPY));      // in the last band only
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(brush));  // the journal keeps its own copy
  EXPECT_TRUE(Hooks().empty());      // nothing before the page ends
  EXPECT_EQ(EndPage(dc), 1);
  EXPECT_THAT(Hooks(), ElementsAre("DrvStartBanding (0,0)", "DrvQueryPerBandInfo 4800x6600 4800x6600",
                                   "DrvBitBlt src=none clip=R(0,0,4800,3000) rect=(100,2900,150,3100) brush=#090909 rop=F0F0",
                                   "DrvNextBand (0,3000)", "DrvQueryPerBandInfo 4800x6600 4800x6600",
                                   "DrvBitBlt src=none clip=R(0,0,4800,3000) rect=(100,-100,150,100) brush=#090909 rop=F0F0",
                                   "DrvNextBand (0,6000)", "DrvQueryPerBandInfo 4800x6600 4800x6600",
                                   "DrvBitBlt src=none clip=R(0,0,4800,3000) rect=(0,500,10,510) brush=#090909 rop=F0F0",
                                   "DrvNextBand (-1,-1)"));
  EndDoc(dc);
  DeleteDC(dc);
}

TEST_F(DrawingTest, PerBandInformationScalesRepeatsOrIsNotAskedFor) {
  Settings().hooks = kRasterHooks;
  Settings().banding = true;
  Settings().bandHeight = 6600;
  // Each coordinate is halved when the page is played, so the blit of (100,200) to (400,600)
  // arrives as (50,100) to (200,300).
  Settings().bandHorzRes = 2400;  // half the resolution
  Settings().bandVertRes = 3300;
  // The driver asks for the first band again, so its drawing appears twice without a DrvNextBand
  // between. The journal must survive the first playing.
  Settings().repeatFirstBand = true;
  HDC dc = StartPageDc();
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  // The clip has to be scaled like the drawing, from 1000 to 500. Left unscaled it would let
  // through more of the page than the program allowed.
  IntersectClipRect(dc, 0, 0, 1000, 1000);
  PatBlt(dc, 100, 200, 300, 400, PATCOPY);
  EXPECT_EQ(EndPage(dc), 1);
  const std::string scaled = "DrvBitBlt src=none clip=R(0,0,500,500) rect=(50,100,200,300) brush=#000000 rop=F0F0";
  EXPECT_THAT(Hooks(), ElementsAre("DrvStartBanding (0,0)", "DrvQueryPerBandInfo 4800x6600 4800x6600", scaled,
                                   "DrvQueryPerBandInfo 4800x6600 4800x6600", scaled, "DrvNextBand (-1,-1)"));
  EndDoc(dc);
  DeleteDC(dc);

  // An older engine does not ask.
  winplat::gdi::control::SetQueryPerBandInfo(false);
  // The half resolution is still set in the driver, but since nobody asks for it the page is
  // played at its own size, with the rectangle at (100,200,400,600).
  dc = StartPageDc();
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  PatBlt(dc, 100, 200, 300, 400, PATCOPY);
  EXPECT_EQ(EndPage(dc), 1);
  EXPECT_THAT(Hooks(), ElementsAre("DrvStartBanding (0,0)",
                                   "DrvBitBlt src=none clip=R(0,0,4800,6600) rect=(100,200,400,600) brush=#000000 rop=F0F0",
                                   "DrvNextBand (-1,-1)"));
  EndDoc(dc);
  DeleteDC(dc);
}

TEST_F(DrawingTest, BandsThatNeverEndAreStoppedAndThePageFails) {
  Settings().banding = true;
  // The driver keeps announcing another band and does not report the last one. Without a limit of
  // the engine's own, EndPage would not return.
  Settings().endlessBands = true;
  HDC dc = StartPageDc();
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  size_t bands = 0;
  // Counts the DrvNextBand lines alone, as the log also holds the start of banding and the
  // per-band queries.
  for (const auto& line : Hooks()) bands += line.rfind("DrvNextBand", 0) == 0 ? 1 : 0;
  EXPECT_EQ(bands, 6600u);  // one per page row
  EndDoc(dc);
  DeleteDC(dc);
}

}  // namespace
}  // namespace gditest
