/*
 * Tests the row filters that turn a bitmap into rows for a raster encoder: the bitmap source,
 * scaling, direct placement, clipping, dithering and the pipelines that join them. Rows are
 * pulled: NextRow on the last stage draws from the stage before it, back to the bitmap source, and
 * each row carries an index, a repeat count and the lines it covers. Pull collects such rows and
 * Describe turns them into one line of text, so most tests compare whole sequences with a literal.
 * Stages names the chain a pipeline was built from. A filter needs its source set before Start,
 * and SkipRows moves the place from which the next row is read.
 */
#include "pclxl/rowpipe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/dither.h"
#include "graphics/palette.h"
#include "pclxl/rowenc.h"
#include "support/pclxl_capture.h"

namespace {

using drvtest::XLHex;
using Bytes = std::vector<uint8_t>;

// A bitmap over borrowed rows of `rowBytes` bytes (alignment 1); the palette passes to the bitmap.
GBitmap MakeBitmap(const Bytes& data, int16_t width, int16_t height, uint8_t bpp,
                   GPaletteTable* palette = nullptr) {
  GBitmapDescription d;
  // The bitmap points into the caller's vector, so the vector must outlive the bitmap and must not
  // be resized while it is in use.
  d.pixels = data.data();
  d.data_size = static_cast<uint32_t>(data.size());
  // With alignment 1 rows follow each other without padding: a 3 pixel row takes 3 bytes at 8 bits
  // and 1 byte at 1 bit.
  d.alignment = 1;
  d.right = width;
  d.bottom = height;
  d.bits_per_pixel = bpp;
  d.palette = palette;
  return GBitmap(d);
}

// One answer of a filter, copied out of the shared buffer so that it survives the next call.
struct Row {
  bool none = false;  // no row was left
  // Counts destination lines where a scale filter is involved, so it rises by the previous row's
  // repeat and not by one per row.
  int16_t index = 0;
  std::string hex;
  // How many times the consumer sends this row; 255 is the most it can hold.
  uint8_t repeat = 0;
  // Lines the output advances for each sending, as the consumer loop in the last test uses it.
  uint8_t covered = 0;
};

// Pulls n rows from a started filter.
std::vector<Row> Pull(GRowFilter& filter, int n) {
  std::vector<Row> rows;
  // The extra byte keeps data() on real storage even if a filter reports a maximum of 0.
  Bytes buffer(static_cast<size_t>(filter.GetMaxRowBytes()) + 1);
  for (int i = 0; i < n; ++i) {
    Row r;
    // Asking goes on after the end, so a test can request one row too many and see that the filter
    // keeps to its end.
    if (const std::optional<GRowInfo> row = filter.NextRow(buffer.data())) {
      // A delivered row has at least one byte; the end is told by an empty optional and not by a
      // length of 0.
      EXPECT_GT(row->length, 0);
      EXPECT_LE(row->length, filter.GetMaxRowBytes());
      r.index = row->index;
      r.repeat = row->repeat;
      r.covered = row->covered;
      r.hex = XLHex(Bytes(buffer.begin(), buffer.begin() + row->length));
    } else {
      r.none = true;
    }
    rows.push_back(r);
  }
  return rows;
}

// Writes index:bytes, x, repeat, / and covered, each row closed by a space. "3:01x2/1 " is a row
// with index 3 and the byte 01, sent twice, one line each time. The closing space belongs to the
// expected strings.
std::string Describe(const std::vector<Row>& rows) {
  std::string s;
  for (const Row& r : rows) {
    if (r.none) {
      s += "none ";
      continue;
    }
    s += std::to_string(r.index) + ":" + r.hex + "x" + std::to_string(r.repeat) + "/" +
         std::to_string(r.covered) + " ";
  }
  return s;
}

// The stages of a pipeline from its last back to its first, by kind.
std::string Stages(const GRowPipeline& pipeline) {
  std::string s;
  // GetSource of the pipeline is its last stage and the bitmap source has none itself, so the walk
  // ends there and the text reads from encoder to bitmap.
  for (GRowFilter* f = pipeline.GetSource(); f != nullptr; f = f->GetSource()) {
    if (!s.empty()) s += "<";
    // The first cast that fits names the stage, so a class derived from another one listed here
    // has to be tested before its base.
    if (dynamic_cast<GRowPadFilter*>(f) != nullptr) s += "pad";
    else if (dynamic_cast<GPackBitsRowEncoder*>(f) != nullptr) s += "packbits";
    else if (dynamic_cast<GDitherRowFilter*>(f) != nullptr) s += "dither";
    else if (dynamic_cast<GRowClipFilter*>(f) != nullptr) s += "clip";
    else if (dynamic_cast<GScaleRowFilter*>(f) != nullptr) s += "scale";
    else if (dynamic_cast<GRowDirectFilter*>(f) != nullptr) s += "direct";
    else if (dynamic_cast<GBitmapRowSource*>(f) != nullptr) s += "bitmap";
    else s += "?";
  }
  return s;
}

// A pipeline of the bitmap source (colour mode 3) and the given stages.
std::unique_ptr<GRowPipeline> Chain(const GBitmap& bitmap, std::vector<std::unique_ptr<GRowFilter>> stages) {
  const GShortRect all = bitmap.GetBounds();
  auto p = std::make_unique<GRowPipeline>(std::make_unique<GBitmapRowSource>(GBitmap::kRgb, all, bitmap));
  // Stages are appended from the bitmap outwards. Append's answer is checked because a stage that
  // refuses to start is dropped, and the test would then examine a shorter chain.
  for (auto& s : stages) EXPECT_TRUE(p->Append(std::move(s)));
  return p;
}

std::unique_ptr<GRowPipeline> Scaled(const GBitmap& bitmap, GShortRect destination) {
  std::vector<std::unique_ptr<GRowFilter>> stages;
  stages.push_back(std::make_unique<GScaleRowFilter>(destination));
  return Chain(bitmap, std::move(stages));
}

// Which source pixel a target pixel takes depends on the depth: for 7 to 3, rows of up to 8 bits
// take pixels 0, 3 and 5, while 24-bit rows take 0, 1 and 3. The 24-bit bytes also leave in
// reverse order within a pixel, so 00 01 02 becomes 02 01 00. At 1 bit, A0 holds the pixels 1 0 1;
// the pattern 0 0 1 1 2 2 2 makes them 1100111, and with one spare bit that is CE.
TEST(ScaleRowFilter, ResamplesRowsByTheFixedPointAndErrorTermRules) {
  struct Case {
    const char* name;
    uint8_t bpp;
    int16_t width, scaled;
    Bytes row;
    const char* expected;
  };
  const Case cases[] = {
      // Pixels named by their index: 3 to 7 gives 0 0 1 1 2 2 2 at 8 bits, 0 0 0 1 1 2 2 at 24 bits.
      {"8-bit 3 to 7", 8, 3, 7, {0xA0, 0xA1, 0xA2}, "A0 A0 A1 A1 A2 A2 A2"},
      {"8-bit 7 to 3", 8, 7, 3, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}, "A0 A3 A5"},
      {"24-bit 3 to 7", 24, 3, 7, {0, 1, 2, 0x10, 0x11, 0x12, 0x20, 0x21, 0x22},
       "02 01 00 02 01 00 02 01 00 12 11 10 12 11 10 22 21 20 22 21 20"},
      {"24-bit 7 to 3", 24, 7, 3, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6},
       "00 00 00 01 01 01 03 03 03"},
      // Packed pixels high bits first, the last byte's spare bits 0.
      {"1-bit 3 to 7", 1, 3, 7, {0xA0}, "CE"},
      {"4-bit 3 to 7", 4, 3, 7, {0x12, 0x30}, "11 22 33 30"},
      {"1-bit 7 to 3", 1, 7, 3, {0x12}, "40"},
  };
  for (const Case& c : cases) {
    const GBitmap bitmap = MakeBitmap(c.row, c.width, 1, c.bpp);
    ASSERT_FALSE(bitmap.IsNull()) << c.name;
    auto p = Scaled(bitmap, GShortRect{0, 0, c.scaled, 1});
    const auto rows = Pull(*p, 1);
    EXPECT_EQ(rows[0].hex, c.expected) << c.name;
    // Packed rows round up to whole bytes: 7 pixels at 4 bits are 28 bits, hence 4 bytes.
    EXPECT_EQ(p->GetMaxRowBytes(), (c.bpp * c.scaled + 7) / 8) << c.name;
  }
}

// Enlarging sends one source row with a repeat instead of delivering it again, and reducing leaves
// source rows out. From 3 to 7 the repeats 3, 2 and 2 add up to the 7 lines, and the indexes 0, 3
// and 5 are the first line of each group.
TEST(ScaleRowFilter, RepeatsOrSkipsSourceRowsVertically) {
  struct Case {
    const char* name;
    int16_t height, scaled;
    const char* expected;
  };
  const Case cases[] = {
      {"3 to 7 rows", 3, 7, "0:00x3/1 3:01x2/1 5:02x2/1 "},
      {"7 to 3 rows", 7, 3, "0:00x1/1 1:02x1/1 2:04x1/1 "},
      // One row for 600 lines: the 8-bit repeat carries 255 at most, the rest comes as more rows.
      {"1 to 600 rows", 1, 600, "0:00x255/1 255:00x255/1 510:00x90/1 "},
  };
  for (const Case& c : cases) {
    Bytes data;
    // Each row's byte is its own number, so the bytes in the result name the source row that was
    // taken.
    for (int i = 0; i < c.height; ++i) data.push_back(static_cast<uint8_t>(i));
    const GBitmap bitmap = MakeBitmap(data, 1, c.height, 8);
    auto p = Scaled(bitmap, GShortRect{0, 0, 1, c.scaled});
    EXPECT_EQ(Describe(Pull(*p, 3)), c.expected) << c.name;
  }
}

TEST(ScaleRowFilter, SkippedLinesMoveTheSourceByTheCarries) {
  struct Case {
    const char* name;
    int16_t height, scaled;
    uint16_t skip;
    const char* expected;
  };
  const Case cases[] = {
      // Lines 0-2 are row 0, 3-4 row 1, 5-6 row 2: skipping 4 lands inside row 1.
      {"enlarging", 3, 7, 4, "4:01x1/1 5:02x2/1 "},
      {"enlarging, whole rows", 3, 7, 3, "3:01x2/1 5:02x2/1 "},
      {"reducing", 7, 3, 1, "1:02x1/1 2:04x1/1 "},
      {"held row first", 1, 600, 300, "300:00x255/1 555:00x45/1 "},
  };
  for (const Case& c : cases) {
    Bytes data;
    for (int i = 0; i < c.height; ++i) data.push_back(static_cast<uint8_t>(i));
    const GBitmap bitmap = MakeBitmap(data, 1, c.height, 8);
    auto p = Scaled(bitmap, GShortRect{0, 0, 1, c.scaled});
    // Leaves the filter in the middle of a repeated row, so the skip has to come off the held
    // lines before any new source row is read.
    if (std::string(c.name) == "held row first") Pull(*p, 1);  // 255 lines out, 345 held
    GRowFilter* scale = p->GetSource();
    // 255 of the 300 lines are already out, so 45 are skipped here. The 300 lines left then come
    // as 255 and 45.
    scale->SkipRows(static_cast<uint16_t>(std::string(c.name) == "held row first" ? c.skip - 255 : c.skip));
    EXPECT_EQ(Describe(Pull(*p, 2)), c.expected) << c.name;
  }
}

// The clip starts 3 pixels into the row, so bits move left by 3 across byte borders. Row 1 is B5
// 6D, or 10110101 01101101; its pixels 3 to 12 are 1010101101, which gives AB 40 with the six
// spare bits cleared. Row indexes start again at 0 at the clip's top.
TEST(RowClipFilter, CutsRowsToTheClipWithShiftAndEndMask) {
  // 16 pixels at 1 bit over 5 rows; the clip keeps pixels 3 to 12 of rows 1 to 3.
  const Bytes data = {0x00, 0x00, 0xB5, 0x6D, 0xFF, 0xFF, 0x12, 0x34, 0x00, 0x00};
  const GBitmap bitmap = MakeBitmap(data, 16, 5, 1);
  // Bounds and clip share destination coordinates: left 10 against the clip's 13 is the shift of
  // 3, top 20 against 21 the one row skipped.
  const GShortRect destination{10, 20, 26, 25};
  GClipToSingleRectangle clip(GShortRect{13, 21, 23, 24}, GClip::kInside, GClip::kWinding, 0);
  std::vector<std::unique_ptr<GRowFilter>> stages;
  stages.push_back(std::make_unique<GRowDirectFilter>(destination));
  // The filter gets the clip by address, so the clip is declared before the pipeline and outlives
  // it.
  stages.push_back(std::make_unique<GRowClipFilter>(&clip));
  auto p = Chain(bitmap, std::move(stages));
  GShortRect bounds;
  p->GetBounds(bounds);
  EXPECT_EQ(bounds, (GShortRect{13, 21, 23, 24}));
  // 10 pixels: 2 bytes, the second masked by C0.
  EXPECT_EQ(Describe(Pull(*p, 3)), "0:AB 40x1/1 1:FF C0x1/1 2:91 80x1/1 ");
}

TEST(RowClipFilter, LimitsRepeatsToTheClippedBottomAndRefusesUselessClips) {
  const Bytes data = {0x10, 0x20, 0x30};
  const GBitmap bitmap = MakeBitmap(data, 1, 3, 8);
  GClipToSingleRectangle clip(GShortRect{0, 4, 1, 6}, GClip::kInside, GClip::kWinding, 0);
  std::vector<std::unique_ptr<GRowFilter>> stages;
  stages.push_back(std::make_unique<GScaleRowFilter>(GShortRect{0, 0, 1, 7}));
  stages.push_back(std::make_unique<GRowClipFilter>(&clip));
  auto p = Chain(bitmap, std::move(stages));
  // Lines 4 (row 1) and 5 (first of row 2's two) are kept.
  EXPECT_EQ(Describe(Pull(*p, 2)), "0:20x1/1 1:30x1/1 ");

  struct Case {
    const char* name;
    GShortRect rect;
    int32_t exterior;
  };
  // A clip stage starts only if it has something to cut: an outside clip, one that holds all the
  // rows and one that shares no pixel with them are turned down.
  const Case refused[] = {
      {"outside clip", {0, 4, 1, 6}, GClip::kOutside},
      {"contains the rows", {-5, -5, 5, 10}, GClip::kInside},
      {"misses the rows", {3, 0, 9, 7}, GClip::kInside},
  };
  for (const Case& c : refused) {
    GClipToSingleRectangle other(c.rect, c.exterior, GClip::kWinding, 0);
    GScaleRowFilter scale(GShortRect{0, 0, 1, 7});
    GBitmapRowSource source(GBitmap::kRgb, bitmap.GetBounds(), bitmap);
    // The stages are joined by hand because a pipeline drops a filter that refuses to start, and
    // Start's own answer is wanted here. The scale filter is started first, since the clip filter
    // builds on it.
    scale.SetSource(&source);
    ASSERT_TRUE(scale.Start());
    GRowClipFilter filter(&other);
    filter.SetSource(&scale);
    EXPECT_FALSE(filter.Start()) << c.name;
  }
}

TEST(DitherRowFilter, HalftonesEachLineWithItsOwnMatrixRow) {
  // One 8-bit row for three lines; the matrix rows 1, 2, 0 serve lines 0, 1, 2 (y phase 4), each rotated
  // to start at column 1 (x phase 1).
  const Bytes data = {0x40, 0x80, 0xC0, 0xFF};
  const GBitmap bitmap = MakeBitmap(data, 4, 1, 8);
  // Two columns by three rows: 90 F0, then 30 D0, then 80 80. Top 4 modulo height 3 gives row 1 to
  // begin with, and left 1 modulo width 2 gives column 1.
  const uint8_t cells[] = {0x90, 0xF0, 0x30, 0xD0, 0x80, 0x80};
  GDitherMatrix matrix(2, 3, cells, 600, 1);
  const GShortRect destination{1, 4, 5, 7};
  std::vector<std::unique_ptr<GRowFilter>> stages;
  stages.push_back(std::make_unique<GScaleRowFilter>(destination));
  stages.push_back(std::make_unique<GDitherRowFilter>(destination, &matrix, nullptr));
  auto p = Chain(bitmap, std::move(stages));
  // Dithered rows are 1 bit deep whatever the source had, and they bring their own palette, with 0
  // as black and 1 as white.
  EXPECT_EQ(p->GetBitsPerPixel(), 1);
  ASSERT_NE(p->GetPalette(), nullptr);
  EXPECT_EQ(p->GetPalette()->At(0)->AsRGBColor().GetRed(), 0);
  EXPECT_EQ(p->GetPalette()->At(1)->AsRGBColor().GetRed(), 255);
  EXPECT_EQ(Describe(Pull(*p, 3)), "0:50x1/1 1:70x1/1 2:10x1/1 ");

  // A negative top is raised by the matrix height: top -1 starts at matrix row 2.
  GDitherMatrix again(2, 3, cells, 600, 1);
  std::vector<std::unique_ptr<GRowFilter>> more;
  more.push_back(std::make_unique<GDitherRowFilter>(GShortRect{0, -1, 4, 0}, &again, nullptr));
  auto q = Chain(bitmap, std::move(more));
  EXPECT_EQ(Describe(Pull(*q, 1)), "0:70x1/1 ");
}

// Indexes pass through the palette before the comparison. A0 holds the pixels 1 0 1 0, which are
// black, white, black, white, so the halftone is 0101, or 50. The routine that returns 180 hex for
// all colours is cut to its low byte 80, which just reaches the threshold, so all four pixels turn
// on.
TEST(DitherRowFilter, GreyLevelsComeFromTheSourcePaletteAndRoutine) {
  struct Case {
    const char* name;
    uint8_t bpp;
    Bytes row;
    GGrayFunction gray;
    const char* expected;
  };
  // Palette: 0 white, 1 black; threshold 80 everywhere.
  const auto half = [](int, int, int) { return 0x180; };
  const Case cases[] = {
      {"1-bit", 1, {0xA0}, nullptr, "50"},
      {"4-bit", 4, {0x01, 0x01}, nullptr, "A0"},
      {"1-bit, other routine (low byte)", 1, {0xA0}, half, "F0"},
  };
  for (const Case& c : cases) {
    // The bitmap takes over the new palette, so the test does not delete it.
    const GBitmap bitmap = MakeBitmap(c.row, 4, 1, c.bpp, new GPaletteTable());
    const uint8_t cells[] = {0x80};
    GDitherMatrix matrix(1, 1, cells, 600, 1);
    std::vector<std::unique_ptr<GRowFilter>> stages;
    stages.push_back(std::make_unique<GDitherRowFilter>(GShortRect{0, 0, 4, 1}, &matrix, c.gray));
    auto p = Chain(bitmap, std::move(stages));
    EXPECT_EQ(Pull(*p, 1)[0].hex, c.expected) << c.name;
  }
}

TEST(DitherRowFilter, RefusesDeepSourcesAndMatricesWiderThanTheThresholdRow) {
  const Bytes rgb(12, 0x80);
  const Bytes grey(4, 0x80);
  // One cell more than the widest matrix accepted; the narrower matrices use the front of the same
  // array.
  const Bytes wide(65, 0x80);
  struct Case {
    const char* name;
    const Bytes& data;
    uint8_t bpp;
    uint8_t matrixWidth;
    int32_t started;
  };
  const Case cases[] = {
      {"24-bit source", rgb, 24, 4, 0},
      {"65 columns", grey, 8, 65, 0},
      {"64 columns", grey, 8, 64, 1},
  };
  for (const Case& c : cases) {
    const GBitmap bitmap = MakeBitmap(c.data, 4, 1, c.bpp);
    GDitherMatrix matrix(c.matrixWidth, 1, wide, 600, 1);
    GBitmapRowSource source(GBitmap::kRgb, bitmap.GetBounds(), bitmap);
    GDitherRowFilter filter(GShortRect{0, 0, 4, 1}, &matrix, nullptr);
    // Joined without a pipeline so that Start's refusal can be read directly instead of showing up
    // as a missing stage.
    filter.SetSource(&source);
    EXPECT_EQ(filter.Start(), c.started != 0) << c.name;
  }
}

// Grey is weighted by colour: full red gives about 0.3 of 255, which is 76 or 4C, and its
// inversion is FF less 4C, or B3. The colour mode swaps the stored bytes to red, green, blue.
TEST(BitmapRowSource, ColourModesGiveGreyInversionAndPalettes) {
  // Two 24-bit pixels stored blue-green-red: red and white.
  const Bytes rgb = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  struct Case {
    const char* name;
    int32_t mode;
    uint8_t depth;
    const char* expected;
  };
  const Case cases[] = {
      {"colour", 3, 24, "FF 00 00 FF FF FF"},
      {"grey", 0, 8, "4C FF"},
      {"grey, inverted palette mode", 1, 8, "B3 00"},
      {"grey, inverted", 4, 8, "B3 00"},
  };
  const GBitmap bitmap = MakeBitmap(rgb, 2, 1, 24);
  for (const Case& c : cases) {
    GBitmapRowSource source(c.mode, bitmap.GetBounds(), bitmap);
    EXPECT_EQ(source.GetBitsPerPixel(), c.depth) << c.name;
    // A 24-bit bitmap has no palette to invert, so mode 1 has to invert the grey bytes and gives
    // the same row as mode 4.
    EXPECT_EQ(source.GetPalette(), nullptr) << c.name;
    EXPECT_EQ(Pull(source, 1)[0].hex, c.expected) << c.name;
  }

  // Mode 1 on an indexed bitmap inverts the palette, not the bytes.
  const Bytes indexed = {0x00, 0x01, 0x01};
  const GBitmap withPalette = MakeBitmap(indexed, 3, 1, 8, new GPaletteTable());
  GBitmapRowSource inverted(1, withPalette.GetBounds(), withPalette);
  ASSERT_NE(inverted.GetPalette(), nullptr);
  // The inverted palette is a table of its own and not the bitmap's, while mode 3 below hands out
  // the bitmap's own table.
  EXPECT_NE(inverted.GetPalette(), withPalette.GetPalette());
  EXPECT_EQ(inverted.GetPalette()->At(0)->AsRGBColor().GetGreen(), 0);
  EXPECT_EQ(inverted.GetPalette()->At(1)->AsRGBColor().GetGreen(), 255);
  EXPECT_EQ(Pull(inverted, 1)[0].hex, "00 01 01");
  GBitmapRowSource plain(3, withPalette.GetBounds(), withPalette);
  EXPECT_EQ(plain.GetPalette(), withPalette.GetPalette());
}

// Right and bottom are exclusive: the rectangle 1, 1, 3, 4 holds columns 1 and 2 of rows 1 to 3,
// so a row is 2 bytes and begins at 11.
TEST(BitmapRowSource, DeliversTheSourceRectangleAndSkipsRows) {
  const Bytes data = {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x20, 0x21, 0x22, 0x30, 0x31, 0x32};
  const GBitmap bitmap = MakeBitmap(data, 3, 4, 8);
  GBitmapRowSource source(3, GShortRect{1, 1, 3, 4}, bitmap);
  EXPECT_EQ(source.GetMaxRowBytes(), 2);
  EXPECT_EQ(Describe(Pull(source, 1)), "0:11 12x1/1 ");
  // Skips bitmap row 2. The index counts skipped rows too, so row 3 comes as index 2.
  source.SkipRows(1);
  EXPECT_EQ(Describe(Pull(source, 1)), "2:31 32x1/1 ");
  // Skipping more rows than are left ends the source instead of reading beyond the rectangle.
  source.SkipRows(5);
  EXPECT_EQ(Describe(Pull(source, 1)), "none ");
}

// The rows RowAt answers from the filter's place, k = from .. from + n - 1, described as Pull does.
std::vector<Row> RowsAt(const GRowFilter& filter, int32_t from, int n, int32_t bufferBytes) {
  std::vector<Row> rows;
  Bytes buffer(static_cast<size_t>(bufferBytes) + 1);
  for (int32_t k = from; k < from + n; ++k) {
    Row r;
    // k is relative to the filter's current place, so after SkipRows(3) the value 0 means the
    // fourth row of the rectangle.
    if (const std::optional<GRowInfo> row = filter.RowAt(k, buffer.data())) {
      r.index = row->index;
      r.repeat = row->repeat;
      r.covered = row->covered;
      r.hex = XLHex(Bytes(buffer.begin(), buffer.begin() + row->length));
    } else {
      r.none = true;
    }
    rows.push_back(r);
  }
  return rows;
}

// A strip's worker reads its rows with RowAt from wherever the source stands: every row, in any order, is
// the row NextRow delivers there, and reading moves nothing.
TEST(BitmapRowSource, ARowReadAtItsPlaceIsTheRowNextRowDeliversThere) {
  Bytes data;
  // Steps of 7 give 60 different bytes even after wrapping at 256, so a row or column taken from
  // the wrong place shows in the comparison. The same 60 bytes serve as 4 pixels of 24 bits or 12
  // of 8 bits in 5 rows; the 1-bit bitmap needs only the first 15.
  for (int i = 0; i < 4 * 5 * 3; ++i) data.push_back(static_cast<uint8_t>(i * 7));
  const GBitmap rgb = MakeBitmap(data, 4, 5, 24);
  GBitmapDescription d;
  d.pixels = data.data();
  d.data_size = static_cast<uint32_t>(data.size());
  d.alignment = 1;
  d.right = 4;
  d.bottom = 5;
  d.bits_per_pixel = 24;
  d.bottom_up = 1;
  const GBitmap bottomUp(d);
  const GBitmap indexed = MakeBitmap(data, 12, 5, 8, new GPaletteTable());
  const GBitmap packed = MakeBitmap(data, 24, 5, 1);
  struct Case {
    const char* name;
    const GBitmap& bitmap;
    int32_t mode;
    GShortRect rect;
  };
  const Case cases[] = {
      {"colour", rgb, GBitmap::kRgb, {0, 0, 4, 5}},
      {"grey", rgb, GBitmap::kGray, {0, 0, 4, 5}},
      {"grey, inverted", rgb, 4, {0, 0, 4, 5}},
      {"colour, bottom-up", bottomUp, GBitmap::kRgb, {0, 0, 4, 5}},
      {"part of the bitmap", rgb, GBitmap::kRgb, {1, 1, 3, 4}},
      {"indexed, inverted palette", indexed, 1, {2, 0, 12, 5}},
      {"1-bit, from an odd pixel", packed, GBitmap::kRgb, {3, 1, 20, 5}},
  };
  for (const Case& c : cases) {
    const int rows = c.rect.bottom - c.rect.top;
    // The rectangle of 3 rows is used up by skipping 3, so for it just the empty answer at place 0
    // is compared.
    for (uint16_t skipped : {0, 1, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(skipped) + " rows skipped");
      // Two equal sources: one is pulled to obtain the expected rows, the other is only read, so
      // that its place can be checked afterwards.
      GBitmapRowSource pulled(c.mode, c.rect, c.bitmap);
      GBitmapRowSource read(c.mode, c.rect, c.bitmap);
      ASSERT_TRUE(read.ReadsRowsAt());
      pulled.SkipRows(skipped);
      read.SkipRows(skipped);
      const std::vector<Row> expected = Pull(pulled, rows - skipped + 1);  // the last: none
      // Back to front, as strips finish out of order; the place before the first row and past the last
      // answer none.
      for (int32_t k = rows - skipped; k >= 0; --k) {
        EXPECT_EQ(Describe(RowsAt(read, k, 1, read.GetMaxRowBytes())), Describe({expected[static_cast<size_t>(k)]}))
            << "row " << k;
      }
      EXPECT_EQ(Describe(RowsAt(read, -1, 1, read.GetMaxRowBytes())), "none ");
      EXPECT_EQ(Describe(Pull(read, rows - skipped + 1)), Describe(expected)) << "RowAt moved the source";
    }
  }
}

// Only a chain that passes the bitmap's rows through unchanged reads them at a place; a scaled, clipped or
// dithered chain answers no row there, and its encoder pulls the rows in order.
TEST(MakeRasterRowPipeline, OnlyRowsPlacedOneToOneAreReadAtTheirPlace) {
  Bytes data;
  for (int i = 0; i < 10 * 10 * 3; ++i) data.push_back(static_cast<uint8_t>(i));
  const GBitmap bitmap = MakeBitmap(data, 10, 10, 24);
  const uint8_t cells[] = {0x40, 0xC0};
  GDitherMatrix matrix(2, 1, cells, 600, 1);
  GClipToSingleRectangle top(GShortRect{0, 0, 5, 3}, GClip::kInside, GClip::kWinding, 0);
  struct Case {
    const char* name;
    int32_t mode;
    int32_t strategy;
    GShortRect destination;
    const GClip* clip;
    bool force;
    bool readsAt;
  };
  const Case cases[] = {
      {"same size", 3, 0, {0, 0, 10, 10}, nullptr, false, true},
      {"larger (the printer scales)", 3, 0, {0, 0, 20, 20}, nullptr, false, true},
      {"placed directly", 3, 0, {0, 0, 10, 10}, nullptr, true, true},
      {"smaller", 3, 0, {0, 0, 5, 5}, nullptr, false, false},
      {"clip cutting", 3, 0, {0, 0, 10, 10}, &top, false, false},
      {"grey, dithered", 0, 1, {0, 0, 10, 10}, nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GRasterPlacement placement{GShortRect{0, 0, 10, 10}, c.destination, c.clip, c.mode,
                                     static_cast<GRowStrategy>(c.strategy), &matrix, c.force, nullptr};
    const GRasterRows rows = MakeRasterRowPipeline(bitmap, placement, std::make_unique<GRowPadFilter>(1));
    ASSERT_NE(rows.pipeline, nullptr);
    // The encoder is the last stage, so one step further back is the stage whose rows it consumes:
    // the bitmap source, direct placement, scale, clip or dither filter.
    GRowFilter& beforeEncoder = *rows.pipeline->GetSource()->GetSource();
    ASSERT_EQ(beforeEncoder.ReadsRowsAt(), c.readsAt);
    const int32_t bytes = beforeEncoder.GetMaxRowBytes();
    if (c.readsAt) {
      // Reading comes before pulling because Pull moves the source to its end. Ten rows exist, so
      // the eleventh place has to answer none in both.
      const std::string readAt = Describe(RowsAt(beforeEncoder, 0, 11, bytes));
      EXPECT_EQ(readAt, Describe(Pull(beforeEncoder, 11)));
    } else {
      // Place 0 is asked before anything is pulled, so the empty answer means that reading at a
      // place is declined and not that the rows ran out.
      EXPECT_EQ(Describe(RowsAt(beforeEncoder, 0, 1, bytes)), "none ");
    }
  }
}

// The expected chains show the choices. A cutting clip needs a placement stage under it, so even
// at equal size a scale or direct stage appears. Dithering is left out for 24-bit rows but kept
// when mode 0 turns them grey. Strategy 2 weighs sizes: 10 x 10 at 8 bits is 800 bits, 20 x 20
// dithered is 400 and gets dithered, 40 x 40 would be 1600 and passes unchanged.
TEST(MakeRasterRowPipeline, BuildsTheStagesTheStrategyAsksFor) {
  const Bytes grey(100, 0x80);
  const Bytes rgb(300, 0x80);
  const GBitmap greyBitmap = MakeBitmap(grey, 10, 10, 8);
  const GBitmap rgbBitmap = MakeBitmap(rgb, 10, 10, 24);
  const uint8_t cells[] = {0x40, 0xC0};
  GDitherMatrix matrix(2, 1, cells, 600, 1);
  GClipToSingleRectangle everything(GShortRect{-100, -100, 100, 100}, GClip::kInside, GClip::kWinding, 0);
  GClipToSingleRectangle top(GShortRect{0, 0, 5, 3}, GClip::kInside, GClip::kWinding, 0);
  struct Case {
    const char* name;
    const GBitmap& bitmap;
    int32_t mode;
    int32_t strategy;
    GShortRect destination;
    const GClip* clip;
    bool force;
    const char* stages;
    // The destination shrinks to the part the clip leaves, 5 x 3 for the cutting clip, and is
    // otherwise the one asked for.
    GShortRect destinationAfter;
  };
  const Case cases[] = {
      {"0, smaller", greyBitmap, 3, 0, {0, 0, 5, 5}, nullptr, false, "pad<scale<bitmap", {0, 0, 5, 5}},
      {"0, same size", greyBitmap, 3, 0, {0, 0, 10, 10}, nullptr, false, "pad<bitmap", {0, 0, 10, 10}},
      {"0, larger", greyBitmap, 3, 0, {0, 0, 20, 20}, nullptr, false, "pad<bitmap", {0, 0, 20, 20}},
      {"0, forced", greyBitmap, 3, 0, {0, 0, 10, 10}, nullptr, true, "pad<direct<bitmap", {0, 0, 10, 10}},
      {"0, clip holding all", greyBitmap, 3, 0, {0, 0, 5, 5}, &everything, false, "pad<scale<bitmap",
       {0, 0, 5, 5}},
      {"0, clip cutting", greyBitmap, 3, 0, {0, 0, 5, 5}, &top, false, "pad<clip<scale<bitmap", {0, 0, 5, 3}},
      {"0, clip and same size", greyBitmap, 3, 0, {0, 0, 10, 10}, &top, false, "pad<clip<scale<bitmap",
       {0, 0, 5, 3}},
      {"1, same size", greyBitmap, 3, 1, {0, 0, 10, 10}, nullptr, false, "pad<dither<direct<bitmap",
       {0, 0, 10, 10}},
      {"1, clip and same size", greyBitmap, 3, 1, {0, 0, 10, 10}, &top, false,
       "pad<dither<clip<direct<bitmap", {0, 0, 5, 3}},
      {"1, colour rows are not dithered", rgbBitmap, 3, 1, {0, 0, 10, 10}, nullptr, false,
       "pad<direct<bitmap", {0, 0, 10, 10}},
      {"1, grey rows of a colour bitmap", rgbBitmap, 0, 1, {0, 0, 10, 10}, nullptr, false,
       "pad<dither<direct<bitmap", {0, 0, 10, 10}},
      {"2, dithering reduces", greyBitmap, 3, 2, {0, 0, 20, 20}, nullptr, false, "pad<dither<scale<bitmap",
       {0, 0, 20, 20}},
      {"2, dithering does not reduce", greyBitmap, 3, 2, {0, 0, 40, 40}, nullptr, false, "pad<bitmap",
       {0, 0, 40, 40}},
      {"unknown strategy", greyBitmap, 3, 7, {0, 0, 5, 5}, nullptr, false, "pad<bitmap", {0, 0, 5, 5}},
  };
  for (const Case& c : cases) {
    const GRasterPlacement placement{GShortRect{0, 0, 10, 10}, c.destination, c.clip, c.mode,
                                     static_cast<GRowStrategy>(c.strategy), &matrix, c.force, nullptr};
    const GRasterRows rows = MakeRasterRowPipeline(c.bitmap, placement, std::make_unique<GRowPadFilter>(1));
    ASSERT_NE(rows.pipeline, nullptr) << c.name;
    EXPECT_EQ(Stages(*rows.pipeline), c.stages) << c.name;
    EXPECT_EQ(rows.destination, c.destinationAfter) << c.name;
  }
  const GRasterPlacement placement{GShortRect{0, 0, 10, 10}, GShortRect{0, 0, 5, 5}, nullptr, 3, kScaleWhenSmaller};
  // Without an encoder, or with a null bitmap as in the next line, no pipeline comes back, so
  // callers have to test the pointer before pulling.
  EXPECT_EQ(MakeRasterRowPipeline(greyBitmap, placement, nullptr).pipeline, nullptr);
  EXPECT_EQ(MakeRasterRowPipeline(GBitmap(), placement, std::make_unique<GRowPadFilter>(1)).pipeline, nullptr);
}

TEST(MakeRasterRowPipeline, RowsAboveTheClipAreSkippedThroughTheDirectPlacement) {
  // Rows of levels 0, 40, 80, 120, 160, 200; threshold 100; the clip keeps rows 2 to 4.
  Bytes data;
  // The levels lie on both sides of the threshold so that a wrong skip shows: rows 2 to 4 are 80,
  // 120 and 160 and give 00 F0 F0, while starting one row early would give 00 00 F0 and one row
  // late F0 F0 F0.
  for (int y = 0; y < 6; ++y) data.insert(data.end(), 4, static_cast<uint8_t>(40 * y));
  const GBitmap bitmap = MakeBitmap(data, 4, 6, 8);
  const uint8_t cells[] = {100};
  GDitherMatrix matrix(1, 1, cells, 600, 1);
  GClipToSingleRectangle clip(GShortRect{0, 2, 4, 5}, GClip::kInside, GClip::kWinding, 0);
  for (const GRowStrategy strategy : {kScaleAndDither, kDitherWhenSmaller}) {
    const GRasterPlacement placement{GShortRect{0, 0, 4, 6}, GShortRect{0, 0, 4, 6}, &clip, 3, strategy, &matrix};
    auto p = MakeRasterRowPipeline(bitmap, placement, std::make_unique<GRowPadFilter>(1)).pipeline;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Stages(*p), "pad<dither<clip<direct<bitmap") << strategy;
    EXPECT_EQ(Describe(Pull(*p, 3)), "0:00x1/1 1:F0x1/1 2:F0x1/1 ") << strategy;
  }
}

// Counts its own destruction into a shared log; its Start answers as told.
class ProbeFilter final : public GRowFilter {
 public:
  ProbeFilter(std::string name, int32_t start, std::string* log) : name_(std::move(name)), start_(start), log_(log) {}
  ~ProbeFilter() override { *log_ += name_ + " "; }
  bool Start() override { return start_ != 0; }
  std::optional<GRowInfo> NextRow(uint8_t*) override { return std::nullopt; }

 private:
  std::string name_;
  int32_t start_;
  // Not owned; the string has to outlive the probe, whose destructor still writes to it.
  std::string* log_;
};

TEST(RowPipeline, DropsStagesThatDoNotStartAndDestroysFromTheLastStage) {
  std::string log;
  // The pipeline owns this stage through the unique_ptr made below. The plain pointer serves to
  // look at the chain and is valid only inside the block.
  auto* last = new ProbeFilter("last", 1, &log);
  {
    GRowPipeline p(std::make_unique<ProbeFilter>("first", 1, &log), std::make_unique<ProbeFilter>("a", 1, &log),
                   std::make_unique<ProbeFilter>("refused", 0, &log), nullptr,
                   std::make_unique<ProbeFilter>("b", 1, &log), std::unique_ptr<GRowFilter>(last));
    // The refused stage is destroyed while the pipeline is being built, and the null stage is
    // passed over.
    EXPECT_EQ(log, "refused ");
    EXPECT_EQ(p.GetSource(), last);
    // Four steps back from the last stage, through b, a and first, reach the end, so b was joined
    // to a across both gaps.
    EXPECT_EQ(last->GetSource()->GetSource()->GetSource()->GetSource(), nullptr);
  }
  // The block has destroyed the pipeline by now. Later stages go first, so no stage outlives the
  // source it points to.
  EXPECT_EQ(log, "refused last b a first ");
}

TEST(RowPipeline, FeedsAnEncoderThatDecodesBackToTheScaledImage) {
  // A 2 x 2 8-bit image enlarged to 4 x 3 and PackBits-encoded: the consumer loop sends each row once
  // per line it stands for.
  const Bytes data = {0x11, 0x22, 0x33, 0x44};
  const GBitmap bitmap = MakeBitmap(data, 2, 2, 8);
  const GRasterPlacement placement{GShortRect{0, 0, 2, 2}, GShortRect{0, 0, 4, 3}, nullptr, 3, kScaleAndDither};
  auto p = MakeRasterRowPipeline(bitmap, placement, std::make_unique<GPackBitsRowEncoder>(4)).pipeline;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Stages(*p), "packbits<scale<bitmap");  // no matrix: no dither filter
  Bytes buffer(static_cast<size_t>(p->GetMaxRowBytes()));
  std::string sent;
  int lines = 0;
  // Sendings still due for the row in the buffer. The buffer may be filled again only when this is
  // 0, because a repeated row is sent from the same bytes.
  uint8_t pending = 0;
  GRowInfo row;
  while (lines < 3) {
    if (pending == 0) {
      const std::optional<GRowInfo> next = p->NextRow(buffer.data());
      ASSERT_TRUE(next.has_value());
      row = *next;
      pending = row.repeat;
    }
    sent += XLHex(Bytes(buffer.begin(), buffer.begin() + row.length)) + " | ";
    lines += row.covered;
    --pending;
  }
  // In PackBits a control byte FF stands for two copies of the next byte, so FF 11 FF 22 decodes
  // to 11 11 22 22, the first source row at double width.
  EXPECT_EQ(sent, "FF 11 FF 22 | FF 11 FF 22 | FF 33 FF 44 | ");
}

}  // namespace
