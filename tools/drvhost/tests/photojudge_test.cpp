// A photograph printed as an application prints it (one StretchDIBits of a whole 600 dpi page, 1:1 from
// the printable area's corner) and read back by the independent PCL XL interpreter at the printer's
// resolution: the JPEG image of the job keeps the photograph within JPEG's loss (quality 95, chroma
// sampled 2 x 2). Skipped where the interpreter is absent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "compare.h"
#include "printjob.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"
#include "winplat/wingdi.h"

namespace drvhost {
namespace {

constexpr int kWidth = 5100, kHeight = 6600;

// A photograph-like page as a top-down 24-bit DIB (blue byte first): smooth ramps, diagonal bands and
// sensor-like noise.
std::vector<uint8_t> Photograph() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
  std::mt19937 random(5);
  uint8_t* p = pixels.data();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x, p += 3) {
      const int noise = static_cast<int>(random() % 9) - 4;
      p[0] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + noise, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(((x / 7 + y / 11) % 256) + noise, 0, 255));
    }
  }
  return pixels;
}

class PhotoJudgeTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    if (access(DRV_JUDGE, X_OK) != 0) GTEST_SKIP() << "no PCL XL interpreter at " << DRV_JUDGE;
  }
};

TEST_F(PhotoJudgeTest, APhotographPrintedWholeReadsBackWithinTheLossOfItsJpegImage) {
  const std::vector<uint8_t> photo = Photograph();
  POINT offset{};
  int printableWidth = 0, printableHeight = 0;
  std::vector<uint8_t> job;
  std::string error;
  ASSERT_TRUE(PrintDrawnThroughEngine(
      Options{}, DRV_MODEL_FILE, 1,
      [&](HDC dc, int) {
        offset = {GetDeviceCaps(dc, PHYSICALOFFSETX), GetDeviceCaps(dc, PHYSICALOFFSETY)};
        printableWidth = GetDeviceCaps(dc, HORZRES);
        printableHeight = GetDeviceCaps(dc, VERTRES);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        return StretchDIBits(dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, photo.data(), &info, DIB_RGB_COLORS,
                             SRCCOPY) == kHeight;
      },
      &job, &error))
      << error;

  const std::string in = Root() + "/photo.pxl", out = Root() + "/photo.png";
  ASSERT_TRUE(WriteJobFile(in, job));
  std::string output;
  ASSERT_EQ(drvtest::RunProgram({DRV_JUDGE, "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", "-r600",
                                 "-sOutputFile=" + out, in},
                                &output),
            0)
      << output;
  const std::optional<pagecmp::Image> page = pagecmp::Load(out);
  ASSERT_TRUE(page);

  // The part of the photograph on the printable area, against the pixels the interpreter put there.
  const int width = std::min({kWidth, printableWidth, page->width - offset.x});
  const int height = std::min({kHeight, printableHeight, page->height - offset.y});
  ASSERT_GT(width, kWidth * 9 / 10);
  ASSERT_GT(height, kHeight * 9 / 10);
  // Errors over the three channels, and over the luminance (the eye's measure, which the chroma
  // subsampling of the JPEG images leaves alone).
  double squares = 0, lumaSquares = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* source = photo.data() + static_cast<size_t>(y) * kWidth * 3;
    for (int x = 0; x < width; ++x, source += 3) {
      const uint32_t read = page->At(offset.x + x, offset.y + y);
      const int red = static_cast<int>((read >> 16) & 0xFF) - source[2];
      const int green = static_cast<int>((read >> 8) & 0xFF) - source[1];
      const int blue = static_cast<int>(read & 0xFF) - source[0];
      squares += red * red + green * green + blue * blue;
      const double luma = 0.299 * red + 0.587 * green + 0.114 * blue;
      lumaSquares += luma * luma;
    }
  }
  const double pixels = static_cast<double>(width) * height;
  const auto decibels = [](double mean) { return mean > 0 ? 10.0 * std::log10(255.0 * 255.0 / mean) : 99.0; };
  EXPECT_GE(decibels(lumaSquares / pixels), 42.0);
  EXPECT_GE(decibels(squares / (3 * pixels)), 39.5);
  RecordProperty("luma_db", std::to_string(decibels(lumaSquares / pixels)));
  RecordProperty("rgb_db", std::to_string(decibels(squares / (3 * pixels))));
}

}  // namespace
}  // namespace drvhost
