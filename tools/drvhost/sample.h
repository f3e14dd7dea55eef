#pragma once
// The host's built-in sample document: a few pages of simple drawing made directly as drawing commands
// (filled and outlined rectangles, polygons, a path of curves and lines) in a few colours. Everything
// lies within 3300 dots of the page's top left corner, so that every paper the host offers takes it at
// 600 dpi in either orientation.
#include <cstdint>

class GHostDevice;

namespace drvhost {

constexpr int kSamplePages = 3;

// Submits the drawing commands of a page (0 .. kSamplePages - 1) to the device; 0 or the first result
// code of the chain.
int16_t DrawSamplePage(GHostDevice& device, int page);

}  // namespace drvhost
