// The TrueType reader on packaged fonts, compared with FreeType as an independent reader: character
// mapping, advances, composite components, glyph count and bounding box; and the vertical forms and
// metrics of a large CJK font.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fonts/ttimage.h"
#include "fonttest.h"

namespace {

// One test parameter. The name labels failures and, without its spaces, the test; vertical turns
// on the checks of vertical advances and lifts the demand for many composites.
struct RealFont {
  const char* name;
  std::string path;
  bool vertical;
};

std::vector<RealFont> RealFonts() {
  // Only paths are put together here. The files are opened in SetUp, so a font that is not
  // installed fails its own tests and not the listing of them.
  const std::string dejavu = DRV_DEJAVU_DIR;
  const std::string droid = DRV_DROID_DIR;
  return {{"DejaVu Sans", dejavu + "/DejaVuSans.ttf", false},
          {"DejaVu Sans Mono", dejavu + "/DejaVuSansMono.ttf", false},
          {"DejaVu Serif Bold", dejavu + "/DejaVuSerif-Bold.ttf", false},
          {"Droid Sans Fallback", droid + "/DroidSansFallbackFull.ttf", true}};
}

// An unreadable file gives an empty vector, which both SetUp methods turn into a failure.
std::vector<uint8_t> ReadFileTtfreal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// FreeType over the same bytes, with the (3,1) character map selected.
class FreeTypeFace {
 public:
  // FreeType does not copy the bytes of a memory face, so the image must outlive this object and
  // must not be changed meanwhile. A constructor that fails part way leaves Ok() false.
  explicit FreeTypeFace(const std::vector<uint8_t>& image) {
    if (FT_Init_FreeType(&library_) != 0) return;
    if (FT_New_Memory_Face(library_, image.data(), static_cast<FT_Long>(image.size()), 0, &face_) != 0) {
      face_ = nullptr;
      return;
    }
    for (FT_Int i = 0; i < face_->num_charmaps; ++i) {
      FT_CharMap map = face_->charmaps[i];
      // Should several maps match, the last one decides. The flag becomes true only when FreeType
      // accepts the selection, so a font without a (3,1) map does not pass Ok().
      if (map->platform_id == 3 && map->encoding_id == 1) unicode_ = FT_Set_Charmap(face_, map) == 0;
    }
  }
  ~FreeTypeFace() {
    // The face belongs to the library, and FT_Done_FreeType would destroy it as well, so the face
    // has to be released first.
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  // A copy would release the same face and library a second time.
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  bool Ok() const { return face_ != nullptr && unicode_; }
  FT_Face Face() const { return face_; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  bool unicode_ = false;
};

class RealFontTest : public fonttest::FontClassesTest, public ::testing::WithParamInterface<RealFont> {
 protected:
  void SetUp() override {
    fonttest::FontClassesTest::SetUp();
    image_ = ReadFileTtfreal(GetParam().path);
    ASSERT_FALSE(image_.empty()) << GetParam().path << " (installed by scripts/setup.sh)";
    // The face keeps pointing into image_, so the bytes have to be loaded before this and left
    // alone afterwards.
    face_ = std::make_unique<FreeTypeFace>(image_);
    ASSERT_TRUE(face_->Ok()) << "FreeType cannot read " << GetParam().path;
  }
  std::unique_ptr<GTTImageReader> Reader(bool cacheOnDemand) const {
    return std::make_unique<GTTImageReader>(1, image_, 0, cacheOnDemand);
  }

  std::vector<uint8_t> image_;
  // Declared after image_ and so destroyed before it, as the face still refers to those bytes.
  std::unique_ptr<FreeTypeFace> face_;
};

TEST_P(RealFontTest, EveryCodeMapsToFreeTypesGlyphOfTheUnicodeMap) {
  // Both ways of caching must give the same mapping.
  for (bool onDemand : {true, false}) {
    auto reader = Reader(onDemand);
    ASSERT_TRUE(reader->HasRequiredTables(nullptr));
    int differences = 0;
    // The counter is wider than the codes on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
      const uint16_t ours = reader->MapCodeToGlyph(nullptr, false, static_cast<uint16_t>(code), 16);
      // FreeType answers 0 for a code that has no glyph, so the comparison also covers unmapped
      // codes, for which the reader must give 0.
      const FT_UInt theirs = FT_Get_Char_Index(face_->Face(), code);
      // The order of the conditions matters: each difference is counted, but only the first ten
      // are printed, which keeps a broken mapping from flooding the output.
      if (ours != theirs && ++differences <= 10) {
        ADD_FAILURE() << GetParam().name << ": U+" << std::hex << code << " maps to " << std::dec << ours
                      << ", FreeType " << theirs;
      }
    }
    EXPECT_EQ(differences, 0) << GetParam().name;
  }
}

TEST_P(RealFontTest, EveryAdvanceIsFreeTypesUnscaledAdvance) {
  auto reader = Reader(true);
  uint16_t count = 0;
  ASSERT_TRUE(reader->GetNumGlyphs(nullptr, count));
  int differences = 0;
  for (uint32_t g = 0; g < count; ++g) {
    uint16_t advance = 0;
    int16_t bearing = 0;
    ASSERT_TRUE(reader->GetHMetrics(nullptr, static_cast<uint16_t>(g), advance, bearing)) << g;
    FT_Fixed theirs = 0;
    // Without scaling, FreeType gives the advance in font units, the same unit as the value from
    // the reader.
    ASSERT_EQ(FT_Get_Advance(face_->Face(), g, FT_LOAD_NO_SCALE, &theirs), 0);
    if (advance != theirs && ++differences <= 10) ADD_FAILURE() << "glyph " << g << ": " << advance << " vs " << theirs;
    if (GetParam().vertical) {
      // The horizontal result has been checked by now, so its variables are used again. Both
      // directions share the limit of ten messages.
      ASSERT_TRUE(reader->GetVMetrics(nullptr, static_cast<uint16_t>(g), advance, bearing)) << g;
      ASSERT_EQ(FT_Get_Advance(face_->Face(), g, FT_LOAD_NO_SCALE | FT_LOAD_VERTICAL_LAYOUT, &theirs), 0);
      if (advance != theirs && ++differences <= 10) ADD_FAILURE() << "vertical " << g << ": " << advance << " vs " << theirs;
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST_P(RealFontTest, EveryCompositeHasFreeTypesComponents) {
  auto reader = Reader(true);
  uint16_t count = 0;
  ASSERT_TRUE(reader->GetNumGlyphs(nullptr, count));
  int composites = 0;
  for (uint32_t g = 0; g < count; ++g) {
    // Without recursion FreeType leaves a composite as a list of parts instead of merging them
    // into one outline, so the parts can be compared.
    ASSERT_EQ(FT_Load_Glyph(face_->Face(), g, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE), 0) << g;
    FT_GlyphSlot slot = face_->Face()->glyph;
    std::vector<uint16_t> theirs;
    if (slot->format == FT_GLYPH_FORMAT_COMPOSITE) {
      for (FT_UInt i = 0; i < slot->num_subglyphs; ++i) {
        FT_Int index = 0;
        FT_UInt flags = 0;
        FT_Int arg1 = 0;
        FT_Int arg2 = 0;
        FT_Matrix matrix;
        ASSERT_EQ(FT_Get_SubGlyph_Info(slot, i, &index, &flags, &arg1, &arg2, &matrix), 0);
        // The parts are kept in the font's order, and the comparison below is of whole lists, so a
        // changed order counts as a difference too.
        theirs.push_back(static_cast<uint16_t>(index));
      }
    }
    std::unique_ptr<GByteBlock> data;
    reader->GetGlyphData(nullptr, false, static_cast<uint16_t>(g), data);
    // A block is expected even for a glyph without an outline, since the next step reads through
    // the pointer.
    ASSERT_NE(data, nullptr) << g;
    std::vector<uint16_t> ours;
    GTTFontReader::ListComponents(std::span<const uint8_t>(data->GetData(), data->GetSize()), ours);
    // Simple glyphs take part as well: both lists must then be empty, which shows that no parts
    // are invented for them.
    ASSERT_EQ(ours, theirs) << "glyph " << g;
    if (!theirs.empty()) {
      ++composites;
      GGlyphRequest request;
      request.glyph = static_cast<uint16_t>(g);
      EXPECT_TRUE(reader->GetGlyphInfo(request)) << g;
    }
  }
  RecordProperty("composites", composites);
  // If no composites turned up, the comparisons above would hold with empty lists and prove
  // little, so a minimum is required.
  if (!GetParam().vertical) {
    EXPECT_GT(composites, 100) << "the Latin fonts build accented letters from parts";
  }
}

TEST_P(RealFontTest, GlyphCountAndBoundingBoxAreFreeTypes) {
  auto reader = Reader(false);
  uint16_t count = 0;
  ASSERT_TRUE(reader->GetNumGlyphs(nullptr, count));
  EXPECT_EQ(count, face_->Face()->num_glyphs);
  int16_t box[4] = {};
  // The result is a size in bytes: four values of two bytes each.
  ASSERT_EQ(reader->GetFontBBox(nullptr, box), 8u);
  const FT_BBox& theirs = face_->Face()->bbox;
  EXPECT_EQ(box[0], theirs.xMin);
  EXPECT_EQ(box[1], theirs.yMin);
  EXPECT_EQ(box[2], theirs.xMax);
  EXPECT_EQ(box[3], theirs.yMax);
}

INSTANTIATE_TEST_SUITE_P(Packaged, RealFontTest, ::testing::ValuesIn(RealFonts()),
                         [](const auto& info) {
                           // Test names may not contain spaces, so DejaVu Sans Mono becomes
                           // DejaVuSansMono.
                           std::string name = info.param.name;
                           std::erase(name, ' ');
                           return name;
                         });

// ---- the large CJK font -----------------------------------------------------------------------------

class DroidTest : public fonttest::FontClassesTest {
 protected:
  void SetUp() override {
    fonttest::FontClassesTest::SetUp();
    image_ = ReadFileTtfreal(std::string(DRV_DROID_DIR) + "/DroidSansFallbackFull.ttf");
    ASSERT_FALSE(image_.empty());
  }
  std::vector<uint8_t> image_;
};

TEST_F(DroidTest, VerticalPunctuationComesFromTheVertFeature) {
  // The font's vert feature is an extension lookup over one single substitution: the ideographic comma
  // and full stop and the prolonged sound mark turn to their vertical forms; a letter has none.
  for (bool onDemand : {true, false}) {
    GTTImageReader reader(1, image_, 0, onDemand);
    // A zero in the horizontal column means the glyph is not checked, and a zero in the vertical
    // column means there is no vertical form. For 0x4E00 the vertical lookup must therefore return
    // the horizontal glyph, whatever its number.
    const struct {
      uint16_t code;
      uint16_t horizontal;
      uint16_t vertical;
    } cases[] = {{0x3001, 81, 38538}, {0x3002, 82, 38539}, {0x30FC, 294, 38558}, {0x4E00, 0, 0}};
    for (const auto& c : cases) {
      const uint16_t horizontal = reader.MapCodeToGlyph(nullptr, false, c.code, 16);
      if (c.horizontal != 0) {
        EXPECT_EQ(horizontal, c.horizontal) << std::hex << c.code;
      }
      const uint16_t expected = c.vertical != 0 ? c.vertical : horizontal;
      EXPECT_EQ(reader.MapCodeToGlyph(nullptr, true, c.code, 16), expected) << std::hex << c.code;
    }
  }
}

TEST_F(DroidTest, PreloadingKeepsTheLargeGlyfOutOfTheCacheAndReplaysVertically) {
  GTTImageReader reader(1, image_, 0, true);
  // The rest of the test depends on this: with a glyf below the limit, its absence from the cache
  // would show nothing.
  EXPECT_GT(reader.QueryTableLength(nullptr, MakeTableTag("glyf")), GTTFontReader::kCacheLimit);
  ASSERT_TRUE(reader.CacheTables(nullptr, 17));
  GTTTableCache* tables = reader.GetTableCache();
  ASSERT_NE(tables, nullptr);
  for (int table : {GTTFontReader::kVhea, GTTFontReader::kVmtx, GTTFontReader::kGSUB, GTTFontReader::kHmtx}) {
    EXPECT_TRUE(tables->Has(table)) << table;
  }
  // Glyph data is read piece by piece from the large glyf and never cached whole.
  GGlyphRequest request;
  // The same request is used again on the restored reader. It is made here before the reader is
  // stored, so that the glyph is among what the store carries.
  request.glyph = reader.MapCodeToGlyph(nullptr, false, 0x6F22, 16);
  ASSERT_NE(request.glyph, 0);
  ASSERT_TRUE(reader.GetGlyphInfo(request));
  EXPECT_FALSE(tables->Has(GTTFontReader::kGlyf));
  EXPECT_TRUE(tables->Has(GTTFontReader::kLoca)) << "loca is below the limit";
  // Vertical metrics: one long metric, so every glyph has the first advance.
  uint16_t first = 0;
  uint16_t advance = 0;
  int16_t bearing = 0;
  ASSERT_TRUE(reader.GetVMetrics(nullptr, 0, first, bearing));
  // Glyph 38538 is the vertical form of the ideographic comma, far beyond the one long metric, so
  // its advance has to come from that metric.
  ASSERT_TRUE(reader.GetVMetrics(nullptr, 38538, advance, bearing));
  EXPECT_EQ(advance, first);
  // The replayed reader maps vertically without the font.
  const auto bytes = StoreToBytes(&reader, kBinaryKind);
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind);
  auto* restored = back.As<GTTImageReader>();
  ASSERT_NE(restored, nullptr);
  // The same code gave 38538 in the test above with the font at hand, so the stored tables must be
  // enough for the substitution.
  EXPECT_EQ(restored->MapCodeToGlyph(nullptr, true, 0x3001, 16), 38538);
  EXPECT_TRUE(restored->GetGlyphInfo(request));
  ASSERT_TRUE(restored->GetVMetrics(nullptr, 38538, advance, bearing));
  EXPECT_EQ(advance, first);
}

}  // namespace
