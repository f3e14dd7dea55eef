#pragma once
// The fonts that the graphics library makes for the engine's font realisations:
// - GBitmapFont / GBitmapFontImp: glyphs reach the printer as bitmaps that the engine renders, through a
//   glyph engine (GBitmapFontManagerNT) that the implementation owns;
// - GTTFont / GTTFontImp: a TrueType font whose glyphs and tables are read from the font file through a
//   file entry of the graphics library's font pool; it keeps the bitmap machinery of its base as well.
// Every glyph and table operation hands the implementation's native font (the engine's font object of
// the current text call) to the engine or the file entry first.
#include <cstdint>
#include <memory>
#include <span>

#include "fonts/font.h"
#include "fonts/fontdict.h"
#include "fonts/fontsrc.h"
#include "fonts/ttfentry.h"
#include "winplat/winddi.h"

class GJobController;

class GBitmapFontImp : public GFontImp {
  DRV_PERSISTENT_CLASS(GBitmapFontImp, GFontImp, classid::kBitmapFontImp)

 public:
  static constexpr uint32_t kVersion = 1;
  // Bit of the preparation flags that asks a bitmap font for its glyphs.
  static constexpr uint32_t kPrepareBit = 1;

  GBitmapFontImp() = default;
  // Asks the OS services for a glyph engine.
  GBitmapFontImp(FONTOBJ* font, const GFontMetrics& metrics, const GFontRequest& request);
  // A copy carries the object part only: no engine.
  GBitmapFontImp(const GBitmapFontImp& other) : GFontImp(other) {}

  int16_t GetKind() const override { return kBitmapKind; }
  bool IsFontDataValid() override { return true; }
  // Takes the other's engine; this one's goes, the other is left without one.
  void MergeFrom(GFontImp& other) override;
  // Renders and caches the glyph of the code; a new glyph advances the generation. Answers true.
  bool PrepareGlyphForCode(uint16_t code, int32_t symbolSet) override;
  // The codes 32-255 (with the flag bit); false at the first failure.
  bool PrepareAllGlyphs(uint32_t flags, int32_t value) override;
  // Every code of the run in its symbol set (with the flag bit); false at the first failure.
  bool PrepareTextGlyphs(const GTextString& text, uint32_t flags) override;

  virtual uint32_t GetGlyphBitmap(uint16_t code, bool cache, GGlyphBitmapMetrics& metrics,
                                  std::unique_ptr<GByteBlock>& block);
  virtual bool GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics);

  GBitmapFontManager* GetEngine() const { return dynamic_cast<GBitmapFontManager*>(engine_.Get()); }
  // Whether glyphs are bolded: the requested weight is above the font's own.
  bool IsBoldSimulated() const { return GetRequest().requestedWeight > GetMetrics().weight; }

  // Equal implementation parts and equal engines (two missing engines are equal).
  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 protected:
  // The bit of the preparation flags that this kind answers to.
  virtual uint32_t PrepareBit() const { return kPrepareBit; }
  // Whether the preparation stops at the first failure.
  virtual bool StopsAtFailure() const { return true; }

 private:
  int32_t EscapementDegrees() const;
  GCountedPtr engine_;
};

class GTTFontImp final : public GBitmapFontImp {
  DRV_PERSISTENT_CLASS(GTTFontImp, GBitmapFontImp, classid::kTTFontImp)

 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr uint32_t kPrepareBit = 2;

  GTTFontImp() = default;
  // The file entry comes from the graphics library's font pool for the font object.
  GTTFontImp(FONTOBJ* font, const GFontMetrics& metrics, const GFontRequest& request);
  GTTFontImp(const GTTFontImp& other) : GBitmapFontImp(other) {}

  int16_t GetKind() const override { return kTrueTypeKind; }
  bool IsFontDataValid() override;
  void MarkForSave(int32_t owner) override;
  bool GetUnderlineMetrics(int16_t& position, int16_t& thickness) override;
  // The position starts as the ascender.
  bool GetStrikeoutMetrics(int16_t& position, int16_t& thickness) override;
  bool IsUsable() override;
  bool PrepareGlyphForCode(uint16_t code, int32_t symbolSet) override;

  // ---- the file operations, with the native font ---------------------------------------------------
  uint32_t GetTableBuffer(int table, bool cache, std::unique_ptr<GByteBlock>& block);
  uint32_t ReadTable(int table, uint32_t offset, bool cache, uint8_t* destination, uint32_t length);
  uint32_t GetGlyphData(bool cache, uint16_t glyph, std::unique_ptr<GByteBlock>& block);
  uint32_t GetGlyph(bool cache, uint16_t glyph, uint16_t code, std::unique_ptr<GByteBlock>& block, int32_t flags,
                    int32_t symbolSet);
  uint32_t EstimateGlyphSize(uint16_t glyph, uint16_t code, int32_t symbolSet);
  uint32_t GetGlyphLocation(uint16_t glyph);
  uint32_t GetFontBBox(int16_t box[4]);
  uint16_t MapCodeToGlyph(uint16_t code, int32_t symbolSet);
  bool GetNumGlyphs(uint16_t& count);
  bool GetOS2Field70(int16_t& value);
  bool GetHMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing);
  bool GetVMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing);
  uint32_t GetTableLength(int table);

  GTTFontFile* GetFile() const { return file_.As<GTTFontFile>(); }

  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 protected:
  uint32_t PrepareBit() const override { return kPrepareBit; }
  bool StopsAtFailure() const override { return false; }

 private:
  GCountedPtr file_;
};

class GBitmapFont : public GFont, public MGlyphBitmapFont {
  DRV_PERSISTENT_CLASS(GBitmapFont, GFont, classid::kBitmapFont)

 public:
  static constexpr uint32_t kVersion = 1;

  GBitmapFont() = default;
  // A new GBitmapFontImp for the font object; the device is the handle's owner.
  GBitmapFont(FONTOBJ* font, const GFontMetrics& metrics, const GFontRequest& request, GJobController* device);
  GBitmapFont(const GBitmapFont& other) : GFont(other), MGlyphBitmapFont() {}

  int16_t GetKind() override;
  bool IsFontDataValid() override;
  uint32_t GetGlyphBitmap(uint16_t code, bool cache, GGlyphBitmapMetrics& metrics,
                          std::unique_ptr<GByteBlock>& block) override;
  bool GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 protected:
  // For GTTFont: the handle on an implementation made by the subclass.
  GBitmapFont(GFontImp* implementation, GJobController* device) : GFont(implementation, device) {}

 private:
  GBitmapFontImp* BitmapImp() const { return dynamic_cast<GBitmapFontImp*>(GetImplementation()); }
};

class GTTFont final : public GBitmapFont, public MTrueTypeFileFont {
  DRV_PERSISTENT_CLASS(GTTFont, GBitmapFont, classid::kTTFont)

 public:
  GTTFont() = default;
  // A new GTTFontImp for the font object; the device is the handle's owner.
  GTTFont(FONTOBJ* font, const GFontMetrics& metrics, const GFontRequest& request, GJobController* device);
  GTTFont(const GTTFont& other) : GBitmapFont(other), MTrueTypeFileFont() {}

  uint32_t GetTableBuffer(int table, bool cache, std::unique_ptr<GByteBlock>& block) override;
  uint32_t ReadTable(int table, uint32_t offset, bool cache, uint8_t* destination, uint32_t length) override;
  uint32_t GetGlyphData(bool cache, uint16_t glyph, std::unique_ptr<GByteBlock>& block) override;
  uint32_t GetGlyph(bool cache, uint16_t glyph, uint16_t code, std::unique_ptr<GByteBlock>& block, int32_t flags,
                    int32_t symbolSet) override;
  uint32_t EstimateGlyphSize(uint16_t glyph, uint16_t code, int32_t symbolSet) override;
  uint32_t GetGlyphLocation(uint16_t glyph) override;
  uint32_t GetFontBBox(int16_t box[4]) override;
  uint16_t MapCodeToGlyph(uint16_t code, int32_t symbolSet) override;
  bool GetNumGlyphs(uint16_t& count) override;
  bool GetOS2Field70(int16_t& value) override;
  bool GetHMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing) override;
  bool GetVMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing) override;
  uint32_t GetTableLength(int table) override;

 private:
  GTTFontImp* TTImp() const { return dynamic_cast<GTTFontImp*>(GetImplementation()); }
};

// The graphics library's font classes (fonts, implementations, glyph engine, glyph source, cache node).
std::span<const GClassEntry> GdiFontClassEntries();
