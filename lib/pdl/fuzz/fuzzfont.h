#pragma once
// What the font harnesses share: an output channel that drops the job, and a font over the TrueType reader
// of the input whose glyph bitmaps are cut from the input too.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "fonts/font.h"
#include "fonts/fontclasses.h"
#include "fonts/fontimp.h"
#include "fonts/fontsrc.h"
#include "fonts/ttimage.h"
#include "graphics/outstrm.h"

namespace fuzzfont {

// The job's bytes go nowhere.
class NullChannel final : public GOutputStream {
 public:
  NullChannel() : GOutputStream(u"null") {}
  int16_t WriteBytes(const void*, uint32_t length, uint32_t& written) override {
    written = length;
    return 0;
  }
  int IsUsable() const override { return 1; }
};

inline constexpr ClassId kFuzzFontImpClass = 3991;

class GFuzzFontImp final : public GFontImp {
  DRV_PERSISTENT_CLASS(GFuzzFontImp, GFontImp, kFuzzFontImpClass)

 public:
  GFuzzFontImp() = default;
  GFuzzFontImp(int16_t kind, const GFontMetrics& metrics, const GFontRequest& request)
      : GFontImp(nullptr, metrics, request), kind_(kind) {}
  GFuzzFontImp(const GFuzzFontImp& other) : GFontImp(other), kind_(other.kind_) {}
  int16_t GetKind() const override { return kind_; }
  bool IsFontDataValid() override { return true; }
  bool PrepareGlyphForCode(uint16_t, int32_t) override { return true; }
  bool PrepareAllGlyphs(uint32_t, int32_t) override { return true; }
  bool PrepareTextGlyphs(const GTextString&, uint32_t) override { return true; }

 private:
  int16_t kind_ = kBitmapKind;
};

inline const GClassEntry kFuzzClasses[] = {GFuzzFontImp::ClassEntry()};

// A font over the reader, whose glyph bitmaps are cut from the input.
class GFuzzFont final : public GFont, public MGlyphBitmapFont, public MTrueTypeFileFont {
 public:
  GFuzzFont(GFontImp* imp, GTTFontReader* reader, std::span<const uint8_t> input)
      : GFont(imp, nullptr), reader_(reader), input_(input) {}
  GFuzzFont(const GFuzzFont& other)
      : GFont(other), MGlyphBitmapFont(), MTrueTypeFileFont(), reader_(other.reader_), input_(other.input_) {}
  GObject* Copy() const override { return new GFuzzFont(*this); }
  int16_t GetKind() override { return GetImplementation() != nullptr ? GetImplementation()->GetKind() : 0; }
  bool IsFontDataValid() override { return true; }

  uint32_t GetGlyphBitmap(uint16_t code, bool, GGlyphBitmapMetrics& metrics, std::unique_ptr<GByteBlock>& block) override {
    if (input_.size() < 4) return 0;
    const size_t at = (static_cast<size_t>(code) * 7) % input_.size();
    const int side = GlyphSideLimit();
    metrics.width = static_cast<int16_t>((input_[at] | (input_[(at + 1) % input_.size()] & 3) << 8) % side);
    metrics.strideBits = static_cast<int16_t>((metrics.width + 31) / 32 * 32);
    metrics.height = static_cast<int16_t>(input_[(at + 2) % input_.size()] * 4 % side);
    metrics.xOrigin = static_cast<int8_t>(input_[(at + 3) % input_.size()]);
    metrics.yOrigin = static_cast<int16_t>(metrics.height / 2);
    const uint32_t size = static_cast<uint32_t>(metrics.strideBits / 8) * static_cast<uint32_t>(metrics.height);
    if (size == 0) return 0;
    auto* bytes = new uint8_t[size];
    for (uint32_t i = 0; i < size; ++i) bytes[i] = input_[(at + i) % input_.size()];
    block = std::make_unique<GByteBlock>(bytes, size, true);
    return size;
  }
  bool GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) override {
    std::unique_ptr<GByteBlock> block;
    return GetGlyphBitmap(code, false, metrics, block) != 0;
  }

  // Glyph bitmaps keep under 64 pixels a side, as a printer's bitmap fonts do, unless the input's third
  // byte has its low four bits set: then they reach 1023 by 1020. Large glyphs for every code of a whole
  // face (some 33 MB of hexadecimal per input) would cost far more than what they exercise, and a large
  // glyph is reached all the same.
  int GlyphSideLimit() const { return input_.size() > 2 && (input_[2] & 0x0F) == 0x0F ? 1024 : 64; }

  uint32_t GetTableBuffer(int table, bool cache, std::unique_ptr<GByteBlock>& block) override {
    return reader_->GetTableBuffer(nullptr, table, cache, block);
  }
  uint32_t ReadTable(int table, uint32_t offset, bool cache, uint8_t* destination, uint32_t length) override {
    return reader_->ReadTable(nullptr, table, offset, cache, destination, length);
  }
  uint32_t GetGlyphData(bool cache, uint16_t glyph, std::unique_ptr<GByteBlock>& block) override {
    return reader_->GetGlyphData(nullptr, cache, glyph, block);
  }
  uint32_t GetGlyph(bool, uint16_t, uint16_t, std::unique_ptr<GByteBlock>&, int32_t, int32_t) override { return 0; }
  uint32_t EstimateGlyphSize(uint16_t, uint16_t, int32_t) override { return 0; }
  uint32_t GetGlyphLocation(uint16_t glyph) override { return reader_->GetGlyphLocation(nullptr, glyph); }
  uint32_t GetFontBBox(int16_t box[4]) override { return reader_->GetFontBBox(nullptr, box); }
  uint16_t MapCodeToGlyph(uint16_t code, int32_t set) override { return reader_->MapCodeToGlyph(nullptr, false, code, set); }
  bool GetNumGlyphs(uint16_t& count) override { return reader_->GetNumGlyphs(nullptr, count); }
  bool GetOS2Field70(int16_t& value) override { return reader_->GetOS2Field70(nullptr, value); }
  bool GetHMetrics(uint16_t glyph, uint16_t& advance, int16_t& side) override {
    return reader_->GetHMetrics(nullptr, glyph, advance, side);
  }
  bool GetVMetrics(uint16_t glyph, uint16_t& advance, int16_t& side) override {
    return reader_->GetVMetrics(nullptr, glyph, advance, side);
  }
  uint32_t GetTableLength(int table) override { return reader_->GetTableLength(nullptr, table); }

 private:
  GTTFontReader* reader_;
  std::span<const uint8_t> input_;
};

}  // namespace fuzzfont
