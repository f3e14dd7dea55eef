// The TrueType reader over the font file the engine maps for a font object: collection fonts by full
// name, tables and glyph data against the file read the plain way, outline records, and damaged files
// read without a byte outside the image.
#include "winnt/ttfilent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fonts/ttfentry.h"
#include "runtime/osfactnt.h"
#include "realizer.h"
#include "support/platform_fixture.h"
#include "winnt/ttflplnt.h"
#include "winplat/gdicontrol.h"
#include "winplat/wingdi.h"

namespace {

constexpr const char* kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLiberationSansBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Be16(const std::vector<uint8_t>& b, size_t at) { return uint32_t{b.at(at)} << 8 | b.at(at + 1); }
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The directory record of a table of a plain file: its offset and length.
std::pair<uint32_t, uint32_t> TableOf(const std::vector<uint8_t>& file, const char* tag) {
  for (uint32_t i = 0; i < Be16(file, 4); ++i) {
    const size_t at = 12 + 16 * i;
    if (std::memcmp(file.data() + at, tag, 4) == 0) return {Be32(file, at + 8), Be32(file, at + 12)};
  }
  ADD_FAILURE() << "no table " << tag;
  return {0, 0};
}

// The glyf range of a glyph of a plain file, through head's loca format and loca.
std::pair<uint32_t, uint32_t> GlyphRange(const std::vector<uint8_t>& file, uint16_t glyph) {
  const auto [headAt, headLength] = TableOf(file, "head");
  const auto [locaAt, locaLength] = TableOf(file, "loca");
  (void)headLength;
  (void)locaLength;
  if (Be16(file, headAt + 50) == 1) return {Be32(file, locaAt + 4 * glyph), Be32(file, locaAt + 4 * glyph + 4)};
  return {2 * Be16(file, locaAt + 2 * glyph), 2 * Be16(file, locaAt + 2 * glyph + 2)};
}

// The first glyph with an empty range (the space of the test fonts) and the first few with outlines.
uint16_t EmptyGlyph(const std::vector<uint8_t>& file) {
  for (uint16_t g = 1;; ++g) {
    const auto [start, end] = GlyphRange(file, g);
    if (start == end) return g;
  }
}

// A collection of two copies of a plain file's directory over one set of tables; the second font's
// name table is a copy whose full names begin with `initial` instead.
std::vector<uint8_t> TwoFontCollection(const std::vector<uint8_t>& file, char16_t initial, uint32_t& second) {
  const uint32_t tables = Be16(file, 4);
  const uint32_t directory = 12 + 16 * tables;
  const uint32_t header = 20;
  const uint32_t shift = header + 2 * directory;
  std::vector<uint8_t> out(header, 0);
  std::memcpy(out.data(), "ttcf", 4);
  PutBe32(out, 4, 0x00010000);
  PutBe32(out, 8, 2);
  PutBe32(out, 12, header);
  second = header + directory;
  PutBe32(out, 16, second);
  for (int copy = 0; copy < 2; ++copy) {
    out.insert(out.end(), file.begin(), file.begin() + directory);
    for (uint32_t i = 0; i < tables; ++i) {
      const size_t at = header + copy * directory + 12 + 16 * i;
      PutBe32(out, at + 8, Be32(out, at + 8) + shift);
    }
  }
  out.insert(out.end(), file.begin(), file.end());
  // The second font's own name table, appended.
  const auto [nameAt, nameLength] = TableOf(file, "name");
  std::vector<uint8_t> name(file.begin() + nameAt, file.begin() + nameAt + nameLength);
  const uint32_t strings = Be16(name, 4);
  for (uint32_t r = 0; r < Be16(name, 2); ++r) {
    const size_t rec = 6 + 12 * r;
    if (Be16(name, rec) == 3 && Be16(name, rec + 6) == 4) {
      const size_t text = strings + Be16(name, rec + 10);
      name.at(text) = static_cast<uint8_t>(initial >> 8);
      name.at(text + 1) = static_cast<uint8_t>(initial);
    }
  }
  const uint32_t newName = static_cast<uint32_t>(out.size());
  out.insert(out.end(), name.begin(), name.end());
  for (uint32_t i = 0; i < tables; ++i) {
    const size_t at = second + 12 + 16 * i;
    if (std::memcmp(out.data() + at, "name", 4) == 0) PutBe32(out, at + 8, newName);
  }
  return out;
}

class TTFontFileNTTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    fonts_ = std::make_unique<drvtest::FontRealizer>();
    ASSERT_TRUE(fonts_->IsReady());
  }
  void TearDown() override {
    fonts_.reset();
    for (HANDLE h : memory_) RemoveFontMemResourceEx(h);
    drvtest::PlatformFixture::TearDown();
  }
  // Hands a file's bytes to the engine as a private font.
  bool AddPrivate(std::vector<uint8_t> bytes) {
    DWORD faces = 0;
    HANDLE h = AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &faces);
    if (h == nullptr) return false;
    memory_.push_back(h);
    return true;
  }
  FONTOBJ* Select(const std::u16string& face, LONG height, LONG weight = FW_NORMAL) {
    return fonts_->Select(face, height, weight);
  }

  std::unique_ptr<drvtest::FontRealizer> fonts_;
  std::vector<HANDLE> memory_;
};

TEST(TTFontFileNTCollection, TheFontOfACollectionIsTheOneWhoseFullNameIsTheFaceName) {
  const std::vector<uint8_t> file = ReadAll(kLiberationSans);
  ASSERT_FALSE(file.empty());
  uint32_t second = 0;
  const std::vector<uint8_t> collection = TwoFontCollection(file, u'X', second);
  struct Case {
    const std::vector<uint8_t>* image;
    std::u16string face;
    bool found;
    uint32_t offset;
  };
  const Case cases[] = {
      {&file, u"Anything", true, 0},                        // a plain file
      {&collection, u"Liberation Sans", true, 20},          // the first font
      {&collection, u"Xiberation Sans", true, second},      // the second, by its own full name
      {&collection, u"@Xiberation Sans", true, second},     // a vertical face name
      {&collection, u"Xiberation San", false, 0},           // only exactly as long
      {&collection, u"Liberation Serif", false, 0},         // no font matches: the first font's tables
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face.begin(), c.face.end()));
    uint32_t offset = 99;
    EXPECT_EQ(GTTFontFileNT::FindCollectionFont(*c.image, c.face, offset), c.found);
    EXPECT_EQ(offset, c.offset);
  }
  // Damaged collections: a count that runs past the image, and a cut name table.
  std::vector<uint8_t> damaged = collection;
  PutBe32(damaged, 8, 0x40000000);
  uint32_t offset = 99;
  EXPECT_FALSE(GTTFontFileNT::FindCollectionFont(damaged, u"Nothing", offset));
  EXPECT_EQ(offset, 0u);
  for (size_t cut = 0; cut < collection.size(); cut += collection.size() / 97 + 1) {
    std::vector<uint8_t> part(collection.begin(), collection.begin() + cut);
    GTTFontFileNT::FindCollectionFont(part, u"Xiberation Sans", offset);
    EXPECT_LE(offset, cut);
  }
}

TEST(TTFontFileNTOutline, AClosedFourPointContourInOneRecord) {
  const POINTFIX points[] = {{0, 0}, {160, 0}, {160, 320}, {0, 320}};
  const GOutlineRecordNT records[] = {{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, points}};
  // Font units: the 28.4 value / 16, y up.
  const outlinent::Converter convert = [](POINTFIX p, int32_t& x, int32_t& y) {
    x = p.x / 16;
    y = -p.y / 16;
    return true;
  };
  EXPECT_EQ(outlinent::Estimate(records), 10u + 16 + 4 + 3 * 8 + 64);
  std::vector<uint8_t> out(outlinent::Estimate(records), 0);
  const uint32_t size = outlinent::Write(30, RECTFX{0, 0, 160, 320}, records, convert, out.data(), static_cast<uint32_t>(out.size()));
  ASSERT_EQ(size, 54u);
  auto le16 = [&](size_t at) { return static_cast<int16_t>(out[at] | out[at + 1] << 8); };
  auto le32 = [&](size_t at) { return static_cast<int32_t>(uint32_t(le16(at)) & 0xFFFF) | int32_t(le16(at + 2)) << 16; };
  EXPECT_EQ(le16(0), 30);  // em pixels
  EXPECT_EQ(le16(2), 0);   // x of the first corner
  EXPECT_EQ(le16(4), 10);  // x of the second
  EXPECT_EQ(le16(6), 0);
  EXPECT_EQ(le16(8), -20);
  EXPECT_EQ(le32(10), 44);  // contour length
  EXPECT_EQ(le32(14), 0);
  EXPECT_EQ(le32(18), 0);  // first point (0, 0)
  EXPECT_EQ(le32(22), 0);
  EXPECT_EQ(le16(26), 1);  // line record of the three other points
  EXPECT_EQ(le16(28), 3);
  const int32_t expected[][2] = {{10, 0}, {10, -20}, {0, -20}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(le32(30 + 8 * i), expected[i][0] << 16);
    EXPECT_EQ(le32(34 + 8 * i), expected[i][1] << 16);
  }
  // Too small a buffer writes nothing past it and answers 0.
  std::vector<uint8_t> small(53, 0);
  EXPECT_EQ(outlinent::Write(30, RECTFX{0, 0, 160, 320}, records, convert, small.data(), 53), 0u);
}

TEST_F(TTFontFileNTTest, TablesAndGlyphDataAreTheFilesOwn) {
  const std::vector<uint8_t> file = ReadAll(kLiberationSans);
  ASSERT_TRUE(AddPrivate(file));
  FONTOBJ* fo = Select(u"Liberation Sans", -100);
  ASSERT_NE(fo, nullptr);
  GTTFontFileNT reader(1);
  const auto [headAt, headLength] = TableOf(file, "head");
  EXPECT_EQ(reader.QueryTableLength(fo, MakeTableTag("head")), headLength);
  EXPECT_EQ(reader.QueryTableLength(fo, MakeTableTag("zzzz")), 0u);
  std::vector<uint8_t> head(headLength);
  EXPECT_EQ(reader.ReadTableBytes(fo, MakeTableTag("head"), 0, head.data(), headLength), headLength);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin() + headAt));
  EXPECT_EQ(reader.ReadTableBytes(fo, MakeTableTag("head"), 1, head.data(), headLength), 0u);  // past the table
  std::unique_ptr<GByteBlock> block;
  EXPECT_EQ(reader.ReadTableBuffer(fo, MakeTableTag("head"), block, headLength), headLength);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(block->Owns());
  EXPECT_EQ(std::memcmp(block->GetData(), file.data() + headAt, headLength), 0);
  EXPECT_EQ(reader.ReadTableBuffer(fo, MakeTableTag("head"), block, headLength + 1), 0u);
  EXPECT_EQ(reader.ReadTableBuffer(nullptr, MakeTableTag("head"), block, headLength), 0u);
  EXPECT_FALSE(reader.IsTableCachingEnabled());

  // The space has an empty loca range; the other glyphs' data is their glyf bytes.
  const uint16_t space = EmptyGlyph(file);
  EXPECT_EQ(reader.GetGlyphData(fo, false, space, block), 0u);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetSize(), 0u);
  const auto [glyfAt, glyfLength] = TableOf(file, "glyf");
  (void)glyfLength;
  int checked = 0;
  for (uint16_t g = space + 1; g < space + 60 && checked < 3; g += 7) {
    SCOPED_TRACE(g);
    const auto [start, end] = GlyphRange(file, g);
    if (end == start) continue;
    ++checked;
    EXPECT_EQ(reader.GetGlyphData(fo, true, g, block), end - start);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block->GetData(), file.data() + glyfAt + start, end - start), 0);
    EXPECT_EQ(reader.GetGlyphData(nullptr, false, g, block), end - start);  // from the cache now
  }
  EXPECT_EQ(checked, 3);
  EXPECT_EQ(reader.GetGlyphData(nullptr, false, space + 2, block), 0u);

  // Line metrics: the IFIMETRICS values scaled to the em of 100 pixels, rounded up.
  EXPECT_EQ(GTTFontFileNT::GetEmPixels(fo), 100);
  const IFIMETRICS* ifi = FONTOBJ_pifi(fo);
  int16_t position = 0, thickness = 0;
  ASSERT_TRUE(reader.GetUnderlineMetrics(fo, 0, position, thickness));
  EXPECT_EQ(position, GTTFontFileNT::ScaleValue(ifi->fwdUnderscorePosition, 100, ifi->fwdUnitsPerEm));
  EXPECT_EQ(thickness, GTTFontFileNT::ScaleValue(ifi->fwdUnderscoreSize, 100, ifi->fwdUnitsPerEm));
  EXPECT_FALSE(reader.GetStrikeoutMetrics(nullptr, 0, position, thickness));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(GTTFontFileNT::ScaleValue(150, 100, 2048), 8);   // 15000 + 2047 = 17047 / 2048
  EXPECT_EQ(GTTFontFileNT::ScaleValue(2048, 100, 2048), 100);
}

// Walks an outline record and answers its size when every record and contour length fits.
uint32_t WalkOutline(const uint8_t* p, uint32_t size) {
  uint32_t at = 10;
  while (at < size) {
    const uint32_t length = p[at] | p[at + 1] << 8 | p[at + 2] << 16 | uint32_t(p[at + 3]) << 24;
    if (length < 16 || at + length > size) return 0;
    uint32_t in = at + 16;
    while (in < at + length) {
      const uint16_t type = static_cast<uint16_t>(p[in] | p[in + 1] << 8);
      const uint16_t count = static_cast<uint16_t>(p[in + 2] | p[in + 3] << 8);
      if ((type != 1 && type != 0x82) || (type == 0x82 && count != 3)) return 0;
      in += 4 + 8 * count;
    }
    if (in != at + length) return 0;
    at += length;
  }
  return at;
}

TEST_F(TTFontFileNTTest, OutlinesOfLettersFitTheirEstimateAndCloseEveryContour) {
  const std::vector<uint8_t> file = ReadAll(kDejaVuSans);
  ASSERT_TRUE(AddPrivate(file));
  FONTOBJ* fo = Select(u"DejaVu Sans", -200);
  ASSERT_NE(fo, nullptr);
  GTTFontFileNT reader(1);
  const uint16_t space = EmptyGlyph(file);
  for (uint16_t glyph = space + 1; glyph < space + 40; glyph += 3) {
    SCOPED_TRACE(glyph);
    const uint16_t ch = 0;
    if (GlyphRange(file, glyph).first == GlyphRange(file, glyph).second) continue;
    const uint32_t estimate = reader.EstimateGlyphSize(fo, glyph, ch, 0, nullptr);
    std::unique_ptr<GByteBlock> block;
    const uint32_t size = reader.GetGlyphOutline(fo, true, glyph, ch, block, 0, 0, nullptr);
    ASSERT_GT(size, 10u);
    EXPECT_LE(size + 64, estimate);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(WalkOutline(block->GetData(), size), size);
    EXPECT_EQ(block->GetData()[0] | block->GetData()[1] << 8, 200);
  }
  // The space has no outline.
  std::unique_ptr<GByteBlock> block;
  EXPECT_EQ(reader.EstimateGlyphSize(fo, space, u' ', 0, nullptr), 0u);
  EXPECT_EQ(reader.GetGlyphOutline(fo, false, space, u' ', block, 0, 0, nullptr), 0u);
}

TEST_F(TTFontFileNTTest, DamagedAndCutFilesAreReadWithinTheImage) {
  const std::vector<uint8_t> file = ReadAll(kLiberationSans);
  std::vector<std::vector<uint8_t>> copies;
  for (size_t cut : {file.size() / 2, file.size() * 9 / 10, file.size() - 1}) {
    copies.emplace_back(file.begin(), file.begin() + cut);
  }
  for (const char* tag : {"loca", "glyf", "head", "name", "cmap"}) {
    std::vector<uint8_t> longer = file;
    for (uint32_t i = 0; i < Be16(file, 4); ++i) {
      const size_t at = 12 + 16 * i;
      if (std::memcmp(file.data() + at, tag, 4) == 0) PutBe32(longer, at + 12, 0x7FFFFFF0);
    }
    copies.push_back(longer);
    std::vector<uint8_t> moved = file;
    for (uint32_t i = 0; i < Be16(file, 4); ++i) {
      const size_t at = 12 + 16 * i;
      if (std::memcmp(file.data() + at, tag, 4) == 0) PutBe32(moved, at + 8, static_cast<uint32_t>(file.size() - 4));
    }
    copies.push_back(moved);
  }
  // Every answer lies within the image the engine maps for the font: a length no longer than the image, a
  // pointer into it, bytes copied only where the whole range is there.
  size_t read = 0;
  for (size_t i = 0; i < copies.size(); ++i) {
    SCOPED_TRACE(i);
    if (!AddPrivate(copies[i])) continue;
    FONTOBJ* fo = Select(u"Liberation Sans", -60);
    if (fo == nullptr) continue;
    ULONG size = 0;
    const auto* image = static_cast<const uint8_t*>(FONTOBJ_pvTrueTypeFontFile(fo, &size));
    if (image == nullptr) continue;  // the engine maps no file for it: nothing to read
    // The damaged copy itself, not the intact face of the same name installed on the system.
    if (size != copies[i].size() || std::memcmp(image, copies[i].data(), size) != 0) {
      ADD_FAILURE() << "the selected face is not the damaged copy";
      continue;
    }
    ++read;
    const auto inside = [&](const uint8_t* p, uint64_t n) {
      return p != nullptr && p >= image && p <= image + size && n <= static_cast<uint64_t>(image + size - p);
    };
    GTTFontFileNT reader(1);
    std::unique_ptr<GByteBlock> block;
    for (uint16_t g = 0; g < 40; ++g) {
      if (reader.GetGlyphData(fo, true, g, block) != 0) {
        ASSERT_TRUE(block);
        EXPECT_LE(block->GetSize(), size) << "glyph " << g;
      }
      reader.GetGlyphOutline(fo, false, g, 0, block, 0, 0, nullptr);
    }
    reader.MapCodeToGlyph(fo, false, u'A', 0);
    uint8_t bytes[64];
    for (uint32_t tag : {MakeTableTag("loca"), MakeTableTag("glyf"), MakeTableTag("head"), MakeTableTag("name"),
                         MakeTableTag("cmap"), MakeTableTag("post")}) {
      SCOPED_TRACE(tag);
      const uint32_t length = reader.QueryTableLength(fo, tag);
      EXPECT_LE(length, size);
      const uint32_t offset = length > 64 ? length - 64 : 0;
      const uint32_t copied = reader.ReadTableBytes(fo, tag, offset, bytes, 64);
      EXPECT_TRUE(copied == 0 || copied == 64) << copied;
      const uint32_t buffered = reader.ReadTableBuffer(fo, tag, block, length);
      if (buffered != 0) {
        EXPECT_EQ(buffered, length);
        ASSERT_TRUE(block);
        EXPECT_TRUE(inside(block->GetData(), block->GetSize()));
      }
      const uint8_t* pointer = nullptr;
      const uint32_t held = reader.GetFontPointer(fo, tag, 0, pointer, 0);
      if (held > 0) {
        EXPECT_TRUE(inside(pointer, held)) << held;
        volatile uint8_t last = pointer[held - 1];  // readable under the sanitizer
        (void)last;
      }
      // Past the table's end nothing is handed out.
      EXPECT_EQ(reader.GetFontPointer(fo, tag, held + 1, pointer, 0), 0u);
    }
    fonts_ = std::make_unique<drvtest::FontRealizer>();
    for (HANDLE h : memory_) RemoveFontMemResourceEx(h);
    memory_.clear();
  }
  // Damaged copies were read, not only refused.
  EXPECT_GT(read, 0u);
}

class TTFontPoolNTTest : public TTFontFileNTTest {
 protected:
  void SetUp() override {
    TTFontFileNTTest::SetUp();
    os_ = new GOSFactoryNT();
    pool_ = new GTTFontPoolNT();
  }
  void TearDown() override {
    DeleteTTFontPool();
    delete os_;
    TTFontFileNTTest::TearDown();
  }
  GOSFactoryNT* os_ = nullptr;
  GTTFontPoolNT* pool_ = nullptr;
};

TEST_F(TTFontPoolNTTest, SizesOfOneFileShareAReaderAndOtherFacesOrFilesGetTheirOwn) {
  const std::vector<uint8_t> regular = ReadAll(kLiberationSans);
  ASSERT_TRUE(AddPrivate(regular));
  ASSERT_TRUE(AddPrivate(ReadAll(kLiberationSansBold)));
  std::unique_ptr<GTTFontFile> small = pool_->GetFontFile(Select(u"Liberation Sans", -20));
  std::unique_ptr<GTTFontFile> large = pool_->GetFontFile(Select(u"Liberation Sans", -200));
  std::unique_ptr<GTTFontFile> bold = pool_->GetFontFile(Select(u"Liberation Sans", -20, FW_BOLD));
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(small->GetReader(), large->GetReader());
  EXPECT_NE(bold->GetReader(), small->GetReader());
  EXPECT_TRUE(small->GetReader()->IsKindOf(classid::kTTFontFileNT));
  EXPECT_TRUE(small->GetReader()->IsKindOf(classid::kTTFontReader));
  EXPECT_TRUE(small->GetReader()->IsKindOf(classid::kObject));
  EXPECT_EQ(pool_->CountNativeKeys(), 2u);

  // Another file of the same names (its head checksum adjustment differs) gets a reader of its own.
  for (HANDLE h : memory_) RemoveFontMemResourceEx(h);
  memory_.clear();
  std::vector<uint8_t> other = regular;
  const auto [headAt, headLength] = TableOf(other, "head");
  ASSERT_GE(headLength, 12u);
  other[headAt + 8] ^= 0x5A;
  ASSERT_TRUE(AddPrivate(other));
  std::unique_ptr<GTTFontFile> second = pool_->GetFontFile(Select(u"Liberation Sans", -20));
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetReader(), small->GetReader());
  EXPECT_EQ(pool_->CountNativeKeys(), 3u);
  EXPECT_EQ(pool_->GetFontFile(nullptr), nullptr);
}

}  // namespace
