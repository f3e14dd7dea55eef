// The text run of a text call: its codes, symbol set and positions from the engine's string object and
// the font it is drawn with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fontfixture.h"
#include "fonts/textgfx.h"
#include "runtime/prnident.h"
#include "support/fontsupport.h"
#include "winnt/devicent.h"
#include "winnt/fontobjnt.h"

namespace {

using drvtest::GTestBitmapFont;
using drvtest::GTestFontImp;

// A string object of the test's own with its glyph positions given.
struct TestString {
  // The string object points into both containers, so a TestString has to stay in place for as
  // long as so, or a run that reads its characters, is in use.
  std::vector<GLYPHPOS> glyphs;
  std::u16string characters;
  STROBJ so{};

  TestString(std::vector<HGLYPH> handles, std::vector<POINTL> at, std::u16string text, FLONG accel,
             ULONG charInc = 0)
      : characters(std::move(text)) {
    for (size_t i = 0; i < handles.size(); ++i) glyphs.push_back(GLYPHPOS{handles[i], nullptr, at[i]});
    so.cGlyphs = static_cast<ULONG>(glyphs.size());
    so.flAccel = accel;
    so.ulCharInc = charInc;
    // Taken only after the loop, because push_back may move the array.
    so.pgp = glyphs.data();
    so.pwszOrg = characters.data();
  }
};

// A font of a kind (1 bitmap, 3 TrueType) in a symbol set with font flags.
GCountedPtr Font(int16_t kind, int32_t symbolSet, uint32_t fontFlags) {
  GFontMetrics metrics;
  metrics.symbolSet = symbolSet;
  GFontRequest request;
  request.fontFlags = fontFlags;
  return GCountedPtr(new GTestBitmapFont(new GTestFontImp(kind, nullptr, metrics, request), nullptr));
}

std::vector<uint16_t> CodesOf(const GTextStringGraphic& run) {
  std::vector<uint16_t> codes;
  const GTextString* text = run.GetTextString();
  for (uint32_t i = 0; text != nullptr && i < text->GetLength(); ++i) codes.push_back(text->GetCodeAt(i));
  return codes;
}

// The positions of the run's codes, from its origin and escapements.
std::vector<GShortPoint> PositionsOf(const GTextStringGraphic& run) {
  // Each point is recorded before its advance is added, so the first is the origin and the last
  // advance has no effect. Origin (100, 200) with x advances 13 and 12 gives x = 100, 113, 125.
  std::vector<GShortPoint> points;
  GShortPoint at = run.GetOrigin();
  const GTextEscapements* esc = run.GetEscapements();
  for (uint32_t i = 0; esc != nullptr && i < esc->GetCount(); ++i) {
    points.push_back(at);
    at.x = static_cast<int16_t>(at.x + esc->GetXAdvance(i));
    at.y = static_cast<int16_t>(at.y + esc->GetYAdvance(i));
  }
  return points;
}

constexpr uint32_t kTrueType = GFontImp::kTrueTypeKind;
constexpr uint32_t kBitmap = GFontImp::kBitmapKind;

TEST(TextRun, CodesAndSymbolSetFollowTheStringTheFontAndTheGeneration) {
  struct Case {
    const char* name;
    FLONG accel;
    uint32_t kind;
    int32_t fontSet;
    uint32_t fontFlags;
    int generation;
    // Handle 0x10041 has the low word 0x41 while its character is U+F041, so for a font that is
    // not a symbol font the first code shows which form the run took; the second is 0x42 either
    // way.
    std::vector<uint16_t> codes;
    // Not always the font's own set: 16 becomes 1 for a glyph-index string with font flags 1 but
    // stays 16 with flags 2, and set 3 is kept in all its cases here.
    int32_t runSet;
  };
  // Glyph handles 0x10041 and 0x10042 for the characters U+F041 and 'B'.
  const Case cases[] = {
      {"unicode text", 0, kTrueType, 16, 1, 5, {0xF041, 'B'}, 16},
      {"glyph-index string", SO_GLYPHINDEX_TEXTOUT, kTrueType, 16, 1, 5, {0x41, 0x42}, 1},
      {"glyph-index string, resident font alone", SO_GLYPHINDEX_TEXTOUT, kTrueType, 16, 2, 5, {0x41, 0x42}, 16},
      {"glyph-index string, resident symbol font alone", SO_GLYPHINDEX_TEXTOUT, kTrueType, 3, 2, 5, {0x41, 0x42}, 3},
      {"bitmap font", 0, kBitmap, 16, 1, 5, {0x41, 0x42}, 1},
      {"font sending glyph indices", 0, kTrueType, 16, 5, 5, {0x41, 0x42}, 1},
      {"symbol font, generation 5", 0, kTrueType, 3, 1, 5, {0x041, 0x042}, 3},
      {"symbol font, generation 4", 0, kTrueType, 3, 1, 4, {0x41, 0x42}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The literal is split because B is a hex digit: written together, the escape would read
    // \xF041B, which does not fit a char16_t.
    TestString s({0x10041, 0x10042}, {{10, 20}, {30, 20}}, u"\xF041"
                                                           u"B",
                 c.accel);
    GCountedPtr font = Font(static_cast<int16_t>(c.kind), c.fontSet, c.fontFlags);
    GCountedPtr run(GDeviceNT::MakeTextRun(&s.so, font.As<GFont>(), c.generation, 0));
    auto* r = run.As<GTextStringGraphic>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(CodesOf(*r), c.codes);
    EXPECT_EQ(r->GetTextString()->GetSymbolSet(), c.runSet);
    EXPECT_EQ(r->GetFont(), font.Get());
  }
}

TEST(TextRun, UnicodeTextIsTakenInPlaceAndEveryOtherFormCopied) {
  TestString s({7, 8}, {{0, 0}, {5, 0}}, u"ab", 0);
  GCountedPtr unicode = Font(kTrueType, 16, 1);
  GCountedPtr run(GDeviceNT::MakeTextRun(&s.so, unicode.As<GFont>(), 5, 0));
  ASSERT_NE(run.As<GTextStringGraphic>(), nullptr);
  const GTextString* text = run.As<GTextStringGraphic>()->GetTextString();
  EXPECT_FALSE(text->OwnsCodes());
  // Addresses are compared, since a copy would hold equal text. A run of this form reads
  // s.characters directly, so the string has to outlive it.
  EXPECT_EQ(static_cast<const void*>(text->GetWideCodes()), static_cast<const void*>(s.characters.data()));
  GCountedPtr bitmap = Font(kBitmap, 16, 1);
  GCountedPtr copied(GDeviceNT::MakeTextRun(&s.so, bitmap.As<GFont>(), 5, 0));
  ASSERT_NE(copied.As<GTextStringGraphic>(), nullptr);
  EXPECT_TRUE(copied.As<GTextStringGraphic>()->GetTextString()->OwnsCodes());
}

// A non-zero charInc wins over the glyph positions: pitch 12 gives x = 100, 112, 124 although the
// glyphs lie at 113 and 125. With pitch 0 an axis flag holds the other coordinate at the origin's,
// so the vertical case has y = 200, 201, 199 and ends with a step back of 2.
TEST(TextRun, PositionsStepByTheFixedPitchOrFollowTheGlyphsOnTheStringsAxis) {
  struct Case {
    const char* name;
    FLONG accel;
    ULONG charInc;
    std::vector<GShortPoint> want;
  };
  // The glyphs lie at (100, 200), (113, 201), (125, 199).
  const Case cases[] = {
      {"fixed pitch", SO_HORIZONTAL, 12, {{100, 200}, {112, 200}, {124, 200}}},
      {"fixed pitch reversed", SO_HORIZONTAL | SO_REVERSED, 12, {{100, 200}, {88, 200}, {76, 200}}},
      {"fixed pitch down", SO_VERTICAL, 12, {{100, 200}, {100, 212}, {100, 224}}},
      {"horizontal", SO_HORIZONTAL, 0, {{100, 200}, {113, 200}, {125, 200}}},
      {"vertical", SO_VERTICAL, 0, {{100, 200}, {100, 201}, {100, 199}}},
      {"free", 0, 0, {{100, 200}, {113, 201}, {125, 199}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The placement flag is added to every case, so the last check of the loop covers each way of
    // positioning.
    TestString s({1, 2, 3}, {{100, 200}, {113, 201}, {125, 199}}, u"abc", c.accel | SO_FLAG_DEFAULT_PLACEMENT,
                 c.charInc);
    GCountedPtr font = Font(kTrueType, 16, 1);
    GCountedPtr run(GDeviceNT::MakeTextRun(&s.so, font.As<GFont>(), 5, 0));
    ASSERT_NE(run.As<GTextStringGraphic>(), nullptr);
    EXPECT_EQ(PositionsOf(*run.As<GTextStringGraphic>()), c.want);
    EXPECT_EQ(run.As<GTextStringGraphic>()->GetDefaultPlacement(), 1);
  }
}

TEST(TextRun, AGlyphEnumerationErrorGivesNoRun) {
  // The string is not the engine's: enumerating it reports DDI_ERROR.
  TestString s({1}, {{0, 0}}, u"a", 0);
  // cGlyphs stays 1, so the run still needs a position and has no array to read it from.
  s.so.pgp = nullptr;
  GCountedPtr font = Font(kTrueType, 16, 1);
  EXPECT_EQ(GDeviceNT::MakeTextRun(&s.so, font.As<GFont>(), 5, 0), nullptr);
  // The count reads 0 while one pointer holds the font, so a reference left behind by the failed
  // call would show here as a higher value.
  EXPECT_EQ(font->RefCount(), 0);  // held by the test alone
}

// The font of a text call on a device without a model, over a realisation of a test font.
class TextFontTest : public drvtest::GdiFontFixture {
 protected:
  void SetUp() override {
    drvtest::GdiFontFixture::SetUp();
    device_ = std::make_unique<GDeviceNT>(GPrinterIdentity(nullptr, u"Printer", u"Driver", u"Port", 0));
  }
  void TearDown() override {
    // The device goes before the fixture it was built on, the reverse of SetUp.
    device_.reset();
    drvtest::GdiFontFixture::TearDown();
  }
  std::unique_ptr<GDeviceNT> device_;
};

TEST_F(TextFontTest, ANumberedRealisationsFontIsKeptAndOneWithoutANumberIsMadeForEveryCall) {
  FONTOBJ* fo = fonts_->Select(u"Liberation Sans", -100, FW_NORMAL);
  ASSERT_NE(fo, nullptr);
  fo->sizLogResPpi = SIZE{600, 600};
  ASSERT_NE(device_->GetFontDictionary(), nullptr);
  std::u16string text = u"Hi";
  STROBJ string{};
  string.cGlyphs = static_cast<ULONG>(text.size());
  string.pwszOrg = reinterpret_cast<LPWSTR>(text.data());
  // The font handle is dropped on return, so the raw pointer stays good only for an implementation
  // that is kept elsewhere. EXPECT is used because a fatal ASSERT returns no value and cannot
  // stand in a lambda that returns one.
  auto implementation = [&]() {
    GCountedPtr font = device_->FontForText(&string, fo);
    EXPECT_NE(font.As<GFont>(), nullptr);
    return font.As<GFont>() != nullptr ? font.As<GFont>()->GetImplementation() : nullptr;
  };
  // Each lookup is a new handle on the implementation that the job's font dictionary keeps.
  GFontImp* kept = implementation();
  // Without this stop, two failed lookups would compare equal as null.
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(implementation(), kept);
  const ULONG unique = fo->iUniq;
  fo->iUniq = 0;
  // Both handles are held at once: were the first released before the second lookup, a new
  // implementation could land at the same address and pass for the old one.
  GCountedPtr first = device_->FontForText(&string, fo);
  GCountedPtr second = device_->FontForText(&string, fo);
  ASSERT_NE(first.As<GFont>(), nullptr);
  ASSERT_NE(second.As<GFont>(), nullptr);
  EXPECT_NE(first.As<GFont>()->GetImplementation(), second.As<GFont>()->GetImplementation());
  EXPECT_NE(first.As<GFont>()->GetImplementation(), kept);
  // The engine's number is put back before the object's info is freed.
  fo->iUniq = unique;
  FreeFontObjInfo(fo);
}

}  // namespace
