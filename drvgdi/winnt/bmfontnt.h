#pragma once
// The glyph engine of the graphics library's bitmap fonts. GGlyphTransformNT keeps the rendered glyphs
// by code and does the bitmap work (rows moved and ORed, smearing along a vector, synthetic bold);
// GBitmapFontManagerNT asks the engine for a glyph's bits (FO_GLYPHBITS), copies them into rows padded
// to 32 bits and caches them; GBitmapGlyphCacheNode is the cache entry that keeps a glyph's bitmap with
// its origin, row stride and height.
//
// Glyph sizes come from the engine: they are multiplied in 64 bits, and a glyph whose bitmap would pass
// kMaxGlyphBytes or whose row stride would not fit the 16-bit record is rendered as an empty glyph.
#include <cstdint>
#include <memory>
#include <span>

#include "core/object.h"
#include "fonts/fontdict.h"
#include "fonts/ttcache.h"
#include "winplat/winddi.h"

// A cached glyph bitmap: the node's data is the bitmap; the record's first four values go with it.
class GBitmapGlyphCacheNode : public GGlyphCacheNode {
  DRV_PERSISTENT_CLASS(GBitmapGlyphCacheNode, GGlyphCacheNode, classid::kBitmapGlyphCacheNode)

 public:
  // Version 2 adds the width; a node of version 1 reads back without it (0: the width of the stride).
  static constexpr uint32_t kVersion = 2;

  GBitmapGlyphCacheNode() = default;
  GBitmapGlyphCacheNode(std::unique_ptr<GByteBlock> bitmap, const GGlyphBitmapMetrics& metrics);
  // A copy carries the object part only and starts empty.
  GBitmapGlyphCacheNode(const GBitmapGlyphCacheNode& other) : GGlyphCacheNode(other) {}

  // Fills the origin, the stride and the height; the width where the caller left it 0 (not known), a
  // width the caller gave stays as it was.
  void GetMetrics(GGlyphBitmapMetrics& metrics) const;

  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 private:
  int16_t xOrigin_ = 0;
  int16_t yOrigin_ = 0;
  int16_t strideBits_ = 0;
  int16_t height_ = 0;
  int16_t width_ = 0;
};

class GGlyphTransformNT : public GObject, public GBitmapFontManager {
  DRV_ABSTRACT_CLASS(GGlyphTransformNT, GObject, classid::kGlyphTransformNT)

 public:
  static constexpr uint32_t kVersion = 1;
  // Bold offset in pixels per pixel of em height.
  static constexpr float kBoldFactor = 0.029909f;
  // The largest glyph bitmap the engine may hand over.
  static constexpr uint64_t kMaxGlyphBytes = uint64_t{16} << 20;

  GGlyphTransformNT() = default;
  // A copy carries the object part only: no cache.
  GGlyphTransformNT(const GGlyphTransformNT& other) : GObject(other), GBitmapFontManager() {}
  GGlyphTransformNT& operator=(const GGlyphTransformNT&) = delete;

  // ---- bitmap operations (rows of rowBytes bytes, 1 bit per pixel, most significant bit first) -------
  // ORs the source into the destination moved by rowOffset rows (positive: the image moves up) and by
  // bitShift bits (positive: towards the row's end); what moves past an edge is dropped.
  static void ShiftRows(const uint8_t* source, uint8_t* destination, uint32_t rowBytes, uint32_t rows,
                        int32_t rowOffset, int32_t bitShift);
  // The source, ORed with copies of itself moved along (dx, dy) (x towards the row's end, y up); a
  // diagonal first step widens the source by a pixel first (once: `widened` then becomes true).
  static void Smear(uint8_t* source, uint8_t* destination, uint32_t rowBytes, uint32_t rows, int32_t dx, int32_t dy,
                    bool& widened);
  // Both amounts: max(1, em height x kBoldFactor, truncated).
  static void GetBoldAmount(int32_t& x, int32_t& y, int16_t emHeight);
  // The two smear vectors for a text angle in degrees.
  static void GetBoldVectors(int32_t& v1x, int32_t& v1y, int32_t& v2x, int32_t& v2y, int32_t angle, float xScale,
                             float yScale, int32_t boldX, int32_t boldY);
  // Replaces the glyph's bits (width x height, rows padded to 32 bits) by its bolded form: metrics, size
  // and block describe the result. Without the memory for it, the unbolded glyph stays as it was.
  static void EmboldenGlyph(std::unique_ptr<uint8_t[]>& bits, int32_t width, int32_t height, int32_t angle,
                            float xScale, float yScale, int16_t emHeight, GGlyphBitmapMetrics& metrics,
                            uint32_t& size);

  uint32_t GetCachedGlyphCount() const override;

  // The cache is made on first use; a glyph already cached merges by the node's rule.
  void CacheGlyph(uint16_t code, const GByteBlock& block, const GGlyphBitmapMetrics& metrics);
  // The cached glyph (a block over the cached bits) and the first four metric values.
  bool FindGlyph(uint16_t code, std::unique_ptr<GByteBlock>& block, GGlyphBitmapMetrics& metrics) const;
  bool FindGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) const;
  // Renders and caches the glyph; answers 1.
  bool PrepareGlyph(GNativeFont font, uint16_t code, int32_t angle, int16_t emHeight, float xScale, float yScale,
                    bool bold);

  // Same class and equal caches (two missing caches are equal).
  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 private:
  GCountedPtr cache_;
};

class GBitmapFontManagerNT final : public GGlyphTransformNT {
  DRV_PERSISTENT_CLASS(GBitmapFontManagerNT, GGlyphTransformNT, classid::kBitmapFontManagerNT)

 public:
  static constexpr uint32_t kVersion = 1;

  GBitmapFontManagerNT() = default;
  GBitmapFontManagerNT(const GBitmapFontManagerNT& other) : GGlyphTransformNT(other) {}

  uint32_t GetGlyphBitmap(GNativeFont font, uint16_t code, bool cache, int32_t angle, int16_t emHeight, float xScale,
                          float yScale, GGlyphBitmapMetrics& metrics, std::unique_ptr<GByteBlock>& block,
                          bool bold) override;
  bool GetGlyphMetrics(GNativeFont font, uint16_t code, int32_t angle, GGlyphBitmapMetrics& metrics) override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
};

// The engine's bits of a glyph copied into rows padded to 32 bits: width, height, origin (y negated) and
// the bytes; false when the engine gives none or it is too large.
struct GRenderedGlyphNT {
  GGlyphBitmapMetrics metrics;
  std::unique_ptr<uint8_t[]> bits;
  uint32_t size = 0;
};
bool RenderGlyphBits(FONTOBJ* font, uint16_t code, bool zeroInit, GRenderedGlyphNT& glyph);
