#pragma once
// What a font handle may offer the back-ends beyond GFont: glyph bitmaps (the bitmap and TrueType
// handles of the graphics library) and the operations on the TrueType file behind the font (the
// TrueType handles). A back-end asks a handle for them with dynamic_cast.
#include <cstdint>
#include <memory>

#include "graphics/byteblock.h"

// The record that accompanies a glyph bitmap (1 bit per pixel, most significant bit first, rows
// top-down, each row padded to 32 bits).
struct GGlyphBitmapMetrics {
  int16_t xOrigin = 0;
  int16_t yOrigin = 0;
  int16_t strideBits = 0;  // bytes per row x 8
  int16_t height = 0;      // rows
  int16_t width = 0;       // pixels
  bool operator==(const GGlyphBitmapMetrics&) const = default;
};

class MGlyphBitmapFont {
 public:
  // The glyph's bitmap and its record; answers the bitmap's size in bytes, 0 without one.
  virtual uint32_t GetGlyphBitmap(uint16_t code, bool cache, GGlyphBitmapMetrics& metrics,
                                  std::unique_ptr<GByteBlock>& block) = 0;
  // True when the record was found or made.
  virtual bool GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) = 0;

 protected:
  ~MGlyphBitmapFont() = default;
};

// The TrueType file of the font, read with the font's native font (table numbers of GTTFontReader).
class MTrueTypeFileFont {
 public:
  virtual uint32_t GetTableBuffer(int table, bool cache, std::unique_ptr<GByteBlock>& block) = 0;
  virtual uint32_t ReadTable(int table, uint32_t offset, bool cache, uint8_t* destination, uint32_t length) = 0;
  virtual uint32_t GetGlyphData(bool cache, uint16_t glyph, std::unique_ptr<GByteBlock>& block) = 0;
  // The glyph prepared for download.
  virtual uint32_t GetGlyph(bool cache, uint16_t glyph, uint16_t code, std::unique_ptr<GByteBlock>& block,
                            int32_t flags, int32_t symbolSet) = 0;
  virtual uint32_t EstimateGlyphSize(uint16_t glyph, uint16_t code, int32_t symbolSet) = 0;
  virtual uint32_t GetGlyphLocation(uint16_t glyph) = 0;
  virtual uint32_t GetFontBBox(int16_t box[4]) = 0;
  // With the font's vertical flag.
  virtual uint16_t MapCodeToGlyph(uint16_t code, int32_t symbolSet) = 0;
  virtual bool GetNumGlyphs(uint16_t& count) = 0;
  virtual bool GetOS2Field70(int16_t& value) = 0;
  virtual bool GetHMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing) = 0;
  virtual bool GetVMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing) = 0;
  virtual uint32_t GetTableLength(int table) = 0;

 protected:
  ~MTrueTypeFileFont() = default;
};
