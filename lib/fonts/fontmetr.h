#pragma once
// GFontMetrics: what the back-ends need to select, scale and place a font; GFontRequest: the attributes
// of the font as the application asked for them. Both are plain values; values in device units are
// dots at the font's resolution.
#include <cstdint>
#include <string>

#include "fonts/angle.h"

struct GFontMetrics {
  int16_t verticalResolution = 0;
  int16_t horizontalResolution = 0;
  int16_t ascender = 0;
  int16_t internalLeading = 0;  // ascender + descender - em height
  int16_t externalLeading = 0;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  int16_t weight = 0;           // 100-900
  int32_t symbolSet = 0;        // of the text (symset.h)
  float xScale = 0.0f;          // horizontal stretch relative to the vertical
  float yScale = 0.0f;
  int16_t emHeight = 0;
  bool fixedPitch = false;
  int32_t family = 0;           // 0, 16, 32, 48, 64 or 80
  int16_t averageWidth = 0;
  int16_t maximumWidth = 0;
  uint16_t firstChar = 0;
  uint16_t lastChar = 0;
  uint16_t defaultChar = 0;
  uint16_t breakChar = 0;
  std::string typefaceName;     // without a leading "@"
  bool verticalFont = false;    // the family name began with "@"
  uint16_t unitsPerEm = 0;

  bool operator==(const GFontMetrics&) const = default;
};

// Font flags of a request.
namespace fontflag {
constexpr uint32_t kDownloaded = 1;      // the font is downloaded
constexpr uint32_t kResidentFont = 2;    // a printer-resident font replaces it: no glyphs are prepared
constexpr uint32_t kGlyphIndices = 4;    // the text is sent as glyph indices
}  // namespace fontflag

struct GFontRequest {
  GAngle escapementAngle;
  GAngle charAngle;
  int16_t requestedWeight = 0;  // with simulated bold applied
  bool requestedItalic = false;
  bool requestedUnderline = false;
  bool requestedStrikeout = false;
  uint32_t fontFlags = 0;       // fontflag
  GAngle orientationAngle;
  int32_t requestValueA = 0;
  int32_t requestValueB = 0;
};
