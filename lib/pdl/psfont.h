#pragma once
// The fonts the PostScript back-end has placed in the printer or found there: GPSDownloadedFont adds
// the symbol set its glyphs are sent for and the number its printer-side fonts are named by;
// GPSFontHandle is the counted reference a job font carries; GPSDownloadedFontList recognises a font
// that comes again and keeps the encoding vectors already written in the document.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fonts/bitset.h"
#include "fonts/remapper.h"
#include "pclxl/dlfont.h"

class GPostScript;

// The bytes as upper-case hexadecimal in lines of 64 digits, each ended with CR LF.
std::string HexLines(std::span<const uint8_t> bytes);

// Gives every code above 255 a code of its own in a 256-code block whose low bytes run from 33 to 255:
// 289 to 511, then 545 to 767 and so on, 223 codes per block, 56865 in all. The high byte of a given
// code is the number of the printer-side font that holds it. Once every code is given out, a new code
// is refused (0) rather than sharing a code already in use.
class GPSFontCodeRemapper : public GFontCodeRemapper {
 public:
  static constexpr uint16_t kCapacity = 255 * 223;

  uint16_t Map(uint16_t code) override;
  void Reset() override;
  void AdvanceNextCode() override;
  uint32_t GetCodesGiven() const { return given_; }

 private:
  std::unique_ptr<std::unique_ptr<uint16_t[]>[]> pages_;
  uint32_t given_ = 0;
};

class GPSDownloadedFont : public GDownloadedFont {
 public:
  explicit GPSDownloadedFont(GPDLDevice* device);
  // Writes the removal lines of a downloaded font's defined blocks (not for a printer-resident font),
  // gives its memory back and forgets the glyphs sent; nothing for a font that holds no memory.
  void Release() override;

  int16_t GetSymbolSet() const { return symbol_set_; }
  void SetSymbolSet(int16_t set) { symbol_set_ = set; }
  int32_t GetFontNumber() const { return font_number_; }
  void SetFontNumber(int32_t number) { font_number_ = number; }
  // Offsets in glyf at which the strings of a Type 42 font's glyph data begin.
  std::vector<uint32_t>& GlyfPieces() { return glyf_pieces_; }

 private:
  GPostScript* ps_;
  std::vector<uint32_t> glyf_pieces_;
  int16_t symbol_set_ = 0;
  int32_t font_number_ = 0;
};

class GPSFontHandle : public GFontHandle {
 public:
  // A handle on a new font of the device.
  explicit GPSFontHandle(GPDLDevice* device);
  std::unique_ptr<GFontHandle> Clone() const override;

  int16_t GetSymbolSet() const { return PSFont()->GetSymbolSet(); }
  void SetSymbolSet(int16_t set) { PSFont()->SetSymbolSet(set); }
  int32_t GetFontNumber() const { return PSFont()->GetFontNumber(); }
  void SetFontNumber(int32_t number) { PSFont()->SetFontNumber(number); }
  std::vector<uint32_t>& GlyfPieces() { return PSFont()->GlyfPieces(); }

 private:
  explicit GPSFontHandle(GPSDownloadedFont* font) : GFontHandle(font) {}
  GPSDownloadedFont* PSFont() const { return static_cast<GPSDownloadedFont*>(Font()); }
};

class GPSDownloadedFontList : public GDownloadedFontList {
 public:
  // The first entry that stands for the font: the same typeface (byte by byte), italic flag, weight and
  // symbol set, the kind the font asks for (printer-resident when its request names a printer font, else
  // Type 1 for an outline font and Type 3 for a bitmap font), and by that kind the same rendering. A
  // clone of its handle becomes the font's device data.
  GFontHandle* Find(GFont* font) override;
  // Releases every font and forgets the encoding vectors sent.
  void ReleaseAll() override;

  bool IsEncodingSent(int32_t number) const { return encodings_.Test(static_cast<uint32_t>(number)) != 0; }
  void MarkEncodingSent(int32_t number) { encodings_.Set(static_cast<uint32_t>(number)); }

 private:
  GSparseBitSet encodings_;
};

// Kinds of the PostScript fonts, as GDownloadKind values: a printer-resident font, bitmap glyphs as a
// Type 3 font, an outline font as Type 1 or as Type 42.
namespace psfontkind {
constexpr GDownloadKind kResident = GDownloadKind::kResident;
constexpr GDownloadKind kType3 = static_cast<GDownloadKind>(2);
constexpr GDownloadKind kType1 = static_cast<GDownloadKind>(3);
constexpr GDownloadKind kType42 = static_cast<GDownloadKind>(4);
}  // namespace psfontkind
