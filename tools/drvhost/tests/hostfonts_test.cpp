// The host's fonts over the packaged font files: metrics from the fonts' own tables at the job's
// resolution (compared with FreeType as an independent reader), glyph bitmaps rendered at 1 bit per
// pixel, and a bitmap font's glyphs kept across a store.
#include "hostfonts.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "classes.h"
#include "core/objstream.h"
#include "fonts/textstr.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

const std::string kDejaVu = DRV_DEJAVU_DIR;
const std::string kDroid = std::string(DRV_DROID_DIR) + "/DroidSansFallbackFull.ttf";

class HostFontsTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    RegisterSharedClasses(DriverLibrary::Graphics);
    GClassFactory::Register(HostFontClassEntries());
    pool_ = new GHostFontPool();
  }
  void TearDown() override {
    DeleteTTFontPool();
    GClassFactory::Unregister(HostFontClassEntries());
    UnregisterSharedClasses(DriverLibrary::Graphics);
    drvtest::PlatformFixture::TearDown();
  }
  GHostFontPool* pool_ = nullptr;
};

// FreeType's view of a font file's face.
struct FreeTypeFacts {
  bool ok = false;
  std::string family;
  bool italic = false;
  bool bold = false;
  bool fixed = false;
  int unitsPerEm = 0;
  int ascender = 0;  // hhea
  int descender = 0;
  int lineGap = 0;
  int maxAdvance = 0;
  int winAscent = 0;  // OS/2
  int winDescent = 0;
  int averageWidth = 0;
  int weight = 0;
};

FreeTypeFacts ReadWithFreeType(const std::string& path) {
  FreeTypeFacts facts;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return facts;
  if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
    facts.ok = true;
    facts.family = face->family_name;
    facts.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    facts.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    facts.fixed = FT_IS_FIXED_WIDTH(face);
    facts.unitsPerEm = face->units_per_EM;
    facts.ascender = face->ascender;
    facts.descender = face->descender;
    facts.maxAdvance = face->max_advance_width;
    if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
      facts.lineGap = hhea->Line_Gap;
    }
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
      facts.winAscent = os2->usWinAscent;
      facts.winDescent = os2->usWinDescent;
      facts.averageWidth = os2->xAvgCharWidth;
      facts.weight = os2->usWeightClass;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return facts;
}

int Rounded(int units, int em, int unitsPerEm) {
  return static_cast<int>(std::lround(static_cast<double>(units) * em / unitsPerEm));
}

TEST_F(HostFontsTest, MetricsComeFromTheFontsOwnTablesAtTheJobsResolution) {
  struct Case {
    std::string path;
    int16_t em;
    int16_t resolution;
    int32_t family;  // Windows family: 16 roman, 32 swiss, 48 modern
  };
  const Case cases[] = {
      {kDejaVu + "/DejaVuSans.ttf", 83, 600, 32},
      {kDejaVu + "/DejaVuSansMono.ttf", 100, 600, 48},
      {kDejaVu + "/DejaVuSerif-Bold.ttf", 233, 1200, 16},
      {kDejaVu + "/DejaVuSans-Oblique.ttf", 50, 300, 32},
      {kDroid, 133, 600, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const FreeTypeFacts ft = ReadWithFreeType(c.path);
    ASSERT_TRUE(ft.ok) << "installed by scripts/setup.sh";
    const HostFontFile* file = pool_->Open(c.path);
    ASSERT_NE(file, nullptr);
    GFontMetrics m;
    ASSERT_TRUE(ReadFontMetrics(*file->image, c.em, c.resolution, m));
    EXPECT_EQ(m.typefaceName, ft.family);
    EXPECT_EQ(m.verticalResolution, c.resolution);
    EXPECT_EQ(m.horizontalResolution, c.resolution);
    EXPECT_EQ(m.emHeight, c.em);
    EXPECT_EQ(m.unitsPerEm, ft.unitsPerEm);
    // The cell of the Windows ascent and descent, the leading that the Macintosh line adds beyond it.
    EXPECT_EQ(m.ascender, Rounded(ft.winAscent, c.em, ft.unitsPerEm));
    EXPECT_EQ(m.internalLeading, Rounded(ft.winAscent + ft.winDescent - ft.unitsPerEm, c.em, ft.unitsPerEm));
    const int beyond = std::max(0, ft.ascender + ft.lineGap - ft.descender - ft.winAscent - ft.winDescent);
    EXPECT_EQ(m.externalLeading, (beyond * c.em + ft.unitsPerEm - 1) / ft.unitsPerEm);
    EXPECT_EQ(m.maximumWidth, Rounded(ft.maxAdvance, c.em, ft.unitsPerEm));
    EXPECT_EQ(m.averageWidth, Rounded(ft.averageWidth, c.em, ft.unitsPerEm));
    EXPECT_EQ(m.italic, ft.italic);
    EXPECT_EQ(m.weight, ft.weight);
    EXPECT_EQ(m.weight >= 600, ft.bold);
    EXPECT_EQ(m.fixedPitch, ft.fixed);
    EXPECT_EQ(m.family, c.family);
    EXPECT_EQ(m.symbolSet, 16);
    EXPECT_EQ(m.xScale, 1.0f);
    EXPECT_EQ(m.yScale, 1.0f);
    EXPECT_LE(m.firstChar, 0x20);
    EXPECT_GT(m.lastChar, 0xFF);
  }
}

TEST_F(HostFontsTest, AFileThatIsNoFontMakesNoFont) {
  const std::string path = Root() + "/not-a-font.ttf";
  std::ofstream(path, std::ios::binary) << "this is text, not a font";
  EXPECT_EQ(pool_->Open(path), nullptr);
  EXPECT_EQ(pool_->Open(Root() + "/missing.ttf"), nullptr);
  HostFontRequest request{path, 83, 0, false, ""};
  EXPECT_EQ(MakeTrueTypeFont(request, 600, nullptr), nullptr);
  EXPECT_EQ(MakeBitmapFont(request, 600, nullptr), nullptr);
  // A font file without the tables the metrics come from: the bytes of a TrueType directory of none.
  const std::vector<uint8_t> empty = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  GFontMetrics m;
  EXPECT_FALSE(ReadFontMetrics(empty, 83, 600, m));
}

TEST_F(HostFontsTest, ATrueTypeFontReadsItsFileThroughThePool) {
  HostFontRequest request{kDejaVu + "/DejaVuSans.ttf", 83, 700, true, "Other Name"};
  std::unique_ptr<GHostTTFont> font(MakeTrueTypeFont(request, 600, nullptr));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetKind(), GFontImp::kTrueTypeKind);
  EXPECT_TRUE(font->IsFontDataValid());
  // The name asked for, the weight and slant asked for above the font's own.
  EXPECT_EQ(font->GetTypefaceName(), "Other Name");
  EXPECT_EQ(font->GetWeight(), 400);
  EXPECT_EQ(font->GetRequestedWeight(), 700);
  EXPECT_FALSE(font->IsItalic());
  EXPECT_TRUE(font->GetRequestedItalic());
  uint16_t glyphs = 0;
  ASSERT_TRUE(font->GetNumGlyphs(glyphs));
  EXPECT_GT(glyphs, 1000);
  const uint16_t alpha = font->MapCodeToGlyph(0x3B1, 16);
  EXPECT_NE(alpha, 0);
  uint16_t advance = 0;
  int16_t bearing = 0;
  EXPECT_TRUE(font->GetHMetrics(alpha, advance, bearing));
  EXPECT_GT(advance, 0);
  std::unique_ptr<GByteBlock> block;
  EXPECT_GT(font->GetGlyphData(true, alpha, block), 0u);
  // A second font of the same file shares its reader.
  std::unique_ptr<GHostTTFont> other(MakeTrueTypeFont(request, 600, nullptr));
  ASSERT_NE(other, nullptr);
  auto* a = static_cast<GHostTTFontImp*>(font->GetImplementation());
  auto* b = static_cast<GHostTTFontImp*>(other->GetImplementation());
  EXPECT_EQ(a->GetEntry()->GetReader(), b->GetEntry()->GetReader());
}

// The bits of a glyph row by row, '#' for a set pixel.
std::vector<std::string> Rows(const GGlyphBitmapMetrics& m, const GByteBlock& block) {
  std::vector<std::string> rows;
  const int stride = m.strideBits / 8;
  for (int r = 0; r < m.height; ++r) {
    std::string row;
    for (int x = 0; x < m.width; ++x) {
      const uint8_t byte = block.GetData()[r * stride + x / 8];
      row.push_back((byte >> (7 - x % 8)) & 1 ? '#' : '.');
    }
    rows.push_back(row);
  }
  return rows;
}

TEST_F(HostFontsTest, ABitmapFontRendersItsGlyphsAtOneBitPerPixel) {
  HostFontRequest request{kDejaVu + "/DejaVuSans.ttf", 66, 0, false, ""};
  std::unique_ptr<GHostBitmapFont> font(MakeBitmapFont(request, 600, nullptr));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetKind(), GFontImp::kBitmapKind);
  GGlyphBitmapMetrics m;
  std::unique_ptr<GByteBlock> block;
  const uint32_t size = font->GetGlyphBitmap('H', true, m, block);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, block->GetSize());
  // Rows padded to 32 bits, the glyph standing on the baseline at the font's cap height.
  EXPECT_EQ(m.strideBits % 32, 0);
  EXPECT_EQ(size, static_cast<uint32_t>(m.strideBits / 8 * m.height));
  EXPECT_GT(m.width, 20);
  EXPECT_EQ(m.yOrigin, m.height);
  EXPECT_NEAR(m.height, 66 * 0.73, 3);
  // An H: two full stems joined by a bar across the middle.
  const std::vector<std::string> rows = Rows(m, *block);
  EXPECT_EQ(rows.front().front(), '#');
  EXPECT_EQ(rows.front().back(), '#');
  EXPECT_NE(rows.front().find('.'), std::string::npos);
  EXPECT_EQ(rows[rows.size() / 2].find('.'), std::string::npos);
  GGlyphBitmapMetrics again;
  EXPECT_TRUE(font->GetGlyphMetrics('H', again));
  EXPECT_EQ(again, m);
  // A character without pixels, and one the font lacks, go as one blank pixel.
  for (uint16_t code : {uint16_t{' '}, uint16_t{0xFFFF}}) {
    ASSERT_EQ(font->GetGlyphBitmap(code, true, m, block), 4u) << code;
    EXPECT_EQ(m.strideBits, 32);
    EXPECT_EQ(m.height, 1);
    EXPECT_EQ(m.width, 1);
    EXPECT_EQ(block->GetData()[0] & 0x80, 0) << code;
  }
}

TEST_F(HostFontsTest, ABitmapFontKeepsItsRenderedGlyphsAcrossAStore) {
  HostFontRequest request{kDejaVu + "/DejaVuSerif-Bold.ttf", 50, 0, false, ""};
  std::unique_ptr<GHostBitmapFont> font(MakeBitmapFont(request, 600, nullptr));
  ASSERT_NE(font, nullptr);
  auto* imp = static_cast<GHostBitmapFontImp*>(font->GetImplementation());
  const int32_t generation = imp->GetGeneration();
  uint16_t codes[] = {'Q', 'r', ' '};
  GTextString text(GCodeBuffer<uint16_t>::Borrowed(codes, 3), 16);
  // Bit 0 asks for bitmaps: the glyphs are rendered once, and users learn of them by the generation.
  EXPECT_TRUE(imp->PrepareTextGlyphs(text, 2));
  EXPECT_EQ(imp->CountGlyphs(), 0u);
  EXPECT_TRUE(imp->PrepareTextGlyphs(text, 1));
  EXPECT_EQ(imp->CountGlyphs(), 3u);
  EXPECT_NE(imp->GetGeneration(), generation);

  std::string error;
  GCountedPtr back = RestoreFromBytes(StoreToBytes(imp, kBinaryKind), kBinaryKind, &error);
  ASSERT_TRUE(back) << error;
  auto* restored = back.As<GHostBitmapFontImp>();
  ASSERT_NE(restored, nullptr);
  EXPECT_TRUE(restored->Equals(imp));
  GGlyphBitmapMetrics m, n;
  std::unique_ptr<GByteBlock> a, b;
  ASSERT_GT(imp->GetGlyphBitmap('Q', m, a), 0u);
  ASSERT_GT(restored->GetGlyphBitmap('Q', n, b), 0u);
  EXPECT_EQ(m, n);
  EXPECT_EQ(std::vector<uint8_t>(a->GetData(), a->GetData() + a->GetSize()),
            std::vector<uint8_t>(b->GetData(), b->GetData() + b->GetSize()));
  // The restored font has no file to render from: a glyph it did not keep has no bitmap.
  EXPECT_EQ(restored->GetGlyphBitmap('Z', n, b), 0u);
}

TEST_F(HostFontsTest, AStoredGlyphThatItsRecordDoesNotDescribeFailsTheRestore) {
  HostFontRequest request{kDejaVu + "/DejaVuSans.ttf", 40, 0, false, ""};
  std::unique_ptr<GHostBitmapFont> font(MakeBitmapFont(request, 600, nullptr));
  ASSERT_NE(font, nullptr);
  auto* imp = static_cast<GHostBitmapFontImp*>(font->GetImplementation());
  imp->PrepareGlyphForCode('x', 16);
  std::vector<uint8_t> bytes = StoreToBytes(imp, kBinaryKind);
  ASSERT_FALSE(bytes.empty());
  // Cut off part of the bitmap, and (separately) grow the stored height by one row.
  std::string error;
  EXPECT_FALSE(RestoreFromBytes(std::span<const uint8_t>(bytes.data(), bytes.size() - 5), kBinaryKind, &error));
  GGlyphBitmapMetrics m;
  ASSERT_TRUE(imp->GetGlyphMetrics('x', m));
  bool changed = false;
  for (size_t i = 0; i + 10 <= bytes.size() && !changed; ++i) {
    auto value = [&](size_t at) { return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8); };
    if (value(i) == m.xOrigin && value(i + 2) == m.yOrigin && value(i + 4) == m.strideBits &&
        value(i + 6) == m.height && value(i + 8) == m.width) {
      bytes[i + 6] = static_cast<uint8_t>(m.height + 1);
      changed = true;
    }
  }
  ASSERT_TRUE(changed);
  EXPECT_FALSE(RestoreFromBytes(bytes, kBinaryKind, &error));
}

}  // namespace
}  // namespace drvhost
