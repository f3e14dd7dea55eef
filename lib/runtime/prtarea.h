#pragma once
// The printable area of a paper size for one orientation, from the printer model's margins.
//
// Margins come from the margin pool 959 of the printer settings (record 0, the set of the orientation,
// in micrometres; another orientation or an empty pool gives none) or, without a pool, from the device
// margins 331 (left 332, top 333, right 334, bottom 335, in ten-thousandths of an inch; all four or
// none). The size is taken in dots at the resolution and, for orientations 90 and 270, turned.
#include <cstdint>
#include <string>

class GCustomMediaSize;
class GObject;

// What the printable-area computation finds: the fields of the media it answers.
struct GPrintableArea {
  std::string name;
  int16_t width = 0, height = 0;                    // size in dots
  int16_t printableWidth = 0, printableHeight = 0;  // printable size in dots
  int16_t originX = 0, originY = 0;                 // top left corner of the printable area
  int32_t rotation = 0;
  int16_t id = 0;  // the paper code of the size
  uint16_t xResolution = 0, yResolution = 0;
};

// False when the size in dots does not fit the media's 16-bit fields.
bool ComputePrintableArea(const GCustomMediaSize& size, GObject* printerSettings, uint16_t xResolution,
                          uint16_t yResolution, int32_t orientation, GPrintableArea& area);
// Resolution (323 and 324 of 249) and orientation (265) from the job settings.
bool ComputePrintableAreaForMedia(const GCustomMediaSize& size, GObject* jobSettings, GObject* printerSettings,
                                  GPrintableArea& area);
// Orientation (265) from the job settings.
bool ComputePrintableAreaForSize(const GCustomMediaSize& size, GObject* jobSettings, GObject* printerSettings,
                                 uint16_t xResolution, uint16_t yResolution, GPrintableArea& area);
