// Fonts and font implementations: mapping codes and ranges through the glyph source, sent glyphs,
// generations, shared handles, glyph preparation rules, device data, scaled metrics and glyph bitmaps,
// and the stored form of an implementation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/bytes.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "fonts/font.h"
#include "fonts/textstr.h"
#include "fonttest.h"
#include "runtime/osfactnt.h"
#include "support/fontsupport.h"
#include "support/platform_fixture.h"

namespace {

using drvtest::GTestBitmapFont;
using drvtest::GTestFontImp;
using drvtest::GTestGlyphSource;

// The stored-form test spells these values out byte by byte, so a change here must be made there
// too. The mapping tests depend on the range 0x20 to 0x7E and the default 0x3F, and the scaling
// tests on the heights and widths.
GFontMetrics MetricsFont() {
  GFontMetrics m;
  m.verticalResolution = 600;
  m.horizontalResolution = 300;
  m.ascender = 50;
  m.internalLeading = 8;
  m.externalLeading = 2;
  m.italic = true;
  m.strikeout = true;
  m.weight = 700;
  m.symbolSet = 16;
  m.xScale = 1.0f;
  m.yScale = 0.5f;
  m.emHeight = 42;
  m.fixedPitch = true;
  m.family = 32;
  m.averageWidth = 20;
  m.maximumWidth = 60;
  m.firstChar = 0x20;
  m.lastChar = 0x7E;
  m.defaultChar = 0x3F;
  m.breakChar = 0x20;
  m.typefaceName = "Ab";
  m.unitsPerEm = 2048;
  return m;
}

GFontRequest Request() {
  GFontRequest r;
  r.escapementAngle = GAngle(90.0f);
  r.charAngle = GAngle(90.0f);
  r.requestedWeight = 400;
  r.requestedItalic = true;
  r.fontFlags = 5;
  r.orientationAngle = GAngle(180.0f);
  r.requestValueA = 16;
  r.requestValueB = 0x10004;
  return r;
}

GTextString Text(const std::vector<uint16_t>& codes) {
  return GTextString(GCodeBuffer<uint16_t>::Copy(codes), 16);
}

// OS services whose glyph sources map 0x20-0x7E to code + 1000, except 0x50.
class GlyphOS final : public GOSFactoryNT {
 public:
  // The hole at 0x50 lies between the font's first and last characters. It stands for a code that
  // passes a range check but has no glyph, which is a different path from a code outside the font.
  GGlyphSource* CreateFontMetrics() override {
    auto* source = new GTestGlyphSource();
    for (uint16_t c = 0x20; c <= 0x7E; ++c) {
      if (c != 0x50) source->glyphs[c] = static_cast<uint16_t>(c + 1000);
    }
    return source;
  }
};

class FontTest : public drvtest::PlatformFixture {
 protected:
  // The services must exist before a test makes an implementation: an implementation made while
  // there are none has no glyph source.
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    drvtest::RegisterFontTestClasses();
    os_ = new GlyphOS();
  }
  void TearDown() override {
    // The pointer may be null here, when a test that deleted the services stopped at a failed
    // assertion before making new ones; deleting null does nothing.
    delete os_;
    drvtest::UnregisterFontTestClasses();
    drvtest::PlatformFixture::TearDown();
  }

  // The result belongs to nobody yet. A font handle made over it takes it over, and the last
  // handle deletes it; a test that makes no handle must hold it in a smart pointer.
  static GTestFontImp* Imp(GFontMetrics metrics = MetricsFont(), int16_t kind = GFontImp::kBitmapKind) {
    return new GTestFontImp(kind, nullptr, metrics, Request());
  }
  // The cast result is dereferenced unchecked, so the implementation must have a source, and it
  // must be the test's own class.
  static GTestGlyphSource& SourceOf(GFontImp& imp) { return *dynamic_cast<GTestGlyphSource*>(imp.GetGlyphSource()); }

  GlyphOS* os_ = nullptr;
};

// ---- mapping ------------------------------------------------------------------------------------------------

constexpr uint16_t kDefault = 0x3F + 1000;

// rangeFails makes the source refuse range calls, which forces the mapping to go code by code. A
// defaultChar of 0x10 is a code that the source does not have, so the fallback itself fails. The
// expected glyphs are compared only when answer is true.
struct RangeCase {
  const char* what;
  uint16_t first;
  uint16_t last;
  bool rangeFails;
  uint16_t defaultChar;
  bool answer;
  std::vector<uint16_t> glyphs;
};

class RangeTest : public FontTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeTest, MapsEachCodeAtItsOwnPlace) {
  const RangeCase& c = GetParam();
  GFontMetrics m = MetricsFont();
  m.defaultChar = c.defaultChar;
  GFont* font = new GTestBitmapFont(Imp(m), nullptr);
  SourceOf(*font->GetImplementation()).rangeFails = c.rangeFails;
  std::vector<uint16_t> glyphs;
  EXPECT_EQ(font->MapRangeToGlyphs(c.first, c.last, glyphs), c.answer);
  if (c.answer) {
    EXPECT_EQ(glyphs, c.glyphs);
  }
  delete font;
}

// Glyphs are the code plus 1000 in decimal: 0x7D is 125 and gives 1125, and the default 0x3F gives
// 1063. With the default set to 0x10, the range 0x7E to 0x7F fails because 0x7F needs the
// fallback, while 0x41 to 0x43 succeeds because no code in it does.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeTest,
    ::testing::Values(
        RangeCase{"wholly above the last character", 0x80, 0x82, false, 0x3F, true, {kDefault, kDefault, kDefault}},
        RangeCase{"straddling the last character", 0x7D, 0x80, false, 0x3F, true, {1125, 1126, kDefault, kDefault}},
        RangeCase{"wholly below the first character", 0x10, 0x12, false, 0x3F, true, {kDefault, kDefault, kDefault}},
        RangeCase{"straddling the first character", 0x1F, 0x21, false, 0x3F, true, {kDefault, 1032, 1033}},
        RangeCase{"a missing code inside, range mapping failing", 0x4F, 0x51, true, 0x3F, true, {1079, kDefault, 1081}},
        RangeCase{"outside the font and the default character failing", 0x7E, 0x7F, false, 0x10, false, {}},
        RangeCase{"inside the font, one call", 0x41, 0x43, false, 0x10, true, {1065, 1066, 1067}}));

TEST_F(FontTest, RangeBelowTheFontAsksTheSourceForNothingButTheDefault) {
  GTestBitmapFont font(Imp(), nullptr);
  GTestGlyphSource& source = SourceOf(*font.GetImplementation());
  std::vector<uint16_t> glyphs;
  EXPECT_TRUE(font.MapRangeToGlyphs(1, 2, glyphs));
  EXPECT_EQ(source.rangeCalls, 0);
  // Both codes lie below 0x20, and one lookup of the default serves them both.
  EXPECT_EQ(source.codeCalls, 1);
}

TEST_F(FontTest, TextMappingFallsBackToTheDefaultGlyphAndFailsWithoutIt) {
  GTestBitmapFont font(Imp(), nullptr);
  std::vector<uint16_t> glyphs;
  EXPECT_TRUE(font.MapTextToGlyphs(Text({0x41, 0x50, 0x1234}), glyphs));
  EXPECT_EQ(glyphs, (std::vector<uint16_t>{1065, kDefault, kDefault}));
  // Three lookups for the three codes and one for the default, which two of them need. So 0x1234
  // is looked up although it lies past the last character.
  EXPECT_EQ(SourceOf(*font.GetImplementation()).codeCalls, 4) << "the default is mapped once";
  GFontMetrics m = MetricsFont();
  m.defaultChar = 0x10;
  GTestBitmapFont noDefault(Imp(m), nullptr);
  EXPECT_FALSE(noDefault.MapTextToGlyphs(Text({0x41, 0x50}), glyphs));
  // The same font without a usable default still maps this text, because the default matters only
  // once a code is missing.
  EXPECT_TRUE(noDefault.MapTextToGlyphs(Text({0x41}), glyphs));
}

TEST_F(FontTest, LineMetricsAskTheSourceWithTheCellHeight) {
  GTestBitmapFont font(Imp(), nullptr);
  int16_t position = 0;
  int16_t thickness = 0;
  EXPECT_TRUE(font.GetStrikeoutMetrics(position, thickness));
  // The cell height is the em height of 42 plus the internal leading of 8, not the em height
  // alone.
  EXPECT_EQ(SourceOf(*font.GetImplementation()).lastCellHeight, 42 + 8);
}

// ---- sent glyphs, generations, preparation ---------------------------------------------------------------------

TEST_F(FontTest, PrepareSentGlyphsWithNothingSentFailsWithoutAskingIsUsable) {
  GTestFontImp* imp = Imp();
  GTestBitmapFont font(imp, nullptr);
  EXPECT_FALSE(font.PrepareSentGlyphs());
  EXPECT_EQ(imp->usableCalls, 0);
  // The answer counts the characters of the text, not the distinct glyphs: 0x43 occurs twice and
  // counts twice, though it is prepared once below.
  EXPECT_EQ(font.MarkGlyphsSent(Text({0x43, 0x41, 0x43})), 3u);
  EXPECT_TRUE(font.PrepareSentGlyphs());
  EXPECT_EQ(imp->prepared, (std::vector<uint16_t>{0x41, 0x43})) << "ascending, once each";
  EXPECT_EQ(imp->usableCalls, 1);
  imp->prepareAnswer = false;
  EXPECT_FALSE(font.PrepareSentGlyphs());
  // Still 1: when preparing fails, the font answers without asking whether it is usable.
  EXPECT_EQ(imp->usableCalls, 1);
}

TEST_F(FontTest, GenerationAdvancesUntilFrozen) {
  std::unique_ptr<GTestFontImp> imp(Imp());
  EXPECT_EQ(imp->NextSerial(), 1);
  imp->SetGeneration(GFontImp::kFrozenGeneration);
  // A frozen generation stays at -1; counting on from it would give 0 and make the font look live
  // again.
  EXPECT_EQ(imp->NextSerial(), -1);
  EXPECT_EQ(imp->GetGeneration(), -1);
}

// Counts its deletions in a variable outside itself, so that the count can be read after the
// object is gone. A test that leaves a probe with a font declares the counter before the font,
// since locals are destroyed in reverse order.
struct Probe final : GFontDeviceData {
  explicit Probe(int* deleted) : deleted(deleted) {}
  ~Probe() override { ++*deleted; }
  int* deleted;
};

TEST_F(FontTest, FirstOfTwoHandlesClearsTheNativeFontAndTheSecondDeletesTheImplementation) {
  int deleted = 0;
  GTestFontImp* imp = Imp();
  auto first = std::make_unique<GTestBitmapFont>(imp, nullptr);
  auto second = std::make_unique<GTestBitmapFont>(*first);
  EXPECT_EQ(imp->GetUseCount(), 2);
  // The address only serves as a native font handle that is not null.
  int nativeFont = 0;
  first->SetNativeFont(&nativeFont);
  first->SetDeviceData(new Probe(&deleted));
  first.reset();
  EXPECT_EQ(imp->GetUseCount(), 1);
  // The native font is cleared as soon as one handle goes, even though the other still uses the
  // implementation. The device data stays until the last handle is gone.
  EXPECT_EQ(imp->GetNativeFont(), nullptr);
  EXPECT_EQ(deleted, 0);
  second.reset();
  EXPECT_EQ(deleted, 1) << "the implementation went, with its device data";
}

TEST_F(FontTest, SetDeviceDataDeletesWhatItReplacesButNotTheSameObjectAgain) {
  int deleted = 0;
  GTestBitmapFont font(Imp(), nullptr);
  auto* probe = new Probe(&deleted);
  font.SetDeviceData(probe);
  // Setting the same pointer again must be recognised; deleting the old object first would leave
  // the font holding a dead one.
  font.SetDeviceData(probe);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(font.GetDeviceData(), probe);
  font.SetDeviceData(new Probe(&deleted));
  EXPECT_EQ(deleted, 1);
  // Detaching hands the object to the caller, so the count rises only when the caller lets go of
  // it, not when the font forgets it.
  std::unique_ptr<GFontDeviceData> detached = font.DetachDeviceData();
  EXPECT_EQ(font.GetDeviceData(), nullptr);
  detached.reset();
  EXPECT_EQ(deleted, 2);
}

// fontFlags goes into the font request, while flags is the argument of EnsureGlyphs. prepared is
// how many codes should reach the implementation.
struct EnsureCase {
  const char* what;
  uint32_t fontFlags;
  bool usable;
  uint32_t flags;
  bool answer;
  size_t prepared;
};

class EnsureTest : public FontTest, public ::testing::WithParamInterface<EnsureCase> {};

TEST_P(EnsureTest, EnsureGlyphsFollowsTheResidentFlagThenUsability) {
  const EnsureCase& c = GetParam();
  GFontRequest request = Request();
  request.fontFlags = c.fontFlags;
  auto* imp = new GTestFontImp(GFontImp::kTrueTypeKind, nullptr, MetricsFont(), request);
  imp->usable = c.usable;
  GTestBitmapFont font(imp, nullptr);
  EXPECT_EQ(font.EnsureGlyphs(Text({0x41, 0x42}), c.flags), c.answer);
  EXPECT_EQ(imp->prepared.size(), c.prepared);
  // A resident font is answered before its usability is looked at, so even an unusable one
  // succeeds and prepares nothing.
  EXPECT_EQ(imp->usableCalls, (c.fontFlags & fontflag::kResidentFont) != 0 ? 0 : 1);
}

// With flags 1 the font is usable and the answer is true, but nothing is prepared: value 2 is the
// bit that asks for preparation.
INSTANTIATE_TEST_SUITE_P(Cases, EnsureTest,
                         ::testing::Values(EnsureCase{"resident, unusable", 2, false, 2, true, 0},
                                           EnsureCase{"unusable", 0, false, 2, false, 0},
                                           EnsureCase{"usable, flag bit 1", 0, true, 2, true, 2},
                                           EnsureCase{"usable, flag bit 1 clear", 0, true, 1, true, 0}));

TEST_F(FontTest, HandleWithoutAnImplementationAnswersFailure) {
  GTestBitmapFont font(nullptr, nullptr);
  // Starts with one element, so that finding it empty later proves that the failing call cleared
  // it.
  std::vector<uint16_t> glyphs{1};
  int16_t a = 0;
  int16_t b = 0;
  EXPECT_FALSE(font.MapRangeToGlyphs(1, 2, glyphs));
  EXPECT_TRUE(glyphs.empty());
  EXPECT_FALSE(font.EnsureGlyphs(Text({1}), 2));
  EXPECT_FALSE(font.EnsureAllGlyphs(2, 0));
  EXPECT_FALSE(font.PrepareSentGlyphs());
  EXPECT_FALSE(font.GetUnderlineMetrics(a, b));
  EXPECT_EQ(font.GetMetrics(), GFontMetrics());
  EXPECT_EQ(font.GetTypefaceName(), "");
  EXPECT_EQ(font.MarkGlyphsSent(Text({1})), 0u);
  int deleted = 0;
  font.SetDeviceData(new Probe(&deleted));
  EXPECT_EQ(deleted, 1) << "nobody to keep it";
}

// ---- the scaled font ------------------------------------------------------------------------------------------

// A 32 x 10 glyph (stride 32 bits): row r has bit c set where (r + c) is even in the first byte only.
GTestBitmapFont::Glyph Checker() {
  GTestBitmapFont::Glyph g;
  g.metrics = GGlyphBitmapMetrics{3, -7, 32, 10, 32};
  g.bytes.assign(4 * 10, 0);
  // Even rows set the even columns and odd rows the odd ones, counted from the top bit. The
  // pattern changes at each step across the first byte and from row to row, so a scaled pixel
  // taken from a neighbour shows up.
  for (int r = 0; r < 10; ++r) g.bytes[4 * r] = (r % 2 == 0) ? 0xAA : 0x55;
  return g;
}

// The leftmost pixel is the top bit of its byte: column 10 is in byte 1 and is shifted down by 5.
bool Bit(const std::unique_ptr<GByteBlock>& block, int strideBytes, int row, int column) {
  return ((block->GetData()[row * strideBytes + column / 8] >> (7 - column % 8)) & 1) != 0;
}

TEST_F(FontTest, ScaledTwoByTwoMakesEachPixelABlock) {
  GTestBitmapFont font(Imp(), nullptr);
  font.bitmaps[0x41] = Checker();
  GScaledFont scaled(&font, 2.0f, 2.0f);
  GGlyphBitmapMetrics metrics;
  std::unique_ptr<GByteBlock> block;
  // 64 columns take 8 bytes a row, and there are 20 rows.
  ASSERT_EQ(scaled.GetGlyph(0x41, false, metrics, block), 8u * 20u);
  EXPECT_EQ(metrics, (GGlyphBitmapMetrics{6, -14, 64, 20, 64})) << "the width doubles with the columns";
  std::vector<uint8_t> packed;
  uint32_t width = 0;
  uint32_t rows = 0;
  PackGlyphRows(metrics, *block, 8u * 20u, packed, width, rows);
  EXPECT_EQ(width, 64u) << "packing keeps every scaled column";
  EXPECT_EQ(rows, 20u);
  const auto& source = font.bitmaps[0x41].bytes;
  for (int r = 0; r < 20; ++r) {
    for (int c = 0; c < 64; ++c) {
      // Each output pixel comes from the source pixel at half its row and column, rounded down.
      // Output row 5, column 9 reads source row 2, column 4, which is bit 3 of 0xAA and therefore
      // set.
      const bool expected = ((source[4 * (r / 2) + (c / 2) / 8] >> (7 - (c / 2) % 8)) & 1) != 0;
      ASSERT_EQ(Bit(block, 8, r, c), expected) << r << "," << c;
    }
  }
}

TEST_F(FontTest, ScaledOneAndAHalfRoundsTheStrideUpTo64) {
  GTestBitmapFont font(Imp(), nullptr);
  GTestBitmapFont::Glyph full;
  full.metrics = GGlyphBitmapMetrics{0, 0, 32, 1, 32};
  full.bytes = {0xFF, 0xFF, 0xFF, 0xFF};
  font.bitmaps[1] = full;
  GScaledFont scaled(&font, 1.5f, 1.0f);
  GGlyphBitmapMetrics metrics;
  std::unique_ptr<GByteBlock> block;
  ASSERT_EQ(scaled.GetGlyph(1, false, metrics, block), 8u);
  // 32 columns times 1.5 are 48, and the stride goes up to the next multiple of 32. The last 2 of
  // the 8 bytes are padding and must be zero.
  EXPECT_EQ(metrics.strideBits, 64);
  EXPECT_EQ(fonttest::Hex("FFFFFFFFFFFF0000"),
            std::vector<uint8_t>(block->GetData(), block->GetData() + block->GetSize()))
      << "48 bits of data";
}

TEST_F(FontTest, ScalesOfZeroBehaveAsOneAndAMirroredScaleUsesItsMagnitude) {
  GTestBitmapFont font(Imp(), nullptr);
  font.bitmaps[0x41] = Checker();
  // Negative zero compares equal to zero, so both axes take the path for a missing scale and the 4
  // x 10 bytes come back unscaled.
  GScaledFont zero(&font, 0.0f, -0.0f);
  GGlyphBitmapMetrics metrics;
  std::unique_ptr<GByteBlock> block;
  EXPECT_EQ(zero.GetGlyph(0x41, false, metrics, block), 40u);
  EXPECT_EQ(metrics, font.bitmaps[0x41].metrics);
  EXPECT_EQ(zero.GetHeight(), 42);
  GFontMetrics m;
  zero.GetMetrics(m);
  EXPECT_EQ(m, font.GetMetrics());

  GScaledFont plain(&font, 2.0f, 2.0f);
  GScaledFont mirrored(&font, -2.0f, -2.0f);
  GGlyphBitmapMetrics plainMetrics;
  std::unique_ptr<GByteBlock> plainBlock;
  ASSERT_EQ(mirrored.GetGlyph(0x41, false, metrics, block), plain.GetGlyph(0x41, false, plainMetrics, plainBlock));
  EXPECT_EQ(metrics, plainMetrics);
  // The bitmap is not flipped: a negative scale gives the same bytes as the positive one, and the
  // sign does not reach the heights and widths either.
  EXPECT_EQ(std::memcmp(block->GetData(), plainBlock->GetData(), block->GetSize()), 0);
  EXPECT_EQ(mirrored.GetHeight(), 84);
  mirrored.GetMetrics(m);
  EXPECT_EQ(m.ascender, 100);
  EXPECT_EQ(m.averageWidth, 40);
}

TEST_F(FontTest, ScaledMetricsTruncateTowardZero) {
  GTestBitmapFont font(Imp(), nullptr);
  GScaledFont scaled(&font, 1.5f, 0.3f);
  GFontMetrics m;
  scaled.GetMetrics(m);
  // Heights use the y scale and widths the x scale. The em height shows the truncation: 42 times
  // 0.3 is 12.6 and gives 12, where rounding would give 13. The internal leading of 8 becomes 2.4
  // and gives 2.
  EXPECT_EQ(m.ascender, 15);
  EXPECT_EQ(m.internalLeading, 2);
  EXPECT_EQ(m.emHeight, 12);
  EXPECT_EQ(m.averageWidth, 30);
  EXPECT_EQ(m.maximumWidth, 90);
  EXPECT_EQ(scaled.GetHeight(), 12);
}

TEST_F(FontTest, ScaledGlyphPastTheLargestStrideOrHeightIsRefused) {
  GTestBitmapFont font(Imp(), nullptr);
  font.bitmaps[0x41] = Checker();
  GGlyphBitmapMetrics metrics;
  std::unique_ptr<GByteBlock> block;
  // The glyph is 32 wide and 10 high, so the first two scales give 35200 columns and 33000 rows,
  // both above 32767. The third is past the range of the integer types, where C++ leaves the
  // conversion of a float undefined, so it must be refused as a float.
  for (auto [x, y] : {std::pair{1100.0f, 1.0f}, std::pair{1.0f, 3300.0f}, std::pair{1.0e30f, 1.0f}}) {
    GScaledFont scaled(&font, x, y);
    EXPECT_EQ(scaled.GetGlyph(0x41, false, metrics, block), 0u) << x << " " << y;
    EXPECT_EQ(block, nullptr);
  }
  // 32 times 1023 is 32736, the last multiple of 32 that is not above 32767.
  GScaledFont justFits(&font, 1023.0f, 1.0f);
  EXPECT_GT(justFits.GetGlyph(0x41, false, metrics, block), 0u);
  EXPECT_EQ(metrics.strideBits, 32736);
}

// ---- persistence --------------------------------------------------------------------------------------------

std::vector<uint8_t> FileForm(const GObject* object) {
  std::vector<uint8_t> bytes;
  GVectorSink sink(bytes);
  // The temporary stream lives until the end of the statement, so it is there for the whole write.
  WriteObject(*MakeFileFormOutStream(sink), object);
  return bytes;
}

// Low byte first, as the data file stores its integers: 3 becomes 03 00 00 00.
std::vector<uint8_t> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
}

TEST_F(FontTest, ImplementationIsStoredInTheDataFileEncodingExactly) {
  std::unique_ptr<GTestFontImp> imp(Imp());
  // Serials and generation are set to known values because the expected bytes contain them.
  imp->SetSerial(0);
  imp->GetGlyphSource()->SetSerial(0);
  imp->SetGeneration(3);
  // Values are stored low byte first: the vertical resolution 600 is 0x0258 and appears as 5802,
  // the weight 700 is 0x02BC and appears as BC02. Floats are stored as their IEEE bits, so 90.0 is
  // 0x42B40000 and appears as 0000B442.
  std::vector<uint8_t> expected = fonttest::Hex(
      "88880000 790F"                          // file magic, class id 3961
      "01000000 00000000 00000000"             // object part
      "01000000"                               // version
      "5802 2C01 3200 0800 0200"               // resolutions, ascender, leadings
      "01000000 00000000 01000000"             // italic, underline, strikeout
      "BC02 10000000"                          // weight, symbol set
      "0000803F 0000003F"                      // x and y scale
      "2A00 01000000 20000000"                 // em height, fixed pitch, family
      "1400 3C00 2000 7E00 3F00 2000"          // widths, first, last, default, break
      "02000000 4162 00000000 0008"            // "Ab", vertical, units per em
      "0000B442 0000B442 9001"                 // escapement, character angle, requested weight
      "01000000 00000000 00000000 05000000"    // requested italic, underline, strikeout, flags
      "00003443 10000000 04000100"             // orientation, request values
      "780F 01000000 00000000 00000000 01000000");  // the glyph source: class id 3960, object part, version
  // The font id is not set by the test, so it is taken from the object instead of being written
  // into the literal. It and the generation follow the glyph source, the last fields of the form.
  const auto id = Le32(imp->GetFontId());
  expected.insert(expected.end(), id.begin(), id.end());
  const auto generation = Le32(3);
  expected.insert(expected.end(), generation.begin(), generation.end());
  EXPECT_EQ(FileForm(imp.get()), expected);
  EXPECT_EQ(StoredObjectSize(imp.get()), expected.size());

  GMemorySource source(expected);
  GCountedPtr back = ReadObject(*MakeFileFormInStream(source));
  auto* restored = back.As<GTestFontImp>();
  ASSERT_NE(restored, nullptr);
  EXPECT_TRUE(restored->Equals(imp.get()));
  EXPECT_EQ(restored->GetMetrics(), imp->GetMetrics());
  EXPECT_EQ(restored->GetFontId(), imp->GetFontId());
  EXPECT_EQ(restored->GetGeneration(), 3);
  EXPECT_EQ(restored->GetFontFlags(), 5u);
  // No font handle refers to the restored object yet, so its use count starts at 0.
  EXPECT_EQ(restored->GetUseCount(), 0);
}

TEST_F(FontTest, ImplementationWithoutAGlyphSourceAndOfAnotherVersion) {
  // The services must go before the implementation is made, as it would otherwise get a glyph
  // source from them.
  delete os_;
  os_ = nullptr;
  std::unique_ptr<GTestFontImp> imp(Imp());
  EXPECT_EQ(imp->GetGlyphSource(), nullptr);
  const auto bytes = FileForm(imp.get());
  EXPECT_EQ(bytes.size(), StoredObjectSize(imp.get()));
  EXPECT_EQ(StoredObjectSize(imp.get()), 4u + 2u + 12u + 124u + 2u) << "object part + 110 + name + 14";
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RestoreFromBytes(StoreToBytes(imp.get(), kind), kind);
    ASSERT_NE(back.As<GTestFontImp>(), nullptr) << kind;
    EXPECT_TRUE(back->Equals(imp.get())) << kind;
  }
  auto other = bytes;
  // The offset skips the file magic (4), the class id (2) and the object part (12), and lands on
  // the low byte of the version.
  other[4 + 2 + 12] = 2;  // class version 2
  GMemorySource source(other);
  auto in = MakeFileFormInStream(source);
  GCountedPtr back = ReadObject(*in);
  auto* restored = back.As<GTestFontImp>();
  ASSERT_NE(restored, nullptr);
  // An unknown version still yields an object, but one whose font id and metrics keep their
  // defaults instead of taking on misread fields.
  EXPECT_EQ(restored->GetFontId(), 0u);
  EXPECT_EQ(restored->GetMetrics(), GFontMetrics());
  os_ = new GlyphOS();
}

TEST_F(FontTest, ImplementationRestoreRefusesANameLongerThanItsInput) {
  std::unique_ptr<GTestFontImp> imp(Imp());
  auto bytes = FileForm(imp.get());
  // The name's count follows 4 + 2 + 12 + 4 + 10 + 12 + 6 + 8 + 10 + 12 bytes.
  const size_t at = 4 + 2 + 12 + 4 + 10 + 12 + 6 + 8 + 10 + 12;
  // Guards the offset: if the layout before the name changes, the test stops here instead of
  // damaging some other field.
  ASSERT_EQ(bytes[at], 2);
  // This is the top byte of the count, so 2 becomes 0x7F000002, over two billion characters. The
  // restore must put the stream into its failed state, as the input holds far less.
  bytes[at + 3] = 0x7F;
  GMemorySource source(bytes);
  auto in = MakeFileFormInStream(source);
  GCountedPtr back = ReadObject(*in);
  EXPECT_FALSE(in->IsGood());
}

}  // namespace
