// The graphics library's fonts over realisations of the test fonts: the metrics record the device fills,
// the bitmap and TrueType font classes (their kinds, glyph preparation, synthetic bold, file operations)
// and their persistence.
#include "winnt/ntfonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/objstream.h"
#include "fonts/fontclasses.h"
#include "fonts/ttflpool.h"
#include "core/unicode.h"
#include "runtime/osfactry.h"
#include "fontfixture.h"
#include "realizer.h"
#include "support/platform_fixture.h"
#include "winnt/devicent.h"
#include "winnt/platnt.h"
#include "winnt/ttflplnt.h"
#include "winplat/gdicontrol.h"
#include "winplat/wingdi.h"

namespace {

// The path serves for reading the expected values, the face and weight for selecting the font.
// They must name the same font, or the comparisons mean nothing.
struct TestFont {
  const char* path;
  std::u16string face;
  LONG weight;
};
const TestFont kFonts[] = {
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", u"Liberation Sans", FW_NORMAL},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", u"Liberation Sans", FW_BOLD},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", u"DejaVu Sans", FW_NORMAL},
};

// Table values of a plain font file.
class FontTables {
 public:
  // A file that cannot be opened leaves the bytes empty instead of failing here, so callers check
  // Empty() before reading a table; on empty data the accessors throw.
  explicit FontTables(const char* path) {
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Empty() const { return bytes_.empty(); }
  // Font files store numbers with the high byte first. The offset is relative to the start of the
  // table, and a read past the end of the file throws.
  int32_t U16(const char* tag, size_t at) const { return bytes_.at(Table(tag) + at) << 8 | bytes_.at(Table(tag) + at + 1); }
  // The cast to 16 bits brings back the sign: the bytes FF 38 read as 65336 and become -200.
  int32_t S16(const char* tag, size_t at) const { return static_cast<int16_t>(U16(tag, at)); }

 private:
  // Searches the directory of a plain font: a 12-byte header, then 16-byte records with the tag
  // first and the table's file offset at byte 8. A collection starts with a different header and
  // would be misread.
  size_t Table(const char* tag) const {
    const uint32_t count = bytes_.at(4) << 8 | bytes_.at(5);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t rec = 12 + 16 * i;
      if (std::equal(tag, tag + 4, bytes_.begin() + rec)) {
        return size_t{bytes_[rec + 8]} << 24 | size_t{bytes_[rec + 9]} << 16 | size_t{bytes_[rec + 10]} << 8 | bytes_[rec + 11];
      }
    }
    // The failure is recorded but does not stop the test; the caller goes on with offset 0 and
    // reads values from the start of the file.
    ADD_FAILURE() << "no table " << tag;
    return 0;
  }
  std::vector<uint8_t> bytes_;
};

class GdiFontTest : public drvtest::GdiFontFixture {
 protected:
  // 12 points as a 600-dpi device realises them: an em of 100 pixels, and the device's resolution.
  FONTOBJ* Select(const TestFont& font, LONG escapement = 0) {
    // The negative height asks for the em height rather than the cell height: 12 points at 600 dpi
    // are 12 * 600 / 72 = 100 pixels.
    FONTOBJ* fo = fonts_->Select(font.face, -100, font.weight, escapement);
    // Set before any metrics are taken, since the tests expect 600 as the resolution in both
    // directions. A failed selection passes through as null for the caller to check.
    if (fo != nullptr) fo->sizLogResPpi = SIZE{600, 600};
    return fo;
  }
  // The kind selects which run of the font is described: 0 by default, and 18 where a test wants
  // the range of glyph indices.
  static GFontMetrics MetricsOf(FONTOBJ* fo, int kind = 0) {
    GFontMetrics metrics;
    GDeviceNT::FillFontMetrics(metrics, fo, kind);
    return metrics;
  }
};

// A bitmap and a TrueType font of one realisation, both with it as their native font.
struct BothFonts {
  // Both fonts refer to the same realisation, so the FONTOBJ has to outlive this struct.
  BothFonts(FONTOBJ* fo, const GFontMetrics& metrics)
      : bitmap(fo, metrics, GFontRequest(), nullptr), truetype(fo, metrics, GFontRequest(), nullptr) {
    bitmap.SetNativeFont(fo);
    truetype.SetNativeFont(fo);
  }
  GBitmapFont bitmap;
  GTTFont truetype;
};

// Scales font units to the 100-pixel em that Select asks for, rounding to the nearest: 1854 units
// of 2048 are 90.5 pixels and give 91.
int16_t Pixels(int32_t units, int32_t unitsPerEm) { return static_cast<int16_t>(std::lround(units * 100.0 / unitsPerEm)); }

TEST_F(GdiFontTest, MetricsOfTheTestFontsUprightAndTurnedComeFromTheirTables) {
  for (const TestFont& font : kFonts) {
    const FontTables tables(font.path);
    ASSERT_FALSE(tables.Empty()) << font.path;
    const int32_t upem = tables.U16("head", 18);
    const int32_t winAscent = tables.U16("OS/2", 74);
    const int32_t winDescent = tables.U16("OS/2", 76);
    // The external leading is the line gap less whatever the Windows ascent and descent already
    // add over the hhea ones, and never below 0. The hhea descender is negative, so it is
    // subtracted: 1854 + 67 + 434 - 1854 - 434 = 67.
    const int32_t gap = std::max(0, tables.S16("hhea", 4) + tables.S16("hhea", 8) - tables.S16("hhea", 6) - winAscent - winDescent);
    // In tenths of a degree, so 900 is a quarter turn. The metrics below are expected to be the
    // same in both directions.
    for (LONG escapement : {0, 900}) {
      SCOPED_TRACE(std::string(font.path) + " at " + std::to_string(escapement));
      FONTOBJ* fo = Select(font, escapement);
      ASSERT_NE(fo, nullptr);
      const GFontMetrics m = MetricsOf(fo);
      EXPECT_EQ(m.emHeight, 100);
      EXPECT_EQ(m.verticalResolution, 600);
      EXPECT_EQ(m.horizontalResolution, 600);
      EXPECT_EQ(m.unitsPerEm, upem);
      EXPECT_EQ(m.ascender, Pixels(winAscent, upem));
      EXPECT_EQ(m.internalLeading, Pixels(winAscent + winDescent - upem, upem));
      // Rounded up, unlike the other lengths: 67 units of 2048 are 3.3 pixels and give 4.
      EXPECT_EQ(m.externalLeading, (gap * 100 + upem - 1) / upem);
      EXPECT_EQ(m.averageWidth, Pixels(tables.S16("OS/2", 2), upem));
      EXPECT_EQ(m.maximumWidth, Pixels(tables.U16("hhea", 10), upem));
      EXPECT_EQ(m.weight, tables.U16("OS/2", 4));
      // Bit 0 of the OS/2 selection flags marks an italic face.
      EXPECT_EQ(m.italic, (tables.U16("OS/2", 62) & 1) != 0);
      EXPECT_FALSE(m.underline);
      EXPECT_FALSE(m.fixedPitch);
      EXPECT_EQ(m.xScale, 1.0f);
      EXPECT_EQ(m.yScale, 1.0f);
      // Narrowing character by character is enough here because the test faces have plain ASCII
      // names.
      EXPECT_EQ(m.typefaceName, std::string(font.face.begin(), font.face.end()));
      EXPECT_FALSE(m.verticalFont);
      EXPECT_EQ(m.symbolSet, 4);
      // Both start as true, so the upright case fails if the call leaves them untouched.
      bool xMirror = true, yMirror = true;
      EXPECT_EQ(GDeviceNT::GetEscapementAngle(fo, xMirror, yMirror), escapement / 10);
      if (escapement == 0) {
        EXPECT_FALSE(xMirror);
        EXPECT_FALSE(yMirror);
        EXPECT_EQ(GDeviceNT::GetOrientationAngle(fo), 0);
      }
      // Glyph indices: the whole glyph range of the font's maxp.
      const GFontMetrics indices = MetricsOf(fo, 18);
      EXPECT_EQ(indices.symbolSet, 1);
      EXPECT_EQ(indices.firstChar, 0);
      EXPECT_EQ(indices.lastChar, tables.U16("maxp", 4) - 1);
    }
  }
}

// Reads up to four bytes with the high byte first; more would push the leading bytes out of the
// 32-bit result.
uint32_t Be(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | b.at(at + i);
  return v;
}
// The counterpart of Be: writes the low bytes of the value, high byte first, over existing ones.
// 0x1234 in two bytes becomes 12 34; it never makes the vector longer.
void PutBe(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// A collection of a plain font and a copy of it named "Xiberation Sans" whose maxp counts `glyphs`.
std::vector<uint8_t> CollectionWithRenamedCopy(const std::vector<uint8_t>& file, uint16_t glyphs) {
  const uint32_t tables = Be(file, 4, 2);
  const uint32_t directory = 12 + 16 * tables;
  // The collection header: 12 fixed bytes and one 4-byte directory offset for each of the two
  // fonts.
  const uint32_t header = 20;
  std::vector<uint8_t> out(header, 0);
  std::memcpy(out.data(), "ttcf", 4);
  PutBe(out, 4, 0x00010000, 4);
  PutBe(out, 8, 2, 4);
  PutBe(out, 12, header, 4);
  PutBe(out, 16, header + directory, 4);
  // The whole file is appended behind the header and two directories, so each table offset grows
  // by this amount. With 10 tables a directory has 172 bytes, the shift is 20 + 344 = 364, and a
  // table at 300 is found at 664. The shift is a multiple of 4, which keeps the tables' alignment.
  const uint32_t shift = header + 2 * directory;
  for (int copy = 0; copy < 2; ++copy) {
    out.insert(out.end(), file.begin(), file.begin() + directory);
    // Both directories are moved alike, so up to this point the two fonts share all their tables.
    for (uint32_t i = 0; i < tables; ++i) PutBe(out, header + copy * directory + 12 + 16 * i + 8, Be(out, header + copy * directory + 12 + 16 * i + 8, 4) + shift, 4);
  }
  out.insert(out.end(), file.begin(), file.end());
  // The copy's own name and maxp tables, appended (4-byte aligned).
  for (const char* tag : {"name", "maxp"}) {
    for (uint32_t i = 0; i < tables; ++i) {
      // Addresses the second directory only; the first font must keep its own name and glyph
      // count.
      const size_t rec = header + directory + 12 + 16 * i;
      if (std::memcmp(out.data() + rec, tag, 4) != 0) continue;
      const uint32_t at = Be(out, rec + 8, 4), length = Be(out, rec + 12, 4);
      // A separate copy, because the bytes in place are still used by the first font, and
      // appending to the vector may move its storage.
      std::vector<uint8_t> table(out.begin() + at, out.begin() + at + length);
      if (std::strcmp(tag, "maxp") == 0) {
        // The glyph count sits at byte 4 of maxp. Only the count changes; the glyphs themselves
        // remain shared.
        PutBe(table, 4, glyphs, 2);
      } else {
        const uint32_t strings = Be(table, 4, 2);
        for (uint32_t r = 0; r < Be(table, 2, 2); ++r) {
          const size_t nr = 6 + 12 * r;
          const uint32_t platform = Be(table, nr, 2), id = Be(table, nr + 6, 2);
          // These ids are the family name, the full name and the typographic family, the names by
          // which a font is looked up. The rest stay as they were.
          if (id != 1 && id != 4 && id != 16) continue;
          const size_t text = strings + Be(table, nr + 10, 2);
          // The text of platforms 0 and 3 has two bytes a character, high byte first, so the
          // letter is the second byte. Platform 1 uses one byte. Replacing a single letter keeps
          // all lengths and string offsets valid.
          if (platform == 3 || platform == 0) table.at(text + 1) = 'X';
          if (platform == 1) table.at(text) = 'X';
        }
      }
      while (out.size() % 4 != 0) out.push_back(0);
      // The offset is taken after the padding and before the table is appended, so it is exactly
      // where the table will start. The length field needs no change, as the table keeps its size.
      PutBe(out, rec + 8, static_cast<uint32_t>(out.size()), 4);
      out.insert(out.end(), table.begin(), table.end());
    }
  }
  return out;
}

TEST_F(GdiFontTest, AFontOfACollectionCountsTheGlyphsOfItsOwnMaxp) {
  std::ifstream in(kFonts[0].path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(file.empty());
  // The copy claims 100 glyphs while the first font keeps its real number, so a last glyph of 99
  // can only come from the copy's own maxp.
  std::vector<uint8_t> collection = CollectionWithRenamedCopy(file, 100);
  DWORD faces = 0;
  HANDLE added = AddFontMemResourceEx(collection.data(), static_cast<DWORD>(collection.size()), nullptr, &faces);
  ASSERT_NE(added, nullptr);
  // The changed first letter makes the name unique, so the selection cannot land on the installed
  // Liberation Sans.
  FONTOBJ* fo = fonts_->Select(u"Xiberation Sans", -100);
  ASSERT_NE(fo, nullptr);
  const GFontMetrics m = MetricsOf(fo, 18);
  EXPECT_EQ(m.typefaceName, "Xiberation Sans");
  EXPECT_EQ(m.firstChar, 0);
  EXPECT_EQ(m.lastChar, 99);
  // The fixture's fonts go first, while the memory font they were realised from is still present.
  fonts_.reset();
  RemoveFontMemResourceEx(added);
}

TEST_F(GdiFontTest, AWiderFontHasAnXScaleAboveOne) {
  LOGFONTW lf{};
  lf.lfHeight = -100;
  lf.lfWidth = 100;  // the average width as wide as the em: much wider than the font's own
  const std::u16string face = u"Liberation Sans";
  // The name needs no explicit terminator, because the structure was cleared when it was declared.
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  FONTOBJ* fo = fonts_->Select(lf);
  ASSERT_NE(fo, nullptr);
  GFontMetrics m;
  GDeviceNT::GetAspectRatio(fo, m);
  // A bound rather than an exact value: it holds as long as the font's own average width is below
  // 100 / 1.5, about 67 pixels.
  EXPECT_GT(m.xScale, 1.5f);
  EXPECT_EQ(m.yScale, 1.0f);
}

TEST_F(GdiFontTest, TheTrueTypeFontIsABitmapFontToo) {
  FONTOBJ* fo = Select(kFonts[0]);
  ASSERT_NE(fo, nullptr);
  const GFontMetrics metrics = MetricsOf(fo);
  GTTFont truetype(fo, metrics, GFontRequest(), nullptr);
  // The whole chain of classes from the most derived to the root. The bitmap font below must
  // answer no to the first of them.
  for (ClassId id : {classid::kTTFont, classid::kBitmapFont, classid::kFont, classid::kObject}) {
    EXPECT_TRUE(truetype.IsKindOf(id)) << id;
  }
  GBitmapFont bitmap(fo, metrics, GFontRequest(), nullptr);
  EXPECT_FALSE(bitmap.IsKindOf(classid::kTTFont));
  EXPECT_TRUE(bitmap.IsKindOf(classid::kBitmapFont));
  EXPECT_EQ(truetype.GetKind(), GFontImp::kTrueTypeKind);
  EXPECT_EQ(bitmap.GetKind(), GFontImp::kBitmapKind);
  EXPECT_TRUE(truetype.GetImplementation()->IsKindOf(classid::kBitmapFontImp));
  // The bitmap font is valid without a native font, whereas the TrueType font is checked, and its
  // file read, only after it has been given one.
  EXPECT_TRUE(bitmap.IsFontDataValid());
  truetype.SetNativeFont(fo);
  EXPECT_TRUE(truetype.IsFontDataValid());
  // The file operations read the realisation's file.
  uint16_t glyphs = 0;
  EXPECT_TRUE(truetype.GetNumGlyphs(glyphs));
  EXPECT_EQ(glyphs, FontTables(kFonts[0].path).U16("maxp", 4));
  const uint16_t glyphA = truetype.MapCodeToGlyph(u'A', 16);
  // Glyph 0 is the one shown for missing characters, so anything else means the code was really
  // mapped.
  EXPECT_NE(glyphA, 0);
  std::unique_ptr<GByteBlock> data;
  EXPECT_GT(truetype.GetGlyphData(false, glyphA, data), 0u);
  // And its glyphs still come as bitmaps.
  GGlyphBitmapMetrics bits;
  std::unique_ptr<GByteBlock> block;
  EXPECT_GT(truetype.GetGlyphBitmap(glyphA, false, bits, block), 0u);
}

TEST_F(GdiFontTest, PreparingWithoutTheFlagBitDoesNothing) {
  FONTOBJ* fo = Select(kFonts[0]);
  ASSERT_NE(fo, nullptr);
  const GFontMetrics metrics = MetricsOf(fo);
  BothFonts fonts(fo, metrics);
  GBitmapFont& bitmap = fonts.bitmap;
  GTTFont& truetype = fonts.truetype;
  auto* bitmapImp = dynamic_cast<GBitmapFontImp*>(bitmap.GetImplementation());
  auto* ttImp = dynamic_cast<GTTFontImp*>(truetype.GetImplementation());
  ASSERT_NE(bitmapImp, nullptr);
  ASSERT_NE(ttImp, nullptr);
  // Kept to show that a skipped preparation leaves the generation alone as well as the cache.
  const int32_t generation = bitmapImp->GetGeneration();
  // The two classes look at different bits: the bitmap font at bit 0, the TrueType font at bit 1.
  // A flag value of 2 is thus nothing to do here but work for the other, and skipping still counts
  // as success.
  EXPECT_TRUE(bitmapImp->PrepareAllGlyphs(2, 0));  // bit 0 clear
  EXPECT_EQ(bitmapImp->GetEngine()->GetCachedGlyphCount(), 0u);
  EXPECT_EQ(bitmapImp->GetGeneration(), generation);
  EXPECT_TRUE(ttImp->PrepareAllGlyphs(1, 0));  // bit 1 clear
  EXPECT_EQ(ttImp->GetEngine()->GetCachedGlyphCount(), 0u);
  // With the bit: the codes 32-255 rendered once each, and the generation tells users about them.
  EXPECT_TRUE(bitmapImp->PrepareAllGlyphs(1, 0));
  // A lower bound for the 224 codes: the cache counts glyphs, and several codes can share one.
  EXPECT_GT(bitmapImp->GetEngine()->GetCachedGlyphCount(), 100u);
  EXPECT_GT(bitmapImp->GetGeneration(), generation);
  const int32_t after = bitmapImp->GetGeneration();
  EXPECT_TRUE(bitmapImp->PrepareGlyphForCode(65, 4));  // already cached: no new generation
  EXPECT_EQ(bitmapImp->GetGeneration(), after);
  EXPECT_TRUE(ttImp->PrepareAllGlyphs(2, 0));
}

TEST_F(GdiFontTest, ABoldSimulatedBitmapFontBoldsEveryGlyph) {
  FONTOBJ* fo = Select(kFonts[0]);
  ASSERT_NE(fo, nullptr);
  const GFontMetrics metrics = MetricsOf(fo);  // weight 400
  GFontRequest boldRequest;
  // A requested weight of 700 over a realisation of weight 400 is what brings on the synthetic
  // bold; the plain font asks for the 400 it already has.
  boldRequest.requestedWeight = 700;
  GFontRequest plainRequest;
  plainRequest.requestedWeight = 400;
  GBitmapFont bold(fo, metrics, boldRequest, nullptr);
  GBitmapFont plain(fo, metrics, plainRequest, nullptr);
  bold.SetNativeFont(fo);
  plain.SetNativeFont(fo);
  for (uint16_t glyph = 36; glyph < 46; ++glyph) {
    GGlyphBitmapMetrics a, b;
    std::unique_ptr<GByteBlock> x, y;
    // Both fonts draw the same glyph of the same realisation, so any difference in size comes from
    // the emboldening alone.
    ASSERT_GT(plain.GetGlyphBitmap(glyph, true, a, x), 0u);
    ASSERT_GT(bold.GetGlyphBitmap(glyph, true, b, y), 0u);
    EXPECT_EQ(b.height, a.height + 2) << glyph;  // em 100: two pixels of bold each way
    // Height and origin grow by the same two pixels, so the difference between them is that of the
    // plain glyph.
    EXPECT_EQ(b.yOrigin, a.yOrigin + 2) << glyph;
  }
}

TEST_F(GdiFontTest, BothFontClassesAreStoredAndRestored) {
  FONTOBJ* fo = Select(kFonts[2]);
  ASSERT_NE(fo, nullptr);
  const GFontMetrics metrics = MetricsOf(fo);
  BothFonts fonts(fo, metrics);
  GBitmapFont& bitmap = fonts.bitmap;
  GTTFont& truetype = fonts.truetype;
  std::unique_ptr<GByteBlock> block;
  GGlyphBitmapMetrics bits;
  // One glyph is drawn with each font so that its cache holds exactly one entry when it is stored;
  // the restored engine must show the same count.
  bitmap.GetGlyphBitmap(40, true, bits, block);
  truetype.GetGlyphBitmap(41, true, bits, block);
  // As the job's font database does before it writes: the reader is entered for the owner.
  truetype.GetImplementation()->MarkForSave(7);
  for (GFontImp* imp : {bitmap.GetImplementation(), truetype.GetImplementation()}) {
    SCOPED_TRACE(imp->TypeId());
    const std::vector<uint8_t> bytes = StoreToBytes(imp, 1);
    std::string error;
    GCountedPtr back = RestoreFromBytes(bytes, 1, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->TypeId(), imp->TypeId());
    EXPECT_TRUE(back->Equals(imp));
    auto* restored = back.As<GBitmapFontImp>();
    ASSERT_NE(restored->GetEngine(), nullptr);
    // The drawn glyph travels with the implementation, so a restored font need not render it
    // again.
    EXPECT_EQ(restored->GetEngine()->GetCachedGlyphCount(), 1u);
  }
  auto* ttBack = dynamic_cast<GTTFontImp*>(truetype.GetImplementation());
  EXPECT_NE(ttBack->GetFile(), nullptr);
  // The handles: a handle without an owner is stored as one and comes back without an implementation.
  for (const GFont* handle : {static_cast<const GFont*>(&bitmap), static_cast<const GFont*>(&truetype)}) {
    const std::vector<uint8_t> bytes = StoreToBytes(handle, 1);
    std::string error;
    GCountedPtr back = RestoreFromBytes(bytes, 1, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->TypeId(), handle->TypeId());
    EXPECT_EQ(back.As<GFont>()->GetImplementation(), nullptr);
  }
  // An implementation's engine moves to another in a merge.
  GBitmapFont other(fo, metrics, GFontRequest(), nullptr);
  auto* target = dynamic_cast<GBitmapFontImp*>(other.GetImplementation());
  auto* source = dynamic_cast<GBitmapFontImp*>(bitmap.GetImplementation());
  target->MergeFrom(*source);
  // The engine is handed over, not copied: the source is left without one, and the bitmap font is
  // not used for drawing after this.
  EXPECT_EQ(source->GetEngine(), nullptr);
  ASSERT_NE(target->GetEngine(), nullptr);
  EXPECT_EQ(target->GetEngine()->GetCachedGlyphCount(), 1u);
}

}  // namespace
