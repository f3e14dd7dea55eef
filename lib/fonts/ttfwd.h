/*
 * Binds a font to its file by adding the font's own context to the arguments and passing the
 * file's answer back unchanged. The file is looked up afresh in each query and nothing is stored
 * here, so the answers follow whatever file the font names at that moment. Queries that hand out a
 * block empty it before the lookup, while number and buffer outputs stay untouched when there is
 * no file, so callers must test the result before they read them.
 */
#pragma once
// A TrueType font whose tables and glyphs come from a font file of the reader: every question of the
// TrueType interface goes to the file, for the native font, vertical flag and metrics of the font.
// `Font` is the font class that derives from it (a GFont with a `TrueTypeFile()` answering its file, or
// none); without a file every answer is 0 or false.
#include <cstdint>
#include <memory>

#include "fonts/fontsrc.h"
#include "fonts/ttfentry.h"
#include "graphics/byteblock.h"

// Font passes itself as the argument, which lets the calls below reach its members without adding
// them to the interface. Font must derive from this very instantiation, or the cast in Self() is
// invalid.
template <class Font>
class MTrueTypeFileForwarding : public MTrueTypeFileFont {
 public:
  uint32_t GetTableBuffer(int table, bool cache, std::unique_ptr<GByteBlock>& block) override {
    // Emptied first, so that a block left from an earlier call cannot pass for an answer when
    // there is no file.
    block.reset();
    GTTFontFile* file = File();
    return file != nullptr ? file->GetTableBuffer(Self().GetNativeFont(), table, cache, block) : 0;
  }
  uint32_t ReadTable(int table, uint32_t offset, bool cache, uint8_t* destination, uint32_t length) override {
    GTTFontFile* file = File();
    return file != nullptr ? file->ReadTable(Self().GetNativeFont(), table, offset, cache, destination, length) : 0;
  }
  uint32_t GetGlyphData(bool cache, uint16_t glyph, std::unique_ptr<GByteBlock>& block) override {
    block.reset();
    GTTFontFile* file = File();
    return file != nullptr ? file->GetGlyphData(Self().GetNativeFont(), cache, glyph, block) : 0;
  }
  uint32_t GetGlyph(bool cache, uint16_t glyph, uint16_t code, std::unique_ptr<GByteBlock>& block, int32_t flags,
                    int32_t symbolSet) override {
    block.reset();
    GTTFontFile* file = File();
    // The metrics go by address, so GetMetrics() must return a reference to an object that
    // outlives the call.
    return file != nullptr ? file->GetGlyph(Self().GetNativeFont(), cache, glyph, code, block, flags, symbolSet,
                                            &Self().GetMetrics())
                           : 0;
  }
  uint32_t EstimateGlyphSize(uint16_t glyph, uint16_t code, int32_t symbolSet) override {
    GTTFontFile* file = File();
    return file != nullptr ? file->EstimateGlyphSize(Self().GetNativeFont(), glyph, code, symbolSet, &Self().GetMetrics())
                           : 0;
  }
  uint32_t GetGlyphLocation(uint16_t glyph) override {
    GTTFontFile* file = File();
    return file != nullptr ? file->GetGlyphLocation(Self().GetNativeFont(), glyph) : 0;
  }
  uint32_t GetFontBBox(int16_t box[4]) override {
    GTTFontFile* file = File();
    return file != nullptr ? file->GetFontBBox(Self().GetNativeFont(), box) : 0;
  }
  uint16_t MapCodeToGlyph(uint16_t code, int32_t symbolSet) override {
    GTTFontFile* file = File();
    return file != nullptr ? file->MapCodeToGlyph(Self().GetNativeFont(), Self().IsVerticalFont(), code, symbolSet) : 0;
  }
  bool GetNumGlyphs(uint16_t& count) override {
    GTTFontFile* file = File();
    return file != nullptr && file->GetNumGlyphs(Self().GetNativeFont(), count);
  }
  bool GetOS2Field70(int16_t& value) override {
    GTTFontFile* file = File();
    return file != nullptr && file->GetOS2Field70(Self().GetNativeFont(), value);
  }
  bool GetHMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing) override {
    GTTFontFile* file = File();
    return file != nullptr && file->GetHMetrics(Self().GetNativeFont(), glyph, advance, sideBearing);
  }
  bool GetVMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing) override {
    GTTFontFile* file = File();
    return file != nullptr && file->GetVMetrics(Self().GetNativeFont(), glyph, advance, sideBearing);
  }
  uint32_t GetTableLength(int table) override {
    GTTFontFile* file = File();
    return file != nullptr ? file->GetTableLength(Self().GetNativeFont(), table) : 0;
  }

 protected:
  // Protected, so that outside code cannot delete a font through a pointer to this layer.
  ~MTrueTypeFileForwarding() = default;

 private:
  const Font& Self() const { return static_cast<const Font&>(*this); }
  // Borrowed: nothing here frees the file, and callers test for null before each use.
  GTTFontFile* File() const { return Self().TrueTypeFile(); }
};
