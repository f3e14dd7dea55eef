#pragma once
// Comparison of two page images. Both are reduced by an integer factor (the mean of each factor x factor
// block), then a pixel counts as different when one of its channels differs by more than the tolerance;
// pixels within one pixel of an edge of the first image (a neighbour that differs from it by more than the
// tolerance) and pixels in the left-out rectangles (in pixels of the full images) are not counted.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pagecmp {

// 0x00RRGGBB pixels, row by row.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Options {
  int factor = 1;
  int tolerance = 0;  // per channel, 0 .. 255
  std::vector<Box> leaveOut;
};

struct Result {
  long long counted = 0;  // pixels compared (after reduction)
  long long differ = 0;
  double share = 0;       // differ / counted, 0 when nothing was compared
  Image strip;            // first | second | difference (differing pixels red, left-out ones grey)
};

// Loads a PNG; nullopt when the file is missing or no PNG.
std::optional<Image> Load(const std::string& path);
// Writes a PNG whole or not at all (a temporary file renamed over the path); false with errno at the cause.
bool Save(const Image& image, const std::string& path);
Image Reduce(const Image& image, int factor);
// nullopt when the images' sizes differ or the options are out of range.
std::optional<Result> Compare(const Image& first, const Image& second, const Options& options);

}  // namespace pagecmp
