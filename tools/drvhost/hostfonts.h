#pragma once
// The host's fonts, standing in for those the graphics library makes from GDI's font objects: TrueType
// fonts over font files, whose outlines and tables the back-ends read through the process-wide
// TrueType pool, and bitmap fonts, whose glyph bitmaps FreeType renders at 1 bit per pixel as the engine
// renders them for the graphics library. Their metrics come from the font's own tables (head, hhea,
// OS/2, post and name) at the job's resolution.
//
// A font file is outside input: its tables are read through the checked table directory, and a file
// that is not a readable TrueType font makes no font.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fonts/font.h"
#include "fonts/fontsrc.h"
#include "fonts/ttfentry.h"
#include "fonts/ttflpool.h"
#include "fonts/ttfwd.h"

class GJobController;

namespace drvhost {

// A font file as the host opened it: its path and its bytes. The native font of the host's fonts.
struct HostFontFile {
  std::string path;
  std::shared_ptr<const std::vector<uint8_t>> image;
};

// What an application asks for: the font file, the em height in dots, the weight and slant it wants
// (the font's own when 0 or not asked), and the face name the font goes by (its own family name when
// empty: a printer's resident font is asked for by a name of its own).
struct HostFontRequest {
  std::string path;
  int16_t emHeight = 0;
  int16_t weight = 0;
  bool italic = false;
  std::string faceName;
};

// The metrics of the font at the start of the image for an em of emHeight dots at the resolution (dots
// per inch, both axes), as the graphics library takes them from the engine's font metrics: the cell from
// the Windows ascent and descent (OS/2), the external leading from what the Macintosh line metrics (hhea)
// add beyond it, widths from OS/2 and hhea, weight, slant and character range from OS/2, the pitch from
// post, the family name from name; the text is Unicode, the scales 1. False when a table they come from
// is missing or short.
bool ReadFontMetrics(std::span<const uint8_t> image, int16_t emHeight, int16_t resolution, GFontMetrics& metrics);

// The process-wide TrueType pool of the host: one reader per font file, over a copy of its bytes,
// caching whole tables on demand; the files that the host opened stay with the pool.
class GHostFontPool final : public GTTFontPool {
 public:
  std::unique_ptr<GTTFontFile> GetFontFile(GNativeFont font) override;
  // The file, read once per path; none when it cannot be read or holds no TrueType table directory.
  const HostFontFile* Open(const std::string& path);

 private:
  std::map<std::string, std::unique_ptr<HostFontFile>> files_;
};

// The bitmaps of one glyph: 1 bit per pixel, most significant bit first, rows top-down, each padded to 32
// bits, and the record that goes with them.
struct HostGlyph {
  GGlyphBitmapMetrics metrics;
  std::vector<uint8_t> bits;
};

class HostRasterizer;

// A bitmap font: glyphs rendered by FreeType at the em height, kept once rendered and stored with the
// implementation, so that a restored font answers for the glyphs it had.
class GHostBitmapFontImp : public GFontImp {
  DRV_PERSISTENT_CLASS(GHostBitmapFontImp, GFontImp, classid::kHostBitmapFontImp)

 public:
  static constexpr uint32_t kVersion = 1;
  // The most glyphs a restore accepts.
  static constexpr uint32_t kMaxGlyphs = 65536;

  GHostBitmapFontImp();
  GHostBitmapFontImp(const HostFontFile* file, const GFontMetrics& metrics, const GFontRequest& request);
  // A copy carries the object part only.
  GHostBitmapFontImp(const GHostBitmapFontImp& other);
  ~GHostBitmapFontImp() override;

  int16_t GetKind() const override { return kBitmapKind; }
  bool IsFontDataValid() override { return true; }
  // Renders and keeps the glyph of the code (a Unicode character); a glyph the font lacks or that has no
  // pixels is kept as one blank pixel. True.
  bool PrepareGlyphForCode(uint16_t code, int32_t symbolSet) override;
  // The codes 32 to 255 when bit 0 of the flags is set.
  bool PrepareAllGlyphs(uint32_t flags, int32_t value) override;
  // Every code of the text when bit 0 of the flags is set.
  bool PrepareTextGlyphs(const GTextString& text, uint32_t flags) override;

  // The glyph's bitmap (rendered now when it is not kept yet); its size in bytes, 0 without one.
  uint32_t GetGlyphBitmap(uint16_t code, GGlyphBitmapMetrics& metrics, std::unique_ptr<GByteBlock>& block);
  bool GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics);
  // The advance of the glyph in dots (rounded), 0 when it cannot be rendered.
  int16_t GetAdvance(uint16_t code);
  size_t CountGlyphs() const { return glyphs_.size(); }

  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 private:
  const HostGlyph* Glyph(uint16_t code);

  std::map<uint16_t, HostGlyph> glyphs_;
  std::unique_ptr<HostRasterizer> rasterizer_;  // none after a restore
};

// A TrueType font: its file entry of the process-wide pool, stored with the implementation as a
// reference to the pool's reader. Like the engine's fonts, it also gives glyph bitmaps, rendered by
// FreeType at the em height on demand and kept for the process (not stored).
class GHostTTFontImp : public GFontImp {
  DRV_PERSISTENT_CLASS(GHostTTFontImp, GFontImp, classid::kHostTTFontImp)

 public:
  static constexpr uint32_t kVersion = 1;

  GHostTTFontImp();
  // Takes the pool's file entry of the font file.
  GHostTTFontImp(const HostFontFile* file, const GFontMetrics& metrics, const GFontRequest& request,
                 std::unique_ptr<GTTFontFile> entry);
  // A copy carries the object part only.
  GHostTTFontImp(const GHostTTFontImp& other);
  ~GHostTTFontImp() override;

  int16_t GetKind() const override { return kTrueTypeKind; }
  bool IsFontDataValid() override;
  bool IsUsable() override;
  // The base's mark, and the owner becomes one of the reader's save owners.
  void MarkForSave(int32_t owner) override;
  bool PrepareGlyphForCode(uint16_t code, int32_t symbolSet) override;
  // The codes 32 to 255 when bit 1 of the flags is set.
  bool PrepareAllGlyphs(uint32_t flags, int32_t value) override;
  // Every code of the text when bit 1 of the flags is set.
  bool PrepareTextGlyphs(const GTextString& text, uint32_t flags) override;

  // None after a restore that could not find the reader.
  GTTFontFile* GetEntry() const { return entry_.As<GTTFontFile>(); }
  // The glyph's bitmap and its record, as the bitmap font gives them; none without the font file.
  uint32_t GetGlyphBitmap(uint16_t code, GGlyphBitmapMetrics& metrics, std::unique_ptr<GByteBlock>& block);
  bool GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics);

  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 private:
  const HostGlyph* Glyph(uint16_t code);

  GCountedPtr entry_;
  std::map<uint16_t, HostGlyph> glyphs_;
  std::unique_ptr<HostRasterizer> rasterizer_;  // made on the first glyph asked for
};

// The handle of a bitmap font.
class GHostBitmapFont : public GFont, public MGlyphBitmapFont {
  DRV_PERSISTENT_CLASS(GHostBitmapFont, GFont, classid::kHostBitmapFont)

 public:
  static constexpr uint32_t kVersion = 1;

  GHostBitmapFont() = default;
  GHostBitmapFont(GHostBitmapFontImp* implementation, GJobController* owner) : GFont(implementation, owner) {}
  GHostBitmapFont(const GHostBitmapFont& other) : GFont(other), MGlyphBitmapFont() {}

  int16_t GetKind() override;
  bool IsFontDataValid() override;
  uint32_t GetGlyphBitmap(uint16_t code, bool cache, GGlyphBitmapMetrics& metrics,
                          std::unique_ptr<GByteBlock>& block) override;
  bool GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 private:
  GHostBitmapFontImp* Imp() const { return dynamic_cast<GHostBitmapFontImp*>(GetImplementation()); }
};

// The handle of a TrueType font: the file operations of its pool entry, with the font's native font, and
// the glyph bitmaps of its implementation.
class GHostTTFont : public GFont, public MGlyphBitmapFont, public MTrueTypeFileForwarding<GHostTTFont> {
  DRV_PERSISTENT_CLASS(GHostTTFont, GFont, classid::kHostTTFont)

 public:
  static constexpr uint32_t kVersion = 1;

  GHostTTFont() = default;
  GHostTTFont(GHostTTFontImp* implementation, GJobController* owner) : GFont(implementation, owner) {}
  GHostTTFont(const GHostTTFont& other) : GFont(other), MGlyphBitmapFont(), MTrueTypeFileForwarding() {}

  int16_t GetKind() override;
  bool IsFontDataValid() override;
  uint32_t GetGlyphBitmap(uint16_t code, bool cache, GGlyphBitmapMetrics& metrics,
                          std::unique_ptr<GByteBlock>& block) override;
  bool GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

  // The file of the font's pool entry, or none.
  GTTFontFile* TrueTypeFile() const;
};

// The host's font classes, registered while the driver's classes are.
std::span<const GClassEntry> HostFontClassEntries();

// A new TrueType font handle for the request at the resolution, owned by the job's device; none when
// the file cannot be read or its tables give no metrics. Needs the host's pool as the process-wide pool.
GHostTTFont* MakeTrueTypeFont(const HostFontRequest& request, int16_t resolution, GJobController* owner);
// A new bitmap font handle, the same way.
GHostBitmapFont* MakeBitmapFont(const HostFontRequest& request, int16_t resolution, GJobController* owner);

}  // namespace drvhost
