#pragma once
// The host's built-in sample document, which samplegdi.h draws as an application does: pages of drawing
// in a few colours and greys: filled and outlined rectangles, with a table of cells painted over a larger
// background and a highlight inverted and inverted back with XOR; polygons and a hatched square; a path of
// curves and lines; curves and figures under clips, line caps, joins and dashes and a transparent fill; a
// photograph and an office document as images; a page of text (textpage.h); and on every page its number
// in the document as rows of squares. Everything lies within 3300 dots of the page's top left corner, so
// that every paper the host offers takes it at 600 dpi in either orientation. The document is the same on
// every run.
#include <cstdint>
#include <vector>

namespace drvhost {

constexpr int kSamplePages = 6;
// The page of images.
constexpr int kSampleImagePage = 4;
// The page of text (textpage.h).
constexpr int kSampleTextPage = 5;

// The number mark: each decimal digit of a page's number (1 to 999, leading zeros left out) is a row of
// that many black squares of kMarkSize dots (a zero: one black bar kMarkSize wide and kMarkZeroHeight
// high), rows of the digits from the highest, at the top of the page from (kMarkLeft, kMarkTop),
// kMarkPitch dots from square to square and row to row.
constexpr int16_t kMarkLeft = 300;
constexpr int16_t kMarkTop = 60;
constexpr int16_t kMarkSize = 40;
constexpr int16_t kMarkZeroHeight = 10;
constexpr int16_t kMarkPitch = 60;

// An image of the page of images: rows of blue, green, red from the top, each padded to 4 bytes, placed
// at its own size with its top left at (left, top).
struct SampleImage {
  int width = 0;
  int height = 0;
  int16_t left = 0;
  int16_t top = 0;
  std::vector<uint8_t> bgr;
};
// The photograph, then the office document.
std::vector<SampleImage> SampleImages();

}  // namespace drvhost
