#pragma once
// Fonts for the tests: a TrueType pool over font images in memory, a glyph source with a code table,
// and a bitmap and a TrueType font whose metrics the test sets.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "fonts/font.h"
#include "fonts/ttfentry.h"
#include "fonts/ttflpool.h"
#include "fonts/ttfwd.h"
#include "graphics/byteblock.h"

namespace drvtest {

// Class ids of the persistent test classes.
namespace testclassid {
inline constexpr ClassId kGlyphSource = 3960;
inline constexpr ClassId kFontImp = 3961;
}  // namespace testclassid

// A native font of the test pool: a font image.
struct GFontImage {
  std::vector<uint8_t> bytes;
};

// The pool over font images: one reader per image (found by its native key), over a copy of the bytes,
// caching whole tables on demand.
class GImageFontPool final : public GTTFontPool {
 public:
  std::unique_ptr<GTTFontFile> GetFontFile(GNativeFont font) override;
  // Readers made so far.
  int readersMade = 0;
};

// Maps codes through a table; a missing code fails. The range mapping can be made to fail so that the
// per-code fallback runs.
class GTestGlyphSource final : public GGlyphSource {
  DRV_PERSISTENT_CLASS(GTestGlyphSource, GGlyphSource, testclassid::kGlyphSource)

 public:
  GTestGlyphSource() = default;
  GTestGlyphSource(const GTestGlyphSource& other) : GGlyphSource(other), glyphs(other.glyphs) {}

  bool MapCodeRange(GNativeFont font, uint16_t first, uint16_t last, std::span<uint16_t> out) override;
  bool MapCode(GNativeFont font, uint16_t code, uint16_t& glyph) override;
  bool GetUnderlineMetrics(GNativeFont font, int16_t cellHeight, int16_t& position, int16_t& thickness) override;
  bool GetStrikeoutMetrics(GNativeFont font, int16_t cellHeight, int16_t& position, int16_t& thickness) override;

  std::map<uint16_t, uint16_t> glyphs;
  bool rangeFails = false;
  int rangeCalls = 0;
  int codeCalls = 0;
  int16_t lastCellHeight = 0;
};

// A font implementation with set metrics: kind 1 (bitmap) or 3 (TrueType, over a file entry of the
// pool when it has one). Preparing a glyph is counted and answers `prepareAnswer`; IsUsable answers
// `usable`. The preparation flag bit is bit 0 for a bitmap font, bit 1 for a TrueType font.
class GTestFontImp : public GFontImp {
  DRV_PERSISTENT_CLASS(GTestFontImp, GFontImp, testclassid::kFontImp)

 public:
  GTestFontImp() = default;
  GTestFontImp(int16_t kind, GNativeFont font, const GFontMetrics& metrics, const GFontRequest& request,
               std::unique_ptr<GTTFontFile> file = nullptr);
  GTestFontImp(const GTestFontImp& other) : GFontImp(other) {}

  int16_t GetKind() const override { return kind_; }
  bool IsFontDataValid() override { return file_ == nullptr || file_->HasRequiredTables(GetNativeFont()); }
  bool IsUsable() override {
    ++usableCalls;
    return usable;
  }
  void MarkForSave(int32_t owner) override;
  bool PrepareGlyphForCode(uint16_t code, int32_t symbolSet) override;
  bool PrepareAllGlyphs(uint32_t flags, int32_t value) override;
  bool PrepareTextGlyphs(const GTextString& text, uint32_t flags) override;

  GTTFontFile* GetFile() const { return file_.get(); }

  bool usable = true;
  int usableCalls = 0;
  bool prepareAnswer = true;
  std::vector<uint16_t> prepared;  // codes, in the order prepared

 private:
  uint32_t FlagBit() const { return kind_ == kTrueTypeKind ? 2u : 1u; }
  int16_t kind_ = kBitmapKind;
  std::unique_ptr<GTTFontFile> file_;
};

// A bitmap font whose glyph bitmaps the test sets per code.
class GTestBitmapFont : public GFont, public MGlyphBitmapFont {
 public:
  GTestBitmapFont(GFontImp* implementation, GJobController* owner) : GFont(implementation, owner) {}
  GTestBitmapFont(const GTestBitmapFont& other) : GFont(other), MGlyphBitmapFont(), bitmaps(other.bitmaps) {}
  GObject* Copy() const override { return new GTestBitmapFont(*this); }

  int16_t GetKind() override { return GetImplementation() != nullptr ? GetImplementation()->GetKind() : 0; }
  bool IsFontDataValid() override { return GetImplementation() != nullptr && GetImplementation()->IsFontDataValid(); }
  uint32_t GetGlyphBitmap(uint16_t code, bool cache, GGlyphBitmapMetrics& metrics,
                          std::unique_ptr<GByteBlock>& block) override;
  bool GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) override;

  struct Glyph {
    GGlyphBitmapMetrics metrics;
    std::vector<uint8_t> bytes;
  };
  std::map<uint16_t, Glyph> bitmaps;
};

// A TrueType font: a bitmap font whose implementation reads its file through the pool's entry.
class GTestTTFont final : public GTestBitmapFont, public MTrueTypeFileForwarding<GTestTTFont> {
 public:
  GTestTTFont(GTestFontImp* implementation, GJobController* owner) : GTestBitmapFont(implementation, owner) {}
  GTestTTFont(const GTestTTFont& other) : GTestBitmapFont(other), MTrueTypeFileForwarding() {}
  GObject* Copy() const override { return new GTestTTFont(*this); }

  // The file of the font's implementation, or none.
  GTTFontFile* TrueTypeFile() const;
};

// The font classes and the test classes above, registered for a test's life.
void RegisterFontTestClasses();
void UnregisterFontTestClasses();

}  // namespace drvtest
