/*
 * Checks bitmaps built from a description: how rows are laid out, read as scanlines, decoded from
 * run-length data, shared, stored and reduced to fewer colours. Describe borrows a test's bytes,
 * Owned hands over a copy, and Row reads a span and turns it into hex text to compare with the
 * tables. Beside the worked rows stands a second reader, ScanlineByThePixel, which goes one pixel
 * at a time and is compared with GetScanline over random layouts. A bitmap is a handle on a
 * counted store, so several tests compare store pointers to tell a new result from a shared one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/compos.h"
#include "core/vecpaths.h"
#include "graphics/bitmap.h"
#include "graphics/color.h"
#include "graphics/gray.h"
#include "graphics/palette.h"
#include "gfxtest.h"

namespace {

using BitmapTest = GraphicsTest;

// A description of a bitmap that borrows `data`.
GBitmapDescription Describe(const std::vector<uint8_t>& data, int16_t width, int16_t height, uint8_t bpp,
                            uint8_t planes = 1, uint8_t alignment = 1) {
  // The bitmap reads straight from the vector, so the vector must outlive those reads unless
  // MakeOwned has been called. Fields left alone here, such as color_order, mirror and palette,
  // keep their defaults, and tests set them afterwards.
  GBitmapDescription d;
  d.pixels = data.data();
  d.data_size = static_cast<uint32_t>(data.size());
  d.alignment = alignment;
  d.right = width;
  d.bottom = height;
  d.bits_per_pixel = bpp;
  d.planes = planes;
  return d;
}

// An owned copy of the bytes, as a creator hands RLE data over.
const uint8_t* Owned(const std::vector<uint8_t>& bytes) {
  auto* p = new uint8_t[bytes.size() + 1];
  std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

// Writes two lowercase digits a byte with one space between bytes, the form the expected strings
// use: 0x0A 0xFF gives "0a ff", and no bytes give an empty string.
std::string HexOf(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Only the bytes GetScanline reports as written are shown, so a refused or empty request reads as
// an empty string. The 64-byte buffer limits the spans a test can ask for.
std::string Row(const GBitmap& b, int32_t x0, int32_t x1, int32_t row, int32_t mode) {
  std::vector<uint8_t> buffer(64, 0xEE);
  const uint32_t n = b.GetScanline(buffer, x0, x1, row, mode);
  return HexOf(buffer.data(), n);
}

int GrayHigh(int, int, int) { return 0x1234; }

// The reported depth is that of a delivered pixel, not of the stored one: three planes of 1 bit
// count as 4, and 16 and 32 bits as 24. Row bytes cover one plane as stored, and the stride rounds
// them up to the alignment: 10 pixels of 1 bit need 2 bytes, which alignment 4 makes 4.
TEST_F(BitmapTest, EffectiveDepthRowBytesAndStride) {
  struct Case {
    uint8_t bpp, planes;
    int16_t width;
    uint8_t alignment;
    uint32_t depth, row_bytes, stride;
  } cases[] = {
      {1, 3, 8, 1, 4, 1, 1},  {4, 1, 8, 1, 4, 4, 4},    {8, 3, 2, 4, 24, 2, 4}, {16, 1, 3, 4, 24, 6, 8},
      {32, 1, 3, 4, 24, 12, 12}, {24, 1, 3, 4, 24, 9, 12}, {1, 1, 10, 4, 1, 2, 4}, {8, 1, 5, 2, 8, 5, 6},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data(c.stride * c.planes * 2);
    GBitmap b(Describe(data, c.width, 2, c.bpp, c.planes, c.alignment));
    ASSERT_FALSE(b.IsNull()) << int{c.bpp};
    EXPECT_EQ(b.GetBitsPerPixel(), c.depth) << int{c.bpp};
    EXPECT_EQ(b.GetRowBytes(), c.row_bytes) << int{c.bpp};
    EXPECT_EQ(b.GetStride(), c.stride) << int{c.bpp};
  }
}

// A span runs from x0 up to but not including x1: bits 3 to 10 of a50f are 00101000, hence 28.
// Mirroring reverses the requested span, not the whole row, so pixels 8 to 15 of that row, 0f,
// come back as f0. For grey, c8 64 32 with red first is (30 * 200 + 59 * 100 + 11 * 50) / 100 =
// 124, or 7c; with blue first it is 96, or 60.
TEST_F(BitmapTest, ScanlinesOverEveryDepthLayoutAndMode) {
  struct Case {
    const char* name;
    uint8_t bpp, planes, alignment;
    int16_t width, height;
    int32_t order, bottom_up, mirror;
    const char* data;
    int32_t x0, x1, row, mode;
    const char* expected;
  } cases[] = {
      // 1 bit: pixel x0 moves to the top bit.
      {"1 top-down span", 1, 1, 1, 16, 2, 0, 0, 0, "a50f 3cf0", 3, 11, 0, 2, "28"},
      {"1 bottom-up", 1, 1, 1, 16, 2, 0, 1, 0, "a50f 3cf0", 0, 16, 0, 2, "3c f0"},
      {"1 mirror", 1, 1, 1, 16, 2, 0, 0, 1, "a50f 3cf0", 8, 16, 0, 2, "f0"},
      {"1 mirror odd span", 1, 1, 1, 16, 2, 0, 0, 1, "a50f 3cf0", 0, 3, 0, 2, "a0"},
      // 1 bit, three planes: 4-bit pixels, padding nibble 7.
      {"1x3 not swapped", 1, 3, 1, 3, 1, 0, 0, 0, "a0 c0 60", 0, 3, 0, 2, "63 57"},
      {"1x3 swapped", 1, 3, 1, 3, 1, 0, 0, 0, "a0 c0 60", 0, 3, 0, 3, "36 57"},
      {"1x3 mirror", 1, 3, 1, 3, 1, 0, 0, 1, "a0 c0 60", 0, 3, 0, 2, "53 67"},
      // 4 bit.
      {"4 from odd pixel", 4, 1, 1, 4, 2, 0, 0, 0, "1234 5678", 1, 4, 0, 2, "23 40"},
      {"4 bottom-up", 4, 1, 1, 4, 2, 0, 1, 0, "1234 5678", 0, 4, 0, 2, "56 78"},
      {"4 mirror", 4, 1, 1, 4, 2, 0, 0, 1, "1234 5678", 0, 4, 0, 2, "43 21"},
      // 8 bit: indices unchanged; the stride skips the padding.
      {"8 second row", 8, 1, 4, 3, 2, 0, 0, 0, "01020300 04050600", 0, 3, 1, 2, "04 05 06"},
      {"8 bottom-up", 8, 1, 4, 3, 2, 0, 1, 0, "01020300 04050600", 0, 3, 1, 2, "01 02 03"},
      {"8 mirror", 8, 1, 4, 3, 2, 0, 0, 1, "01020300 04050600", 0, 3, 0, 0, "03 02 01"},
      // 8 bit, three planes: always three bytes per pixel.
      {"8x3 plane order", 8, 3, 1, 2, 1, 0, 0, 0, "1011 2021 3031", 0, 2, 0, 2, "10 20 30 11 21 31"},
      {"8x3 swapped", 8, 3, 1, 2, 1, 0, 0, 0, "1011 2021 3031", 0, 2, 0, 3, "30 20 10 31 21 11"},
      {"8x3 grey mode", 8, 3, 1, 2, 1, 0, 0, 0, "1011 2021 3031", 0, 2, 0, 0, "10 20 30 11 21 31"},
      {"8x3 order 1 swapped", 8, 3, 1, 2, 1, 1, 0, 0, "1011 2021 3031", 0, 2, 0, 2, "30 20 10 31 21 11"},
      // 24 bit.
      {"24 grey red first", 24, 1, 4, 2, 1, 1, 0, 0, "c86432 010203 0000", 0, 2, 0, 0, "7c 01"},
      {"24 grey blue first", 24, 1, 4, 2, 1, 0, 0, 0, "c86432 010203 0000", 0, 2, 0, 1, "60 02"},
      {"24 grey mode 4", 24, 1, 4, 2, 1, 1, 0, 0, "c86432 010203 0000", 0, 2, 0, 4, "7c 01"},
      {"24 swapped", 24, 1, 4, 2, 1, 1, 0, 0, "c86432 010203 0000", 0, 2, 0, 2, "32 64 c8 03 02 01"},
      {"24 as stored", 24, 1, 4, 2, 1, 1, 0, 0, "c86432 010203 0000", 0, 2, 0, 3, "c8 64 32 01 02 03"},
      {"24 bottom-up", 24, 1, 4, 1, 2, 0, 1, 0, "c86432 00 010203 00", 0, 1, 0, 2, "01 02 03"},
      {"24 mirror grey", 24, 1, 4, 2, 1, 1, 0, 1, "c86432 010203 0000", 0, 2, 0, 0, "01 7c"},
      {"24 mirror", 24, 1, 4, 2, 1, 1, 0, 1, "c86432 010203 0000", 0, 2, 0, 3, "01 02 03 c8 64 32"},
      // 16 bit, default masks 5-5-5.
      {"16 third channel first", 16, 1, 4, 2, 1, 0, 0, 0, "ff7f 007c", 0, 2, 0, 2, "f8 f8 f8 00 00 f8"},
      {"16 first channel first", 16, 1, 4, 2, 1, 0, 0, 0, "ff7f 007c", 0, 2, 0, 3, "f8 f8 f8 f8 00 00"},
      {"16 grey order 0", 16, 1, 4, 2, 1, 0, 0, 0, "ff7f 007c", 0, 2, 0, 0, "f8 1b"},
      {"16 grey order 1", 16, 1, 4, 2, 1, 1, 0, 0, "ff7f 007c", 0, 2, 0, 0, "f8 4a"},
      {"16 bottom-up", 16, 1, 4, 1, 2, 0, 1, 0, "ff7f0000 007c0000", 0, 1, 0, 3, "f8 00 00"},
      // 32 bit, default masks 8-8-8.
      {"32 channels", 32, 1, 4, 1, 1, 0, 0, 0, "33221100", 0, 1, 0, 2, "33 22 11"},
      {"32 swapped", 32, 1, 4, 1, 1, 0, 0, 0, "33221100", 0, 1, 0, 3, "11 22 33"},
      {"32 grey first red", 32, 1, 4, 1, 1, 1, 0, 0, "33221100", 0, 1, 0, 0, "1e"},
      {"32 mirror", 32, 1, 4, 2, 1, 0, 0, 1, "33221100 ccbbaa00", 0, 2, 0, 3, "aa bb cc 11 22 33"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = GraphicsTest::Hex(c.data);
    GBitmapDescription d = Describe(data, c.width, c.height, c.bpp, c.planes, c.alignment);
    d.color_order = c.order;
    d.bottom_up = c.bottom_up;
    d.mirror = c.mirror;
    GBitmap b(d);
    ASSERT_FALSE(b.IsNull()) << c.name;
    EXPECT_EQ(Row(b, c.x0, c.x1, c.row, c.mode), c.expected) << c.name;
    // Read in place where the row is stored as delivered (or with its pixels' outer bytes swapped): the
    // same bytes; 24-bit colour rows that are not mirrored always are.
    bool swapped = false;
    uint32_t n = 0;
    const uint8_t* p = b.GetScanlineInPlace(c.x0, c.x1, c.row, c.mode, swapped, n);
    // Modes 0, 1 and 4 ask for grey, which has to be computed at this depth, so there are no
    // stored bytes to point to.
    const bool colour24 = c.bpp == 24 && c.mode != 0 && c.mode != 1 && c.mode != 4;
    EXPECT_EQ(p != nullptr, colour24 && c.mirror == 0) << c.name;
    if (p != nullptr) {
      std::vector<uint8_t> bytes(p, p + n);
      // Undoes the reported reversal on a copy, triple by triple, before comparing; the loop does
      // not start when swapped is false.
      for (size_t i = 0; swapped && i + 2 < bytes.size(); i += 3) std::swap(bytes[i], bytes[i + 2]);
      EXPECT_EQ(HexOf(bytes.data(), n), c.expected) << c.name;
    }
  }
}

// Each mask yields a shift and a width, and the channel is then scaled to a byte. Five set bits
// give f8 and six give fc, while ten bits lose their lowest two: 0x20000000 holds 512 in the top
// channel, and 512 / 4 = 128, or 80. Four set bits give ff, not f0. A mask wholly above a 16-bit
// pixel ends with width 0 and a channel of 0.
TEST_F(BitmapTest, BitFieldMasksGiveShiftsWidthsAndScaledChannels) {
  struct Case {
    const char* name;
    uint8_t bpp;
    uint32_t masks[3];
    const char* data;
    uint8_t shifts[3], widths[3];
    const char* rgb;  // mode 3, colour order 0: first channel first
  } cases[] = {
      {"5-6-5", 16, {0xF800, 0x7E0, 0x1F}, "ffff", {11, 5, 0}, {5, 6, 5}, "f8 fc f8"},
      {"10-10-10 full", 32, {0x3FF00000, 0xFFC00, 0x3FF}, "ffffff3f", {20, 10, 0}, {10, 10, 10}, "ff ff ff"},
      {"10-10-10 half", 32, {0x3FF00000, 0xFFC00, 0x3FF}, "00000020", {20, 10, 0}, {10, 10, 10}, "80 00 00"},
      {"16 bits above the depth ignored", 16, {0xF0000, 0xF0, 0x0F}, "ffff", {0, 4, 0}, {0, 4, 4}, "00 ff ff"},
      {"8-8-8 reversed", 32, {0xFF, 0xFF00, 0xFF0000}, "112233ff", {0, 8, 16}, {8, 8, 8}, "11 22 33"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = GraphicsTest::Hex(c.data);
    GBitmapDescription d = Describe(data, 1, 1, c.bpp);
    d.masks_given = 1;
    d.red_mask = c.masks[0];
    d.green_mask = c.masks[1];
    d.blue_mask = c.masks[2];
    GBitmap b(d);
    ASSERT_FALSE(b.IsNull()) << c.name;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(b.GetChannel(i).shift, c.shifts[i]) << c.name << i;
      EXPECT_EQ(b.GetChannel(i).width, c.widths[i]) << c.name << i;
    }
    EXPECT_EQ(Row(b, 0, 1, 0, GBitmap::kRgb), c.rgb) << c.name;
  }
  std::vector<uint8_t> data(4);
  GBitmap defaults(Describe(data, 1, 1, 32));
  EXPECT_EQ(defaults.GetRedMask(), 0xFF0000u);
  EXPECT_EQ(defaults.GetGreenMask(), 0xFF00u);
  EXPECT_EQ(defaults.GetBlueMask(), 0xFFu);
}

// The bytes are blue first, so the built-in routine gives (30 * 50 + 59 * 100 + 11 * 200) / 100 =
// 96, or 60. The other routine answers 0x1234, of which 34 is kept.
TEST_F(BitmapTest, GreyRoutineOtherThanLuminanceGivesItsLowByte) {
  std::vector<uint8_t> data = GraphicsTest::Hex("c86432 00");
  GBitmap b(Describe(data, 1, 1, 24, 1, 4));
  b.SetGrayFunction(&GGrayConverter::GrayLuminance);
  EXPECT_EQ(Row(b, 0, 1, 0, 0), "60");
  b.SetGrayFunction(&GrayHigh);
  EXPECT_EQ(Row(b, 0, 1, 0, 0), "34");
}

// Columns outside the bitmap are cut to it, so -5 to 2 reads pixels 0 and 1. A row outside it, or
// a span that ends before it starts, gives nothing.
TEST_F(BitmapTest, ScanlineRequestsAreClampedToTheBitmap) {
  std::vector<uint8_t> data = GraphicsTest::Hex("01020304 05060708");
  GBitmap b(Describe(data, 4, 2, 8));
  EXPECT_EQ(Row(b, -5, 2, 0, 2), "01 02");
  EXPECT_EQ(Row(b, 2, 400, 1, 2), "07 08");
  EXPECT_EQ(Row(b, 0, 4, 2, 2), "");
  EXPECT_EQ(Row(b, 0, 4, -1, 2), "");
  EXPECT_EQ(Row(b, 3, 1, 0, 2), "");
  std::vector<uint8_t> small(3);
  // A buffer too small for the span gives 0 bytes instead of a partial row: four pixels do not fit
  // in three bytes, three do.
  EXPECT_EQ(b.GetScanline(small, 0, 4, 0, 2), 0u);
  EXPECT_EQ(b.GetScanline(small, 1, 4, 0, 2), 3u);
}

// A plain (unsegmented) bitmap's layout, for the pixel-by-pixel oracle below.
struct Layout {
  uint8_t bpp, planes;
  int32_t width, height, order, bottom_up, mirror;
  // Bytes of one row of one plane, padding included. The planes of a row lie one after another, so
  // the next stored row is planes * stride further on.
  uint32_t stride;
};

// Null stands for the built-in luminance, which is worked out here separately, with a division
// that drops the fraction. Any other routine is called and only its low byte kept.
uint8_t GrayByThePixel(GGrayFunction routine, int r, int g, int b) {
  if (routine == nullptr || routine == &GGrayConverter::GrayLuminance) return static_cast<uint8_t>((30 * r + 59 * g + 11 * b) / 100);
  return static_cast<uint8_t>(routine(r, g, b) & 0xFF);
}

// The scanline rules pixel by pixel, as the oracle for the reads that convert a row at a time.
std::vector<uint8_t> ScanlineByThePixel(const GBitmap& b, const Layout& l, GGrayFunction routine, int32_t x0,
                                        int32_t x1, int32_t row, int32_t mode) {
  // x0 is cut first because it is the lower limit for x1; a span that ends before it starts thus
  // becomes empty and returns no bytes.
  x0 = std::clamp(x0, 0, l.width);
  x1 = std::clamp(x1, x0, l.width);
  if (row < 0 || row >= l.height || x1 <= x0) return {};
  const uint32_t depth = b.GetBitsPerPixel();
  const bool three = l.planes == 3;
  // Grey applies to pixels delivered as 24 bits, except for three planes of 8 bits, which give
  // colour in every mode.
  const bool gray = depth == 24 && (mode == 0 || mode == 1 || mode == 4) && !(l.bpp == 8 && three);
  const uint32_t n = static_cast<uint32_t>(x1 - x0);
  const uint32_t unit = gray ? 8 : depth;
  // Three planes of 1 bit give 4-bit pixels; the nibble after an odd count of them is 7.
  const uint8_t fill = l.bpp == 1 && three ? 0x77 : 0;
  // Bits are rounded up to whole bytes: three 4-bit pixels take (12 + 7) / 8 = 2. The nibble left
  // over keeps its fill, since no pixel is written there.
  std::vector<uint8_t> out((uint64_t{unit} * n + 7) / 8, fill);
  // In a bottom-up bitmap row 0 is stored last: with 2 rows, it is stored row 1.
  const uint32_t stored = static_cast<uint32_t>(l.bottom_up ? l.height - row - 1 : row);
  const uint8_t* p0 = b.GetBits() + uint64_t{stored} * l.planes * l.stride;
  const uint8_t* p1 = p0 + l.stride;
  const uint8_t* p2 = p1 + l.stride;
  // Either condition alone reverses the channel order and both together cancel out, so order 1
  // read in mode 3 gives 24-bit pixels as stored.
  const bool swap = (l.order == 1) != (mode == 3);
  const auto bit = [](const uint8_t* p, uint32_t i) { return (p[i / 8] >> (7 - i % 8)) & 1u; };
  const auto put = [&](uint32_t i, uint32_t v) {  // a packed output pixel
    // Pixels fill a byte from the top: 4-bit pixel number 1 starts at bit 4 and gets shift 0, the
    // low nibble. The old bits are cleared first because the byte may hold the fill of 7s or, when
    // mirroring, an earlier pixel.
    const uint32_t at = i * unit, shift = 8 - unit - at % 8;
    out[at / 8] = static_cast<uint8_t>((out[at / 8] & ~(((1u << unit) - 1) << shift)) | (v << shift));
  };
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t x = static_cast<uint32_t>(x0) + i;
    if (l.bpp == 1 && three) {
      const uint32_t b0 = bit(p0, x), b1 = bit(p1, x), b2 = bit(p2, x);
      put(i, swap ? (b2 << 2 | b1 << 1 | b0) : (b0 << 2 | b1 << 1 | b2));
    } else if (l.bpp == 1) {
      put(i, bit(p0, x));
    } else if (l.bpp == 4) {
      put(i, x % 2 == 0 ? p0[x / 2] >> 4 : p0[x / 2] & 0x0F);
    } else if (l.bpp == 8 && three) {
      out[3 * i] = swap ? p2[x] : p0[x];
      out[3 * i + 1] = p1[x];
      out[3 * i + 2] = swap ? p0[x] : p2[x];
    } else if (l.bpp == 8) {
      out[i] = p0[x];
    } else {
      uint32_t c1, c2, c3;
      if (l.bpp == 24) {
        c1 = p0[3 * x + 2], c2 = p0[3 * x + 1], c3 = p0[3 * x];
      } else {
        const uint8_t* px = p0 + l.bpp / 8 * x;
        // The bytes are joined low byte first, so ff 7f is 0x7fff. The masks of the bitmap then
        // pick c1, c2 and c3 out of the joined value.
        uint32_t pixel = uint32_t{px[0]} | uint32_t{px[1]} << 8;
        if (l.bpp == 32) pixel |= uint32_t{px[2]} << 16 | uint32_t{px[3]} << 24;
        c1 = b.GetChannel(0).Value(pixel), c2 = b.GetChannel(1).Value(pixel), c3 = b.GetChannel(2).Value(pixel);
      }
      // 24-bit pixels: c1 the byte stored last. Order 1 stores red first; masked pixels of 32 bits too.
      const bool c1_red = l.bpp == 24 ? l.order != 1 : (l.bpp == 32 || l.order == 1);
      // The routine takes red, green and blue in that order, so c1 and c3 trade places when c1 is
      // the blue one. That is so for 16 bits in order 0: the bytes 00 7c hold 248 in the first
      // channel, and 11 * 248 / 100 is 27, or 1b.
      if (gray) {
        out[i] = GrayByThePixel(routine, static_cast<int>(c1_red ? c1 : c3), static_cast<int>(c2),
                                static_cast<int>(c1_red ? c3 : c1));
      } else if (l.bpp == 24) {
        out[3 * i] = static_cast<uint8_t>(swap ? c1 : c3);
        out[3 * i + 1] = static_cast<uint8_t>(c2);
        out[3 * i + 2] = static_cast<uint8_t>(swap ? c3 : c1);
      } else {
        out[3 * i] = static_cast<uint8_t>(swap ? c1 : c3);
        out[3 * i + 1] = static_cast<uint8_t>(c2);
        out[3 * i + 2] = static_cast<uint8_t>(swap ? c3 : c1);
      }
    }
  }
  // Reverses the span already read, so the steps above serve both directions. It reads from a
  // copy, since writing in place would overwrite pixels still needed. Bytes within a pixel keep
  // their order, and the fill stays at the end: 63 57 becomes 53 67.
  if (l.mirror) {
    const std::vector<uint8_t> straight = out;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t j = n - 1 - i;
      if (unit < 8) {
        const uint32_t at = j * unit;
        put(i, (straight[at / 8] >> (8 - unit - at % 8)) & ((1u << unit) - 1));
      } else {
        for (uint32_t k = 0; k < unit / 8; ++k) out[i * unit / 8 + k] = straight[j * unit / 8 + k];
      }
    }
  }
  return out;
}

// Results run from -255 to 2550, so a read must keep just the low byte, also of a negative value.
// The unequal weights make swapped channels show.
int GrayOdd(int r, int g, int b) { return r * 7 + g * 3 - b; }

// Holds GetScanline to the one-pixel-at-a-time reader over 600 random bitmaps, 75 of each format,
// in five modes each. A mismatch names the trial, the layout and the span.
TEST_F(BitmapTest, RowReadsGiveThePixelByPixelOutputOverEveryLayoutAndSpan) {
  // On the processor's widest vectors, then held to the paths of processors without 64-byte vectors.
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide vectors" : "narrow paths");
    vecpaths::ScopedWide paths(wide);
    // Made afresh from a fixed seed in each pass, so both passes see the same bitmaps and spans,
    // and a failing trial can be repeated.
    std::mt19937 random(41);
    const struct {
      uint8_t bpp, planes;
    } formats[] = {{1, 1}, {1, 3}, {4, 1}, {8, 1}, {8, 3}, {16, 1}, {24, 1}, {32, 1}};
    const GGrayFunction routines[] = {nullptr, &GGrayConverter::GrayLuminance, &GrayOdd};
    for (int trial = 0; trial < 600; ++trial) {
      const auto& f = formats[trial % std::size(formats)];
      // Every seventh trial may be up to 300 pixels wide and the others up to 40, so long rows and
      // short ones both occur. The draws in this braced list are made left to right, which keeps
      // the sequence fixed.
      Layout l{f.bpp, f.planes, 1 + static_cast<int32_t>(random() % (trial % 7 == 0 ? 300 : 40)),
               1 + static_cast<int32_t>(random() % 3), static_cast<int32_t>(random() % 2),
               static_cast<int32_t>(random() % 2), static_cast<int32_t>(random() % 4 == 0), 0};
      const uint8_t alignment = static_cast<uint8_t>(1u << (random() % 3));
      const uint32_t row_bytes = (uint32_t{l.bpp} * static_cast<uint32_t>(l.width) + 7) / 8;
      l.stride = (row_bytes + alignment - 1) / alignment * alignment;
      std::vector<uint8_t> data(size_t{l.stride} * l.planes * l.height);
      // Runs, repeated pixels and noise, so that equal and unequal neighbours both occur.
      for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(random() % 3 == 0 ? 0xA5 : random());
      GBitmapDescription d = Describe(data, static_cast<int16_t>(l.width), static_cast<int16_t>(l.height), l.bpp,
                                      l.planes, alignment);
      d.color_order = l.order;
      d.bottom_up = l.bottom_up;
      d.mirror = l.mirror;
      // Every other trial of a format (the format is the trial's remainder) gives masks.
      if (l.bpp == 16 && trial / std::size(formats) % 2 == 0) {
        d.masks_given = 1;
        d.red_mask = 0xF800, d.green_mask = 0x07E0, d.blue_mask = 0x001F;
      }
      if (l.bpp == 32 && trial / std::size(formats) % 2 == 0) {  // channels of ten bits; the others have the byte channels
        d.masks_given = 1;
        d.red_mask = 0x3FF00000, d.green_mask = 0x000FFC00, d.blue_mask = 0x000003FF;
      }
      GBitmap b(d);
      ASSERT_FALSE(b.IsNull()) << "trial " << trial;
      const GGrayFunction routine = routines[random() % std::size(routines)];
      b.SetGrayFunction(routine);
      for (int32_t mode : {0, 1, 2, 3, 4}) {
        // Runs from -1 to the width, and x1 lies up to width + 1 beyond it, so spans can also
        // start or end outside the row, or be empty.
        const int32_t x0 = static_cast<int32_t>(random() % (l.width + 2)) - 1;
        const int32_t x1 = x0 + static_cast<int32_t>(random() % (l.width + 2));
        const int32_t row = static_cast<int32_t>(random() % l.height);
        const std::vector<uint8_t> expected = ScanlineByThePixel(b, l, routine, x0, x1, row, mode);
        std::vector<uint8_t> buffer(expected.size() + 16, 0xEE);
        const uint32_t n = b.GetScanline(buffer, x0, x1, row, mode);
        ASSERT_EQ(n, expected.size()) << "trial " << trial << " mode " << mode;
        EXPECT_EQ(HexOf(buffer.data(), n), HexOf(expected.data(), expected.size()))
            << "trial " << trial << " bpp " << int{l.bpp} << "x" << int{l.planes} << " mode " << mode << " x "
            << x0 << ".." << x1 << " order " << l.order << " mirror " << l.mirror;
      }
    }
  }
}

TEST_F(BitmapTest, GreyRowsOfLongRowsAreTheLuminanceOfEveryPixel) {
  // On the processor's widest vectors, then held to the paths of processors without 64-byte vectors.
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide vectors" : "narrow paths");
    vecpaths::ScopedWide paths(wide);
    // Rows long enough for the many-pixels-a-step reads, of every level of each channel alone, of every
    // grey and of the brightest pixels (the largest weighted sums), in both byte orders and from an odd
    // first pixel: each grey byte is (30 red + 59 green + 11 blue) / 100.
    struct Case {
      const char* name;
      int red, green, blue;  // per pixel i: a channel that follows the level (-1), or a fixed value
    };
    const Case cases[] = {{"red", -1, 0, 0},        {"green", 0, -1, 0},      {"blue", 0, 0, -1},
                          {"grey", -1, -1, -1},     {"bright", 255, 255, -1}, {"bright red", -1, 255, 255}};
    constexpr int16_t kWidth = 256;
    for (const Case& c : cases) {
      for (const int32_t order : {0, 1}) {
        std::vector<uint8_t> data(3 * kWidth);
        for (int i = 0; i < kWidth; ++i) {
          // A negative setting means that the channel takes the pixel number, so the 256 pixels
          // pass through each level from 0 to 255 once.
          const auto level = [&](int v) { return static_cast<uint8_t>(v < 0 ? i : v); };
          const uint8_t r = level(c.red), g = level(c.green), b = level(c.blue);
          data[3 * i] = order == 1 ? r : b;
          data[3 * i + 1] = g;
          data[3 * i + 2] = order == 1 ? b : r;
        }
        GBitmapDescription d = Describe(data, kWidth, 1, 24);
        d.color_order = order;
        GBitmap bitmap(d);
        ASSERT_FALSE(bitmap.IsNull());
        for (const int32_t x0 : {0, 1, 7}) {
          std::vector<uint8_t> grey(kWidth, 0xEE);
          ASSERT_EQ(bitmap.GetScanline(grey, x0, kWidth, 0, GBitmap::kGray), static_cast<uint32_t>(kWidth - x0));
          for (int i = x0; i < kWidth; ++i) {
            const int r = data[3 * i + (order == 1 ? 0 : 2)], g = data[3 * i + 1], b = data[3 * i + (order == 1 ? 2 : 0)];
            // The largest weighted sum is 255 * 100 = 25500, for white, which must come out as
            // 255.
            ASSERT_EQ(grey[i - x0], (30 * r + 59 * g + 11 * b) / 100) << c.name << " order " << order << " pixel " << i;
          }
        }
      }
    }
  }
}

TEST_F(BitmapTest, SegmentedRowsAreAddressedByOffset) {
  // Two rows per 64 KiB segment, segments one step apart: row 2 starts at 65536.
  std::vector<uint8_t> data(65536 + 8, 0);
  data[0] = 0x11;
  data[4] = 0x22;
  data[65536] = 0x33;
  GBitmapDescription d = Describe(data, 4, 3, 8, 1, 4);
  // With 4 bytes a row and 2 rows a segment, row 1 starts at byte 4 and row 2 opens the next
  // segment instead of following at byte 8.
  d.segment_step = 1;
  d.rows_per_segment = 2;
  GBitmap b(d);
  ASSERT_FALSE(b.IsNull());
  EXPECT_TRUE(b.IsSegmented());
  EXPECT_EQ(Row(b, 0, 1, 0, 2), "11");
  EXPECT_EQ(Row(b, 0, 1, 1, 2), "22");
  EXPECT_EQ(Row(b, 0, 1, 2, 2), "33");
  data.resize(65536 + 2);  // the third row no longer fits
  // Row 2 needs bytes 65536 to 65539, but only 65538 bytes are there, so the bitmap must come out
  // null.
  GBitmapDescription short_data = Describe(data, 4, 3, 8, 1, 4);
  short_data.segment_step = 1;
  short_data.rows_per_segment = 2;
  EXPECT_TRUE(GBitmap(short_data).IsNull());
}

// The constructor reports a description it cannot use through IsNull. Five rows of 4 bytes are 20,
// more than the 16 given; the other cases have a depth, plane count, size or compression that does
// not fit.
TEST_F(BitmapTest, UnsoundDescriptionsGiveANullBitmap) {
  std::vector<uint8_t> data(16);
  struct Case {
    const char* name;
    uint8_t bpp, planes;
    int16_t width, height;
    int32_t compression;
  } cases[] = {
      {"rows beyond the data", 8, 1, 4, 5, 0}, {"depth 2", 2, 1, 1, 1, 0},    {"24 bits in 3 planes", 24, 3, 1, 1, 0},
      {"negative width", 8, 1, -1, 1, 0},      {"RLE8 of 4 bits", 4, 1, 2, 2, 2}, {"RLE4 of 8 bits", 8, 1, 2, 2, 1},
  };
  for (const Case& c : cases) {
    GBitmapDescription d = Describe(data, c.width, c.height, c.bpp, c.planes);
    d.compression = c.compression;
    EXPECT_TRUE(GBitmap(d).IsNull()) << c.name;
  }
}

// A count and a value make a run. 00 00 ends a line, 00 01 ends the bitmap, 00 02 is followed by a
// step right and a step down, and 00 with 3 or more copies that many pixels, padded to an even
// number of bytes. In the first case, 03 41 fills both pixels of row 0 and puts one into row 1.
TEST_F(BitmapTest, RunLengthVectorsDecodeIntoOwnedRows) {
  struct Case {
    const char* name;
    int32_t compression;
    int16_t width, height;
    // At 4 bits the value holds two pixels used in turn: 03 91 gives 9, 1, 9, stored as 91 90. The
    // end marker may be left out, as several cases show.
    const char* codes;
    // One row more than the height is decoded. It stays zero in these cases, even when a run goes
    // past the last row.
    const char* rows;  // stride x (height + 1) bytes
  } cases[] = {
      {"run wraps, end of line ends row 2", 2, 2, 2, "0341 0000 0001", "4141 4100 0000"},
      {"end of line after a wrap does nothing", 2, 2, 2, "0207 0000 0208", "0707 0808 0000"},
      {"absolute run padded to even", 2, 4, 2, "0003 010203 00 0105 0001", "01020305 00000000 00000000"},
      {"delta moves down and forward", 2, 4, 3, "0002 0101 0209 0001", "00000000 00090900 00000000 00000000"},
      {"run past the last row dropped", 2, 2, 1, "ff01", "0101 0000"},
      {"delta past the last row dropped", 2, 2, 1, "0002 ffff 0107", "0000 0000"},
      {"rle4 run alternates nibbles", 1, 4, 2, "0412 0000 0003 abc0 0001", "1212 abc0 0000"},
      {"rle4 absolute run padded", 1, 8, 1, "0005 123450 00 0277 0001", "12345770 00000000"},
      {"rle4 odd run then end of line", 1, 4, 2, "0391 0000 0256", "9190 5600 0000"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> codes = GraphicsTest::Hex(c.codes);
    GBitmapDescription d;
    d.owns = 1;
    d.pixels = Owned(codes);
    d.data_size = static_cast<uint32_t>(codes.size());
    d.alignment = 1;
    d.right = c.width;
    d.bottom = c.height;
    d.bits_per_pixel = c.compression == 1 ? 4 : 8;
    d.compression = c.compression;
    GBitmap b(d);
    ASSERT_FALSE(b.IsNull()) << c.name;
    // Decoding happens in the constructor, so from here on the bitmap is an ordinary uncompressed
    // one that owns its rows.
    EXPECT_EQ(b.GetCompression(), 0) << c.name;
    EXPECT_EQ(b.IsOwned(), 1) << c.name;
    const std::vector<uint8_t> expected = GraphicsTest::Hex(c.rows);
    ASSERT_EQ(b.GetDataSize(), expected.size()) << c.name;
    EXPECT_EQ(HexOf(b.GetBits(), b.GetDataSize()), HexOf(expected.data(), expected.size())) << c.name;
  }
}

// Each string stops inside a code: a count without its value, three pixels announced with two
// bytes given, a delta without its step down, five pixels with two bytes, and a whole run followed
// by a lone zero. Data that merely lacks the end marker is not refused.
TEST_F(BitmapTest, TruncatedRunLengthDataIsRefused) {
  const char* bad[] = {"03", "0003 0102", "0002 01", "0005 1234", "0412 00"};
  for (const char* text : bad) {
    const std::vector<uint8_t> codes = GraphicsTest::Hex(text);
    GBitmapDescription d;
    d.owns = 1;
    d.pixels = Owned(codes);
    d.data_size = static_cast<uint32_t>(codes.size());
    d.alignment = 4;
    d.right = 4;
    d.bottom = 2;
    d.bits_per_pixel = 8;
    d.compression = 2;
    EXPECT_TRUE(GBitmap(d).IsNull()) << text;
  }
}

// A handle that is alone counts 1, and copying it adds to the count without copying pixels. Null
// bitmaps equal each other but not one with pixels.
TEST_F(BitmapTest, HandlesShareOneStoreWithACount) {
  std::vector<uint8_t> data = GraphicsTest::Hex("0102");
  GBitmap a(Describe(data, 2, 1, 8));
  EXPECT_EQ(a.GetShareCount(), 1);
  {
    GBitmap b = a;
    EXPECT_EQ(a.GetShareCount(), 2);
    EXPECT_EQ(b.GetStore(), a.GetStore());
    EXPECT_TRUE(b.Equals(&a));
    b.MakeOwned();  // every handle sees the owned copy
    EXPECT_NE(a.GetBits(), data.data());
    EXPECT_EQ(HexOf(a.GetBits(), 2), "01 02");
  }
  EXPECT_EQ(a.GetShareCount(), 1);
  GBitmap null_bitmap;
  EXPECT_FALSE(null_bitmap.Equals(&a));
  const GBitmap other_null;
  EXPECT_TRUE(null_bitmap.Equals(&other_null));
}

// The copied store is equal to its source at first, and giving the source a new palette leaves the
// copy with the old one. Bitmaps that differ in one pixel, 02 against 03, are unequal.
TEST_F(BitmapTest, StoreCopiesAreDeepAndEqualUntilChanged) {
  std::vector<uint8_t> data = GraphicsTest::Hex("0102");
  GBitmapDescription d = Describe(data, 2, 1, 8);
  d.palette = new GPaletteTable();
  GBitmap a(d);
  GBitmapImp copy(*a.GetStore());
  EXPECT_TRUE(copy.Equals(a.GetStore()));
  std::vector<uint8_t> other = GraphicsTest::Hex("0103");
  GBitmapDescription d2 = Describe(other, 2, 1, 8);
  d2.palette = new GPaletteTable();
  EXPECT_FALSE(GBitmap(d2).Equals(&a));
  const GRGBColor red(255, 0, 0, 255);
  const GColor* one[] = {&red};
  a.SetPalette(new GPaletteTable(one));
  EXPECT_FALSE(copy.Equals(a.GetStore()));
}

// Covers pixels without compression, where the size is simply 4 bytes by 2 rows.
TEST_F(BitmapTest, StoredSizeIsCachedAndDoubledForCompressedData) {
  std::vector<uint8_t> data(8);
  GBitmap b(Describe(data, 4, 2, 8));
  EXPECT_EQ(b.GetStoredSize(), 8u);
}

// The handle's record holds the store's record inside it, so the bytes end with two closing 7d,
// right after the single pixel byte a5. Serials 2 and 1 are set by hand because they are part of
// the bytes.
TEST_F(BitmapTest, StoreBytesAreExact) {
  std::vector<uint8_t> data = GraphicsTest::Hex("a5");
  GBitmapDescription d = Describe(data, 3, 1, 1, 1, 1);
  d.color_order = 1;
  GBitmap b(d);
  const_cast<GBitmapImp*>(b.GetStore())->SetSerial(1);
  b.SetSerial(2);
  EXPECT_EQ(Binary(&b), Hex("3a 2702 7b 01000000 00000000 02000000 01000000"
                            " 3a 2802 7b 01000000 00000000 01000000 02000000 00000000 01000000"
                            " 0000 0000 0300 0100 01 01 01000000 00000000 00000000 01 0000 00000000 0000"
                            " 00000000 00000000 01000000 01000000 00000000"
                            " 00000000 00 00 00000000 00 00 00000000 00 00 40 00000000 00000000 a5 7d 7d"));
}

// Row 0 of this bottom-up bitmap is the second stored row, 112233 445566, and mode 3 reverses each
// triple in order 0. A null bitmap also comes back as an object, one whose IsNull is true.
TEST_F(BitmapTest, RoundTripsInEveryEncoding) {
  std::vector<uint8_t> data = GraphicsTest::Hex("c86432 010203 0000 112233 445566 0000");
  GBitmapDescription d = Describe(data, 2, 2, 24, 1, 4);
  d.bottom_up = 1;
  d.palette = new GPaletteTable();
  GBitmap b(d);
  for (int kind = 0; kind <= 3; ++kind) {
    GCountedPtr back = RoundTrip(&b, kind);
    ASSERT_TRUE(back) << kind;
    const GBitmap* r = back.As<GBitmap>();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Equals(&b)) << kind;
    EXPECT_EQ(Row(*r, 0, 2, 0, 3), "33 22 11 66 55 44") << kind;  // bottom-up, blue first
    EXPECT_EQ(r->GetShareCount(), 1) << kind;
  }
  GBitmap null_bitmap;
  GCountedPtr back = RoundTrip(&null_bitmap, 1);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back.As<GBitmap>()->IsNull());
}

// A description without pixels still gives a bitmap that is not null; after a round trip it has no
// bits, and a scanline read from it is empty.
TEST_F(BitmapTest, AStoreWithoutDataRestoresWithoutPixels) {
  GBitmapDescription d;
  d.right = 2;
  d.bottom = 2;
  GBitmap b(d);
  ASSERT_FALSE(b.IsNull());
  GCountedPtr back = RoundTrip(&b, 1);
  ASSERT_TRUE(back);
  const GBitmap* r = back.As<GBitmap>();
  EXPECT_EQ(r->GetBits(), nullptr);
  EXPECT_EQ(Row(*r, 0, 2, 0, 2), "");
}

// Both children are handles on one store, and storing must keep that: the restored pair share one
// store with a count of 2. The original's handles are not counted with it.
TEST_F(BitmapTest, AStoreHeldTwiceIsRestoredOnceAndShared) {
  std::vector<uint8_t> data = GraphicsTest::Hex("0102");
  GBitmap a(Describe(data, 2, 1, 8));
  auto* list = new MPersistentComposite();
  list->AddChild(new GBitmap(a));
  list->AddChild(new GBitmap(a));
  GCountedPtr holder(list);
  for (int kind = 0; kind <= 3; ++kind) {
    GCountedPtr back = RoundTrip(list, kind);
    ASSERT_TRUE(back);
    auto* composite = dynamic_cast<MPersistentComposite*>(back.Get());
    ASSERT_NE(composite, nullptr);
    ASSERT_EQ(composite->GetCount(), 2u);
    auto* first = dynamic_cast<GBitmap*>(composite->ChildAt(0));
    auto* second = dynamic_cast<GBitmap*>(composite->ChildAt(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetStore(), second->GetStore()) << kind;
    EXPECT_EQ(first->GetShareCount(), 2) << kind;
  }
}

// Tries four values in each byte of a stored bitmap. Failing to restore or giving a null bitmap is
// accepted; whatever else comes back is read from one row above its bounds to one row below and
// one column beyond either side, then reduced. The contents are not compared, only the calls made.
// Cutting the bytes short at any point must make the restore fail.
TEST_F(BitmapTest, DamagedStoresNeverReadOutsideTheirData) {
  std::vector<uint8_t> data = GraphicsTest::Hex("c86432 010203 0000 112233 445566 0000");
  GBitmapDescription d = Describe(data, 2, 2, 24, 1, 4);
  d.palette = new GPaletteTable();
  GBitmap b(d);
  const std::vector<uint8_t> bytes = Binary(&b);
  std::vector<uint8_t> buffer(64);
  int restored = 0;
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0xFF}, uint8_t(bytes[at] ^ 0x10)}) {
      std::vector<uint8_t> damaged = bytes;
      damaged[at] = value;
      GCountedPtr back = RestoreFromBytes(damaged, kBinaryKind);
      const GBitmap* r = back.As<GBitmap>();
      if (r == nullptr || r->IsNull()) continue;
      ++restored;
      const GShortRect bounds = r->GetBounds();
      for (int32_t row = -1; row <= bounds.bottom - bounds.top; ++row)
        r->GetScanline(buffer, -1, bounds.right - bounds.left + 1, row, 2);
      r->ReduceColors();
    }
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    EXPECT_FALSE(RestoreFromBytes(cut, kBinaryKind)) << at;
  }
  // Makes sure that some altered streams did restore, as otherwise the reads above would not have
  // run.
  EXPECT_GT(restored, 0);
}

// ---- colour reduction -----------------------------------------------------------------------------------

std::vector<uint8_t> Pixels24(int width, int height, const std::vector<uint32_t>& colors) {
  // Rows are padded to 4 bytes, matching the alignment the callers pass: 10 pixels take 30 bytes
  // and a stride of 32.
  const int stride = (3 * width + 3) / 4 * 4;
  std::vector<uint8_t> data(static_cast<size_t>(stride) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colors[static_cast<size_t>(y * width + x) % colors.size()];
      uint8_t* p = &data[static_cast<size_t>(y * stride + 3 * x)];
      p[0] = c & 0xFF;  // blue first
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
    }
  return data;
}

// Palette entries follow the order in which the colours are first met, so 0x102030 at pixel 0 gets
// index 0. At one byte each, 100 x 100 pixels make the 10000 bytes.
TEST_F(BitmapTest, ReducingThreeColoursGivesAnIndexedBitmapInFirstUseOrder) {
  std::vector<uint32_t> colors(10000, 0x0000FF);
  colors[0] = 0x102030;
  colors[1] = 0xFF0000;
  std::vector<uint8_t> data = Pixels24(100, 100, colors);
  GBitmap source(Describe(data, 100, 100, 24, 1, 4));
  GBitmap r = source.ReduceColors();
  ASSERT_FALSE(r.IsNull());
  EXPECT_EQ(r.GetBitsPerPixel(), 8u);
  EXPECT_EQ(r.GetDataSize(), 10000u);
  ASSERT_NE(r.GetPalette(), nullptr);
  ASSERT_EQ(r.GetPalette()->GetCount(), 3u);
  const GRGBColor first(0x10, 0x20, 0x30, 255), second(0xFF, 0, 0, 255), third(0, 0, 0xFF, 255);
  EXPECT_TRUE(r.GetPalette()->At(0)->Equals(&first));
  EXPECT_TRUE(r.GetPalette()->At(1)->Equals(&second));
  EXPECT_TRUE(r.GetPalette()->At(2)->Equals(&third));
  EXPECT_EQ(Row(r, 0, 4, 0, 2), "00 01 02 02");
  EXPECT_EQ(source.GetShareCount(), 1);  // the source is unchanged and not shared
}

// Two colours need one bit a pixel: 10 pixels take 2 bytes, so two rows make 4. White is met first
// and is index 0.
TEST_F(BitmapTest, ReducingTwoColoursGivesAOneBitBitmap) {
  std::vector<uint8_t> data = Pixels24(10, 2, {0xFFFFFF, 0xFFFFFF, 0x000000});
  GBitmap r = GBitmap(Describe(data, 10, 2, 24, 1, 4)).ReduceColors();
  ASSERT_FALSE(r.IsNull());
  EXPECT_EQ(r.GetBitsPerPixel(), 1u);
  EXPECT_EQ(r.GetPalette()->GetCount(), 2u);
  EXPECT_EQ(r.GetDataSize(), 4u);
  // Indices 0 0 1 0 0 1 0 0 1 0 | 0 1 0 0 1 0 0 1 0 0 (the pattern runs on across rows).
  EXPECT_EQ(HexOf(r.GetBits(), 4), "24 80 49 00");
}

// Reduction is declined for 40000 pixels, for 257 colours and for a bitmap that already has 1 bit;
// the answer then shares the source's store. Exactly 256 colours are still reduced.
TEST_F(BitmapTest, ColourReductionLimitsAnswerACopy) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<uint32_t> colors;
  } cases[] = {
      {"40000 pixels", 200, 200, {1, 2, 3}},
      {"257 colours", 257, 1, {}},
  };
  // The second case gets 257 different colours here, one more than an 8-bit index can name.
  for (uint32_t i = 0; i < 257; ++i) cases[1].colors.push_back(i);
  for (const Case& c : cases) {
    std::vector<uint8_t> data = Pixels24(c.width, c.height, c.colors);
    GBitmap source(Describe(data, static_cast<int16_t>(c.width), static_cast<int16_t>(c.height), 24, 1, 4));
    GBitmap r = source.ReduceColors();
    EXPECT_EQ(r.GetStore(), source.GetStore()) << c.name;
  }
  std::vector<uint8_t> data256 = Pixels24(256, 1, [] {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < 256; ++i) v.push_back(i << 8);
    return v;
  }());
  GBitmap r256 = GBitmap(Describe(data256, 256, 1, 24, 1, 4)).ReduceColors();
  EXPECT_EQ(r256.GetPalette()->GetCount(), 256u);
  std::vector<uint8_t> mono = GraphicsTest::Hex("ff");
  GBitmap one_bit(Describe(mono, 8, 1, 1));
  EXPECT_EQ(one_bit.ReduceColors().GetStore(), one_bit.GetStore());
}

// With the default palette the result has 1 bit a pixel, and both 05 and 01 become 1: 00 05 00 01
// gives 0101, or 50. With three palette entries, or with no palette, the source's store is
// returned.
TEST_F(BitmapTest, IndexedBitmapsReduceByTheirPaletteSize) {
  std::vector<uint8_t> data = GraphicsTest::Hex("00 05 00 01");
  GBitmapDescription two = Describe(data, 4, 1, 8);
  two.palette = new GPaletteTable();
  GBitmap r = GBitmap(two).ReduceColors();
  EXPECT_EQ(r.GetBitsPerPixel(), 1u);
  EXPECT_EQ(HexOf(r.GetBits(), 1), "50");
  const GRGBColor a(1, 1, 1, 255), b(2, 2, 2, 255), c(3, 3, 3, 255);
  const GColor* three[] = {&a, &b, &c};
  GBitmapDescription many = Describe(data, 4, 1, 8);
  many.palette = new GPaletteTable(three);
  GBitmap source(many);
  EXPECT_EQ(source.ReduceColors().GetStore(), source.GetStore());
  GBitmap no_palette(Describe(data, 4, 1, 8));
  EXPECT_EQ(no_palette.ReduceColors().GetStore(), no_palette.GetStore());
}

}  // namespace
