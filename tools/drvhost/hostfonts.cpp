/*
 * Makes printer fonts from font files: the pool loads and keeps each file, ReadFontMetrics scales
 * its table values to dots, and the two Make functions wrap the result in an implementation behind
 * a font handle. Handles forward glyph requests to their implementation, which renders with
 * FreeType on first use and keeps the result by character code. The bitmap implementation stores
 * those glyphs, so that a restored one answers from them without the font file; the TrueType one
 * stores its font file entry instead. A GHostFontPool must be the installed TrueType pool before a
 * font is made.
 */
#include "hostfonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/objstream.h"
#include "core/vstream.h"
#include "fonts/bigend.h"
#include "fonts/symset.h"
#include "fonts/textstr.h"
#include "fonts/ttimage.h"
#include "core/lock.h"

namespace drvhost {

namespace {

using bigend::U16;
using bigend::U32;

// Reinterprets the 16 bits as signed: 0xFF38 gives -200. The outcome of the read is not passed on,
// so callers check the table's size first.
int16_t S16(std::span<const uint8_t> table, uint64_t at) {
  uint16_t v = 0;
  U16(table, at, v);
  return static_cast<int16_t>(v);
}

// A value in font units as dots of an em of `em` dots, rounded half away from zero.
int16_t Scaled(int32_t units, int16_t em, uint16_t unitsPerEm) {
  // 125 units at 100 dots and 1000 units per em are 12.5 dots: (12500 + 500) / 1000 = 13, and -125
  // gives -13. The negative branch works on the magnitude because integer division truncates
  // toward zero. unitsPerEm must not be 0; ReadFontMetrics refuses such a font before it scales
  // anything.
  const int64_t product = int64_t{units} * em;
  const int64_t half = unitsPerEm / 2;
  const int64_t v = product >= 0 ? (product + half) / unitsPerEm : -((-product + half) / unitsPerEm);
  // An extreme value sticks at the limit instead of wrapping to the other sign.
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// The family name of the name table (name 1, Windows Unicode), its characters below 128; empty when
// it has none.
std::string FamilyName(std::span<const uint8_t> name) {
  // The table's header holds the number of records at 2 and the start of the string storage at 4.
  uint16_t count = 0;
  uint16_t strings = 0;
  if (!U16(name, 2, count) || !U16(name, 4, strings)) return {};
  for (uint64_t i = 0; i < count; ++i) {
    // Records of 12 bytes follow a header of 6, so record 2 starts at 30.
    const uint64_t record = 6 + 12 * i;
    uint16_t platform = 0, encoding = 0, id = 0, length = 0, offset = 0;
    if (!U16(name, record, platform) || !U16(name, record + 2, encoding) || !U16(name, record + 6, id) ||
        !U16(name, record + 8, length) || !U16(name, record + 10, offset)) {
      return {};
    }
    // Encodings 0 (symbol) and 1 (Unicode) both hold two-byte characters, which the loop below
    // relies on.
    if (platform != 3 || (encoding != 1 && encoding != 0) || id != 1) continue;
    std::string out;
    // Both bytes of a character must lie within the name: a length of 5 gives two characters and
    // leaves the odd byte out.
    for (uint64_t at = uint64_t{strings} + offset; at + 1 < uint64_t{strings} + offset + length; at += 2) {
      uint16_t c = 0;
      if (!U16(name, at, c)) return {};
      if (c >= 0x20 && c < 0x7F) out.push_back(static_cast<char>(c));
    }
    // The first record that matches decides, even when none of its characters could be kept; the
    // result is then empty and ReadFontMetrics refuses the font.
    return out;
  }
  return {};
}

// The Windows family of the font: modern for fixed pitch, else from the OS/2 family class, else from
// the PANOSE serif style (0 when neither says).
int32_t Family(std::span<const uint8_t> os2, bool fixedPitch) {
  constexpr int32_t kRoman = 16, kSwiss = 32, kModern = 48, kScript = 64, kDecorative = 80;
  if (fixedPitch) return kModern;
  // The class is the high byte, the subclass the low one: 0x0802 is class 8. The unsigned cast
  // keeps a set top bit from making the class negative.
  const int classId = static_cast<uint16_t>(S16(os2, 30)) >> 8;
  if (classId >= 1 && classId <= 7) return kRoman;
  if (classId == 8) return kSwiss;
  if (classId == 10) return kScript;
  if (classId == 9 || classId == 12) return kDecorative;
  // PANOSE starts at 32. The serif style in its second byte has this meaning just for family type
  // 2, Latin text; styles 11 to 13 are sans serif.
  if (os2.size() > 33 && os2[32] == 2) return os2[33] >= 11 && os2[33] <= 13 ? kSwiss : kRoman;
  return 0;
}

// The caller gets bytes apart from the kept glyph, which stays in its map for the next request.
std::unique_ptr<GByteBlock> CopyBlock(const std::vector<uint8_t>& bytes) {
  auto* copy = new uint8_t[bytes.size()];
  std::copy(bytes.begin(), bytes.end(), copy);
  return std::make_unique<GByteBlock>(copy, static_cast<uint32_t>(bytes.size()), true);
}

// One blank pixel: what a glyph without pixels goes as, so that the printer holds the character.
HostGlyph BlankGlyph() {
  HostGlyph glyph;
  // Stride 32 bits, height 1, width 1: one row of 4 bytes, which also satisfies the size check in
  // GHostBitmapFontImp::Restore.
  glyph.metrics = GGlyphBitmapMetrics{0, 0, 32, 1, 1};
  glyph.bits.assign(4, 0);
  return glyph;
}

}  // namespace

// Fills m from the font's own tables, with lengths scaled to dots of an em of emHeight. The checks
// that can fail come before the first write to m, so a false result leaves the caller's metrics as
// they were.
bool ReadFontMetrics(std::span<const uint8_t> image, int16_t emHeight, int16_t resolution, GFontMetrics& m) {
  GTTTableDirectory directory;
  if (!directory.Open(image, 0)) return false;
  const std::span<const uint8_t> head = directory.Table(MakeTableTag("head"));
  const std::span<const uint8_t> hhea = directory.Table(MakeTableTag("hhea"));
  const std::span<const uint8_t> os2 = directory.Table(MakeTableTag("OS/2"));
  const std::span<const uint8_t> post = directory.Table(MakeTableTag("post"));
  const std::span<const uint8_t> name = directory.Table(MakeTableTag("name"));
  // The fields read: head to unitsPerEm, hhea to advanceWidthMax, OS/2 to usWinDescent, post to
  // isFixedPitch.
  if (head.size() < 20 || hhea.size() < 12 || os2.size() < 78 || post.size() < 16 || name.empty()) return false;
  uint16_t unitsPerEm = 0;
  U16(head, 18, unitsPerEm);
  // unitsPerEm divides in each scaling below, and an em without height would give no usable size.
  if (unitsPerEm == 0 || emHeight <= 0) return false;
  const std::string family = FamilyName(name);
  if (family.empty()) return false;

  m = GFontMetrics();
  m.verticalResolution = resolution;
  m.horizontalResolution = resolution;
  m.emHeight = emHeight;
  m.unitsPerEm = unitsPerEm;
  // The Windows ascent and descent give the cell; the Macintosh line metrics what leading lies beyond it.
  uint16_t winAscent = 0, winDescent = 0;
  U16(os2, 74, winAscent);
  U16(os2, 76, winDescent);
  // With ascent 1854, descent 434 and 2048 units per em, the cell exceeds the em by 240 units: at
  // 100 dots that is 11.7, an internal leading of 12.
  m.ascender = Scaled(winAscent, emHeight, unitsPerEm);
  m.internalLeading = Scaled(winAscent + winDescent - unitsPerEm, emHeight, unitsPerEm);
  // The hhea descender is negative below the baseline, so subtracting it adds its depth. An
  // ascender of 1854, a line gap of 67 and a descender of -434 leave 67 units beyond a cell of
  // 1854 + 434. At 100 dots and 2048 units per em that is 3.3, rounded up to 4. Line metrics
  // smaller than the cell give 0, not a negative leading.
  const int32_t beyond = S16(hhea, 4) + S16(hhea, 8) - S16(hhea, 6) - winAscent - winDescent;
  m.externalLeading = static_cast<int16_t>(
      std::min<int64_t>((int64_t{std::max(0, beyond)} * emHeight + unitsPerEm - 1) / unitsPerEm, 32767));
  uint16_t maxAdvance = 0;
  U16(hhea, 10, maxAdvance);
  m.maximumWidth = Scaled(maxAdvance, emHeight, unitsPerEm);
  m.averageWidth = Scaled(S16(os2, 2), emHeight, unitsPerEm);
  uint16_t weight = 0, selection = 0;
  U16(os2, 4, weight);
  U16(os2, 62, selection);
  // A font that states weight 0 counts as 100. Describe falls back on this value when the request
  // names no weight.
  m.weight = static_cast<int16_t>(std::clamp<uint16_t>(weight, 100, 900));
  // Bits 0, 1 and 4 of the OS/2 selection flags.
  m.italic = (selection & 0x01) != 0;
  m.underline = (selection & 0x02) != 0;
  m.strikeout = (selection & 0x10) != 0;
  uint32_t fixedPitch = 0;
  U32(post, 12, fixedPitch);
  m.fixedPitch = fixedPitch != 0;
  // Needs fixedPitch, set just above: it overrides what the OS/2 table says about the family.
  m.family = Family(os2, m.fixedPitch);
  U16(os2, 64, m.firstChar);
  U16(os2, 66, m.lastChar);
  // Version 2 and later name the default and break characters.
  uint16_t version = 0;
  U16(os2, 0, version);
  m.breakChar = 0x20;
  // The size check above covers 78 bytes only, while the break character ends at 94. A shorter
  // table keeps the space as its break character.
  if (version >= 2 && os2.size() >= 94) {
    U16(os2, 90, m.defaultChar);
    U16(os2, 92, m.breakChar);
  }
  m.symbolSet = symset::kUnicode;
  m.xScale = 1.0f;
  m.yScale = 1.0f;
  m.typefaceName = family;
  return true;
}

// ---- the pool ------------------------------------------------------------------------------------------

namespace {

// The native key of a file's reader.
class FileKey final : public GTTNativeKey {
 public:
  // Ties a reader to the font file it reads, so that GetFontFile can find it again by the file's
  // address.
  FileKey(GTTFontReader* reader, GNativeFont file) : GTTNativeKey(reader), file_(file) {}
  GNativeFont GetFile() const { return file_; }

 private:
  GNativeFont file_;
};

}  // namespace

// Gives each caller an entry of its own over a reader that is shared by the entries of one file.
// The font must be a pointer that Open returned, since it is cast back to a HostFontFile.
std::unique_ptr<GTTFontFile> GHostFontPool::GetFontFile(GNativeFont font) {
  if (font == nullptr) return nullptr;
  // Held over both the search and the addition: two threads asking for a new file at once would
  // otherwise add two readers for it.
  GLockGuard guard(PoolLock(), "hostfonts", __LINE__);
  for (const auto& key : NativeKeys()) {
    // The cast is unchecked, so keys of another type must not be added to this pool.
    if (static_cast<const FileKey*>(key.get())->GetFile() == font) return MakeEntry(key->GetReader());
  }
  const auto* file = static_cast<const HostFontFile*>(font);
  auto* reader = new GTTImageReader(static_cast<int32_t>(NextId()), *file->image, 0, true);
  AddNativeKey(std::make_unique<FileKey>(reader, font));
  return MakeEntry(reader);
}

// The same path yields the same pointer, by which GetFontFile recognizes the file. A file that was
// refused is not recorded, so a later call reads it again.
const HostFontFile* GHostFontPool::Open(const std::string& path) {
  GLockGuard guard(PoolLock(), "hostfonts", __LINE__);
  if (auto it = files_.find(path); it != files_.end()) return it->second.get();
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty image, which the check below refuses along with
  // data that has no table directory.
  auto image = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  GTTTableDirectory directory;
  if (image->empty() || !directory.Open(*image, 0) || directory.Entries().empty()) return nullptr;
  auto file = std::make_unique<HostFontFile>(HostFontFile{path, std::move(image)});
  // The map holds pointers to the files, so the address returned here stays good when more files
  // are added.
  return files_.emplace(path, std::move(file)).first->second.get();
}

// ---- FreeType ----------------------------------------------------------------------------------------

// One FreeType face over a font file's bytes at an em of so many pixels; bold and italic asked above the
// face's own are simulated: the outlines widened by a 32nd of the em, slanted by a fifth.
class HostRasterizer {
 public:
  // At an em of 100 pixels the widening is 100 * 64 / 32 = 200, or 3.125 pixels in 26.6 units. A
  // failure leaves face_ null instead of throwing; Render then returns false and Advance 0.
  HostRasterizer(std::shared_ptr<const std::vector<uint8_t>> image, int16_t emPixels, bool bolder = false,
                 bool slanted = false)
      : image_(std::move(image)), embolden_(bolder ? int64_t{emPixels} * 64 / 32 : 0) {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return;
    }
    if (FT_New_Memory_Face(library_, image_->data(), static_cast<FT_Long>(image_->size()), 0, &face_) != 0 ||
        FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0 || FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(emPixels)) != 0) {
      // The face may be open already when the character map or the size is refused. It is released
      // here and cleared, so that the destructor does not release it again.
      if (face_ != nullptr) FT_Done_Face(face_);
      face_ = nullptr;
      return;
    }
    if (slanted) {
      // A 16.16 matrix that adds a fifth of the height to x: a point 50 pixels above the baseline
      // moves about 10 to the right, one on the baseline stays.
      FT_Matrix shear{0x10000, 0x10000 / 5, 0, 0x10000};
      FT_Set_Transform(face_, &shear, nullptr);
    }
  }
  ~HostRasterizer() {
    // The face goes first, because closing the library also destroys the faces that belong to it.
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  // A copy would release the same face and library a second time.
  HostRasterizer(const HostRasterizer&) = delete;
  HostRasterizer& operator=(const HostRasterizer&) = delete;

  // The glyph of the character at 1 bit per pixel; false when the font has no such character.
  bool Render(uint16_t code, HostGlyph& glyph) {
    // Loading a character the font lacks would succeed with the missing-glyph shape, so the index
    // is checked first.
    if (face_ == nullptr || FT_Get_Char_Index(face_, code) == 0) return false;
    if (FT_Load_Char(face_, code, FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return false;
    // Widening works on the outline and so has to come between loading and rendering. An embedded
    // bitmap has no outline and stays as it is.
    if (embolden_ != 0 && face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Outline_Embolden(&face_->glyph->outline, static_cast<FT_Pos>(embolden_));
    }
    if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_MONO) != 0) return false;
    const FT_Bitmap& bitmap = face_->glyph->bitmap;
    // A space ends here, having no pixels; KeptGlyph puts a blank pixel in its place. The bound of
    // 32000 keeps width, height and stride within 16 signed bits: a width of 32000 gives a stride
    // of 4000 bytes, again 32000 bits.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.width == 0 || bitmap.rows == 0 || bitmap.width > 32000 ||
        bitmap.rows > 32000) {
      return false;
    }
    // Kept rows are padded to 32 bits: a glyph 33 pixels wide has 5 bytes of pixels in a row of 8.
    const uint32_t stride = (bitmap.width + 31) / 32 * 4;
    const uint32_t rowBytes = (bitmap.width + 7) / 8;
    // Rows top-down, each at least as long as the glyph is wide.
    if (bitmap.pitch < static_cast<int>(rowBytes)) return false;
    // Filled with zeros first, since the copy below leaves the padding of each row untouched.
    glyph.bits.assign(static_cast<size_t>(stride) * bitmap.rows, 0);
    for (uint32_t row = 0; row < bitmap.rows; ++row) {
      // FreeType's rows may have another length than the kept ones, so each is found by the pitch.
      const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      std::memcpy(&glyph.bits[static_cast<size_t>(row) * stride], source, rowBytes);
    }
    glyph.metrics.xOrigin = static_cast<int16_t>(face_->glyph->bitmap_left);
    glyph.metrics.yOrigin = static_cast<int16_t>(face_->glyph->bitmap_top);
    glyph.metrics.strideBits = static_cast<int16_t>(stride * 8);
    glyph.metrics.height = static_cast<int16_t>(bitmap.rows);
    glyph.metrics.width = static_cast<int16_t>(bitmap.width);
    return true;
  }

  // The advance in whole pixels, 0 when the character cannot be loaded.
  int16_t Advance(uint16_t code) {
    if (face_ == nullptr || FT_Load_Char(face_, code, FT_LOAD_TARGET_MONO) != 0) return 0;
    // From 26.6 to the nearest pixel: 650 gives 10, and 672, exactly 10.5, gives 11.
    return static_cast<int16_t>((face_->glyph->advance.x + 32) >> 6);
  }

 private:
  // FreeType reads a memory face from these bytes without copying them, so the image must live as
  // long as face_. The shared pointer sees to that.
  std::shared_ptr<const std::vector<uint8_t>> image_;
  int64_t embolden_ = 0;  // 26.6 pixels
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

namespace {

// The kept glyph of the code, rendered and kept now when it is not yet (a glyph the font lacks or that
// has no pixels as one blank pixel); none when it is not kept and there is no rasterizer.
const HostGlyph* KeptGlyph(std::map<uint16_t, HostGlyph>& glyphs, HostRasterizer* rasterizer, uint16_t code) {
  // Pointers into the map stay valid while further glyphs are added.
  if (auto it = glyphs.find(code); it != glyphs.end()) return &it->second;
  if (rasterizer == nullptr) return nullptr;
  HostGlyph glyph;
  // The blank is kept like any glyph, so a character that failed is not rendered again on each
  // request.
  if (!rasterizer->Render(code, glyph)) glyph = BlankGlyph();
  return &glyphs.emplace(code, std::move(glyph)).first->second;
}

// A copy of the glyph's bitmap and its record; its size in bytes, 0 without one.
uint32_t GlyphBitmap(const HostGlyph* glyph, GGlyphBitmapMetrics& metrics, std::unique_ptr<GByteBlock>& block) {
  // Cleared first, so that a result of 0 never comes with a block from an earlier call.
  block.reset();
  if (glyph == nullptr || glyph->bits.empty()) {
    metrics = GGlyphBitmapMetrics();
    return 0;
  }
  metrics = glyph->metrics;
  block = CopyBlock(glyph->bits);
  return block->GetSize();
}

// Leaves metrics untouched when there is no glyph, where GlyphBitmap clears them.
bool GlyphMetrics(const HostGlyph* glyph, GGlyphBitmapMetrics& metrics) {
  if (glyph == nullptr) return false;
  metrics = glyph->metrics;
  return true;
}

}  // namespace

// ---- bitmap font implementation ---------------------------------------------------------------------------

GHostBitmapFontImp::GHostBitmapFontImp(const HostFontFile* file, const GFontMetrics& metrics,
                                       const GFontRequest& request)
    : GFontImp(file, metrics, request), rasterizer_(std::make_unique<HostRasterizer>(file->image, metrics.emHeight)) {}

GHostBitmapFontImp::GHostBitmapFontImp() = default;
GHostBitmapFontImp::GHostBitmapFontImp(const GHostBitmapFontImp& other) : GFontImp(other) {}
// Defined here, where HostRasterizer is a complete type: its unique pointer needs that to delete
// it.
GHostBitmapFontImp::~GHostBitmapFontImp() = default;

const HostGlyph* GHostBitmapFontImp::Glyph(uint16_t code) { return KeptGlyph(glyphs_, rasterizer_.get(), code); }

// A new entry in the map is what tells a rendered glyph from one kept before. Without a rasterizer
// nothing is added and the serial stays, but the result is true all the same.
bool GHostBitmapFontImp::PrepareGlyphForCode(uint16_t code, int32_t) {
  const size_t before = glyphs_.size();
  Glyph(code);
  // Users learn from the generation that new glyphs exist.
  if (glyphs_.size() > before) NextSerial();
  return true;
}

bool GHostBitmapFontImp::PrepareAllGlyphs(uint32_t flags, int32_t) {
  // This implementation acts on bit 0 of the flags, the TrueType one on bit 1. A request without
  // the bit counts as done.
  if ((flags & 1) == 0) return true;
  for (uint16_t code = 32; code <= 255; ++code) PrepareGlyphForCode(code, GetSymbolSet());
  return true;
}

bool GHostBitmapFontImp::PrepareTextGlyphs(const GTextString& text, uint32_t flags) {
  if ((flags & 1) == 0) return true;
  for (uint32_t i = 0; i < text.GetLength(); ++i) PrepareGlyphForCode(text.GetCodeAt(i), text.GetSymbolSet());
  return true;
}

// Renders the glyph when it is not kept yet, but does not move the serial as PrepareGlyphForCode
// does.
uint32_t GHostBitmapFontImp::GetGlyphBitmap(uint16_t code, GGlyphBitmapMetrics& metrics,
                                            std::unique_ptr<GByteBlock>& block) {
  return GlyphBitmap(Glyph(code), metrics, block);
}

bool GHostBitmapFontImp::GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) {
  return GlyphMetrics(Glyph(code), metrics);
}

// Measured anew on each call and not stored, so a restored font, which has no rasterizer, answers
// 0.
int16_t GHostBitmapFontImp::GetAdvance(uint16_t code) { return rasterizer_ != nullptr ? rasterizer_->Advance(code) : 0; }

bool GHostBitmapFontImp::Equals(const GObject* other) const {
  const auto* o = dynamic_cast<const GHostBitmapFontImp*>(other);
  // The comparison below walks both maps in step and takes its length from this one, so the sizes
  // must agree first. Two fonts from the same file differ while one has rendered more glyphs than
  // the other.
  if (o == nullptr || !GFontImp::Equals(other) || o->glyphs_.size() != glyphs_.size()) return false;
  return std::equal(glyphs_.begin(), glyphs_.end(), o->glyphs_.begin(), [](const auto& a, const auto& b) {
    return a.first == b.first && a.second.metrics == b.second.metrics && a.second.bits == b.second.bits;
  });
}

// Must count exactly what Store writes: version and glyph count, then for each glyph its code,
// five metrics, the length and the bits. A blank glyph takes 2 + 10 + 4 + 4 = 20 bytes.
uint32_t GHostBitmapFontImp::StoreSize() const {
  uint32_t size = GFontImp::StoreSize() + 4 + 4;
  for (const auto& [code, glyph] : glyphs_) size += 2 + 5 * 2 + 4 + static_cast<uint32_t>(glyph.bits.size());
  return size;
}

void GHostBitmapFontImp::Store(GValueOutStream& s) const {
  GFontImp::Store(s);
  s.PutULong(kVersion);
  s.PutULong(static_cast<uint32_t>(glyphs_.size()));
  for (const auto& [code, glyph] : glyphs_) {
    s.PutUShort(code);
    const GGlyphBitmapMetrics& m = glyph.metrics;
    // Restore reads the five values back by position, so a change of this order has to be made
    // there too.
    const int16_t values[] = {m.xOrigin, m.yOrigin, m.strideBits, m.height, m.width};
    s.PutShorts(values, std::size(values));
    s.PutULong(static_cast<uint32_t>(glyph.bits.size()));
    s.PutUChars(glyph.bits.data(), glyph.bits.size());
  }
}

void GHostBitmapFontImp::Restore(GValueInStream& s) {
  GFontImp::Restore(s);
  glyphs_.clear();
  // A restored font answers from its stored glyphs alone; a character that was not stored has no
  // bitmap.
  rasterizer_.reset();
  if (!RestoreVersion(s, kVersion)) return;
  uint32_t count = 0;
  if (!s.GetULong(count)) return;
  // A record takes at least 16 bytes, so a count that the rest of the stream cannot hold is
  // refused before the loop starts.
  if (count > kMaxGlyphs || !s.CheckCount(count, 2 + 5 * 2 + 4)) return s.SetError("[RANGE] Too many glyphs in a bitmap font");
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t code = 0;
    int16_t values[5] = {};
    uint32_t bytes = 0;
    if (!s.GetUShort(code) || !s.GetShorts(values, std::size(values)) || !s.GetULong(bytes)) return;
    // The rows the record describes, and no more than the stream holds.
    const int64_t rows = int64_t{std::max<int16_t>(values[2], 0)} / 8 * std::max<int16_t>(values[3], 0);
    // A stride of 64 bits and 10 rows require 80 bytes. A negative stride or height counts as 0
    // and so allows no bytes. The check comes before the resize, which keeps a false length from
    // claiming memory.
    if (int64_t{bytes} != rows || !s.CheckCount(bytes, 1)) return s.SetError("[RANGE] A glyph bitmap that its record does not describe");
    HostGlyph glyph;
    glyph.metrics = GGlyphBitmapMetrics{values[0], values[1], values[2], values[3], values[4]};
    glyph.bits.resize(bytes);
    if (bytes != 0 && !s.GetUChars(glyph.bits.data(), bytes)) return;
    // If a code occurs twice, the later record replaces the earlier one.
    glyphs_[code] = std::move(glyph);
  }
}

// ---- TrueType font implementation -------------------------------------------------------------------------

GHostTTFontImp::GHostTTFontImp(const HostFontFile* file, const GFontMetrics& metrics, const GFontRequest& request,
                               std::unique_ptr<GTTFontFile> entry)
    : GFontImp(file, metrics, request), entry_(entry.release()) {}

GHostTTFontImp::GHostTTFontImp() = default;
GHostTTFontImp::GHostTTFontImp(const GHostTTFontImp& other) : GFontImp(other) {}
// Needs the complete HostRasterizer type, as the bitmap implementation's destructor does.
GHostTTFontImp::~GHostTTFontImp() = default;

// The rasterizer is made at the first glyph that is not kept, so a font whose bitmaps nobody asks
// for never opens a FreeType face. Simulation applies just where the face falls short of the
// request: weight 700 asked of a face of 400 widens the outlines, while 400 asked of a face of 700
// changes nothing.
const HostGlyph* GHostTTFontImp::Glyph(uint16_t code) {
  const auto* file = static_cast<const HostFontFile*>(GetNativeFont());
  if (rasterizer_ == nullptr && !glyphs_.contains(code) && file != nullptr && file->image != nullptr) {
    rasterizer_ = std::make_unique<HostRasterizer>(file->image, GetEmHeight(), GetRequestedWeight() > GetWeight(),
                                                   GetRequestedItalic() && !IsItalic());
  }
  return KeptGlyph(glyphs_, rasterizer_.get(), code);
}

uint32_t GHostTTFontImp::GetGlyphBitmap(uint16_t code, GGlyphBitmapMetrics& metrics, std::unique_ptr<GByteBlock>& block) {
  return GlyphBitmap(Glyph(code), metrics, block);
}

bool GHostTTFontImp::GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) { return GlyphMetrics(Glyph(code), metrics); }

// Without an entry there is no font data, and this method, IsUsable and PrepareGlyphForCode answer
// false.
bool GHostTTFontImp::IsFontDataValid() { return GetEntry() != nullptr && GetEntry()->HasRequiredTables(GetNativeFont()); }

bool GHostTTFontImp::IsUsable() { return GetEntry() != nullptr && GetEntry()->CacheTables(GetNativeFont(), GetSymbolSet()); }

// The entry is registered under the same owner as the font itself.
void GHostTTFontImp::MarkForSave(int32_t owner) {
  GFontImp::MarkForSave(owner);
  if (GetEntry() != nullptr) GetEntry()->Register(owner);
}

// Prepares the outline data in the font file entry and leaves the rendered bitmaps in glyphs_
// alone. The character is mapped to a glyph index first, which takes the symbol set and the
// vertical form into account.
bool GHostTTFontImp::PrepareGlyphForCode(uint16_t code, int32_t symbolSet) {
  GTTFontFile* entry = GetEntry();
  if (entry == nullptr) return false;
  GGlyphRequest request;
  request.font = GetNativeFont();
  request.code = code;
  request.symbolSet = symbolSet;
  request.glyph = entry->MapCodeToGlyph(GetNativeFont(), IsVerticalFont(), code, symbolSet);
  request.metrics = &GetMetrics();
  return entry->GetGlyphInfo(request);
}

bool GHostTTFontImp::PrepareAllGlyphs(uint32_t flags, int32_t) {
  if ((flags & 2) == 0) return true;
  bool all = true;
  // The call stands before the &&, so a character that fails does not keep the later ones from
  // being prepared.
  for (uint16_t code = 32; code <= 255; ++code) all = PrepareGlyphForCode(code, GetSymbolSet()) && all;
  return all;
}

bool GHostTTFontImp::PrepareTextGlyphs(const GTextString& text, uint32_t flags) {
  if ((flags & 2) == 0) return true;
  bool all = true;
  // Uses the symbol set of the text, not the font's. An empty text gives true.
  for (uint32_t i = 0; i < text.GetLength(); ++i) all = PrepareGlyphForCode(text.GetCodeAt(i), text.GetSymbolSet()) && all;
  return all;
}

bool GHostTTFontImp::Equals(const GObject* other) const {
  const auto* o = dynamic_cast<const GHostTTFontImp*>(other);
  if (o == nullptr || !GFontImp::Equals(other)) return false;
  // Two fonts without an entry are equal; one with and one without are not. Rendered glyphs do not
  // count here, unlike in the bitmap implementation.
  if (GetEntry() == nullptr || o->GetEntry() == nullptr) return GetEntry() == o->GetEntry();
  return GetEntry()->Equals(o->GetEntry());
}

// The base part, 4 bytes of version and the nested entry, in step with Store.
uint32_t GHostTTFontImp::StoreSize() const { return GFontImp::StoreSize() + 4 + NestedStoreSize(GetEntry()); }

void GHostTTFontImp::Store(GValueOutStream& s) const {
  GFontImp::Store(s);
  s.PutULong(kVersion);
  WriteObject(s, GetEntry());
}

void GHostTTFontImp::Restore(GValueInStream& s) {
  GFontImp::Restore(s);
  // Released before the version is checked, so a refused version leaves the font without an entry,
  // not with its former one.
  entry_.Reset();
  if (!RestoreVersion(s, kVersion)) return;
  entry_ = ReadObjectAs<GTTFontFile>(s);
}

// ---- handles -------------------------------------------------------------------------------------------

int16_t GHostBitmapFont::GetKind() { return GetImplementation() != nullptr ? GetImplementation()->GetKind() : 0; }
bool GHostBitmapFont::IsFontDataValid() { return GetImplementation() != nullptr && GetImplementation()->IsFontDataValid(); }

// The outputs are cleared first, so a handle without an implementation returns 0 with empty
// metrics and no block.
uint32_t GHostBitmapFont::GetGlyphBitmap(uint16_t code, bool, GGlyphBitmapMetrics& metrics,
                                         std::unique_ptr<GByteBlock>& block) {
  block.reset();
  metrics = GGlyphBitmapMetrics();
  return Imp() != nullptr ? Imp()->GetGlyphBitmap(code, metrics, block) : 0;
}

bool GHostBitmapFont::GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) {
  return Imp() != nullptr && Imp()->GetGlyphMetrics(code, metrics);
}

// The handle adds just its version number to the base part.
uint32_t GHostBitmapFont::StoreSize() const { return GFont::StoreSize() + 4; }
void GHostBitmapFont::Store(GValueOutStream& s) const {
  GFont::Store(s);
  s.PutULong(kVersion);
}
void GHostBitmapFont::Restore(GValueInStream& s) {
  GFont::Restore(s);
  RestoreVersion(s, kVersion);
}

// An implementation of another class is treated like none: 0, with the outputs cleared.
uint32_t GHostTTFont::GetGlyphBitmap(uint16_t code, bool, GGlyphBitmapMetrics& metrics,
                                     std::unique_ptr<GByteBlock>& block) {
  block.reset();
  metrics = GGlyphBitmapMetrics();
  auto* imp = dynamic_cast<GHostTTFontImp*>(GetImplementation());
  return imp != nullptr ? imp->GetGlyphBitmap(code, metrics, block) : 0;
}

bool GHostTTFont::GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) {
  auto* imp = dynamic_cast<GHostTTFontImp*>(GetImplementation());
  return imp != nullptr && imp->GetGlyphMetrics(code, metrics);
}

// The entry still belongs to the implementation, so the pointer must not be used after the font is
// gone.
GTTFontFile* GHostTTFont::TrueTypeFile() const {
  auto* imp = dynamic_cast<GHostTTFontImp*>(GetImplementation());
  return imp != nullptr ? imp->GetEntry() : nullptr;
}

int16_t GHostTTFont::GetKind() { return GetImplementation() != nullptr ? GetImplementation()->GetKind() : 0; }
bool GHostTTFont::IsFontDataValid() { return GetImplementation() != nullptr && GetImplementation()->IsFontDataValid(); }

uint32_t GHostTTFont::StoreSize() const { return GFont::StoreSize() + 4; }
void GHostTTFont::Store(GValueOutStream& s) const {
  GFont::Store(s);
  s.PutULong(kVersion);
}
void GHostTTFont::Restore(GValueInStream& s) {
  GFont::Restore(s);
  RestoreVersion(s, kVersion);
}

// ---- making fonts ----------------------------------------------------------------------------------------

namespace {

// The classes a stored font can consist of: both handles and both implementations.
const GClassEntry kHostFontClasses[] = {GHostBitmapFont::ClassEntry(), GHostBitmapFontImp::ClassEntry(),
                                        GHostTTFont::ClassEntry(), GHostTTFontImp::ClassEntry()};

// The file, its metrics and the request of a font; false when the pool cannot read the file.
bool Describe(const HostFontRequest& request, int16_t resolution, const HostFontFile*& file, GFontMetrics& metrics,
              GFontRequest& wanted) {
  // Only the host's pool can open a file by path; with another pool installed, or none, no font is
  // made.
  auto* pool = dynamic_cast<GHostFontPool*>(GetTTFontPool());
  file = pool != nullptr ? pool->Open(request.path) : nullptr;
  if (file == nullptr || !ReadFontMetrics(*file->image, request.emHeight, resolution, metrics)) return false;
  // Replaces the family name read from the file. It does not help a file without one, which
  // ReadFontMetrics has refused by now.
  if (!request.faceName.empty()) metrics.typefaceName = request.faceName;
  wanted = GFontRequest();
  // A weight of 0 or less means the face's own, which then asks for no widening. An italic face
  // stays italic even when the request does not ask for it.
  wanted.requestedWeight = request.weight > 0 ? request.weight : metrics.weight;
  wanted.requestedItalic = request.italic || metrics.italic;
  return true;
}

}  // namespace

std::span<const GClassEntry> HostFontClassEntries() { return kHostFontClasses; }

GHostTTFont* MakeTrueTypeFont(const HostFontRequest& request, int16_t resolution, GJobController* owner) {
  const HostFontFile* file = nullptr;
  GFontMetrics metrics;
  GFontRequest wanted;
  if (!Describe(request, resolution, file, metrics, wanted)) return nullptr;
  // The pointer from Describe serves as the native font, so fonts made from one path share a
  // reader.
  std::unique_ptr<GTTFontFile> entry = GetTTFontPool()->GetFontFile(file);
  if (entry == nullptr) return nullptr;
  return new GHostTTFont(new GHostTTFontImp(file, metrics, wanted, std::move(entry)), owner);
}

// Needs no font file entry: the implementation renders straight from the file's image.
GHostBitmapFont* MakeBitmapFont(const HostFontRequest& request, int16_t resolution, GJobController* owner) {
  const HostFontFile* file = nullptr;
  GFontMetrics metrics;
  GFontRequest wanted;
  if (!Describe(request, resolution, file, metrics, wanted)) return nullptr;
  return new GHostBitmapFont(new GHostBitmapFontImp(file, metrics, wanted), owner);
}

}  // namespace drvhost
