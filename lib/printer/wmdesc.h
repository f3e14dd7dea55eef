#pragma once
// The watermark description: what the watermark filter collects from the job's watermark definition and
// hands to the job controller, which makes the watermark's font and drawing from it.
#include <cstdint>
#include <string>

#include "graphics/color.h"
#include "graphics/geom.h"

struct GWatermarkDescription {
  std::u16string text;
  // Characters of the text.
  int32_t textLength = 0;
  std::u16string faceName;
  // Font height in dots: -(point size x the page's x resolution) / 72, set just before the font is made.
  int32_t height = 0;
  int32_t width = 0;
  // The font character set, also handed to the watermark drawing.
  int32_t charSet = 1;
  int32_t quality = 4;
  int32_t reserved[3] = {0, 0, 0};
  // 700 for bold, else 400.
  int32_t weight = 400;
  int32_t italic = 0;
  int32_t underline = 0;
  int32_t strikeOut = 0;
  int16_t pointSize = 0;
  GRGBColor color;
  int16_t shade = 0;
  int32_t extra1 = 0;
  int32_t extra2 = 0;
  // 0 horizontal, 1 diagonal, 2 vertical, 3 top diagonal, 4 custom.
  int32_t angleKind = 0;
  int32_t angle = 0;
};
