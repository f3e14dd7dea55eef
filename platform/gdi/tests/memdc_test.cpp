// Memory DCs: a program's drawing calls rendered by the engine into the bitmap selected into the DC,
// blits between DCs, and pictures that go round trip through bitmaps of other formats.
#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <map>

#include "gdi_fixture.h"
#include "winplat/errors.h"

namespace gditest {
namespace {

// A DIB section of `bits` bits per pixel, top-down, selected into a fresh memory DC and painted white.
struct MemoryDc {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  BYTE* pixels = nullptr;
  // The stride is in bytes and includes the padding at the end of each row.
  LONG width, height, stride;
  WORD bits;

  // The table holds 0x00RRGGBB entries for indexed formats and stays empty for 24 and 32 bits.
  // Header and table share one byte buffer because a BITMAPINFO expects the colours directly after
  // the header.
  MemoryDc(LONG w, LONG h, WORD bpp, HDC compatible = nullptr, std::vector<DWORD> table = {})
      : width(w), height(h), bits(bpp) {
    dc = CreateCompatibleDC(compatible);
    std::vector<BYTE> header(sizeof(BITMAPINFOHEADER) + 4 * table.size());
    // The negative height makes the DIB top-down, so row y starts at y * stride and the pixel
    // readers below need no flipping.
    BITMAPINFOHEADER h0{sizeof(BITMAPINFOHEADER), w, -h, 1, bpp, BI_RGB, 0, 0, 0, static_cast<DWORD>(table.size()), 0};
    std::memcpy(header.data(), &h0, sizeof h0);
    for (size_t i = 0; i < table.size(); ++i) {
      // RGBQUAD stores blue first, so the low byte of the entry goes first: 0xFF0000 becomes {0,
      // 0, 0xFF, 0}.
      const RGBQUAD q{static_cast<BYTE>(table[i]), static_cast<BYTE>(table[i] >> 8), static_cast<BYTE>(table[i] >> 16), 0};
      std::memcpy(header.data() + sizeof h0 + 4 * i, &q, 4);
    }
    void* bitsOut = nullptr;
    bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(header.data()), DIB_RGB_COLORS, &bitsOut, nullptr, 0);
    pixels = static_cast<BYTE*>(bitsOut);
    // DIB rows are padded to 32 bits. For 14 pixels of 24 bits, (336 + 31) / 32 = 11 DWORDs, so 44
    // bytes for 42 bytes of colour.
    stride = ((w * bpp + 31) / 32) * 4;
    // The bitmap the DC held before is kept because the destructor has to put it back.
    previous = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
  }
  ~MemoryDc() {
    // A bitmap that is still selected cannot be deleted, so the previous one goes back in before
    // the DIB section and then the DC are released.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;

  // 0x00RRGGBB of a pixel of a 24- or 32-bit DIB.
  DWORD Color(LONG x, LONG y) const {
    const BYTE* p = pixels + y * stride + x * (bits / 8);
    // The bytes of a pixel lie as blue, green, red. The fourth byte of a 32-bit pixel is ignored,
    // so 24- and 32-bit bitmaps compare equal by colour.
    return (DWORD{p[2]} << 16) | (DWORD{p[1]} << 8) | p[0];
  }
  // Colour table index of a pixel, for 1- and 8-bit DIBs; other depths are not told apart here.
  ULONG Index(LONG x, LONG y) const {
    const BYTE* row = pixels + y * stride;
    // The leftmost pixel is the highest bit of its byte: for x = 2 the shift is 5, and 0xA0 >> 5
    // is 5, whose low bit is 1.
    if (bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
    return row[x];
  }
  // One character per pixel from the legend (0x00RRGGBB), '?' for other colours.
  std::vector<std::string> Picture(const std::map<DWORD, char>& legend) const {
    std::vector<std::string> rows;
    for (LONG y = 0; y < height; ++y) {
      std::string row;
      for (LONG x = 0; x < width; ++x) {
        const auto it = legend.find(Color(x, y));
        row += it == legend.end() ? '?' : it->second;
      }
      rows.push_back(row);
    }
    return rows;
  }
};

// The keys are in the order that Color returns, not in COLORREF order, which has red in the low
// byte. RGB(255, 0, 0) therefore shows up as 0xFF0000, 'R'.
const std::map<DWORD, char> kLegend = {{0xFFFFFF, '.'}, {0x000000, '#'}, {0xFF0000, 'R'}, {0x00FF00, 'G'},
                                       {0x0000FF, 'B'}};

class MemoryDcTest : public GdiFixture {};

// One row of the table test: the calls to make on a white bitmap and the picture they must leave
// there.
struct DrawCase {
  const char* name;
  std::function<void(HDC)> draw;
  std::vector<std::string> picture;  // 14 x 10
};

TEST_F(MemoryDcTest, TheDrawingCallsOfAProgramAreRenderedIntoTheSelectedBitmap) {
  const std::vector<DrawCase> cases = {
      {"a rectangle: the brush inside, the cosmetic pen along the outline",
       [](HDC dc) {
         SelectObject(dc, CreatePen(PS_SOLID, 0, RGB(255, 0, 0)));
         SelectObject(dc, CreateSolidBrush(RGB(0, 0, 255)));
         EXPECT_TRUE(Rectangle(dc, 2, 2, 10, 8));
       },
       {"..............", "..............", "..RRRRRRRRR...", "..RBBBBBBBR...", "..RBBBBBBBR...", "..RBBBBBBBR...",
        "..RBBBBBBBR...", "..RBBBBBBBR...", "..RRRRRRRRR...", ".............."}},
      {"PatBlt with a solid brush, then DSTINVERT over part of it",
       [](HDC dc) {
         SelectObject(dc, CreateSolidBrush(RGB(0, 255, 0)));
         EXPECT_TRUE(PatBlt(dc, 1, 1, 4, 3, PATCOPY));
         // The inverted strip covers columns 3 to 6 of row 2. Columns 3 and 4 were green and turn
         // magenta, which the legend lacks, hence '?'; columns 5 and 6 were white and turn black.
         EXPECT_TRUE(PatBlt(dc, 3, 2, 4, 1, DSTINVERT));
       },
       {"..............", ".GGGG.........", ".GG??##.......", ".GGGG.........", "..............", "..............",
        "..............", "..............", "..............", ".............."}},
      {"FillRgn of two rectangles",
       [](HDC dc) {
         HRGN a = CreateRectRgn(0, 0, 3, 2), b = CreateRectRgn(5, 5, 8, 8);
         // The first region is both operand and result, so it ends up as the union while the
         // second stays as it was. Right and bottom edges are exclusive: 3 x 2 and 3 x 3 pixels
         // get filled.
         CombineRgn(a, a, b, RGN_OR);
         EXPECT_TRUE(FillRgn(dc, a, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
       },
       {"###...........", "###...........", "..............", "..............", "..............", ".....###......",
        ".....###......", ".....###......", "..............", ".............."}},
      {"a geometric pen four wide with flat ends",
       [](HDC dc) {
         LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
         SelectObject(dc, ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 4, &lb, 0, nullptr));
         MoveToEx(dc, 2, 5, nullptr);
         // The width is centred on y = 5, two pixels to either side, which gives rows 3 to 6. Flat
         // ends add nothing beyond the end points, so columns 2 to 11 are covered.
         EXPECT_TRUE(LineTo(dc, 12, 5));
       },
       {"..............", "..............", "..............", "..##########..", "..##########..", "..##########..",
        "..##########..", "..............", "..............", ".............."}},
      {"a cosmetic dotted line: the style's pixels, the last one left out",
       [](HDC dc) {
         SelectObject(dc, CreatePen(PS_DOT, 0, RGB(0, 0, 0)));
         SetBkMode(dc, TRANSPARENT);
         MoveToEx(dc, 1, 1, nullptr);
         // The style alternates one pixel on and one off from the start point: 1, 3, 5, 7, 9 and
         // 11 are set, and the end point 12 is not drawn.
         EXPECT_TRUE(LineTo(dc, 12, 1));
       },
       {"..............", ".#.#.#.#.#.#..", "..............", "..............", "..............", "..............",
        "..............", "..............", "..............", ".............."}},
      {"a hatched brush from the brush origin, its background opaque",
       [](HDC dc) {
         SelectObject(dc, CreateHatchBrush(HS_CROSS, RGB(0, 0, 255)));
         SetBkColor(dc, RGB(0, 255, 0));
         // The expected pattern repeats every 8 pixels with lines two pixels thick, so columns 0,
         // 1, 8 and 9 and rows 0 and 1 are blue. The gaps take the background colour because the
         // DC's background mode is still opaque.
         EXPECT_TRUE(PatBlt(dc, 0, 0, 10, 4, PATCOPY));
       },
       {"BBBBBBBBBB....", "BBBBBBBBBB....", "BBGGGGGGBB....", "BBGGGGGGBB....", "..............", "..............",
        "..............", "..............", "..............", ".............."}},
      {"a transparent hatch leaves its background alone",
       [](HDC dc) {
         SelectObject(dc, CreateHatchBrush(HS_VERTICAL, RGB(255, 0, 0)));
         SetBkMode(dc, TRANSPARENT);
         // Without a pen there is no outline, so only the red hatch columns 0, 1, 8 and 9 change
         // the white bitmap.
         SelectObject(dc, GetStockObject(NULL_PEN));
         EXPECT_TRUE(Rectangle(dc, 0, 0, 12, 3));
       },
       {"RR......RR....", "RR......RR....", "RR......RR....", "..............", "..............", "..............",
        "..............", "..............", "..............", ".............."}},
      {"a clip limits every drawing",
       [](HDC dc) {
         IntersectClipRect(dc, 2, 1, 5, 3);
         // The call covers the whole bitmap, but the clip leaves only columns 2 to 4 and rows 1
         // and 2.
         EXPECT_TRUE(PatBlt(dc, 0, 0, 14, 10, BLACKNESS));
       },
       {"..............", "..###.........", "..###.........", "..............", "..............", "..............",
        "..............", "..............", "..............", ".............."}},
      {"a polygon in winding mode",
       [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         SetPolyFillMode(dc, WINDING);
         // Polygon closes the figure itself, so four corners suffice. The edges at 8 are
         // exclusive, which leaves columns and rows 0 to 7.
         const POINT points[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
         EXPECT_TRUE(Polygon(dc, points, 4));
       },
       {"########......", "########......", "########......", "########......", "########......", "########......",
        "########......", "########......", "..............", ".............."}},
      {"a DIB stretched to twice its size",
       [](HDC dc) {
         // A 24-bit DIB has no colour table, so the header alone serves as the BITMAPINFO. Each
         // row of two pixels takes 6 bytes and is padded to 8.
         struct {
           BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
         } info;
         // Bottom-up: the first row is the bottom one. Blue green / red black.
         const BYTE bits[2][8] = {{0, 0, 0xFF, 0, 0, 0, 0, 0}, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0}};
         // Each source pixel becomes a 2 x 2 block starting at (1, 1). The expected result counts
         // the source's scan lines, 2, not the 4 rows painted.
         EXPECT_EQ(StretchDIBits(dc, 1, 1, 4, 4, 0, 0, 2, 2, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                 SRCCOPY),
                   2);
       },
       {"..............", ".BBGG.........", ".BBGG.........", ".RR##.........", ".RR##.........", "..............",
        "..............", "..............", "..............", ".............."}},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own DC and bitmap, so the pens, brushes, modes and clips one case leaves
    // selected cannot affect the next.
    MemoryDc memory(14, 10, 24);
    ASSERT_NE(memory.pixels, nullptr);
    c.draw(memory.dc);
    EXPECT_EQ(memory.Picture(kLegend), c.picture);
  }
}

TEST_F(MemoryDcTest, BlitsBetweenMemoryDcsTakeTheirRopMaskAndStretch) {
  MemoryDc source(4, 2, 24), target(8, 4, 24);
  SelectObject(source.dc, GetStockObject(BLACK_BRUSH));
  PatBlt(source.dc, 0, 0, 2, 2, PATCOPY);  // ##.. / ##..
  // At its size, then ANDed further right.
  ASSERT_TRUE(BitBlt(target.dc, 0, 0, 4, 2, source.dc, 0, 0, SRCCOPY));
  // The red ground makes the AND visible: black AND red stays black, white AND red gives red, so
  // "##.." turns into "##RR".
  SelectObject(target.dc, CreateSolidBrush(RGB(255, 0, 0)));
  PatBlt(target.dc, 4, 0, 4, 2, PATCOPY);
  ASSERT_TRUE(BitBlt(target.dc, 4, 0, 4, 2, source.dc, 0, 0, SRCAND));
  // Stretched to 8 x 2 and mirrored.
  ASSERT_TRUE(StretchBlt(target.dc, 8, 2, -8, 2, source.dc, 0, 0, 4, 2, SRCCOPY));
  // The lower rows come from the stretch. Its width of -8 runs leftwards from x = 8, so source
  // column 0 lands at the right edge and "##.." doubles into "....####".
  EXPECT_EQ(target.Picture(kLegend), (std::vector<std::string>{"##..##RR", "##..##RR", "....####", "....####"}));

  // MaskBlt: the source where the mask is 1, the destination where it is 0.
  MemoryDc masked(4, 1, 24);
  SelectObject(masked.dc, CreateSolidBrush(RGB(0, 255, 0)));
  PatBlt(masked.dc, 0, 0, 4, 1, PATCOPY);
  struct {
    // A top-down mask of one row and one bit per pixel, with both colour table entries given.
    BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 4, -1, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    RGBQUAD colors[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  } maskInfo;
  void* maskBits = nullptr;
  HBITMAP mask = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&maskInfo), DIB_RGB_COLORS, &maskBits, nullptr, 0);
  ASSERT_NE(mask, nullptr);
  static_cast<BYTE*>(maskBits)[0] = 0xA0;  // 1 0 1 0
  // The source row is "##.." and the mask 1010: pixel 0 takes black and pixel 2 white from the
  // source, while pixels 1 and 3 keep their green.
  ASSERT_TRUE(MaskBlt(masked.dc, 0, 0, 4, 1, source.dc, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029)));
  EXPECT_EQ(masked.Picture(kLegend), (std::vector<std::string>{"#G.G"}));
  // Deleting succeeds only for a bitmap that no DC holds, so this also shows that MaskBlt has let
  // go of the mask.
  EXPECT_TRUE(DeleteObject(mask));
}

TEST_F(MemoryDcTest, PicturesGoRoundTripThroughBitmapsOfOtherFormats) {
  MemoryDc original(6, 3, 24);
  // The last colour has three different channel values, so a conversion that swaps or drops a
  // channel changes it.
  const COLORREF colors[6] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(18, 52, 86)};
  for (int i = 0; i < 6; ++i) {
    SelectObject(original.dc, CreateSolidBrush(colors[i]));
    // Each colour fills one column, so x is also the index into the colour array.
    PatBlt(original.dc, i, 0, 1, 3, PATCOPY);
  }
  MemoryDc wide(6, 3, 32), back(6, 3, 24);
  ASSERT_TRUE(BitBlt(wide.dc, 0, 0, 6, 3, original.dc, 0, 0, SRCCOPY));
  ASSERT_TRUE(BitBlt(back.dc, 0, 0, 6, 3, wide.dc, 0, 0, SRCCOPY));
  for (LONG y = 0; y < 3; ++y) {
    for (LONG x = 0; x < 6; ++x) {
      EXPECT_EQ(back.Color(x, y), original.Color(x, y)) << x << "," << y;
      EXPECT_EQ(wide.Color(x, y), original.Color(x, y)) << x << "," << y;
    }
  }
  // To one bit: the source DC's background colour becomes 1 (white), every other colour 0; and back.
  MemoryDc mono(6, 3, 1, nullptr, {0x000000, 0xFFFFFF});
  // The background colour is set on the source, because the conversion to one bit compares source
  // pixels with it. Red is column 2, the only one to become 1.
  SetBkColor(original.dc, RGB(255, 0, 0));
  ASSERT_TRUE(BitBlt(mono.dc, 0, 0, 6, 3, original.dc, 0, 0, SRCCOPY));
  for (LONG x = 0; x < 6; ++x) EXPECT_EQ(mono.Index(x, 1), x == 2 ? 1u : 0u) << x;
  MemoryDc again(6, 3, 24);
  ASSERT_TRUE(BitBlt(again.dc, 0, 0, 6, 3, mono.dc, 0, 0, SRCCOPY));
  // The colours are lost on the way through one bit: red returns as white, and the original white
  // column returns as black like the others.
  EXPECT_EQ(again.Picture(kLegend)[0], "##.###");
}

TEST_F(MemoryDcTest, BitmapsAndDcsAreCheckedAndReleased) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(0x1234)), nullptr);
  // The error code has to be read right after the failing call, before another call can replace
  // it.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // RLE and over-large or bad headers are refused.
  BITMAPINFOHEADER rle{sizeof(BITMAPINFOHEADER), 4, 4, 1, 8, BI_RLE8, 16, 0, 0, 0, 0};
  void* bits = nullptr;
  EXPECT_EQ(CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&rle), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  // One row of 2^20 pixels at 4 bytes each is 4 MiB, so the width alone makes this header
  // over-large.
  BITMAPINFOHEADER wide{sizeof(BITMAPINFOHEADER), 1 << 20, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&wide), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  BITMAPINFOHEADER ok{sizeof(BITMAPINFOHEADER), 4, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&ok), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  // The DC's initial bitmap is kept so that it can be selected again below, which frees the DIB
  // section for deletion.
  HGDIOBJ own = SelectObject(dc, bitmap);
  ASSERT_NE(own, nullptr);
  // Selected: it is not deleted, and no other DC takes it.
  EXPECT_FALSE(DeleteObject(bitmap));
  HDC other = CreateCompatibleDC(dc);
  EXPECT_EQ(SelectObject(other, bitmap), nullptr);
  // A printer DC is no source.
  HDC printer = CreatePrinterDC();
  EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 4, printer, 0, 0, SRCCOPY));
  // SRCCOPY reads the source, so a null source DC makes the call fail.
  EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 4, nullptr, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(dc, 0, 0, 4, 4, nullptr, 0, 0, BLACKNESS));  // needs no source
  // SelectObject returns what it replaces. Getting the bitmap back proves that the refused
  // deletion left it selected and intact; the deletion that follows then succeeds, and a second
  // one fails because the handle is gone.
  EXPECT_EQ(SelectObject(dc, own), bitmap);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_TRUE(DeleteDC(printer));
}

TEST_F(MemoryDcTest, ADibSectionBlittedToAPrinterDcIsTheHooksSourceSurface) {
  Settings().hooks = HOOK_BITBLT | HOOK_COPYBITS;
  HDC printer = CreatePrinterDC();
  DOCINFOW doc{sizeof(DOCINFOW), u"doc", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(printer, &doc), 0);
  ASSERT_EQ(StartPage(printer), 1);
  MemoryDc memory(4, 2, 24, printer);
  // Drops the lines logged while the document, the page and the memory DC were set up, so that
  // only the blit is examined.
  TakeLog();
  ASSERT_TRUE(BitBlt(printer, 10, 20, 4, 2, memory.dc, 0, 0, SRCCOPY));
  std::vector<std::string> copies;
  for (const std::string& line : TakeLog()) {
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test.
    if (line.rfind("DrvCopyBits", 0) == 0) copies.push_back(line);
  }
  // The 4 x 2 source placed at (10, 20) gives the exclusive corner (14, 22). The pixel is FFFFFF
  // because the MemoryDc constructor painted the bitmap white.
  EXPECT_THAT(copies, ::testing::ElementsAre("DrvCopyBits src=4x2/5@0,0 clip=T rect=(10,20,14,22) px=FFFFFF"));
  EndPage(printer);
  EndDoc(printer);
  DeleteDC(printer);
}

TEST_F(MemoryDcTest, AMemoryDcCompatibleWithAPrinterTakesItsDitherAndOtherwiseHalftones) {
  Settings().indexed = true;  // 8 bits, black and white
  // With this answer the driver leaves the dithering to the engine, whose pattern is counted
  // below.
  Settings().ditherAnswer = DCR_HALFTONE;
  HDC printer = CreatePrinterDC();
  ASSERT_NE(printer, nullptr);
  // Only two colours exist in the table, so grey cannot be stored directly and each pixel has to
  // be index 0 or 1.
  MemoryDc memory(16, 16, 8, printer, {0x000000, 0xFFFFFF});
  TakeLog();
  SelectObject(memory.dc, CreateSolidBrush(RGB(128, 128, 128)));
  ASSERT_TRUE(PatBlt(memory.dc, 0, 0, 16, 16, PATCOPY));
  const auto log = TakeLog();
  EXPECT_THAT(log, ::testing::Contains(::testing::StartsWith("DrvDitherColor 808080")));
  // The 16 x 16 ordered dither of a mid grey: half of the pixels white.
  int white = 0;
  // White is index 1 and black index 0, so the sum of the indexes is the number of white pixels:
  // 16 * 16 / 2 = 128.
  for (LONG y = 0; y < 16; ++y) {
    for (LONG x = 0; x < 16; ++x) white += static_cast<int>(memory.Index(x, y));
  }
  EXPECT_EQ(white, 128);
  DeleteDC(printer);
  // Once the printer DC is gone, its driver is no longer asked: the nearest colour.
  TakeLog();
  // The memory DC outlives the printer DC it was made from and must still be able to paint with a
  // new brush.
  SelectObject(memory.dc, CreateSolidBrush(RGB(100, 100, 100)));
  ASSERT_TRUE(PatBlt(memory.dc, 0, 0, 16, 16, PATCOPY));
  EXPECT_THAT(TakeLog(), ::testing::Not(::testing::Contains(::testing::StartsWith("DrvDitherColor"))));
  // Grey 100 is 100 away from black and 155 from white, so the nearest colour is black, index 0.
  EXPECT_EQ(memory.Index(5, 5), 0u);
}

}  // namespace
}  // namespace gditest
