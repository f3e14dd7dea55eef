#pragma once
// The fonts the PostScript back-end has placed in the printer or found there: GPSDownloadedFont adds
// the symbol set its glyphs are sent for and the number its printer-side fonts are named by;
// GPSFontHandle is the counted reference a job font carries; GPSDownloadedFontList recognises a font
// that comes again and keeps the encoding vectors already written in the document.
#include <cstdint>
#include <memory>

#include "fonts/bitset.h"
#include "pclxl/dlfont.h"

class GPSDownloadedFont : public GDownloadedFont {
 public:
  using GDownloadedFont::GDownloadedFont;

  int16_t GetSymbolSet() const { return symbol_set_; }
  void SetSymbolSet(int16_t set) { symbol_set_ = set; }
  int32_t GetFontNumber() const { return font_number_; }
  void SetFontNumber(int32_t number) { font_number_ = number; }

 private:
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
