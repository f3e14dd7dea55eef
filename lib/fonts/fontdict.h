#pragma once
// What the platform's font services offer the shared library (GOSFactory makes them): the job's font
// dictionary, which keeps the fonts made for the platform's font realisations under (key, kind), with the
// owner that a realisation's end reaches; and the bitmap-font manager, which renders and caches the glyph
// bitmaps of a bitmap font.
#include <cstdint>
#include <memory>

#include "core/object.h"
#include "fonts/fontsrc.h"
#include "fonts/ttftfile.h"

class GFont;

// The owner of a font dictionary: told to drop the font under (key, kind) when the platform destroys the
// font realisation of that key.
class MFontDictionaryOwner {
 public:
  // Removes the font stored under key + kind from the owner's dictionary (its native font is cleared).
  virtual void RemoveJobFont(uint32_t key, int kind) = 0;

 protected:
  ~MFontDictionaryOwner() = default;
};

class GFontDictionary {
 public:
  // The kinds of text run a font serves: 0-19.
  static constexpr int kKindCount = 20;

  virtual ~GFontDictionary() = default;

  // Keeps the font (one more use) under (key, kind); a font already there is released. The font's
  // download number becomes 0.
  virtual void InsertFont(uint32_t key, GFont* font, int kind) = 0;
  // Whether a font was stored under (key, kind); it is released with its native font cleared.
  virtual bool RemoveFont(uint32_t key, int kind) = 0;
  // The font stored under (key, kind), taken out; none when there was none.
  virtual GCountedPtr TakeFont(uint32_t key, int kind) = 0;
  // A new handle on the implementation of the font under (key, kind); none when there is none.
  virtual GCountedPtr FindFont(uint32_t key, int kind) = 0;
  virtual bool ContainsFont(uint32_t key, int kind) = 0;
  // Every object released.
  virtual void Clear() = 0;
  // The fonts that the other dictionary lacks move to it; the rest are released.
  virtual void MoveFontsTo(GFontDictionary& other) = 0;

  // The counter of download numbers: starts at 1.
  virtual uint16_t GetNextDownloadNumber() const = 0;
  virtual void AdvanceDownloadNumber() = 0;
  virtual void ResetDownloadNumber() = 0;
};

// Renders a bitmap font's glyphs (1 bit per pixel, rows padded to 32 bits) and keeps them by code.
class GBitmapFontManager {
 public:
  virtual ~GBitmapFontManager() = default;

  // The glyph of the code at the font's angle (whole degrees), em height in pixels and scales, bolded
  // when asked; answers the bitmap's size in bytes (0 with an empty block and zero metrics when the
  // platform renders none). With `cache` a rendered glyph is kept for the next request.
  virtual uint32_t GetGlyphBitmap(GNativeFont font, uint16_t code, bool cache, int32_t angle, int16_t emHeight,
                                  float xScale, float yScale, GGlyphBitmapMetrics& metrics,
                                  std::unique_ptr<GByteBlock>& block, bool bold) = 0;
  // The glyph's metrics record; false when it can be neither found nor rendered. A cached glyph leaves the
  // width as the caller set it.
  virtual bool GetGlyphMetrics(GNativeFont font, uint16_t code, int32_t angle, GGlyphBitmapMetrics& metrics) = 0;
  // Glyphs kept so far.
  virtual uint32_t GetCachedGlyphCount() const = 0;
};
