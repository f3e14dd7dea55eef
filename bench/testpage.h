// The test page of the raster benchmarks: a full 600 dpi Letter page (5100 x 6600 pixels, 24 bits, rows
// stored blue-green-red, top-down, no padding) of photo-like or of office-like content. Made once per
// content and kept for the program's life.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <jpeglib.h>

namespace testpage {

constexpr int kWidth = 5100;
constexpr int kHeight = 6600;
constexpr size_t kRowBytes = static_cast<size_t>(kWidth) * 3;
constexpr size_t kPageBytes = kRowBytes * kHeight;

enum Content { kPhoto = 0, kOffice = 1 };

inline const std::vector<uint8_t>& Page(int content) {
  static std::vector<uint8_t> pages[2];
  std::vector<uint8_t>& page = pages[content];
  if (!page.empty()) return page;
  page.resize(kPageBytes);
  std::mt19937 random(5);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = page.data() + static_cast<size_t>(y) * kRowBytes;
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = row + static_cast<size_t>(x) * 3;
      if (content == kPhoto) {
        // Smooth ramps and shapes with sensor-like noise.
        const int noise = static_cast<int>(random() % 9) - 4;
        p[0] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + noise, 0, 255));
        p[1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
        p[2] = static_cast<uint8_t>(std::clamp(((x / 7 + y / 11) % 256) + noise, 0, 255));
      } else {
        // White paper, lines of black text-like strokes, a blue bar and a grey box.
        uint8_t v = 255;
        const int line = y % 100;
        if (y > 600 && y < 6000 && line > 20 && line < 70 && x > 600 && x < 4500) {
          const int glyph = (x / 40) * 131 + (y / 100) * 17;
          if ((glyph % 7) != 0 && ((x % 40) < 6 || (line % 50) < 6 || ((x + line) % 40) < 5)) v = 0;
        }
        p[0] = p[1] = p[2] = v;
        if (y > 200 && y < 400 && x > 600 && x < 4500) {
          p[0] = 200;
          p[1] = 80;
          p[2] = 20;
        }
        if (y > 5000 && y < 5600 && x > 2500 && x < 4500) p[0] = p[1] = p[2] = 200;
      }
    }
  }
  return page;
}

// Plain libjpeg on a page's pixels at quality 95 (baseline), into an area the caller allocated and
// touched before; answers the compressed size.
inline unsigned long CompressPlainJpeg(const std::vector<uint8_t>& page, std::vector<uint8_t>& area) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = area.data();
  unsigned long size = static_cast<unsigned long>(area.size());
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(page.data()) + static_cast<size_t>(c.next_scanline) * kRowBytes;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  if (out != area.data()) std::free(out);  // libjpeg outgrew the area
  return size;
}

}  // namespace testpage
