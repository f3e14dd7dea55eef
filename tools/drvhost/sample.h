#pragma once
// The host's built-in sample document: pages of drawing made directly as drawing commands, in a few
// colours and greys: filled and outlined rectangles; polygons; a path of curves and lines; curves and
// figures under clips, line caps, joins and dashes and a transparent fill; a photograph and an office
// document as images. Everything lies within 3300 dots of the page's top left corner, so that every
// paper the host offers takes it at 600 dpi in either orientation. The document is the same on every
// run.
#include <cstdint>

class GHostDevice;

namespace drvhost {

constexpr int kSamplePages = 5;
// The page of images.
constexpr int kSampleImagePage = 4;

// Submits the drawing commands of a page (0 .. kSamplePages - 1) to the device; 0 or the first result
// code of the chain.
int16_t DrawSamplePage(GHostDevice& device, int page);

}  // namespace drvhost
