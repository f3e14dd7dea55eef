// Raster images of the PCL 5e back-end read back with the PCL 5 tokenizer: the start command and the
// compression by colour mode and row size, the rows decoded back to pixels, the chunks of row data, a
// clip of several rectangles, image palettes and bitmaps that cannot be decoded.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/palette.h"
#include "graphics/raster.h"
#include "pcl5test.h"

namespace {

using pcl5test::Job;
using pcl5test::MediaPage;
using drvtest::Pcl5ReadRaster;
using drvtest::Pcl5Tokens;

GBitmap Rgb(int width, int height, const std::function<GColorTriple(int, int)>& pixel) {
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> data(static_cast<size_t>(stride) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const GColorTriple c = pixel(x, y);
      uint8_t* p = &data[static_cast<size_t>(y) * stride + x * 3];
      p[0] = c.GetBlue();
      p[1] = c.GetGreen();
      p[2] = c.GetRed();
    }
  }
  GBitmapDescription d;
  d.owns = 0;
  d.pixels = data.data();
  d.data_size = static_cast<uint32_t>(data.size());
  d.right = static_cast<int16_t>(width);
  d.bottom = static_cast<int16_t>(height);
  d.bits_per_pixel = 24;
  GBitmap bitmap(d);
  bitmap.MakeOwned();
  return bitmap;
}

GBitmap Solid(int width, int height, uint8_t level) {
  return Rgb(width, height, [level](int, int) { return GColorTriple(level, level, level); });
}

// Pixels that change along both axes, so that rows neither repeat nor compress to nothing.
GColorTriple Shade(int x, int y) {
  return GColorTriple(static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(x * 3 + y * 5),
                      static_cast<uint8_t>((x ^ y) * 11));
}

// A 4-bit bitmap with a palette of the given number of entries.
GBitmap FourBit(int width, int height, int entries) {
  const int stride = (width * 4 + 31) / 32 * 4;
  std::vector<uint8_t> data(static_cast<size_t>(stride) * height, 0x12);
  std::vector<GRGBColor> colors;
  for (int i = 0; i < entries; ++i)
    colors.emplace_back(static_cast<uint8_t>(10 + i), static_cast<uint8_t>(20 + i), static_cast<uint8_t>(30 + i),
                        uint8_t{255});
  std::vector<const GColor*> pointers;
  for (const auto& c : colors) pointers.push_back(&c);
  GBitmapDescription d;
  d.owns = 0;
  d.pixels = data.data();
  d.data_size = static_cast<uint32_t>(data.size());
  d.right = static_cast<int16_t>(width);
  d.bottom = static_cast<int16_t>(height);
  d.bits_per_pixel = 4;
  d.palette = new GPaletteTable(std::span<const GColor* const>(pointers));
  GBitmap bitmap(d);
  bitmap.MakeOwned();
  return bitmap;
}

// A job in its first page, in a colour mode.
struct RasterJob : Job {
  explicit RasterJob(GPcl5eColorMode mode) {
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(Page(), 0);
    device->SetColorMode(mode);
    Clear();
  }
  // Plays a raster graphic of the bitmap placed at (x, y) at its own size; answers the tokens written.
  Pcl5Tokens Draw(const GBitmap& bitmap, int16_t x = 300, int16_t y = 400) {
    const GShortRect bounds = bitmap.GetBounds();
    GRasterGraphic graphic(bitmap, bounds,
                           GShortRect{x, y, static_cast<int16_t>(x + bounds.right), static_cast<int16_t>(y + bounds.bottom)},
                           GBitmap(), nullptr, 0);
    EXPECT_EQ(device->DrawRaster(&graphic), 0);
    Pcl5Tokens tokens = Tokens();
    Clear();
    return tokens;
  }
};

TEST(Pcl5eRaster, SendsMonochromeImagesAsPackBitsRowsOfBlackBits) {
  const struct {
    int width;
    uint8_t level;
    uint8_t expected;  // every whole byte of every row
  } cases[] = {{64, 0, 0xFF}, {64, 255, 0x00}, {2000, 0, 0xFF}, {4000, 255, 0x00}};
  for (const auto& c : cases) {
    RasterJob job(GPcl5eColorMode::kMonochrome);
    const Pcl5Tokens tokens = job.Draw(Solid(c.width, 12, c.level));
    const auto raster = Pcl5ReadRaster(tokens, 0, (c.width + 7) / 8);
    ASSERT_TRUE(raster.ok) << raster.error;
    EXPECT_EQ(raster.start_mode, 1);
    EXPECT_EQ(raster.width, c.width);
    EXPECT_EQ(raster.compression, 2);
    EXPECT_FALSE(tokens.Find("*rT").has_value());
    ASSERT_EQ(raster.rows.size(), 12u);
    for (const auto& row : raster.rows) {
      for (int i = 0; i < c.width / 8; ++i) ASSERT_EQ(row[static_cast<size_t>(i)], c.expected) << c.width;
    }
    // The cursor goes to the image's top left, less the printable origin's x.
    const auto x = tokens.Find("*pX");
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(tokens.tokens[*x].Integer(), 300 - 150);
    EXPECT_EQ(tokens.Count("*rF"), 1u);
    EXPECT_EQ(tokens.Count("*rC"), 1u);
  }
}

TEST(Pcl5eRaster, ChoosesAdaptiveRowsUpTo10836BytesAndDeltaRowsAbove) {
  const struct {
    int width;
    int compression;
  } cases[] = {{100, 5}, {3612, 5}, {3613, 3}, {4000, 3}};
  for (const auto& c : cases) {
    RasterJob job(GPcl5eColorMode::kColor);
    const GBitmap bitmap = Rgb(c.width, 6, Shade);
    const Pcl5Tokens tokens = job.Draw(bitmap);
    const auto raster = Pcl5ReadRaster(tokens, 0, c.width * 3);
    ASSERT_TRUE(raster.ok) << raster.error;
    EXPECT_EQ(raster.compression, c.compression) << c.width;
    EXPECT_EQ(raster.start_mode, 3);
    EXPECT_EQ(raster.width, c.width);
    EXPECT_EQ(raster.height, 6);
    ASSERT_EQ(raster.rows.size(), 6u);
    for (int y = 0; y < 6; ++y) {
      const GColorTriple p = Shade(c.width - 1, y);
      const auto& row = raster.rows[static_cast<size_t>(y)];
      const size_t at = static_cast<size_t>(c.width - 1) * 3;
      EXPECT_EQ(row[at], p.GetRed()) << c.width << " row " << y;
      EXPECT_EQ(row[at + 1], p.GetGreen());
      EXPECT_EQ(row[at + 2], p.GetBlue());
    }
  }
}

// A PCL 5 transfer command carries one row: rows that repeat (a blank band, bars of equal rows) go out
// one transfer per row, a repeat of the seed row as an empty one, and decode to the source's rows.
TEST(Pcl5eRaster, SendsEveryRowOfADeltaImageWithATransferOfItsOwn) {
  const struct {
    const char* name;
    std::function<GColorTriple(int, int)> pixel;
  } cases[] = {
      {"blank", [](int, int) { return GColorTriple(255, 255, 255); }},
      {"bars of four equal rows", [](int x, int y) { return GColorTriple(static_cast<uint8_t>(y / 4 * 40), 0, static_cast<uint8_t>(x)); }},
  };
  constexpr int kWidth = 4000;
  constexpr int kHeight = 12;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RasterJob job(GPcl5eColorMode::kColor);
    const Pcl5Tokens tokens = job.Draw(Rgb(kWidth, kHeight, c.pixel));
    const auto raster = Pcl5ReadRaster(tokens, 0, kWidth * 3);
    ASSERT_TRUE(raster.ok) << raster.error;
    EXPECT_EQ(raster.compression, 3);
    EXPECT_EQ(tokens.Count("*bW"), static_cast<size_t>(kHeight));
    ASSERT_EQ(raster.rows.size(), static_cast<size_t>(kHeight));
    for (int y = 0; y < kHeight; ++y) {
      for (const int x : {0, kWidth / 2, kWidth - 1}) {
        const GColorTriple p = c.pixel(x, y);
        const auto& row = raster.rows[static_cast<size_t>(y)];
        const size_t at = static_cast<size_t>(x) * 3;
        EXPECT_EQ(row[at], p.GetRed()) << "row " << y << " x " << x;
        EXPECT_EQ(row[at + 1], p.GetGreen());
        EXPECT_EQ(row[at + 2], p.GetBlue());
      }
    }
  }
}

// An image's corner at a device point lands there on the paper: the cursor counts x from the printer's
// logical page (a quarter inch in from the left edge in portrait, a fifth in landscape) and y from the top
// edge; where the printable area starts further left, the registration has moved the logical page onto
// it, and an image in that band prints whole.
TEST(Pcl5eRaster, PlacesTheImagesCornerAtItsDevicePoint) {
  const struct {
    int16_t orientation;
    int16_t origin_x;  // the printable area's left edge
    int16_t x, y;
    int32_t cursor_x, cursor_y, width;
  } cases[] = {{0, 150, 300, 400, 150, 400, 8}, {90, 150, 300, 400, 180, 400, 8}, {0, 75, 146, 400, 71, 400, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << " degrees at (" << c.x << ", " << c.y << ")");
    Job job;
    ASSERT_EQ(job.Start(), 0);
    ASSERT_EQ(job.Page(MediaPage(1, 6, c.orientation, nullptr, -99, 5100, 6600, c.origin_x)), 0);
    job.device->SetColorMode(GPcl5eColorMode::kColor);
    job.Clear();
    const GBitmap bitmap = Rgb(8, 2, Shade);
    GRasterGraphic graphic(bitmap, bitmap.GetBounds(), GShortRect{c.x, c.y, static_cast<int16_t>(c.x + 8), static_cast<int16_t>(c.y + 2)},
                           GBitmap(), nullptr, 0);
    ASSERT_EQ(job.device->DrawRaster(&graphic), 0);
    const Pcl5Tokens tokens = job.Tokens();
    const std::optional<size_t> start = tokens.Find("*rA");
    ASSERT_TRUE(start.has_value());
    int32_t x = -1, y = -1, width = -1;
    for (size_t i = 0; i < *start; ++i) {
      if (tokens.tokens[i].name == "*pX") x = tokens.tokens[i].Integer();
      if (tokens.tokens[i].name == "*pY") y = tokens.tokens[i].Integer();
      if (tokens.tokens[i].name == "*rS") width = tokens.tokens[i].Integer();
    }
    EXPECT_EQ(x, c.cursor_x);
    EXPECT_EQ(y, c.cursor_y);
    EXPECT_EQ(width, c.width);
  }
}

TEST(Pcl5eRaster, SendsALongAdaptiveImageInBlocksOfAtMost32512Bytes) {
  RasterJob job(GPcl5eColorMode::kColor);
  const int width = 1500, height = 120;
  const Pcl5Tokens tokens = job.Draw(Rgb(width, height, Shade));
  const auto raster = Pcl5ReadRaster(tokens, 0, width * 3);
  ASSERT_TRUE(raster.ok) << raster.error;
  EXPECT_EQ(raster.compression, 5);
  EXPECT_GT(raster.block_lengths.size(), 2u);
  for (int32_t length : raster.block_lengths) EXPECT_LE(length, GPcl5e::kRasterChunkBytes);
  ASSERT_EQ(raster.rows.size(), static_cast<size_t>(height));
  for (int y = 0; y < height; y += 17) {
    for (int x = 0; x < width; x += 101) {
      const GColorTriple p = Shade(x, y);
      const uint8_t* px = &raster.rows[static_cast<size_t>(y)][static_cast<size_t>(x) * 3];
      ASSERT_EQ(px[0], p.GetRed()) << x << "," << y;
      ASSERT_EQ(px[1], p.GetGreen());
      ASSERT_EQ(px[2], p.GetBlue());
    }
  }
}

TEST(Pcl5eRaster, WritesTheImageOncePerRectangleOfTheClip) {
  RasterJob job(GPcl5eColorMode::kMonochrome);
  const GShortRect rects[] = {{300, 400, 340, 420}, {350, 400, 380, 430}, {300, 430, 320, 440}};
  job.device->GetSubState(attrid::kGraphicState)
      ->SetAttribute(new GClipToRectangle(rects, GClip::kInside, GClip::kWinding, attrid::kClipKey));
  const Pcl5Tokens tokens = job.Draw(Solid(100, 50, 0));
  EXPECT_EQ(tokens.Count("*rA"), 3u);
  EXPECT_EQ(tokens.Count("*rC"), 3u);
  // Each image is cut to its rectangle.
  std::vector<int32_t> widths;
  for (size_t i : tokens.FindAll("*rS")) widths.push_back(tokens.tokens[i].Integer());
  EXPECT_EQ(widths, (std::vector<int32_t>{40, 30, 20}));
}

TEST(Pcl5eRaster, DownloadsAFullPaletteForAShortOne) {
  RasterJob job(GPcl5eColorMode::kColor);
  const Pcl5Tokens tokens = job.Draw(FourBit(16, 4, 11));
  const auto entries = tokens.FindAll("*vI");
  ASSERT_EQ(entries.size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    const size_t at = entries[i];
    ASSERT_GE(at, 3u);
    const int32_t r = tokens.tokens[at - 3].Integer(), g = tokens.tokens[at - 2].Integer(),
                  b = tokens.tokens[at - 1].Integer();
    EXPECT_EQ(tokens.tokens[at].Integer(), static_cast<int32_t>(i));
    if (i < 11) {
      EXPECT_EQ(r, static_cast<int32_t>(10 + i));
      EXPECT_EQ(g, static_cast<int32_t>(20 + i));
      EXPECT_EQ(b, static_cast<int32_t>(30 + i));
    } else {
      EXPECT_EQ(r + g + b, 0) << "entry " << i;
    }
  }
  // The same palette again is not downloaded again.
  EXPECT_EQ(job.Draw(FourBit(16, 4, 11)).Count("*vI"), 0u);
}

TEST(Pcl5eRaster, WritesNothingForABitmapThatDoesNotDecode) {
  // A 4 x 4 24-bit bitmap stored compressed: its decoded size, then the code stream, in a buffer as long
  // as the bitmap's layout.
  const uint32_t sizes[] = {
      48,          // the size fits, the code stream does not decode
      16,          // a size smaller than the geometry
      0x7FFFFFFF,  // a size far beyond any image
      0,           // no size
  };
  for (const uint32_t size : sizes) {
    std::vector<uint8_t> data(48, 0xFF);
    data[0] = static_cast<uint8_t>(size);
    data[1] = static_cast<uint8_t>(size >> 8);
    data[2] = static_cast<uint8_t>(size >> 16);
    data[3] = static_cast<uint8_t>(size >> 24);
    RasterJob job(GPcl5eColorMode::kColor);
    GBitmapDescription d;
    d.owns = 0;
    d.pixels = data.data();
    d.data_size = static_cast<uint32_t>(data.size());
    d.right = 4;
    d.bottom = 4;
    d.bits_per_pixel = 24;
    d.compression = 3;
    GBitmap bitmap(d);
    ASSERT_FALSE(bitmap.IsNull());
    bitmap.MakeOwned();
    const Pcl5Tokens tokens = job.Draw(bitmap);
    EXPECT_EQ(tokens.Count("*rA"), 0u) << size;
    EXPECT_EQ(tokens.Count("*bW"), 0u) << size;
  }
}

}  // namespace
