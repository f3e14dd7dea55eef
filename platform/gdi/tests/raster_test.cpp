// The engine's own raster operations on bitmaps: ROP4 over pattern, source and destination with a mask,
// hatch and pattern brushes at their origin, run-length encoded sources, and stretches in each mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "raster_support.h"

namespace {

using namespace rastertest;
using winplat::gdi::control::DeleteBrush;
using winplat::gdi::control::MakeClip;
using winplat::gdi::control::MakeHatchBrush;
using winplat::gdi::control::MakePatternBrush;
using winplat::gdi::control::MakeSolidBrush;

// The bytes 0xAA (destination), 0xCC (source) and 0xF0 (pattern) in every pixel's bits: a ROP3 then gives
// its own code in each bit, the way the operations are defined.
TEST(EngineRasterTest, Rop4OverPatternSourceAndDestinationGivesTheOperationsTruthTable) {
  const struct {
    ROP4 rop4;
    BYTE left, right;  // the result in the left and right half (the mask is 1 on the left)
  } rops[] = {
      {0x0000, 0x00, 0x00}, {0xFFFF, 0xFF, 0xFF}, {0xCCCC, 0xCC, 0xCC}, {0x8888, 0x88, 0x88},
      {0xF0F0, 0xF0, 0xF0}, {0x5A5A, 0x5A, 0x5A}, {0x6666, 0x66, 0x66}, {0xB8B8, 0xB8, 0xB8},
      {0xAACC, 0xCC, 0xAA},
  };
  for (ULONG format : {BMF_1BPP, BMF_8BPP, BMF_24BPP}) {
    for (const auto& r : rops) {
      SCOPED_TRACE(testing::Message() << "format " << format << " rop4 " << std::hex << r.rop4);
      const int bpp = format == BMF_1BPP ? 1 : format == BMF_8BPP ? 8 : 24;
      const LONG width = bpp == 1 ? 128 : 16;
      Bitmap target(width, 3, format), source(width, 3, format), pattern(8, 8, format);
      target.FillBytes(0xAA);
      source.FillBytes(0xCC);
      pattern.FillBytes(0xF0);
      Bitmap mask(width, 3, BMF_1BPP);
      for (LONG y = 0; y < 3; ++y) {
        for (LONG x = 0; x < width / 2; ++x) mask.Set(x, y, 1);
      }
      BRUSHOBJ* brush = MakePatternBrush(target.so, pattern.Handle());
      ASSERT_NE(brush, nullptr);
      RECTL rect{0, 0, width, 3};
      POINTL at{0, 0}, origin{0, 0};
      ASSERT_TRUE(EngBitBlt(target.so, source.so, mask.so, nullptr, nullptr, &rect, &at, &at, brush, &origin, r.rop4));
      DeleteBrush(brush);
      const size_t rowBytes = static_cast<size_t>(width) * bpp / 8;
      std::string expected;
      for (size_t i = 0; i < rowBytes; ++i) expected += Hex(i < rowBytes / 2 ? r.left : r.right);
      for (LONG y = 0; y < 3; ++y) EXPECT_EQ(target.Row(y), expected) << "row " << y;
    }
  }
}

TEST(EngineRasterTest, SolidBrushesTakeTheDeviceColourOfEachFormat) {
  const struct {
    ULONG format;
    COLORREF color;
    const char* row;  // four pixels
  } cases[] = {
      {BMF_1BPP, RGB(255, 255, 255), "F0"},   // white is entry 1; the rest of the byte stays 0
      {BMF_1BPP, RGB(40, 40, 40), "00"},      // nearest entry: black
      {BMF_8BPP, RGB(0x33, 0x33, 0x33), "33333333"},
      {BMF_24BPP, RGB(0x12, 0x34, 0x56), "563412563412563412563412"},
      {BMF_32BPP, RGB(0x12, 0x34, 0x56), "56341200563412005634120056341200"},
      {BMF_16BPP, RGB(255, 0, 0), "00F800F800F800F8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    Bitmap target(4, 1, c.format);
    BRUSHOBJ* brush = MakeSolidBrush(target.so, c.color);
    RECTL rect{0, 0, 4, 1};
    ASSERT_TRUE(EngBitBlt(target.so, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, brush, nullptr, 0xF0F0));
    DeleteBrush(brush);
    EXPECT_EQ(target.Row(0).substr(0, std::strlen(c.row)), c.row);
  }
}

// HS_CROSS is 00 00 3F 3F 3F 3F 3F 3F (0 bits are the hatch); its tile starts at the brush origin.
TEST(EngineRasterTest, HatchBrushesRepeatTheirRowsFromTheBrushOrigin) {
  const struct {
    POINTL origin;
    std::vector<std::string> rows;  // 16 x 8, '#' hatch colour
  } cases[] = {
      {{0, 0},
       {"################", "################", "##......##......", "##......##......", "##......##......",
        "##......##......", "##......##......", "##......##......"}},
      {{2, 1},
       {"..##......##....", "################", "################", "..##......##....", "..##......##....",
        "..##......##....", "..##......##....", "..##......##...."}},
  };
  for (ULONG format : {BMF_1BPP, BMF_8BPP, BMF_24BPP}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "format " << format << " origin " << c.origin.x << "," << c.origin.y);
      Bitmap target(16, 8, format);
      BRUSHOBJ* brush = MakeHatchBrush(target.so, HS_CROSS, RGB(0, 0, 0), RGB(255, 255, 255));
      RECTL rect{0, 0, 16, 8};
      POINTL origin = c.origin;
      ASSERT_TRUE(EngBitBlt(target.so, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, brush, &origin, 0xF0F0));
      DeleteBrush(brush);
      EXPECT_EQ(target.Picture(RGB(0, 0, 0)), c.rows);
    }
  }
  // 1 bit: the same picture in hex rows.
  Bitmap mono(16, 8, BMF_1BPP);
  BRUSHOBJ* brush = MakeHatchBrush(mono.so, HS_CROSS, RGB(0, 0, 0), RGB(255, 255, 255));
  RECTL rect{0, 0, 16, 8};
  POINTL origin{2, 1};
  ASSERT_TRUE(EngBitBlt(mono.so, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, brush, &origin, 0xF0F0));
  DeleteBrush(brush);
  EXPECT_EQ(mono.Rows(), (std::vector<std::string>{"CFCF", "0000", "0000", "CFCF", "CFCF", "CFCF", "CFCF", "CFCF"}));
}

TEST(EngineRasterTest, TheSixHatchesAreTheDriversRows) {
  const struct {
    ULONG style;
    const char* rows;
  } cases[] = {
      {HS_HORIZONTAL, "0000FFFFFFFFFFFF"}, {HS_VERTICAL, "3F3F3F3F3F3F3F3F"}, {HS_FDIAGONAL, "3F9FCFE7F3F9FC7E"},
      {HS_BDIAGONAL, "FCF9F3E7CF9F3F7E"},  {HS_CROSS, "00003F3F3F3F3F3F"},   {HS_DIAGCROSS, "278F8F2772F8F872"},
  };
  for (const auto& c : cases) {
    Bitmap target(8, 8, BMF_1BPP);
    BRUSHOBJ* brush = MakeHatchBrush(target.so, c.style, RGB(0, 0, 0), RGB(255, 255, 255));
    ASSERT_TRUE(EngPaint(target.so, nullptr, brush, nullptr, R2_COPYPEN | (R2_COPYPEN << 8)));
    DeleteBrush(brush);
    std::string all;
    for (const std::string& row : target.Rows()) all += row;
    EXPECT_EQ(all, c.rows) << "style " << c.style;
  }
}

// A transparent hatch: its background pixels leave the destination alone (the brush's own mask).
TEST(EngineRasterTest, PaintWithABackgroundMixOfNopKeepsWhatLiesBehindTheHatch) {
  Bitmap target(8, 8, BMF_8BPP);
  target.FillBytes(0x80);
  BRUSHOBJ* brush = MakeHatchBrush(target.so, HS_HORIZONTAL, RGB(0, 0, 0), RGB(255, 255, 255));
  CLIPOBJ* clip = MakeClip({RECTL{0, 0, 4, 8}});
  ASSERT_TRUE(EngPaint(target.so, clip, brush, nullptr, R2_COPYPEN | (R2_NOP << 8)));
  EngDeleteClip(clip);
  DeleteBrush(brush);
  const auto rows = target.Rows();
  EXPECT_EQ(rows[0], "0000000080808080");
  EXPECT_EQ(rows[1], "0000000080808080");
  for (int y = 2; y < 8; ++y) EXPECT_EQ(rows[y], "8080808080808080");
}

TEST(EngineRasterTest, BlitsAreCutToTheClipTheTargetAndTheSource) {
  Bitmap target(8, 4, BMF_8BPP), source(3, 3, BMF_8BPP);
  source.FillBytes(0x11);
  CLIPOBJ* clip = MakeClip({RECTL{0, 0, 8, 1}, RECTL{0, 2, 8, 4}});
  RECTL rect{-2, 0, 12, 4};  // wider than the target and the source
  POINTL at{-1, 0};          // the source starts at target x = -1
  ASSERT_TRUE(EngCopyBits(target.so, source.so, clip, nullptr, &rect, &at));
  EngDeleteClip(clip);
  EXPECT_EQ(target.Rows(), (std::vector<std::string>{"1111000000000000", "0000000000000000", "1111000000000000",
                                                    "0000000000000000"}));
}

TEST(EngineRasterTest, OverlappingBlitsWithinOneBitmapReadTheOldPixels) {
  Bitmap bitmap(6, 1, BMF_8BPP);
  for (LONG x = 0; x < 6; ++x) bitmap.Set(x, 0, static_cast<ULONG>(x + 1));
  RECTL rect{1, 0, 6, 1};
  POINTL at{0, 0};
  ASSERT_TRUE(EngCopyBits(bitmap.so, bitmap.so, nullptr, nullptr, &rect, &at));
  EXPECT_EQ(bitmap.Row(0), "010102030405");
}

TEST(EngineRasterTest, SourcesGoThroughTheTranslationToTheNearestColour) {
  // A 24-bit source onto a 1-bit target through the engine's translation of their palettes.
  Bitmap source(8, 1, BMF_24BPP), target(8, 1, BMF_1BPP);
  const COLORREF colors[8] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(200, 200, 200), RGB(20, 0, 0),
                              RGB(0, 0, 255), RGB(255, 255, 0), RGB(130, 130, 130), RGB(100, 100, 100)};
  for (LONG x = 0; x < 8; ++x) source.Set(x, 0, (GetRValue(colors[x]) << 16) | (GetGValue(colors[x]) << 8) | GetBValue(colors[x]));
  ULONG mono[2] = {0x000000, 0xFFFFFF};
  HPALETTE direct = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, mono, 0, 0, 0);
  XLATEOBJ* xlate = winplat::gdi::control::MakeTranslation(direct, indexed);
  ASSERT_NE(xlate, nullptr);
  RECTL rect{0, 0, 8, 1};
  POINTL at{0, 0};
  ASSERT_TRUE(EngCopyBits(target.so, source.so, nullptr, xlate, &rect, &at));
  winplat::gdi::control::DeleteTranslation(xlate);
  EngDeletePalette(direct);
  EngDeletePalette(indexed);
  EXPECT_EQ(target.Row(0), "66");  // 0 1 1 0 0 1 1 0
}

TEST(EngineRasterTest, RunLengthSourcesAreDecodedAndRunsPastTheEdgeDropped) {
  const struct {
    ULONG format;
    std::vector<BYTE> data;
    std::vector<std::string> rows;  // top-down, 4 x 3 at 8 bits
  } cases[] = {
      // Bottom row: 3 x 11, then 2 x 22 of which one lies past the edge; next row: absolute 05 06 07 08 09
      // (one past the edge); then a delta beyond the top, which ends the picture.
      {BMF_8RLE,
       {0x03, 0x11, 0x02, 0x22, 0x00, 0x00, 0x00, 0x05, 0x05, 0x06, 0x07, 0x08, 0x09, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01,
        0x09, 0x01, 0x33, 0x00, 0x01},
       {"00000000", "05060708", "11111122"}},
      // 4 bits: a run of 6 alternates the two nibbles; absolute 3 nibbles with padding; a delta right.
      {BMF_4RLE,
       {0x06, 0x12, 0x00, 0x00, 0x00, 0x03, 0x34, 0x50, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x02, 0xAB, 0x00, 0x01},
       {"00000A0B", "03040500", "01020102"}},
      // Hostile: a run count that reaches past the data, and a delta without its bytes.
      {BMF_8RLE, {0x02, 0x44, 0x00, 0x03, 0x01, 0x02}, {"00000000", "00000000", "44440000"}},
      {BMF_8RLE, {0x01, 0x44, 0x00, 0x02, 0x01}, {"00000000", "00000000", "44000000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " size " << c.data.size());
    SURFOBJ rle{};
    rle.sizlBitmap = SIZEL{4, 3};
    rle.iBitmapFormat = c.format;
    rle.iType = STYPE_BITMAP;
    rle.cjBits = static_cast<ULONG>(c.data.size());
    rle.pvBits = const_cast<BYTE*>(c.data.data());
    Bitmap target(4, 3, BMF_8BPP);
    RECTL rect{0, 0, 4, 3};
    POINTL at{0, 0};
    ASSERT_TRUE(EngCopyBits(target.so, &rle, nullptr, nullptr, &rect, &at));
    EXPECT_EQ(target.Rows(), c.rows);
  }
}

TEST(EngineRasterTest, StretchesByTwoAndByAHalfInEachModeAndFlipped) {
  // Source 4 x 2 at 8 bits: 10 20 30 40 / 50 60 70 80.
  Bitmap source(4, 2, BMF_8BPP);
  for (LONG x = 0; x < 4; ++x) {
    source.Set(x, 0, 0x10 * (x + 1));
    source.Set(x, 1, 0x50 + 0x10 * x);
  }
  const struct {
    ULONG mode;
    RECTL to;
    std::vector<std::string> rows;
  } cases[] = {
      {COLORONCOLOR, {0, 0, 8, 4}, {"1010202030304040", "1010202030304040", "5050606070708080", "5050606070708080"}},
      {BLACKONWHITE, {0, 0, 8, 4}, {"1010202030304040", "1010202030304040", "5050606070708080", "5050606070708080"}},
      {HALFTONE, {0, 0, 8, 4}, {"1010202030304040", "1010202030304040", "5050606070708080", "5050606070708080"}},
      // Halved: the centre pixel, AND (keeps dark), OR (keeps light), and the area's average.
      {COLORONCOLOR, {0, 0, 2, 1}, {"6080"}},
      {BLACKONWHITE, {0, 0, 2, 1}, {"0000"}},  // 10 & 20 & 50 & 60 = 00; 30 & 40 & 70 & 80 = 00
      {WHITEONBLACK, {0, 0, 2, 1}, {"70F0"}},
      {HALFTONE, {0, 0, 2, 1}, {"3858"}},
      // Flipped: an inverted target rectangle mirrors the picture.
      {COLORONCOLOR, {4, 0, 0, 2}, {"40302010", "80706050"}},
      {COLORONCOLOR, {0, 2, 4, 0}, {"50607080", "10203040"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " to " << c.to.left << "," << c.to.top << ","
                                    << c.to.right << "," << c.to.bottom);
    const LONG w = std::max(c.to.left, c.to.right), h = std::max(c.to.top, c.to.bottom);
    Bitmap target(w, h, BMF_8BPP);
    RECTL to = c.to, from{0, 0, 4, 2};
    ASSERT_TRUE(EngStretchBlt(target.so, source.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr,
                              c.mode));
    EXPECT_EQ(target.Rows(), c.rows);
  }
}

TEST(EngineRasterTest, HalftoneOnTwoColoursIsAnOrderedDitherOfTheLuminance) {
  // A mid grey halved onto one bit: about half the pixels light, the same ones every time.
  Bitmap source(32, 32, BMF_24BPP);
  source.FillBytes(0x80);
  Bitmap target(16, 16, BMF_1BPP), again(16, 16, BMF_1BPP);
  RECTL to{0, 0, 16, 16}, from{0, 0, 32, 32};
  ASSERT_TRUE(EngStretchBlt(target.so, source.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr, HALFTONE));
  ASSERT_TRUE(EngStretchBlt(again.so, source.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr, HALFTONE));
  EXPECT_EQ(target.Rows(), again.Rows());
  int light = 0;
  for (LONG y = 0; y < 16; ++y) {
    for (LONG x = 0; x < 16; ++x) light += target.Get(x, y) != 0 ? 1 : 0;
  }
  EXPECT_EQ(light, 128);
  // White and black stay solid.
  for (BYTE level : {BYTE{0x00}, BYTE{0xFF}}) {
    source.FillBytes(level);
    ASSERT_TRUE(EngStretchBlt(target.so, source.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr, HALFTONE));
    for (const std::string& row : target.Rows()) EXPECT_EQ(row, level == 0 ? "0000" : "FFFF");
  }
}

TEST(EngineRasterTest, ErasingKeepsThePixelsBesideTheRectangleInSharedBytes) {
  const struct {
    ULONG format;
    LONG width;
    RECTL rect;
    ULONG color;
    std::vector<std::string> rows;
  } cases[] = {
      {BMF_1BPP, 16, {3, 1, 13, 3}, 1, {"0000", "1FF8", "1FF8", "0000"}},
      {BMF_1BPP, 16, {3, 0, 5, 2}, 1, {"1800", "1800", "0000", "0000"}},
      {BMF_4BPP, 8, {1, 0, 6, 2}, 0xA, {"0AAAAA00", "0AAAAA00", "00000000", "00000000"}},
      {BMF_24BPP, 3, {1, 2, 9, 9}, 0x123456, {"000000000000000000", "000000000000000000", "000000563412563412",
                                               "000000563412563412"}},
  };
  for (const auto& c : cases) {
    Bitmap target(c.width, 4, c.format);
    RECTL rect = c.rect;
    ASSERT_TRUE(EngEraseSurface(target.so, &rect, c.color));
    EXPECT_EQ(target.Rows(), c.rows) << "format " << c.format;
  }
}

TEST(EngineRasterTest, MissingSurfacesSourcesAndBrushesFailTheCall) {
  Bitmap target(4, 4, BMF_8BPP);
  RECTL rect{0, 0, 4, 4};
  POINTL at{0, 0};
  EXPECT_FALSE(EngBitBlt(nullptr, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(EngBitBlt(target.so, nullptr, nullptr, nullptr, nullptr, &rect, &at, nullptr, nullptr, nullptr, 0xCCCC));
  EXPECT_FALSE(EngBitBlt(target.so, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, nullptr, nullptr, 0xF0F0));
  EXPECT_FALSE(EngPaint(target.so, nullptr, nullptr, nullptr, R2_COPYPEN));
  SURFOBJ device{};
  device.iType = STYPE_DEVICE;
  device.iBitmapFormat = BMF_24BPP;
  device.sizlBitmap = SIZEL{4, 4};
  EXPECT_FALSE(EngBitBlt(&device, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, nullptr, nullptr, 0));
}

}  // namespace
