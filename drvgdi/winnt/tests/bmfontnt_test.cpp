// The glyph engine of bitmap fonts: rows moved and smeared, synthetic bold, and glyphs rendered by the
// engine into 32-bit rows, cached and stored.
#include "winnt/bmfontnt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/objstream.h"
#include "fonts/fontclasses.h"
#include "core/unicode.h"
#include "runtime/osfactry.h"
#include "realizer.h"
#include "support/platform_fixture.h"
#include "winnt/ntfonts.h"
#include "winnt/platnt.h"
#include "winplat/gdicontrol.h"
#include "winplat/wingdi.h"

namespace {

using Rows = std::vector<std::string>;

// A bitmap from rows of '#' and '.', padded to 32 bits.
std::vector<uint8_t> Bitmap(const Rows& rows, uint32_t rowBytes) {
  // Column c becomes bit 0x80 >> (c % 8) of byte c / 8, so the leftmost pixel is the high bit:
  // column 10 sets 0x20 in byte 1. No row may have more than rowBytes * 8 characters, as the index
  // is not checked.
  std::vector<uint8_t> out(rowBytes * rows.size(), 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (rows[r][c] == '#') out[r * rowBytes + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
    }
  }
  return out;
}

// The inverse of Bitmap, so that a mismatch prints as a picture. The width is in pixels and may be
// less than the row holds; columns beyond it are left out.
Rows Picture(const uint8_t* bits, uint32_t rowBytes, int rows, int width) {
  Rows out;
  for (int r = 0; r < rows; ++r) {
    std::string line;
    for (int c = 0; c < width; ++c) line += (bits[r * rowBytes + c / 8] & (0x80 >> (c % 8))) != 0 ? '#' : '.';
    out.push_back(line);
  }
  return out;
}

TEST(GlyphTransformNT, BoldAmountGrowsWithTheEmAndIsAtLeastOne) {
  // Em 0 and em 30 both pin the floor of 1, and 67 and 100 share the amount 2: the amount grows in
  // steps, not with each unit of the em.
  const std::pair<int16_t, int32_t> cases[] = {{0, 1}, {30, 1}, {67, 2}, {100, 2}, {400, 11}, {1000, 29}};
  for (const auto& [em, amount] : cases) {
    int32_t x = 0, y = 0;
    GGlyphTransformNT::GetBoldAmount(x, y, em);
    EXPECT_EQ(x, amount) << em;
    EXPECT_EQ(y, amount) << em;
  }
}

TEST(GlyphTransformNT, BoldVectorsFollowTheTextDirection) {
  struct Case {
    int32_t angle;
    float xScale;
    int32_t v[4];
  };
  // v holds two vectors, x before y: first the one along the text, then the one across it. At 90
  // degrees the amounts 2 and 3 turn into (0, 2) and (-3, 0). At 45 the x scale doubles the first
  // amount to 4, and 4 cos 45 = 2.83 gives 2, where rounding would give 3.
  const Case cases[] = {
      {0, 3.0f, {2, 0, 0, 3}},  // the scales only count at other angles
      {90, 1.0f, {0, 2, -3, 0}},
      {180, 1.0f, {-2, 0, 0, -3}},
      {270, 1.0f, {0, -2, 3, 0}},
      {45, 2.0f, {2, 2, -2, 2}},  // (4 cos 45, 4 sin 45) and (-3 sin 45, 3 cos 45), truncated
  };
  for (const Case& c : cases) {
    int32_t v[4] = {};
    GGlyphTransformNT::GetBoldVectors(v[0], v[1], v[2], v[3], c.angle, c.xScale, 1.0f, 2, 3);
    // Copied into vectors because EXPECT_EQ on two arrays would compare their addresses.
    EXPECT_EQ(std::vector<int32_t>(v, v + 4), std::vector<int32_t>(c.v, c.v + 4)) << c.angle;
  }
}

TEST(GlyphTransformNT, ShiftRowsCarriesBitsAcrossBytesAndDropsWhatLeaves) {
  struct Case {
    Rows source;
    int32_t rowOffset, bitShift;
    Rows expected;
  };
  // Rows are listed top first, and output row r takes source row r + rowOffset. A shift can span
  // whole bytes and single bits at once: 10 is one byte and 2 bits, which takes column 0 to column
  // 10.
  const Case cases[] = {
      {{".......#........"}, 0, 1, {"........#......."}},
      {{"........#......."}, 0, -1, {".......#........"}},
      {{"#.......", "........"}, 0, 10, {"..........#.....", "................"}},
      {{"........", "##......"}, 1, 0, {"##......", "........"}},   // positive: up
      {{"##......", "........"}, -1, 2, {"........", "..##...."}},  // negative: down
      {{"...............#"}, 0, 1, {"................"}},           // off the row's end
  };
  for (const Case& c : cases) {
    const uint32_t rowBytes = 4;
    std::vector<uint8_t> source = Bitmap(c.source, rowBytes);
    std::vector<uint8_t> out(source.size(), 0);
    GGlyphTransformNT::ShiftRows(source.data(), out.data(), rowBytes, static_cast<uint32_t>(c.source.size()), c.rowOffset,
                                 c.bitShift);
    const std::vector<uint8_t> expected = Bitmap(c.expected, rowBytes);
    const int rows = static_cast<int>(c.source.size());
    EXPECT_EQ(Picture(out.data(), rowBytes, rows, 16), Picture(expected.data(), rowBytes, rows, 16));
  }
}

TEST(GlyphTransformNT, ADiagonalSmearIsWidenedSoThatItLeavesNoGaps) {
  const uint32_t rowBytes = 4;
  std::vector<uint8_t> source = Bitmap({"....", "....", "#..."}, rowBytes);
  std::vector<uint8_t> out(source.size(), 0);
  bool widened = false;
  // The pixel in the bottom row is drawn out 2 to the right and 2 up. The bare steps, columns 0, 1
  // and 2 on rising rows, would touch just at their corners, so each gets its right neighbour too.
  // The result then reaches column 3, one beyond the offset, and the flag reports this.
  GGlyphTransformNT::Smear(source.data(), out.data(), rowBytes, 3, 2, 2, widened);
  EXPECT_TRUE(widened);
  EXPECT_EQ(Picture(out.data(), rowBytes, 3, 4), (Rows{"..##", ".##.", "##.."}));
  // A straight smear leaves the flag alone.
  std::vector<uint8_t> line = Bitmap({"#..."}, rowBytes);
  std::vector<uint8_t> lineOut(line.size(), 0);
  bool flag = false;
  // Offset 3 means three further copies beside the pixel itself, hence four set pixels.
  GGlyphTransformNT::Smear(line.data(), lineOut.data(), rowBytes, 1, 3, 0, flag);
  EXPECT_FALSE(flag);
  EXPECT_EQ(Picture(lineOut.data(), rowBytes, 1, 4), (Rows{"####"}));
}

TEST(GlyphTransformNT, BoldGrowsTheGlyphAndKeepsItsWidthValue) {
  struct Case {
    int32_t angle;
    Rows expected;  // the 3 x 3 corner of the bolded glyph
    int16_t xOrigin, yOrigin;
  };
  // One pixel at the glyph's top left, em 100 (amount 2).
  const Case cases[] = {
      {0, {"###", "###", "###"}, 5, 12},    // right and up: the origin rises by 2
      {180, {"###", "###", "###"}, 3, 10},  // left and down: the glyph moves right by 2, the origin left
  };
  // Both directions leave the same picture, so the origins tell them apart: at 0 degrees yOrigin
  // goes from 10 to 12, at 180 xOrigin goes from 5 to 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const int32_t width = 30, height = 10;
    std::vector<uint8_t> glyph = Bitmap({"#"}, 4);
    // Bitmap made one row of 4 bytes; the other nine rows are added as zeros, 40 bytes in all.
    glyph.resize(4 * height, 0);
    std::unique_ptr<uint8_t[]> bits(new uint8_t[glyph.size()]);
    std::memcpy(bits.get(), glyph.data(), glyph.size());
    GGlyphBitmapMetrics metrics{5, 10, 32, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    uint32_t size = static_cast<uint32_t>(glyph.size());
    // Buffer, record and size are passed by reference and have to change together: 10 rows of 4
    // bytes become 12 rows, 48 bytes.
    GGlyphTransformNT::EmboldenGlyph(bits, width, height, c.angle, 1.0f, 1.0f, 100, metrics, size);
    EXPECT_EQ(metrics.strideBits, 32);  // 32 columns fit one word
    EXPECT_EQ(metrics.height, 12);
    // The width value stays 30 though the bitmap now uses 32 columns, so the row length has to be
    // taken from strideBits and not from width.
    EXPECT_EQ(metrics.width, 30);
    EXPECT_EQ(metrics.xOrigin, c.xOrigin);
    EXPECT_EQ(metrics.yOrigin, c.yOrigin);
    EXPECT_EQ(size, 4u * 12);
    Rows picture = Picture(bits.get(), 4, 12, 32);
    EXPECT_EQ(Rows(picture.begin(), picture.begin() + 3),
              (Rows{"###.............................", "###.............................",
                    "###............................."}));
    for (size_t r = 3; r < picture.size(); ++r) EXPECT_EQ(picture[r], std::string(32, '.'));
  }
}

TEST(GlyphTransformNT, AGlyphTooLargeToGrowStaysUnbolded) {
  const int32_t width = 32740;  // bolded, its row stride would not fit the record
  const uint32_t rowBytes = (width + 31) / 32 * 4;
  std::unique_ptr<uint8_t[]> bits(new uint8_t[rowBytes]());
  bits[0] = 0x80;
  const uint8_t* before = bits.get();
  GGlyphBitmapMetrics metrics{0, 1, static_cast<int16_t>(rowBytes * 8), 1, static_cast<int16_t>(width)};
  const GGlyphBitmapMetrics unchanged = metrics;
  uint32_t size = rowBytes;
  GGlyphTransformNT::EmboldenGlyph(bits, width, 1, 0, 1.0f, 1.0f, 100, metrics, size);
  // The same address shows that the buffer itself was kept; with the record and size unchanged
  // too, the three still describe one bitmap.
  EXPECT_EQ(bits.get(), before);
  EXPECT_EQ(metrics, unchanged);
  EXPECT_EQ(size, rowBytes);
}

// ---- glyphs the engine renders ---------------------------------------------------------------------------

class BitmapFontManagerTest : public drvtest::PlatformFixture {
 protected:
  // The realizer comes last, once the services and both class tables are in place; TearDown starts
  // by releasing it and unregisters the tables in reverse order.
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    CreatePlatformServices();
    GClassFactory::Register(FontClassEntries());
    GClassFactory::Register(GdiFontClassEntries());
    fonts_ = std::make_unique<drvtest::FontRealizer>();
    // A fatal failure here skips the test's body, while TearDown still runs.
    ASSERT_TRUE(fonts_->IsReady());
  }
  void TearDown() override {
    fonts_.reset();
    GClassFactory::Unregister(GdiFontClassEntries());
    GClassFactory::Unregister(FontClassEntries());
    ReleaseCodePageService();
    delete GetOSFactory();
    drvtest::PlatformFixture::TearDown();
  }
  // The tests pass negative heights; where they also give a nonzero em, it is the same number
  // without the sign, such as -40 with em 40.
  FONTOBJ* Select(LONG height) { return fonts_->Select(u"Liberation Sans", height); }

  std::unique_ptr<drvtest::FontRealizer> fonts_;
};

TEST_F(BitmapFontManagerTest, GlyphRowsArePaddedTo32BitsAndHoldTheEnginesBits) {
  bool sawOne = false, sawThirtyThree = false;
  // Widths 1 and 33 are the edges of the padding: the least that fills a word, and the first that
  // needs a second one. Heights are tried in steps of 3 until a glyph of each width has turned up.
  for (LONG height = -6; height >= -90 && !(sawOne && sawThirtyThree); height -= 3) {
    FONTOBJ* fo = Select(height);
    ASSERT_NE(fo, nullptr);
    GBitmapFontManagerNT manager;
    for (uint16_t glyph = 1; glyph < 120; ++glyph) {
      GGlyphBitmapMetrics metrics;
      std::unique_ptr<GByteBlock> block;
      const uint32_t size = manager.GetGlyphBitmap(fo, glyph, false, 0, 0, 1.0f, 1.0f, metrics, block, false);
      // Size 0 means there is no bitmap to check. The two flags at the end fail the test if the
      // needed widths were not met.
      if (size == 0) continue;
      ASSERT_NE(block, nullptr);
      // Rounds up to whole 32-bit words: width 33 gives 64 / 32 * 32 = 64, and so 8 bytes for each
      // row.
      EXPECT_EQ(metrics.strideBits, (metrics.width + 31) / 32 * 32);
      EXPECT_EQ(size, uint32_t(metrics.strideBits / 8) * uint32_t(metrics.height));
      if (metrics.width == 1) {
        sawOne = true;
        EXPECT_EQ(metrics.strideBits, 32);
      }
      if (metrics.width == 33) {
        sawThirtyThree = true;
        EXPECT_EQ(metrics.strideBits, 64);
        // The rows are the engine's, each (33 + 7) / 8 = 5 bytes long.
        HGLYPH handle = glyph;
        GLYPHDATA* data = nullptr;
        // The glyph data stays the engine's own, so nothing is freed here.
        ASSERT_EQ(FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &handle, reinterpret_cast<PVOID*>(&data)), 1u);
        EXPECT_EQ(metrics.xOrigin, data->gdf.pgb->ptlOrigin.x);
        // The engine's y grows downward and the record's origin upward: a bitmap starting 30 rows
        // above the baseline has ptlOrigin.y -30 and yOrigin 30.
        EXPECT_EQ(metrics.yOrigin, -data->gdf.pgb->ptlOrigin.y);
        for (int r = 0; r < metrics.height; ++r) {
          // Row r begins at byte r * 8 in the padded block and at r * 5 in the engine's; the 5
          // bytes that both have are compared, not the 3 bytes of padding.
          EXPECT_EQ(std::memcmp(block->GetData() + r * 8, data->gdf.pgb->aj + r * 5, 5), 0) << r;
        }
      }
    }
  }
  EXPECT_TRUE(sawOne);
  EXPECT_TRUE(sawThirtyThree);
}

TEST_F(BitmapFontManagerTest, CachedGlyphsAreRenderedOnceAndKeepTheCallersWidth) {
  FONTOBJ* fo = Select(-40);
  ASSERT_NE(fo, nullptr);
  GBitmapFontManagerNT manager;
  EXPECT_EQ(manager.GetCachedGlyphCount(), 0u);
  GGlyphBitmapMetrics first;
  std::unique_ptr<GByteBlock> block;
  // The true asks for the glyph to be kept, which the count of 1 below confirms.
  const uint32_t size = manager.GetGlyphBitmap(fo, 36, true, 0, 40, 1.0f, 1.0f, first, block, false);
  ASSERT_GT(size, 0u);
  const std::vector<uint8_t> bits(block->GetData(), block->GetData() + size);
  EXPECT_EQ(manager.GetCachedGlyphCount(), 1u);
  // From the cache: the same bits, the caller's width value untouched, even without the font object.
  GGlyphBitmapMetrics again;
  again.width = 777;
  std::unique_ptr<GByteBlock> cached;
  // The null font object proves the hit: with nothing to render from, the bits can come only from
  // the cache.
  EXPECT_EQ(manager.GetGlyphBitmap(nullptr, 36, true, 0, 40, 1.0f, 1.0f, again, cached, false), size);
  EXPECT_EQ(std::vector<uint8_t>(cached->GetData(), cached->GetData() + size), bits);
  EXPECT_EQ(again.width, 777);
  EXPECT_EQ(again.strideBits, first.strideBits);
  EXPECT_EQ(again.height, first.height);
  GGlyphBitmapMetrics measured;
  measured.width = 5;
  EXPECT_TRUE(manager.GetGlyphMetrics(nullptr, 36, 0, measured));
  EXPECT_EQ(measured.width, 5);
  EXPECT_EQ(manager.GetCachedGlyphCount(), 1u);
  // Not cached and no font object: nothing.
  GGlyphBitmapMetrics none{1, 2, 3, 4, 5};
  std::unique_ptr<GByteBlock> empty;
  // A miss that cannot be rendered still hands over a block, of size 0, so the caller can ask for
  // its size.
  EXPECT_EQ(manager.GetGlyphBitmap(nullptr, 37, true, 0, 40, 1.0f, 1.0f, none, empty, false), 0u);
  EXPECT_EQ(none, GGlyphBitmapMetrics());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetSize(), 0u);
  EXPECT_FALSE(manager.GetGlyphMetrics(nullptr, 37, 0, none));
  // Metrics of a glyph not cached are rendered and not kept.
  GGlyphBitmapMetrics other;
  EXPECT_TRUE(manager.GetGlyphMetrics(fo, 38, 0, other));
  EXPECT_GT(other.width, 0);
  EXPECT_EQ(manager.GetCachedGlyphCount(), 1u);
}

TEST_F(BitmapFontManagerTest, ABoldGlyphIsLargerByTheBoldAmount) {
  FONTOBJ* fo = Select(-100);
  ASSERT_NE(fo, nullptr);
  GBitmapFontManagerNT manager;
  GGlyphBitmapMetrics plain, bold;
  std::unique_ptr<GByteBlock> a, b;
  ASSERT_GT(manager.GetGlyphBitmap(fo, 40, false, 0, 100, 1.0f, 1.0f, plain, a, false), 0u);
  // Both calls pass false for keeping, so the manager holds no plain glyph that could answer the
  // bold request.
  ASSERT_GT(manager.GetGlyphBitmap(fo, 40, false, 0, 100, 1.0f, 1.0f, bold, b, true), 0u);
  EXPECT_EQ(bold.height, plain.height + 2);
  EXPECT_EQ(bold.width, plain.width);
  // The two extra columns count before the rounding: a plain width of 31 makes 33 columns and a
  // stride of 64, twice the plain one.
  EXPECT_EQ(bold.strideBits, (plain.width + 2 + 31) / 32 * 32);
  EXPECT_EQ(bold.yOrigin, plain.yOrigin + 2);
  EXPECT_EQ(bold.xOrigin, plain.xOrigin);
}

TEST_F(BitmapFontManagerTest, TheEngineIsStoredWithItsCachedGlyphs) {
  FONTOBJ* fo = Select(-30);
  ASSERT_NE(fo, nullptr);
  GBitmapFontManagerNT manager;
  for (uint16_t glyph : {36, 37, 300}) {
    GGlyphBitmapMetrics metrics, cached;
    std::unique_ptr<GByteBlock> block;
    // A glyph without a bitmap is skipped; the check after the loop demands that at least two were
    // cached.
    if (manager.GetGlyphBitmap(fo, glyph, true, 0, 30, 1.0f, 1.0f, metrics, block, false) == 0) continue;
    // The cache answers the glyph as it was rendered, its width too.
    manager.GetGlyphBitmap(fo, glyph, true, 0, 30, 1.0f, 1.0f, cached, block, false);
    EXPECT_GT(metrics.width, 0);
    EXPECT_EQ(cached, metrics);
  }
  ASSERT_GE(manager.GetCachedGlyphCount(), 2u);
  // Each stream kind has to bring back an equal engine, and the same number must go to the storing
  // and the restoring call.
  for (int kind : {0, 1, 2}) {
    const std::vector<uint8_t> bytes = StoreToBytes(&manager, kind);
    std::string error;
    GCountedPtr back = RestoreFromBytes(bytes, kind, &error);
    ASSERT_TRUE(back) << error << kind;
    EXPECT_EQ(back->TypeId(), classid::kBitmapFontManagerNT);
    EXPECT_TRUE(back->Equals(&manager)) << kind;
    auto* restored = back.As<GBitmapFontManagerNT>();
    GGlyphBitmapMetrics original, copy;
    std::unique_ptr<GByteBlock> x, y;
    // Both engines are asked without a font object, so neither can render and the restored one has
    // just its own cache to answer from.
    const uint32_t size = manager.GetGlyphBitmap(nullptr, 36, false, 0, 0, 1, 1, original, x, false);
    // Has to stop the test on a mismatch, since the memcmp below reads size bytes from both
    // blocks.
    ASSERT_EQ(restored->GetGlyphBitmap(nullptr, 36, false, 0, 0, 1, 1, copy, y, false), size);
    EXPECT_EQ(std::memcmp(x->GetData(), y->GetData(), size), 0);
    EXPECT_EQ(copy, original);
  }
  // A cache node compares its record too.
  GGlyphBitmapMetrics m1{1, 2, 32, 1, 3}, m2{1, 3, 32, 1, 3};
  uint8_t word[4] = {0x80, 0, 0, 0};
  GBitmapGlyphCacheNode n1(std::make_unique<GByteBlock>(word, 4, false), m1);
  GBitmapGlyphCacheNode n2(std::make_unique<GByteBlock>(word, 4, false), m2);
  GBitmapGlyphCacheNode n3(std::make_unique<GByteBlock>(word, 4, false), GGlyphBitmapMetrics{1, 2, 32, 1, 4});
  EXPECT_FALSE(n1.Equals(&n2));
  EXPECT_FALSE(n1.Equals(&n3));
  // The record adds 14 bytes to what the base node stores for the same block.
  EXPECT_EQ(n1.StoreSize(), GGlyphCacheNode(std::make_unique<GByteBlock>(word, 4, false), nullptr).StoreSize() + 14);
}

}  // namespace
