/*
 * Tests colour options in three generations of attributes, along with the functions that read them
 * from a settings tree and map their codes to device values. An option is picked by a kind, such
 * as text, graphics or photo, and an aspect, such as halftone. The fixture registers the classes
 * first, since restoring a stored object needs them. GetOption can return true and write nothing,
 * so tests preset the output; readers answer 0xFFFF and number mappings 0 when they find no usable
 * entry.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/assoc.h"
#include "core/attrclasses.h"
#include "core/coloropt.h"
#include "core/hooks.h"
#include "core/objstream.h"
#include "core/valattr.h"

namespace {

class ColorOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GClassFactory::Register(CoreClassEntries());
    GClassFactory::Register(SettingsClassEntries());
    GClassFactory::Register(ColorOptionClassEntries());
  }
  // Takes back the two option sets in reverse order; the core classes stay registered and are
  // registered again by the next SetUp.
  void TearDown() override {
    GClassFactory::Unregister(ColorOptionClassEntries());
    GClassFactory::Unregister(SettingsClassEntries());
  }
  // The kind is a storage format from 0 to 2, not an option kind. A failed restore is reported
  // here with its error, but the null pointer is still returned, so callers assert on it
  // themselves.
  static GCountedPtr RoundTrip(const GObject* object, int kind) {
    std::string error;
    GCountedPtr back = RestoreFromBytes(StoreToBytes(object, kind), kind, &error);
    EXPECT_TRUE(back) << "kind " << kind << ": " << error;
    return back;
  }
};

// Each hook notes its name and returns 5, so a test can see which hook Accept reached and that
// Accept passes the hook's result back.
class HookRecorder : public MPeripheralHooks {
 public:
  std::string last;
  int16_t VisitColorMap(GColorMap*) override { return Hit("ColorMap"); }
  int16_t VisitHalftone(GHalftone*) override { return Hit("Halftone"); }
  int16_t VisitHalftoneEnhanced(GHalftoneEnhanced*) override { return Hit("HalftoneEnhanced"); }
  int16_t VisitNeutralGrays(GNeutralGrays*) override { return Hit("NeutralGrays"); }
  int16_t VisitEdgeControl(GEdgeControl*) override { return Hit("EdgeControl"); }
  int16_t VisitSRGBColor(GSRGBColor*) override { return Hit("SRGBColor"); }
  int16_t VisitSRGBExtension(GSRGBExtension*) override { return Hit("SRGBExtension"); }

 private:
  int16_t Hit(const char* name) {
    last = name;
    return 5;
  }
};

// A settings tree holding the options under 295.
GCountedPtr SettingsWith(GAttribute* options) {
  // The options sit two levels down behind an unrelated attribute, so a reader has to search the
  // tree to find them. A null argument gives a tree without options.
  auto* root = new GAttributeComposite(1);
  auto* inner = new GAttributeComposite(2);
  inner->AddChild(new GValueAttribute(1, 3));
  if (options != nullptr) inner->AddChild(options);
  root->AddChild(inner);
  return GCountedPtr(root);
}

TEST_F(ColorOptionsTest, FirstGenerationDefaultsFollowTheKey) {
  uint16_t code = 0;
  GChromalisAttribute at227(227), at295(295);
  // Aspect 0 is the colour map and aspect 1 the halftone. With key 295 each colour map code is one
  // lower than with 227: 15 for 16, 21 for 22, 31 for 32.
  const uint16_t want227[] = {16, 22, 32}, want295[] = {15, 21, 31}, halftones[] = {40, 50, 62};
  for (int kind = 0; kind < 3; ++kind) {
    ASSERT_TRUE(at227.GetOption(kind, 0, code));
    EXPECT_EQ(code, want227[kind]);
    ASSERT_TRUE(at295.GetOption(kind, 0, code));
    EXPECT_EQ(code, want295[kind]);
    ASSERT_TRUE(at295.GetOption(kind, 1, code));
    EXPECT_EQ(code, halftones[kind]);
  }
}

TEST_F(ColorOptionsTest, OptionBoundsOfEachGeneration) {
  // All three share the key 295, so their differences come from the class. The first takes kinds 0
  // to 2 and accepts aspect 2 without answering it; the enhanced one adds kind 3 and in the same
  // way leaves aspect 4 unanswered.
  GChromalisAttribute first(295);
  GChromalisEnhancedAttribute enhanced(295);
  GChromalisEnhancedAttributeVer2 ver2(295);
  struct Case {
    const char* what;
    std::function<bool(uint16_t&)> get;
    bool ok;
    uint16_t code;  // 777: nothing written
  } cases[] = {
      {"first (0, 2) writes nothing", [&](uint16_t& c) { return first.GetOption(0, 2, c); }, true, 777},
      {"first (3, 0)", [&](uint16_t& c) { return first.GetOption(3, 0, c); }, false, 777},
      {"first (0, 3)", [&](uint16_t& c) { return first.GetOption(0, 3, c); }, false, 777},
      {"first (-1, 0)", [&](uint16_t& c) { return first.GetOption(-1, 0, c); }, false, 777},
      {"enhanced (3, 2) edge control", [&](uint16_t& c) { return enhanced.GetOption(3, 2, c); }, true, 95},
      {"enhanced (1, 3) RGB colour", [&](uint16_t& c) { return enhanced.GetOption(1, 3, c); }, true, 98},
      {"enhanced (4, 0)", [&](uint16_t& c) { return enhanced.GetOption(4, 0, c); }, false, 777},
      {"enhanced (0, 4) writes nothing", [&](uint16_t& c) { return enhanced.GetOption(0, 4, c); }, true, 777},
      {"enhanced (2, 0) greys", [&](uint16_t& c) { return enhanced.GetOption(2, 0, c); }, true, 91},
      {"enhanced (1, 1) halftone", [&](uint16_t& c) { return enhanced.GetOption(1, 1, c); }, true, 51},
      {"enhanced (3, 0) unset entry", [&](uint16_t& c) { return enhanced.GetOption(3, 0, c); }, true, 0},
      {"ver2 (2, 3) sRGB", [&](uint16_t& c) { return ver2.GetOption(2, 3, c); }, true, 106},
      {"ver2 (0, 2) edge control", [&](uint16_t& c) { return ver2.GetOption(0, 2, c); }, true, 95},
      {"ver2 (0, 5)", [&](uint16_t& c) { return ver2.GetOption(0, 5, c); }, false, 777},
  };
  for (const Case& c : cases) {
    // Presetting 777 separates three outcomes: refused, accepted with nothing written, and
    // accepted with a code, which may itself be 0 as for the unset entry.
    uint16_t code = 777;
    EXPECT_EQ(c.get(code), c.ok) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
  }
  EXPECT_TRUE(enhanced.SetOption(3, 2, 96));
  EXPECT_FALSE(enhanced.SetOption(0, 9, 96));
  uint16_t code = 0;
  // Edge control was set under kind 3 and is read under kind 0: an enhanced attribute keeps one
  // value for all kinds. The refused call with aspect 9 has not disturbed it.
  enhanced.GetOption(0, 2, code);
  EXPECT_EQ(code, 96);
}

TEST_F(ColorOptionsTest, KindTestsAndEquality) {
  GChromalisEnhancedAttribute a(295), b(295);
  EXPECT_FALSE(a.IsKindOf(792));
  EXPECT_TRUE(a.IsKindOf(753));
  EXPECT_FALSE(GChromalisEnhancedAttributeVer2(295).IsKindOf(792));
  // The first generation's bytes that an enhanced attribute carries are not compared.
  GChromalisEnhancedAttribute alternate(227), plain(227);
  EXPECT_TRUE(alternate.Equals(&plain));
  EXPECT_TRUE(a.Equals(&b));
  // One changed option is enough to break both comparisons; CopyOptions then brings the two back
  // in line.
  b.SetOption(0, 0, 71);
  EXPECT_FALSE(a.Equals(&b));
  EXPECT_FALSE(a.SameOptions(b));
  a.CopyOptions(b);
  EXPECT_TRUE(a.SameOptions(b));
  GChromalisAttribute first(295), other_key(296);
  // Equals takes the key into account and SameOptions does not: 295 and 296 hold the same codes
  // here.
  EXPECT_FALSE(first.Equals(&other_key));
  EXPECT_TRUE(first.SameOptions(other_key));

  GColorMap map15(15, 1), map15b(15, 2);
  GHalftone halftone15(15, 1);
  // Single-option attributes compare by class and code. The second number, 1 against 2, plays no
  // part, while a halftone with the same two numbers is still different.
  EXPECT_TRUE(map15.Equals(&map15b));
  EXPECT_FALSE(map15.Equals(&halftone15));
  // Both halftone classes report the same class id, which fits the round trip in the next test,
  // where a plain halftone comes back as the enhanced one.
  EXPECT_EQ(GHalftone().GetClassId(), 790);
  EXPECT_EQ(GHalftoneEnhanced().GetClassId(), 790);
}

TEST_F(ColorOptionsTest, StoredSizesAndRoundTrips) {
  GChromalisEnhancedAttributeVer2 ver2(295, 71, 42, 101, 81, 52, 104, 90, 62, 107, 96);
  const size_t attribute_part = GValueAttribute(0, 0).StoreSize() - 6;
  // The 24 bytes are a 4-byte version and ten options of 2 bytes each.
  EXPECT_EQ(ver2.StoreSize(), attribute_part + 24);
  // The binary store ends with the version and ten 16-bit options.
  const std::vector<uint8_t> bytes = StoreToBytes(&ver2, kBinaryKind);
  // One more byte follows the options at the end of the store, so the window is the 24 bytes
  // before it.
  const std::vector<uint8_t> tail(bytes.end() - 25, bytes.end() - 1);
  // Low byte first: 1 0 0 0 is version 1 and 71 0 is code 71. Each kind gives grey, halftone and
  // sRGB in turn, and edge control comes last.
  EXPECT_EQ(tail, (std::vector<uint8_t>{1, 0, 0, 0, 71, 0, 42, 0, 101, 0, 81, 0, 52, 0, 104, 0, 90, 0, 62, 0, 107, 0, 96, 0}));
  std::vector<GCountedPtr> all = {
      GCountedPtr(new GChromalisAttribute(295, 16, 41, 22, 51, 32, 62)),
      GCountedPtr(new GChromalisEnhancedAttribute(295, 71, 42, 81, 52, 90, 62, 94, 99)),
      GCountedPtr(new GChromalisEnhancedAttributeVer2(ver2)),
      GCountedPtr(new GColorMap(21, 7)), GCountedPtr(new GNeutralGrays(81, 7)),
      GCountedPtr(new GEdgeControl(96, 7)), GCountedPtr(new GSRGBColor(99, 7)), GCountedPtr(new GSRGBExtension(104, 7)),
  };
  // Every class goes through all three storage formats and has to come back with the same type and
  // equal contents.
  for (const GCountedPtr& a : all)
    for (int kind = 0; kind <= 2; ++kind) {
      GCountedPtr back = RoundTrip(a.Get(), kind);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->TypeId(), a->TypeId());
      EXPECT_TRUE(back->Equals(a.Get())) << a->TypeId() << " kind " << kind;
    }
  // A stored halftone comes back as the enhanced one, reaching the enhanced hook.
  GHalftone halftone(42, 7);
  GCountedPtr back = RoundTrip(&halftone, kBinaryKind);
  auto* enhanced = back.As<GHalftoneEnhanced>();
  ASSERT_NE(enhanced, nullptr);
  EXPECT_EQ(enhanced->GetCode(), 42);
  HookRecorder node;
  EXPECT_EQ(enhanced->Accept(node), 5);
  EXPECT_EQ(node.last, "HalftoneEnhanced");
  // The original object still reaches the plain hook; only the restored copy has changed class.
  EXPECT_EQ(halftone.Accept(node), 5);
  EXPECT_EQ(node.last, "Halftone");
}

// Both enhanced generations share one body; each keeps its own stored order, and a restore reads back
// every option, the colour kept once or per kind.
TEST_F(ColorOptionsTest, EnhancedGenerationsStoreTheirOwnOrder) {
  struct Case {
    GCountedPtr options;
    std::vector<uint8_t> tail;  // version, then the options as 16-bit values
  };
  // The first tail holds grey and halftone for each of three kinds, then edge control 94 and RGB
  // colour 99 once. The second has an sRGB code within each kind and ends with edge control 96.
  const Case cases[] = {
      {GCountedPtr(new GChromalisEnhancedAttribute(295, 71, 42, 81, 52, 90, 62, 94, 99)),
       {1, 0, 0, 0, 71, 0, 42, 0, 81, 0, 52, 0, 90, 0, 62, 0, 94, 0, 99, 0}},
      {GCountedPtr(new GChromalisEnhancedAttributeVer2(295, 71, 42, 101, 81, 52, 104, 90, 62, 107, 96)),
       {1, 0, 0, 0, 71, 0, 42, 0, 101, 0, 81, 0, 52, 0, 104, 0, 90, 0, 62, 0, 107, 0, 96, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = StoreToBytes(c.options.Get(), kBinaryKind);
    ASSERT_GT(bytes.size(), c.tail.size());
    // The window is as long as the expected tail and again leaves out the final byte of the store.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 1 - static_cast<ptrdiff_t>(c.tail.size()), bytes.end() - 1), c.tail)
        << c.options->TypeId();
    GCountedPtr back = RoundTrip(c.options.Get(), kBinaryKind);
    ASSERT_TRUE(back);
    // Both generations derive from the first one, so a single loop can read either through the
    // base class's GetOption.
    const auto* original = dynamic_cast<const GChromalisAttribute*>(c.options.Get());
    const auto* restored = dynamic_cast<const GChromalisAttribute*>(back.Get());
    ASSERT_NE(restored, nullptr);
    for (int kind = kTextKind; kind <= kGlobalKind; ++kind)
      for (int aspect = 0; aspect <= 3; ++aspect) {
        uint16_t want = 0, got = 0;
        ASSERT_TRUE(original->GetOption(kind, aspect, want));
        ASSERT_TRUE(restored->GetOption(kind, aspect, got));
        // The global kind's grey and halftone have no place in the stored order, so a restore
        // cannot bring them back and they are not compared. Its edge control and colour are.
        if (kind != kGlobalKind || aspect >= 2) {
          EXPECT_EQ(got, want) << c.options->TypeId() << " " << kind << "/" << aspect;
        }
      }
  }
  // The colour kept once answers for every kind; kept per kind, each kind has its own.
  GChromalisEnhancedAttribute once(295);
  ASSERT_TRUE(once.SetOption(kPhotoKind, 3, 97));
  uint16_t code = 0;
  ASSERT_TRUE(once.GetOption(kTextKind, 3, code));
  EXPECT_EQ(code, 97);
  GChromalisEnhancedAttributeVer2 per_kind(295);
  ASSERT_TRUE(per_kind.SetOption(kPhotoKind, 3, 97));
  ASSERT_TRUE(per_kind.GetOption(kTextKind, 3, code));
  // The text kind still has its default of 100, as only the photo kind was set.
  EXPECT_EQ(code, 100);
}

TEST_F(ColorOptionsTest, ReadersCheckTheGenerationOfTheOptions) {
  GCountedPtr none = SettingsWith(nullptr);
  GCountedPtr first = SettingsWith(new GChromalisAttribute(295, 16, 41, 22, 51, 32, 62));
  GCountedPtr enhanced = SettingsWith(new GChromalisEnhancedAttribute(295, 71, 42, 81, 52, 90, 62, 94, 99));
  GCountedPtr ver2 = SettingsWith(new GChromalisEnhancedAttributeVer2(295, 71, 42, 101, 81, 52, 104, 90, 61, 107, 96));
  // A plain value attribute under the options' own key: finding the key is not enough, and the
  // readers must also check the class.
  GCountedPtr wrong = SettingsWith(new GValueAttribute(3, 295));
  // Version 3 goes with the enhanced attribute and version 4 with its second version. A reader
  // given the other generation answers 0xFFFF even though that attribute holds a code for the same
  // thing. The same answer comes when GetOption succeeds without writing, as for aspect 2 of the
  // first generation.
  struct Case {
    const char* what;
    uint16_t got, want;
  } cases[] = {
      {"halftone without options", GetTextHalftone(none.Get()), 0xFFFF},
      {"text colour map", GetTextColorMap(first.Get()), 16},
      {"graphics colour map", GetGraphicsColorMap(first.Get()), 22},
      {"photo halftone", GetPhotoHalftone(first.Get()), 62},
      {"first-generation reader on enhanced options", GetTextHalftone(enhanced.Get()), 0xFFFF},
      {"first-generation reader on a value attribute", GetTextColorMap(wrong.Get()), 0xFFFF},
      {"enhanced halftone, version 3", GetGraphicsHalftoneEnhanced(enhanced.Get(), 3), 52},
      {"enhanced greys, version 3", GetPhotoNeutralGrays(enhanced.Get(), 3), 90},
      {"edge control, version 3", GetEdgeControl(enhanced.Get(), 3), 94},
      {"RGB colour", GetRGBColor(enhanced.Get()), 99},
      {"version-4 reader on enhanced options", GetTextNeutralGrays(enhanced.Get(), 4), 0xFFFF},
      {"version-3 reader on version-2 options", GetEdgeControl(ver2.Get(), 3), 0xFFFF},
      {"sRGB text", GetTextSRGBColor(ver2.Get()), 101},
      {"sRGB photo", GetPhotoSRGBColor(ver2.Get()), 107},
      {"halftone, version 4", GetPhotoHalftoneEnhanced(ver2.Get(), 4), 61},
      {"edge control, version 4", GetEdgeControl(ver2.Get(), 4), 96},
      {"RGB colour on version-2 options", GetRGBColor(ver2.Get()), 0xFFFF},
      {"sRGB on a value attribute", GetGraphicsSRGBColor(wrong.Get()), 0xFFFF},
      {"aspect that writes nothing", GetChromalisOption(0, 2, first.Get()), 0xFFFF},
      {"no settings", GetTextHalftone(nullptr), 0xFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(ColorOptionsTest, CodesMapToDeviceValuesThroughTheModelTables) {
  MPersistentComposite model(1);
  auto* halftones = new MAssociationList(533);
  // The first attribute of an association is the code looked up and the second is the device
  // value: 41 gives the number 3, and 42 below gives a string.
  halftones->SetAssociation(new MPersistentAssociation(new GValueAttribute(41, 0), new GValueAttribute(3, 0), 0));
  halftones->SetAssociation(new MPersistentAssociation(new GValueAttribute(42, 0), new GStringAttribute("smooth", 0), 0));
  model.AddChild(halftones);
  auto* srgb = new MAssociationList(552);
  // The negative value shows that device values are signed.
  srgb->SetAssociation(new MPersistentAssociation(new GValueAttribute(98, 0), new GValueAttribute(-2, 0), 0));
  model.AddChild(srgb);
  // It carries the id 537 under which a table is looked up, so a lookup meets an object of the
  // wrong class and has to give up.
  model.AddChild(new GValueAttribute(7, 537));  // not a table
  // A result of 0 stands for each kind of miss: no settings, no table, no entry or a string entry.
  // A caller therefore cannot tell a miss from a code mapped to 0. The attributes' MapCode gives
  // the same numbers as the free functions, and both sRGB classes use the one table.
  struct Case {
    const char* what;
    int16_t got, want;
  } cases[] = {
      {"halftone 41", MapHalftoneCode(&model, 41), 3},
      {"halftone not in the table", MapHalftoneCode(&model, 44), 0},
      {"halftone mapped to a string", MapHalftoneCode(&model, 42), 0},
      {"RGB colour", MapSRGBCode(&model, 98), -2},
      {"colour map: the id names no table", MapColorMapCode(&model, 15), 0},
      {"no neutral-greys table", MapNeutralGraysCode(&model, 70), 0},
      {"no edge-control table", MapEdgeControlCode(&model, 95), 0},
      {"halftone attribute", GHalftone(41, 9).MapCode(&model), 3},
      {"enhanced halftone attribute", GHalftoneEnhanced(41, 9).MapCode(&model), 3},
      {"sRGB attribute", GSRGBColor(98, 9).MapCode(&model), -2},
      {"sRGB extension attribute", GSRGBExtension(98, 9).MapCode(&model), -2},
      {"no settings", MapHalftoneCode(nullptr, 41), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The string lookup mirrors the number lookup: 42 gives its text, while 41, mapped to a number,
  // gives an empty string, as does an id that names no table.
  EXPECT_EQ(LookupMappedString(533, &model, 42), "smooth");
  EXPECT_EQ(LookupMappedString(533, &model, 41), "");
  EXPECT_EQ(LookupMappedString(537, &model, 42), "");
}

}  // namespace
