#pragma once
// Test-side raster page reader: puts the images of a PCL XL job (unencoded, run-length, delta-row,
// adaptive and JPEG blocks, direct or through the colour space's palette) on white pages at the places
// the job gives them through its page transform (SetPageDefaultCTM, SetPageOrigin, SetPageScale; a
// rotation is refused), so that a raster job can be compared with a rendering pixel for pixel.
#include <cstdint>
#include <string>
#include <vector>

#include "support/pclxl_tokenizer.h"

namespace drvtest {

// One page: 0x00RRGGBB pixels, row by row, white where no image lies.
struct XLRasterPage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  int images = 0;        // images put on the page
  int otherDrawing = 0;  // PaintPath and Text commands, which the reader does not draw
  uint32_t At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// The page in pixels; the job's point (0, 0) lies at (originX, originY) of it (the printable area's
// offset on the physical page) until the job sets a page transform of its own: SetPageDefaultCTM puts it
// at the page's corner, one job unit a pixel. Parts of images outside the page are cut off.
struct XLRasterPageSetup {
  int width = 0, height = 0;
  int originX = 0, originY = 0;
};

struct XLRasterPages {
  bool ok = true;
  std::string error;  // the first thing that could not be read, with its command's index
  std::vector<XLRasterPage> pages;
};

// Reads every page of the stream (BeginPage .. EndPage).
XLRasterPages XLReadRasterPages(const XLTokens& tokens, const XLRasterPageSetup& setup);

}  // namespace drvtest
