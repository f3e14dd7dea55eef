#pragma once
// What a font handle may offer the back-ends beyond GFont: glyph bitmaps (the bitmap and TrueType
// handles of the graphics library) and the operations on the TrueType file behind the font (the
// TrueType handles). A back-end asks a handle for them with dynamic_cast.
#include <cstdint>
#include <algorithm>
#include <memory>
#include <vector>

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

// The rows of a glyph bitmap of `size` bytes as whole bytes of its width, without the 32-bit padding;
// answers the width in pixels and the rows taken (both 0, and no bytes, for a bitmap without rows).
inline void PackGlyphRows(const GGlyphBitmapMetrics& metrics, const GByteBlock& block, uint32_t size,
                          std::vector<uint8_t>& packed, uint32_t& width, uint32_t& rows) {
  packed.clear();
  width = 0;
  rows = 0;
  const uint32_t stride = static_cast<uint32_t>(std::max<int16_t>(metrics.strideBits, 0)) / 8;
  if (stride == 0 || block.GetData() == nullptr) return;
  uint32_t pixels = static_cast<uint32_t>(std::max<int16_t>(metrics.width, 0));
  if (pixels == 0 || pixels > stride * 8) pixels = stride * 8;
  const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(std::max<int16_t>(metrics.height, 0)),
                                            std::min(size, block.GetSize()) / stride);
  if (count == 0) return;
  const uint32_t row_bytes = (pixels + 7) / 8;
  packed.reserve(static_cast<size_t>(row_bytes) * count);
  for (uint32_t r = 0; r < count; ++r) {
    const uint8_t* row = block.GetData() + static_cast<size_t>(r) * stride;
    packed.insert(packed.end(), row, row + row_bytes);
  }
  width = pixels;
  rows = count;
}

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
