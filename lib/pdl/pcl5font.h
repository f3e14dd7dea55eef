#pragma once
// The fonts the PCL 5e back-end places in the printer: a code remapper that gives character codes above a
// base compact numbers of their own, the downloaded font with its PCL font id and the ids of the 256-code
// block fonts that glyph text makes, the handle that a font object carries, and the list that finds the
// entry already made for a font.
//
// PCL font ids are shared by every device of the process. They come from one counter that goes round
// from 1001 to 32767 and passes over the ids that a font of the asking device still holds.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "fonts/remapper.h"
#include "pclxl/dlfont.h"

class GFont;
class GPcl5e;

// What the codes of a glyph font stand for. The codes of glyph text are the engine's glyph handles, which
// are the glyph numbers of the face's file: two realizations of one file at one size, style and angle,
// drawn at one page scale, give the same code the same glyph, so one download serves both. A face file
// is known by its header (revision, checksum adjustment) and glyph count; a face without a file by its
// metrics alone.
struct GPclGlyphFontKey {
  int32_t text_set = 0;  // what the run's codes are: glyph handles or characters
  int16_t font_kind = 0;
  float scale_x = 0.0f;  // the page scale the glyphs are drawn at
  float scale_y = 0.0f;
  std::array<uint8_t, 16> face{};
  uint16_t glyph_count = 0;

  bool operator==(const GPclGlyphFontKey&) const = default;
};

class GPclFontCodeRemapper : public GFontCodeRemapper {
 public:
  // Mode 1 numbers codes from 128 on as 0x7F00, 0x7F01, ...; mode 0 numbers codes from 256 on as 256,
  // 257, ... so that they never meet the font's own codes below 256.
  static constexpr uint16_t kWideCodeBase = 0x7F00;

  GPclFontCodeRemapper() = default;

  void SetMode(int32_t mode);
  int32_t GetMode() const { return mode_; }
  uint16_t GetBase() const { return base_; }
  uint16_t GetCount() const { return count_; }

  // A code below the base as it is; others the number given at their first sight.
  uint16_t Map(uint16_t code) override;
  // Forgets every number given.
  void Reset() override;
  void AdvanceNextCode() override {}

 private:
  std::unique_ptr<std::unique_ptr<uint16_t[]>[]> table_;
  uint16_t count_ = 0;
  int32_t mode_ = 1;
  uint16_t base_ = 128;
};

// The next free PCL font id: `held` answers whether the asking device still uses an id.
int32_t NextPclFontId(const std::function<bool(int32_t)>& held);
// Sets the counter so that the next id is last + 1 (last + 1 past 32767 gives 1001).
void SetLastPclFontId(int32_t last);

class GPclDownloadedFont : public GDownloadedFont {
 public:
  static constexpr int32_t kBlocks = 256;

  explicit GPclDownloadedFont(GPcl5e* device);
  ~GPclDownloadedFont() override;

  // The font id, given on first use.
  int32_t FontId();
  int32_t GetFontIdIfAny() const { return font_id_; }
  // The id of the font of the code's 256-code block, given on first use.
  int32_t BlockFontId(uint16_t code);
  void MarkBlock(uint16_t code) { blocks_[code >> 8].marked = 1; }
  bool IsBlockMarked(uint16_t code) const { return blocks_[code >> 8].marked != 0; }
  void SetGlyphFont(bool glyph_font) { glyph_font_ = glyph_font; }
  bool IsGlyphFont() const { return glyph_font_; }
  void SetGlyphKey(const GPclGlyphFontKey& key) { glyph_key_ = key; }
  const GPclGlyphFontKey& GlyphKey() const { return glyph_key_; }
  // Deletes the soft fonts at the printer (not a resident font) and gives the memory back.
  void Release() override;

 private:
  struct Block {
    int32_t id = 0;
    int32_t marked = 0;
  };
  int32_t NewId();
  void DropId(int32_t id);

  GPcl5e* pcl_;
  int32_t font_id_ = 0;
  std::array<Block, kBlocks> blocks_{};
  bool glyph_font_ = false;
  GPclGlyphFontKey glyph_key_;
};

class GPclFontHandle : public GFontHandle {
 public:
  explicit GPclFontHandle(GPcl5e* device);
  std::unique_ptr<GFontHandle> Clone() const override;

  void SetGlyphFont(bool glyph_font) { Pcl()->SetGlyphFont(glyph_font); }
  bool IsGlyphFont() const { return Pcl()->IsGlyphFont(); }
  void SetGlyphKey(const GPclGlyphFontKey& key) { Pcl()->SetGlyphKey(key); }
  const GPclGlyphFontKey& GlyphKey() const { return Pcl()->GlyphKey(); }
  void MarkBlock(uint16_t code) { Pcl()->MarkBlock(code); }
  bool IsBlockMarked(uint16_t code) const { return Pcl()->IsBlockMarked(code); }
  int32_t FontId() { return Pcl()->FontId(); }
  int32_t BlockFontId(uint16_t code) { return Pcl()->BlockFontId(code); }

 private:
  explicit GPclFontHandle(GPclDownloadedFont* font) : GFontHandle(font) {}
  GPclDownloadedFont* Pcl() const { return static_cast<GPclDownloadedFont*>(Font()); }
};

class GPclDownloadedFontList : public GDownloadedFontList {
 public:
  // The first entry for the same font: the same typeface name, italic flag, weight and symbol set, the
  // kind the font needs (resident when its request asks for a printer font, else TrueType for an
  // outline font and bitmap otherwise), and for a bitmap or fixed-height resident font the same size,
  // widths and scales. A clone of its handle becomes the font's device data.
  GFontHandle* Find(GFont* font) override;
  // The first glyph font made for the same realization: the same typeface, style, symbol set, size,
  // widths, scales and angles, and the same key (face file, code kind, page scale). A clone of its handle
  // becomes the font's device data.
  GFontHandle* FindGlyphFont(GFont* font, const GPclGlyphFontKey& key);
  // Entries in the list.
  size_t GetCount() const { return Entries().size(); }
};
