// The text-string graphic (escapements built from the positions, copy, equality, persistence, glyph
// preparation, the hook it plays on) and the font download command with its symbol-set tests.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fonts/dlface.h"
#include "fonts/textgfx.h"
#include "fonttest.h"
#include "ftdbtest.h"

namespace {

using drvtest::GTestFontImp;
using ftdbtest::GStoredTestFont;

// The hooks that commands reach.
class GHookLog : public MPeripheralHooks {
 public:
  // The two hooks return different numbers, 11 and 12, so a test can tell which one ran and that
  // its result came back to the caller.
  int16_t DrawTextString(GTextStringGraphic* graphic) override {
    texts.push_back(graphic);
    return 11;
  }
  int16_t DownloadFace(GDownloadFace* command) override {
    faces.push_back(command);
    return 12;
  }
  std::vector<GTextStringGraphic*> texts;
  std::vector<GDownloadFace*> faces;
};

// A missing array gives an empty vector here, while an array of zeros gives its zeros, so the two
// cases stay apart.
std::vector<int16_t> Axis(const GTextEscapements& e, bool x) {
  const int16_t* values = x ? e.GetXAdvances() : e.GetYAdvances();
  if (values == nullptr) return {};
  return std::vector<int16_t>(values, values + e.GetCount());
}

struct BuildCase {
  const char* what;
  std::vector<GShortPoint> positions;
  uint16_t count;
  GShortPoint origin;
  std::vector<int16_t> x;  // empty: no array
  std::vector<int16_t> y;
};

class TextBuildTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(TextBuildTest, EscapementsComeFromThePositionsThatTheListHolds) {
  const BuildCase& c = GetParam();
  std::vector<GShortPoint> points = c.positions;
  // The list points into the vector, which has to live until the constructor has read it. An empty
  // vector promises no particular data() value, so both pointers are set to null.
  const GPointList list{0, points.empty() ? nullptr : points.data(), points.empty() ? nullptr : points.data(),
                        static_cast<uint32_t>(points.size())};
  std::vector<uint16_t> codes(c.count, 0x41);
  // The 0 leaves the codes with the caller, so their vector must outlive the graphic. The 16 is
  // the code width in bits, seen below as a size of 2 bytes.
  GTextStringGraphic g(nullptr, codes.data(), 0, 16, list, 1, c.count, nullptr);
  EXPECT_EQ(g.GetOrigin(), c.origin) << c.what;
  ASSERT_NE(g.GetEscapements(), nullptr) << c.what;
  EXPECT_EQ(g.GetEscapements()->GetCount(), c.count);
  EXPECT_EQ(Axis(*g.GetEscapements(), true), c.x) << c.what;
  EXPECT_EQ(Axis(*g.GetEscapements(), false), c.y) << c.what;
  ASSERT_NE(g.GetTextString(), nullptr);
  EXPECT_EQ(g.GetTextString()->GetLength(), c.count);
  EXPECT_EQ(g.GetTextString()->GetCharSize(), 2);
  EXPECT_EQ(g.GetAdvance(), 0);
  EXPECT_EQ(g.GetDefaultPlacement(), 1);
}

// Each advance is the next position minus the current one: 20 - 10 = 10, 35 - 20 = 15, then 0 for
// the last code, which has no successor. An axis whose differences are all 0 gets no array, like y
// in the first case. The first position becomes the origin, or {0, 0} when there is none.
INSTANTIATE_TEST_SUITE_P(
    Positions, TextBuildTest,
    ::testing::Values(
        BuildCase{"a horizontal run", {{10, 5}, {20, 5}, {35, 5}}, 3, {10, 5}, {10, 15, 0}, {}},
        BuildCase{"one position: no arrays", {{7, 9}}, 1, {7, 9}, {}, {}},
        BuildCase{"a diagonal run", {{0, 0}, {3, -4}}, 2, {0, 0}, {3, 0}, {-4, 0}},
        BuildCase{"codes past the last position advance by 0", {{0, 0}, {10, 0}}, 4, {0, 0}, {10, 0, 0, 0}, {}},
        BuildCase{"a count of 0 reads no position", {}, 0, {0, 0}, {}, {}},
        BuildCase{"no positions for three codes", {}, 3, {0, 0}, {}, {}}));

// Pass 1 for owned to hand over a codes array made with new[], and 0 when the codes stay with the
// caller. The points die on return, so the constructor must have taken the origin and advances
// from them by then. The caller deletes the result.
GTextStringGraphic* Sample(GFont* font, uint16_t* codes, int32_t owned) {
  GShortPoint points[] = {{10, 5}, {20, 5}, {35, 5}};
  return new GTextStringGraphic(font, codes, owned, 16, GPointList{0, points, points, 3}, 1, 3, nullptr);
}

TEST(TextStringGraphicTest, MakingItSelfContainedCopiesBorrowedCodesAndPreparesTheGlyphs) {
  std::array<uint16_t, 3> caller{0x41, 0x42, 0x43};
  std::unique_ptr<GTextStringGraphic> g(Sample(nullptr, caller.data(), 0));
  EXPECT_FALSE(g->GetTextString()->OwnsCodes());
  g->MakeSelfContained();
  // Wiping the caller's array proves the copy: the code at index 2 still reads 0x43 afterwards.
  caller.fill(0);
  EXPECT_TRUE(g->GetTextString()->OwnsCodes());
  EXPECT_EQ(g->GetTextString()->GetCodeAt(2), 0x43);

  GHookLog node;
  EXPECT_EQ(g->PlayOn(node), 11);
  ASSERT_EQ(node.texts.size(), 1u);
  EXPECT_EQ(node.texts[0], g.get());
}

class TextStoreTest : public ftdbtest::FontDatabaseTest {};

TEST_F(TextStoreTest, ATextGraphicRoundTripsAndCopiesWithItsFontAndPreparesGlyphsByTheFontKind) {
  ftdbtest::GServedDevice* device = Acquire();
  struct Case {
    int16_t kind;
    uint32_t flags;  // the preparation bit that the mode sets for this kind
  };
  for (Case c : {Case{GFontImp::kBitmapKind, 1}, Case{GFontImp::kTrueTypeKind, 2}}) {
    auto* imp = new GTestFontImp(c.kind, nullptr, ftdbtest::Metrics("Ab"), GFontRequest());
    std::unique_ptr<GTextStringGraphic> g(Sample(new GStoredTestFont(imp, device), new uint16_t[3]{1, 2, 3}, 1));
    const std::vector<uint8_t> bytes = StoreToBytes(g.get(), kBinaryKind);
    EXPECT_EQ(imp->prepared, (std::vector<uint16_t>{1, 2, 3})) << "the store prepares the text's glyphs";
    GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind);
    ASSERT_NE(back.As<GTextStringGraphic>(), nullptr);
    EXPECT_TRUE(back->Equals(g.get()));
    // The restored font leads to the implementation already in use, not to a second one built from
    // the bytes.
    EXPECT_EQ(back.As<GTextStringGraphic>()->GetFont()->GetImplementation(), imp);
    EXPECT_EQ(back.As<GTextStringGraphic>()->GetDefaultPlacement(), 1);
    // The copy is deep: equal in value, but with a text string of its own.
    std::unique_ptr<GObject> copy(g->Copy());
    EXPECT_TRUE(copy->Equals(g.get()));
    EXPECT_NE(static_cast<GTextStringGraphic*>(copy.get())->GetTextString(), g->GetTextString());

    std::unique_ptr<GTextStringGraphic> other(Sample(new GStoredTestFont(imp, device), new uint16_t[3]{1, 2, 4}, 1));
    EXPECT_FALSE(other->Equals(g.get()));
  }
}

TEST_F(TextStoreTest, ARestoredTextGraphicWithoutItsPartsCopiesAndComparesWithThemAbsent) {
  GTextStringGraphic empty;
  const std::vector<uint8_t> bytes = StoreToBytes(&empty, kBinaryKind);
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind);
  ASSERT_NE(back.As<GTextStringGraphic>(), nullptr);
  EXPECT_EQ(back.As<GTextStringGraphic>()->GetFont(), nullptr);
  EXPECT_EQ(back.As<GTextStringGraphic>()->GetTextString(), nullptr);
  EXPECT_EQ(back.As<GTextStringGraphic>()->GetEscapements(), nullptr);
  std::unique_ptr<GObject> copy(back->Copy());
  EXPECT_TRUE(copy->Equals(back.Get()));
  back.As<GTextStringGraphic>()->MakeSelfContained();

  std::unique_ptr<GTextStringGraphic> full(Sample(nullptr, new uint16_t[3]{1, 2, 3}, 1));
  // Both directions are tried because either side of the comparison may be the one with null
  // parts.
  EXPECT_FALSE(full->Equals(back.Get()));
  EXPECT_FALSE(back->Equals(full.get()));

  // Every truncation of a stored graphic is refused without ending the process.
  ftdbtest::GServedDevice* device = Acquire();
  // The graphic and its font stay alive during the loop, so a failure comes from the missing bytes
  // and not from a missing font.
  std::unique_ptr<GTextStringGraphic> g(Sample(new GStoredTestFont(BitmapImp("Ab"), device), new uint16_t[3]{1, 2, 3}, 1));
  const std::vector<uint8_t> stored = StoreToBytes(g.get(), kBinaryKind);
  for (size_t n = 0; n < stored.size(); ++n) {
    EXPECT_FALSE(RestoreFromBytes(std::vector<uint8_t>(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(n)),
                                  kBinaryKind));
  }
}

// ---- the download command ---------------------------------------------------------------------------------

TEST_F(TextStoreTest, ADownloadFaceKeepsItsFontAndSymbolSetThroughStoreAndCopy) {
  ftdbtest::GServedDevice* device = Acquire();
  GTestFontImp* imp = BitmapImp("Ab");
  GDownloadFace face(new GStoredTestFont(imp, device), 18);
  // These three get values other than the defaults, so the checks below can show that the store
  // drops the value and the name while the copy constructor keeps all three.
  face.SetValue(77);
  face.SetName("Face");
  face.SetExtra(5);
  const std::vector<uint8_t> bytes = StoreToBytes(&face, kBinaryKind);
  EXPECT_EQ(imp->prepared.size(), 224u) << "the store asks for all the glyphs (codes 32-255 here)";
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind);
  ASSERT_NE(back.As<GDownloadFace>(), nullptr);
  EXPECT_TRUE(back->Equals(&face));
  EXPECT_EQ(back.As<GDownloadFace>()->GetSymbolSet(), 18);
  EXPECT_EQ(back.As<GDownloadFace>()->GetFont()->GetImplementation(), imp);
  EXPECT_EQ(back.As<GDownloadFace>()->GetValue(), 0) << "the value is not stored";
  EXPECT_TRUE(back.As<GDownloadFace>()->GetName().empty());

  GDownloadFace copy(face);
  EXPECT_EQ(copy.GetValue(), 77);
  EXPECT_EQ(copy.GetName(), "Face");
  EXPECT_EQ(copy.GetExtra(), 5);
  EXPECT_NE(copy.GetFont(), face.GetFont());
  EXPECT_TRUE(copy.Equals(&face));

  GHookLog node;
  EXPECT_EQ(face.PlayOn(node), 12);
  EXPECT_EQ(face.Accept(node), 12);
  // PlayOn and Accept end in the same hook, so the face is logged twice.
  EXPECT_EQ(node.faces, (std::vector<GDownloadFace*>{&face, &face}));

  GDownloadFace none;
  GDownloadFace noneEither;
  // Two commands without a font are equal; a missing font against a real one is not, whichever
  // side it is on.
  EXPECT_TRUE(none.Equals(&noneEither));
  EXPECT_FALSE(none.Equals(&face));
  EXPECT_FALSE(face.Equals(&none));
  none.MakeSelfContained();
  back = RestoreFromBytes(StoreToBytes(&none, kBinaryKind), kBinaryKind);
  ASSERT_NE(back.As<GDownloadFace>(), nullptr);
  EXPECT_EQ(back.As<GDownloadFace>()->GetFont(), nullptr);

  // SetFont hands the old font back undeleted; ReplaceFont lets it go.
  GCountedPtr previous = copy.SetFont(new GStoredTestFont(imp, device));
  ASSERT_NE(previous.As<GFont>(), nullptr);
  // Reading the implementation shows that the old font survived the swap; the counted pointer now
  // keeps it alive.
  EXPECT_EQ(previous.As<GFont>()->GetImplementation(), imp);
  copy.ReplaceFont(nullptr);
  EXPECT_EQ(copy.GetFont(), nullptr);
}

TEST(DownloadFaceTest, EqualityIgnoresValueNameAndExtra) {
  GDownloadFace a(nullptr, 16);
  GDownloadFace b(nullptr, 16);
  a.SetValue(1);
  b.SetValue(2);
  a.SetName("one");
  b.SetName("two");
  b.SetExtra(9);
  EXPECT_TRUE(a.Equals(&b));
  GDownloadFace other(nullptr, 17);
  EXPECT_FALSE(a.Equals(&other));
}

TEST(DownloadFaceTest, ANameKeepsAtMost128CharactersAndGoesOutIntoAnyBuffer) {
  GDownloadFace face;
  face.SetName(std::string(200, 'n'));
  EXPECT_EQ(face.GetName(), std::string(128, 'n'));
  std::array<char, 129> full{};
  EXPECT_EQ(face.GetName(full), 128u);
  EXPECT_EQ(std::string(full.data()), std::string(128, 'n'));
  // Four bytes hold three characters and the closing zero, and the x filling shows that the zero
  // is really written. The returned length leaves the zero out, as with the 129-byte array above.
  std::array<char, 4> small{'x', 'x', 'x', 'x'};
  EXPECT_EQ(face.GetName(small), 3u);
  EXPECT_EQ(std::string(small.data()), "nnn");
  // With no room even for the closing zero, nothing can be written and the length is 0.
  EXPECT_EQ(face.GetName(std::span<char>()), 0u);
}

TEST(DownloadFaceTest, LeadBytesAndEncodingKindsOfTheSymbolSets) {
  struct Lead {
    int32_t set;
    uint8_t byte;
    bool lead;
  };
  // Many of the bytes sit at the edges of a range. Set 17 has two ranges with a gap, as 0x9F and
  // 0xE0 lead but 0xA0 does not; set 18 runs from 0xA1 to 0xFE and set 22 from 0x84 to 0xF9.
  for (Lead c : {Lead{17, 0x81, true}, Lead{17, 0xA0, false}, Lead{17, 0xE0, true}, Lead{17, 0x9F, true},
                 Lead{17, 0xFC, true}, Lead{17, 0xFD, false}, Lead{18, 0xA1, true}, Lead{18, 0xA0, false},
                 Lead{18, 0xFE, true}, Lead{18, 0xFF, false}, Lead{20, 0xA1, true}, Lead{19, 0x81, true},
                 Lead{19, 0x80, false}, Lead{21, 0xFE, true}, Lead{23, 0x81, true}, Lead{22, 0x84, true},
                 Lead{22, 0x83, false}, Lead{22, 0xF9, true}, Lead{22, 0xFA, false}, Lead{16, 0x81, false},
                 Lead{24, 0xA1, false}}) {
    // Without the conversion to int the byte would print as a character.
    EXPECT_EQ(IsLeadByte(c.set, c.byte), c.lead) << c.set << " " << int{c.byte};
  }
  // Sets 17 and 23, the lowest and highest with lead bytes above, give kind 2. Set 2 gives 0
  // although it lies between 1 and 16, which both give 1.
  for (auto [set, kind] : std::vector<std::pair<int32_t, int>>{{1, 1}, {16, 1}, {17, 2}, {23, 2}, {2, 0}, {24, 0}, {0, 0}}) {
    EXPECT_EQ(GetEncodingKind(set), kind) << set;
  }
}

}  // namespace
