// The test-side raster page reader must put a stream's images where the stream places them, whatever
// their encoding, and refuse blocks it cannot decode.
#include "support/xlraster_reader.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "pclxl/xlops.h"
#include "support/pclxl_capture.h"

namespace {

using drvtest::XLBytes;
using drvtest::XLCaptureSink;

// A page of 6 x 5 pixels holding one image at (1, 1) of 2 x 3 8-bit grey pixels (rows padded to four
// bytes: 10 20 | 10 30 | 10 30), sent as one block of the compression.
struct Stream {
  XLCaptureSink sink;
  XLStreamPtr s{XLStreamCreate(256, &sink, 0)};
  Stream() {
    XLOpBeginSession(s.get(), 600, 600, XLMeasure::Inch, XLErrorReport::None);
    XLPageSetup page;
    page.mediaSize = std::string_view("LETTER");
    XLOpBeginPage(s.get(), page);
  }
  void Image(XLColorMapping mapping, XLColorDepth depth, uint16_t width, uint16_t height, uint16_t destWidth,
             uint16_t destHeight, XLCompressMode mode, const std::vector<uint8_t>& data, int16_t x = 1,
             int16_t y = 1) {
    XLOpSetCursor_SInt16(s.get(), x, y);
    XLOpBeginImage_UInt16(s.get(), mapping, depth, width, height, destWidth, destHeight);
    XLOpReadImage_UInt16(s.get(), 0, height, mode);
    XLWriteDataLength(s.get(), static_cast<uint32_t>(data.size()));
    XLWriteRawBytes(s.get(), data.data(), static_cast<uint32_t>(data.size()));
    XLOpEndImage(s.get());
  }
  drvtest::XLRasterPages Read(int width = 6, int height = 5, int originX = 0, int originY = 0) {
    XLOpEndPage(s.get(), 1);
    XLOpEndSession(s.get());
    XLStreamFlush(s.get());
    return drvtest::XLReadRasterPages(drvtest::XLTokenize(sink.bytes), {width, height, originX, originY});
  }
};

// The stream of one 2 x 3 grey image at (1, 1) sent as one block of the compression, read back.
drvtest::XLRasterPages ReadGreyImage(XLCompressMode mode, const char* data) {
  Stream stream;
  XLOpSetColorSpace(stream.s.get(), XLColorSpace::Gray);
  stream.Image(XLColorMapping::Direct, XLColorDepth::Bits8, 2, 3, 2, 3, mode, XLBytes(data));
  return stream.Read();
}

TEST(XLRasterReader, DecodesEveryRowEncodingToTheSameImage) {
  struct Case {
    const char* name;
    XLCompressMode mode;
    const char* data;
  };
  const Case cases[] = {
      {"unencoded", XLCompressMode::None, "10 20 00 00  10 30 00 00  10 30 00 00"},
      {"run length", XLCompressMode::RunLength, "01 10 20 FF 00  01 10 30 FF 00  01 10 30 FF 00"},
      // Each row: its length (low byte first), then commands of count and offset against the row before.
      {"delta rows", XLCompressMode::DeltaRow, "03 00 20 10 20  02 00 01 30  00 00"},
      // Unencoded, delta row, then a repeat of the row before.
      {"adaptive", XLCompressMode::Adaptive, "00 00 04 10 20 00 00  03 00 02 01 30  05 00 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const drvtest::XLRasterPages read = ReadGreyImage(c.mode, c.data);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.pages.size(), 1u);
    const drvtest::XLRasterPage& page = read.pages[0];
    EXPECT_EQ(page.images, 1);
    const std::vector<uint32_t> expected = {
        0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,  //
        0xFFFFFF, 0x101010, 0x202020, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,  //
        0xFFFFFF, 0x101010, 0x303030, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,  //
        0xFFFFFF, 0x101010, 0x303030, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,  //
        0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
    };
    EXPECT_EQ(page.pixels, expected);
  }
}

TEST(XLRasterReader, TakesIndexedColoursFromThePaletteAndScalesToTheDestination) {
  Stream stream;
  const uint8_t palette[] = {0, 0, 255, 255, 255, 0};  // 0 blue, 1 yellow
  XLOpSetColorSpacePalette(stream.s.get(), XLColorSpace::RGB, XLColorDepth::Bits8, palette, 6);
  // 2 x 1 one-bit pixels 0 1, doubled both ways; the image reaches past the page's right edge.
  stream.Image(XLColorMapping::Indexed, XLColorDepth::Bits1, 2, 1, 4, 2, XLCompressMode::None,
               XLBytes("40 00 00 00"));
  const drvtest::XLRasterPages read = stream.Read(4, 3);
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.pages.size(), 1u);
  const std::vector<uint32_t> expected = {
      0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,  //
      0xFFFFFF, 0x0000FF, 0x0000FF, 0xFFFF00,  //
      0xFFFFFF, 0x0000FF, 0x0000FF, 0xFFFF00,
  };
  EXPECT_EQ(read.pages[0].pixels, expected);
}

// A 2 x 2 grey image (10 20 | 30 40) under the page transform a case writes, read on a 10 x 8 page whose
// set-up puts the job's (0, 0) at (1, 2): it covers the page rectangle of the case, each source pixel a
// square of `cell` pixels.
TEST(XLRasterReader, PlacesImagesThroughThePageTransform) {
  struct Case {
    const char* name;
    void (*transform)(XLStream*);
    int16_t x, y;                // the cursor
    uint16_t destWidth, destHeight;
    int left, top, cell;         // where it lands
  };
  const Case cases[] = {
      {"no transform: the set-up's origin", [](XLStream*) {}, 1, 1, 2, 2, 2, 3, 1},
      {"the default transform: the page's corner", [](XLStream* s) { XLOpSetPageDefaultCTM(s); }, 1, 1, 2, 2, 1, 1,
       1},
      {"origin, then a scale", [](XLStream* s) {
         XLOpSetPageDefaultCTM(s);
         XLOpSetPageOrigin_SInt16(s, 2, 1);
         XLOpSetPageRotation(s, 0);
         XLOpSetPageScale(s, 2.0f, 2.0f);
       }, 1, 1, 2, 2, 4, 3, 2},
      {"a scale, then an origin in the scaled units", [](XLStream* s) {
         XLOpSetPageDefaultCTM(s);
         XLOpSetPageScale(s, 0.5f, 0.5f);
         XLOpSetPageOrigin_SInt16(s, 4, 2);
       }, 0, 0, 4, 4, 2, 1, 1},
      {"scales multiply", [](XLStream* s) {
         XLOpSetPageDefaultCTM(s);
         XLOpSetPageScale(s, 4.0f, 4.0f);
         XLOpSetPageScale(s, 0.5f, 0.5f);
       }, 0, 0, 2, 2, 0, 0, 2},
  };
  const uint32_t source[2][2] = {{0x101010, 0x202020}, {0x303030, 0x404040}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream stream;
    c.transform(stream.s.get());
    XLOpSetColorSpace(stream.s.get(), XLColorSpace::Gray);
    stream.Image(XLColorMapping::Direct, XLColorDepth::Bits8, 2, 2, c.destWidth, c.destHeight, XLCompressMode::None,
                 XLBytes("10 20 00 00  30 40 00 00"), c.x, c.y);
    const drvtest::XLRasterPages read = stream.Read(10, 8, 1, 2);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.pages.size(), 1u);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 10; ++x) {
        const int sx = x - c.left, sy = y - c.top;
        const bool inside = sx >= 0 && sy >= 0 && sx < 2 * c.cell && sy < 2 * c.cell;
        const uint32_t expected = inside ? source[sy / c.cell][sx / c.cell] : 0xFFFFFF;
        EXPECT_EQ(read.pages[0].At(x, y), expected) << "at (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(XLRasterReader, RefusesARotatedPage) {
  Stream stream;
  XLOpSetPageDefaultCTM(stream.s.get());
  XLOpSetPageRotation(stream.s.get(), 90);
  const drvtest::XLRasterPages read = stream.Read();
  EXPECT_FALSE(read.ok);
  EXPECT_NE(read.error.find("rotation"), std::string::npos) << read.error;
}

// Scales that are no number, or that would put a job unit thousands of kilometres across (also when
// each of several looks sensible but they multiply to such a one), are refused rather than drawn.
TEST(XLRasterReader, RefusesAPageScaleThatIsNoNumberOrAbsurd) {
  struct Case {
    const char* name;
    float x, y;
    int times = 1;  // the scale set this many times
  };
  const Case cases[] = {
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 1.0f},
      {"infinite", 1.0f, std::numeric_limits<float>::infinity()},
      {"huge", 1e30f, 1e30f},
      {"vanishing", 1e-30f, 1.0f},
      {"multiplied past reason", 100.0f, 100.0f, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream stream;
    XLOpSetPageDefaultCTM(stream.s.get());
    for (int i = 0; i < c.times; ++i) XLOpSetPageScale(stream.s.get(), c.x, c.y);
    XLOpSetColorSpace(stream.s.get(), XLColorSpace::Gray);
    stream.Image(XLColorMapping::Direct, XLColorDepth::Bits8, 2, 2, 2, 2, XLCompressMode::None,
                 XLBytes("10 20 00 00  30 40 00 00"));
    const drvtest::XLRasterPages read = stream.Read();
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.error.find("scale"), std::string::npos) << read.error;
  }
}

// A scale the reader takes may still put most of an image far off the page: only what lands on it is
// drawn (and reading it does not walk the pixels off the page).
TEST(XLRasterReader, CutsAnImageScaledFarPastThePage) {
  Stream stream;
  XLOpSetPageDefaultCTM(stream.s.get());
  XLOpSetPageScale(stream.s.get(), 60000.0f, 60000.0f);
  XLOpSetColorSpace(stream.s.get(), XLColorSpace::Gray);
  stream.Image(XLColorMapping::Direct, XLColorDepth::Bits8, 2, 2, 2, 2, XLCompressMode::None,
               XLBytes("10 20 00 00  30 40 00 00"), 0, 0);
  const drvtest::XLRasterPages read = stream.Read();
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.pages.size(), 1u);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(read.pages[0].At(x, y), 0x101010u) << "at (" << x << ", " << y << ")";
  }
}

// An image too big to hold is refused before anything is allocated for it.
TEST(XLRasterReader, RefusesAnImageTooBigToRead) {
  Stream stream;
  XLOpSetColorSpace(stream.s.get(), XLColorSpace::Gray);
  XLOpSetCursor_SInt16(stream.s.get(), 0, 0);
  XLOpBeginImage_UInt16(stream.s.get(), XLColorMapping::Direct, XLColorDepth::Bits8, 65535, 65535, 1, 1);
  XLOpEndImage(stream.s.get());
  const drvtest::XLRasterPages read = stream.Read();
  EXPECT_FALSE(read.ok);
  EXPECT_NE(read.error.find("too big"), std::string::npos) << read.error;
}

// A grey JPEG of two flat halves, made by libjpeg.
std::vector<uint8_t> FlatHalvesJpeg() {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = 16;
  c.image_height = 8;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(16, 0x40);
  std::fill(row.begin() + 8, row.end(), 0xC0);
  for (int y = 0; y < 8; ++y) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

TEST(XLRasterReader, DecodesAJpegBlockThroughLibjpeg) {
  Stream stream;
  XLOpSetColorSpace(stream.s.get(), XLColorSpace::Gray);
  stream.Image(XLColorMapping::Direct, XLColorDepth::Bits8, 16, 8, 16, 8, XLCompressMode::Jpeg, FlatHalvesJpeg());
  const drvtest::XLRasterPages read = stream.Read(20, 10);
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.pages.size(), 1u);
  const drvtest::XLRasterPage& page = read.pages[0];
  EXPECT_EQ(page.At(0, 0), 0xFFFFFFu);
  for (int x : {1, 8}) EXPECT_NEAR(static_cast<int>(page.At(x, 4) & 0xFF), 0x40, 2) << x;
  for (int x : {9, 16}) EXPECT_NEAR(static_cast<int>(page.At(x, 4) & 0xFF), 0xC0, 2) << x;
  EXPECT_EQ(page.At(17, 4), 0xFFFFFFu);
}

TEST(XLRasterReader, RefusesBlocksItCannotDecode) {
  struct Case {
    const char* name;
    XLCompressMode mode;
    const char* data;
  };
  const Case cases[] = {
      {"short unencoded block", XLCompressMode::None, "10 20 00 00  10 30 00 00"},
      {"run past the row", XLCompressMode::RunLength, "01 10 20 FE 00"},
      {"delta past the row", XLCompressMode::DeltaRow, "03 00 E3 10 20"},
      {"delta length past the data", XLCompressMode::DeltaRow, "09 00 20 10 20"},
      {"no JPEG", XLCompressMode::Jpeg, "FF D8 00 01 02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const drvtest::XLRasterPages read = ReadGreyImage(c.mode, c.data);
    EXPECT_FALSE(read.ok);
    EXPECT_FALSE(read.error.empty());
  }
}

}  // namespace
