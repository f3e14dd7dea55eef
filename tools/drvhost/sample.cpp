#include "sample.h"

#include <algorithm>
#include <vector>

namespace drvhost {

namespace {

constexpr int kPhotoWidth = 480;
constexpr int kPhotoHeight = 320;
constexpr int kOfficeWidth = 640;
constexpr int kOfficeHeight = 360;

// Rows of blue, green, red from the top, padded to 4 bytes, from a pixel function that writes red, green,
// blue.
template <typename Pixel>
SampleImage RgbImage(int width, int height, Pixel pixel) {
  SampleImage image;
  image.width = width;
  image.height = height;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  image.bgr.assign(stride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t rgb[3];
      pixel(x, y, rgb);
      uint8_t* p = &image.bgr[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
      p[0] = rgb[2];
      p[1] = rgb[1];
      p[2] = rgb[0];
    }
  }
  return image;
}

// A 24-bit bitmap of its own over the image's rows.
uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// A photograph: a sky-to-ground gradient with a soft sun and a little grain from a fixed-seed generator.
SampleImage Photograph() {
  uint32_t seed = 20261214u;
  return RgbImage(kPhotoWidth, kPhotoHeight, [&seed](int x, int y, uint8_t* rgb) {
    seed = seed * 1664525u + 1013904223u;
    const int grain = static_cast<int>((seed >> 24) % 9) - 4;
    const int dx = x - kPhotoWidth * 2 / 3, dy = y - kPhotoHeight / 3;
    const int sun = std::max(0, 120 - (dx * dx + dy * dy) / 60);
    const int sky = y * 255 / kPhotoHeight;
    rgb[0] = Clamp(60 + sky / 2 + sun + grain);
    rgb[1] = Clamp(110 + sky / 3 + sun * 3 / 4 + grain);
    rgb[2] = Clamp(230 - sky * 2 / 3 + sun / 4 + grain);
  });
}

// An office page: white paper with a coloured heading bar, lines of black text-like strokes and a grey box.
SampleImage OfficeDocument() {
  return RgbImage(kOfficeWidth, kOfficeHeight, [](int x, int y, uint8_t* rgb) {
    uint8_t r = 255, g = 255, b = 255;
    const int line = y % 40;
    if (y >= 20 && y < 60 && x >= 20 && x < kOfficeWidth - 20) {
      r = 30, g = 80, b = 200;
    } else if (y >= 90 && y < kOfficeHeight - 20 && line >= 10 && line < 26 && x >= 20 && x < kOfficeWidth / 2) {
      // A word of strokes, a gap between words.
      const int word = (x / 60 + y / 40) % 5;
      if (word != 0 && x % 60 < 50 && x % 6 < 3) r = g = b = 0;
    } else if (y >= 120 && y < 300 && x >= kOfficeWidth / 2 + 40 && x < kOfficeWidth - 40) {
      r = g = b = 190;
    }
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
  });
}

}  // namespace

std::vector<SampleImage> SampleImages() {
  SampleImage photo = Photograph();
  photo.left = 300;
  photo.top = 300;
  SampleImage office = OfficeDocument();
  office.left = 300;
  office.top = 1700;
  std::vector<SampleImage> images;
  images.push_back(std::move(photo));
  images.push_back(std::move(office));
  return images;
}

}  // namespace drvhost
