// Watermark translators over the model's job settings with the default watermark list: the choice of a
// standard watermark, its look, the look created where the current watermark lacks it, and exports.
#include <gtest/gtest.h>

#include "cfgtrmodel.h"
#include "core/attrids.h"
#include "core/strconv.h"
#include "winnt40/cfgtrwm.h"

using namespace drvtest;

namespace {

// Runs the watermark translators on the base fixture's model settings after the default watermarks
// have been added. The tests feed "path=token" lines to Import, then read the result back from the
// current watermark, from the list entry with the same number, from the change list, or from the
// lines that Export writes. Both object pointers are taken in SetUp and belong to the settings
// loaded there, so a test that loads other settings can't reach the new watermark through them.
class WatermarkTranslatorTest : public ModelTranslatorTest {
 protected:
  // The base SetUp has to run first, as env_ and settings_ are used right after it. A failed
  // ASSERT here also keeps the test body from running, so tests use both pointers without checking
  // them.
  void SetUp() override {
    ModelTranslatorTest::SetUp();
    env_->CreateDefaultWatermarks();
    watermark_ = CurrentWatermark(settings_);
    ASSERT_NE(watermark_, nullptr);
    list_ = settings_->FindById(attrid::kWatermarkList);
    ASSERT_NE(list_, nullptr);
    ASSERT_EQ(list_->GetCount(), 4u);
  }
  // Gives -1 for an attribute the holder lacks, which keeps "absent" apart from a stored 0 such as
  // AllPages or Regular. No expected attribute value in these tests is -1, so a missing attribute
  // can't pass for a real one.
  int16_t Look(GObject* holder, int32_t id) {
    auto* value = FindKind<GValueAttribute>(holder, id);
    return value != nullptr ? value->GetValue() : -1;
  }
  // Finds a list entry by its watermark number, not its position, and gives nullptr if no entry
  // has it. The entry stays in the list, so the caller must not delete it.
  GObject* Entry(int16_t number) {
    std::unique_ptr<GIterator> it = list_->CreateIterator();
    while (it->Next())
      if (Look(it->Current(), attrid::kWatermarkNumber) == number) return it->Current();
    return nullptr;
  }

  GObject* watermark_ = nullptr;
  GObject* list_ = nullptr;
};

TEST_F(WatermarkTranslatorTest, AStandardWatermarkIsChosenByItsExactToken) {
  // The token and the stored name are separate texts: "Sample" stores "SAMPLE". Matching is by
  // token and by case, so "SAMPLE" is refused although it equals the stored name. A refused token
  // gives 0 and leaves the draft's name and number as they were.
  const struct {
    const char* token;
    int result;
    int16_t number;
    const char* name;
  } cases[] = {{"Sample", 1, 3, "SAMPLE"}, {"Draft", 1, 2, "Draft"}, {"Confidential", 1, 1, "Confidential"},
               {"None", 1, 0, ""},         {"sample", 0, 2, "Draft"}, {"SAMPLE", 0, 2, "Draft"}};
  // Each case starts from the draft watermark.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    FindKind<GStringAttribute>(watermark_, attrid::kWatermarkChosenName)->SetString("Draft");
    FindKind<GValueAttribute>(watermark_, attrid::kWatermarkNumber)->SetValue(2);
    // Clears what the previous case recorded; otherwise the checks below could find an earlier
    // case's attributes.
    changes_.RemoveAll();
    GWatermarksTranslator translator(&library_, env_);
    EXPECT_EQ(Import(translator, {std::string("printing/Watermarks=") + c.token}), c.result);
    EXPECT_EQ(FindKind<GStringAttribute>(watermark_, attrid::kWatermarkChosenName)->GetString(), c.name);
    EXPECT_EQ(Look(watermark_, attrid::kWatermarkNumber), c.number);
    if (c.result == 1) {
      // Name and number identify the watermark together, so a change of choice has to report both.
      EXPECT_NE(FindKind<GStringAttribute>(&changes_, attrid::kWatermarkChosenName), nullptr);
      EXPECT_NE(FindKind<GValueAttribute>(&changes_, attrid::kWatermarkNumber), nullptr);
    } else {
      EXPECT_EQ(changes_.GetCount(), 0u);
    }
  }
}

TEST_F(WatermarkTranslatorTest, TheLookIsImportedIntoTheCurrentWatermarkAndItsListEntry) {
  GWatermarksTranslator translator(&library_, env_);
  ASSERT_EQ(Import(translator, {"printing/Watermarks=Sample", "printing/Watermarks/WMShadeLevel=Dark",
                                "printing/Watermarks/WMFontStyle=BoldItalic",
                                "printing/Watermarks/WMFirstPageOnly=FirstPageOnly",
                                "printing/Watermarks/WMFontEscapement=Custom",
                                "printing/Watermarks/WMFontEscapement/WMCustomAngle=45",
                                "printing/Watermarks/WMFont=Courier New", "printing/Watermarks/WMColor=Red"}),
            1);
  GObject* sample = Entry(3);
  ASSERT_NE(sample, nullptr);
  // Expected values follow from the tokens above: Dark is 64, BoldItalic 3, FirstPageOnly 1,
  // Custom 4 with its angle 45, and Red is 255, 0, 0.
  const struct {
    int32_t id;
    int16_t value;
  } look[] = {{attrid::kWatermarkShade, 64},   {attrid::kWatermarkStyle, 3},     {attrid::kWatermarkPages, 1},
              {attrid::kWatermarkAngleKind, 4}, {attrid::kWatermarkAngle, 45},   {attrid::kWatermarkRed, 255},
              {attrid::kWatermarkGreen, 0},     {attrid::kWatermarkBlue, 0},     {attrid::kWatermarkNumber, 3}};
  for (const auto& l : look) {
    EXPECT_EQ(Look(watermark_, l.id), l.value) << l.id;
    // The page choice is the current watermark's: the list's records hold none, and the entry gets none.
    EXPECT_EQ(Look(sample, l.id), l.id == attrid::kWatermarkPages ? -1 : l.value) << l.id;
  }
  // An equal attribute count shows that the import only overwrote what the entry already had and
  // added nothing to it.
  EXPECT_EQ(sample->GetCount(), Entry(2)->GetCount());
  EXPECT_EQ(FindKind<GStringAttribute>(watermark_, attrid::kWatermarkFont)->GetString(), "Courier New");
  EXPECT_EQ(FindKind<GStringAttribute>(sample, attrid::kWatermarkFont)->GetString(), "Courier New");
  // The other entries keep their look.
  EXPECT_EQ(Look(Entry(2), attrid::kWatermarkShade), 224);
  EXPECT_EQ(FindKind<GStringAttribute>(Entry(2), attrid::kWatermarkFont)->GetString(), "Arial");
  // What was set is in the change list.
  for (int32_t id : {attrid::kWatermarkShade, attrid::kWatermarkStyle, attrid::kWatermarkPages,
                     attrid::kWatermarkAngleKind, attrid::kWatermarkAngle, attrid::kWatermarkFont,
                     attrid::kWatermarkRed, attrid::kWatermarkGreen, attrid::kWatermarkBlue}) {
    EXPECT_NE(changes_.FindById(id), nullptr) << id;
  }
}

TEST_F(WatermarkTranslatorTest, ACustomAngleIsTakenFromOneTo360Degrees) {
  // 30 is the starting angle and no accepted case uses it, so finding it afterwards means nothing
  // was stored. Blanks around the number are allowed, other trailing text is not. The two large
  // values guard the range check against narrowing: in 16 bits 65581 becomes 45 (65581 - 65536),
  // which would look valid if it were cut down before being checked.
  const struct {
    const char* angle;
    int result;
    int16_t stored;
  } cases[] = {{"45", 1, 45},     {"360", 1, 360},   {" 7 ", 1, 7},     {" 7x", 0, 30},  {"7 degrees", 0, 30},
               {"0", 0, 30},      {"361", 0, 30},    {"-10", 0, 30},    {"65536", 0, 30}, {"65581", 0, 30},
               {"many", 0, 30},   {"", 0, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    watermark_->AddChild(new GValueAttribute(30, attrid::kWatermarkAngle));
    GWMFontEscapementTranslator translator(&library_);
    EXPECT_EQ(Import(translator, {"printing/Watermarks/WMFontEscapement=Custom",
                                  std::string("printing/Watermarks/WMFontEscapement/WMCustomAngle=") + c.angle}),
              c.result);
    // The kind isn't reset between cases, so after the first one this shows that a refused angle
    // doesn't take Custom back.
    EXPECT_EQ(Look(watermark_, attrid::kWatermarkAngleKind), 4);
    EXPECT_EQ(Look(watermark_, attrid::kWatermarkAngle), c.stored);
    // Takes out this case's angle attribute so that the next AddChild doesn't put a second one
    // with the same id beside it.
    if (GObject* old = watermark_->RemoveById(attrid::kWatermarkAngle)) DropObject(old);
  }
}

TEST_F(WatermarkTranslatorTest, TheDetailTokensStandForTheirValues) {
  GWMShadeLevelTranslator shade(&library_);
  GWMFontStyleTranslator style(&library_);
  GWMFirstPageOnlyTranslator pages(&library_);
  GWMFontEscapementTranslator angle(&library_);
  // Fixed numbers for the stored values, which the table-driven test below can't catch if a row's
  // code changes. Custom is left out because it needs an angle line as well.
  const struct {
    GWMValueTranslator* translator;
    const char* token;
    int16_t value;
  } cases[] = {
      {&shade, "Darkest", 0},          {&shade, "Dark", 64},          {&shade, "Medium", 128},
      {&shade, "VeryLight", 224},      {&shade, "Lightest", 255},     {&shade, "Lightest Color", 232},
      {&style, "Regular", 0},          {&style, "BoldItalic", 3},     {&style, "Underline", 4},
      {&style, "Strikeout", 8},        {&pages, "AllPages", 0},       {&pages, "FirstPageOnly", 1},
      {&pages, "NoPages", 2},          {&angle, "Horizontal", 0},     {&angle, "Diagonal", 1},
      {&angle, "Vertical", 2},         {&angle, "TopDiagonal", 3},
  };
  for (const auto& c : cases) {
    const std::string path = WideToNarrow(c.translator->Path());
    SCOPED_TRACE(path + "=" + c.token);
    EXPECT_EQ(Import(*c.translator, {path + "=" + c.token}), 1);
    // The current watermark starts without these attributes, so the first case of each translator
    // also shows that the attribute is created.
    EXPECT_EQ(Look(watermark_, c.translator->AttributeId()), c.value);
  }
  // A colour is spread over three attributes, so it doesn't fit the one-value table above. Cyan is
  // 0, 255, 255.
  GWMColorTranslator color(&library_);
  EXPECT_EQ(Import(color, {"printing/Watermarks/WMColor=Cyan"}), 1);
  EXPECT_EQ(Look(watermark_, attrid::kWatermarkRed), 0);
  EXPECT_EQ(Look(watermark_, attrid::kWatermarkGreen), 255);
  EXPECT_EQ(Look(watermark_, attrid::kWatermarkBlue), 255);
}

TEST_F(WatermarkTranslatorTest, TheDetailsMoveEachTokenBothWays) {
  GWMShadeLevelTranslator shade(&library_);
  GWMFontStyleTranslator style(&library_);
  GWMFirstPageOnlyTranslator pages(&library_);
  GWMFontEscapementTranslator angle(&library_);
  // Walks the translators' own rows, so a new row is covered without a change here. The round trip
  // also needs codes to be unique within a table: with two rows sharing a code, one of them would
  // export as the other's token.
  for (GWMValueTranslator* translator : std::initializer_list<GWMValueTranslator*>{&shade, &style, &pages, &angle}) {
    const std::string path = WideToNarrow(translator->Path());
    for (const GTokenRow& row : translator->Rows()) {
      const std::string token = WideToNarrow(row.token);
      SCOPED_TRACE(path + "=" + token);
      // The translator is compared too, because code 4 is also Underline in the style table.
      if (row.code == 4 && translator == &angle) continue;  // the custom angle has a test of its own
      EXPECT_EQ(Import(*translator, {path + "=" + token}), 1);
      EXPECT_EQ(Look(watermark_, translator->AttributeId()), row.code);
      std::map<std::string, std::string> features;
      EXPECT_EQ(Export(*translator, features, watermark_), 1);
      EXPECT_EQ(features[path], token);
    }
  }
  GWMFontTranslator font(&library_);
  // A font row keeps two texts: the import stores row.name, and the export must turn it back into
  // row.token.
  for (const GWMFontRow& row : GWMFontTranslator::Rows()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Import(font, {"printing/Watermarks/WMFont=" + WideToNarrow(row.token)}), 1);
    EXPECT_EQ(FindKind<GStringAttribute>(watermark_, attrid::kWatermarkFont)->GetString(), row.name);
    std::map<std::string, std::string> features;
    EXPECT_EQ(Export(font, features, watermark_), 1);
    EXPECT_EQ(features["printing/Watermarks/WMFont"], WideToNarrow(row.token));
  }
  GWMColorTranslator color(&library_);
  // Export has to find the token from all three components, so no two rows may share the same
  // triple.
  for (const GWMColorRow& row : GWMColorTranslator::Rows()) {
    const std::string token = WideToNarrow(row.token);
    SCOPED_TRACE(token);
    EXPECT_EQ(Import(color, {"printing/Watermarks/WMColor=" + token}), 1);
    EXPECT_EQ(Look(watermark_, attrid::kWatermarkRed), row.red);
    EXPECT_EQ(Look(watermark_, attrid::kWatermarkGreen), row.green);
    EXPECT_EQ(Look(watermark_, attrid::kWatermarkBlue), row.blue);
    std::map<std::string, std::string> features;
    EXPECT_EQ(Export(color, features, watermark_), 1);
    EXPECT_EQ(features["printing/Watermarks/WMColor"], token);
  }
}

TEST_F(WatermarkTranslatorTest, AMissingLookIsCreatedAndItsGreyMatchesNoColour) {
  // The model's current watermark has no look of its own.
  for (int32_t id : {attrid::kWatermarkShade, attrid::kWatermarkFont, attrid::kWatermarkRed, attrid::kWatermarkAngleKind})
    ASSERT_EQ(watermark_->FindById(id), nullptr) << id;
  GWatermarksTranslator translator(&library_, env_);
  ASSERT_EQ(Import(translator, {"printing/Watermarks=Draft"}), 1);
  const struct {
    int32_t id;
    int16_t value;
  } created[] = {{attrid::kWatermarkShade, 224}, {attrid::kWatermarkStyle, 0},   {attrid::kWatermarkPages, 0},
                 {attrid::kWatermarkAngleKind, 1}, {attrid::kWatermarkRed, 224}, {attrid::kWatermarkGreen, 224},
                 {attrid::kWatermarkBlue, 224},    {attrid::kWatermarkCharSet, 0}};
  // The import named only the watermark, so these values were filled in without a line for them.
  // Angle kind 1 is Diagonal, and the colour is the grey 224, 224, 224.
  for (const auto& c : created) EXPECT_EQ(Look(watermark_, c.id), c.value) << c.id;
  EXPECT_EQ(FindKind<GStringAttribute>(watermark_, attrid::kWatermarkFont)->GetString(), "Arial");
  // Nothing was read for them, so nothing entered the change list but the choice and, as the tree chose
  // no pages for the watermark it chose, every page.
  EXPECT_EQ(changes_.GetCount(), 3u);

  std::map<std::string, std::string> features;
  GWMColorTranslator color(&library_);
  // No colour row equals that grey, so the export gives 0 and writes no line instead of picking a
  // near colour.
  EXPECT_EQ(Export(color, features, watermark_), 0);
  EXPECT_TRUE(features.empty());
}

TEST_F(WatermarkTranslatorTest, NoWatermarkExportsOnlyItsChoice) {
  GWatermarksTranslator translator(&library_, env_);
  std::map<std::string, std::string> features;
  EXPECT_EQ(Export(translator, features), 1);
  // Comparing the whole map also proves that no detail line is written beside "None".
  EXPECT_EQ(features, (std::map<std::string, std::string>{{"printing/Watermarks", "None"}}));
}

TEST_F(WatermarkTranslatorTest, AChosenWatermarkExportsItsLookAndImportsBackTheSame) {
  // The lines stand in the key order of a std::map, and the comparisons with Lines(features)
  // depend on that order. The angle 300 lies within the allowed 1 to 360 but wouldn't fit in one
  // byte.
  const std::vector<std::string> lines = {"printing/Watermarks=Sample",
                                          "printing/Watermarks/WMColor=Cyan",
                                          "printing/Watermarks/WMFirstPageOnly=AllPages",
                                          "printing/Watermarks/WMFont=Times New Roman",
                                          "printing/Watermarks/WMFontEscapement=Custom",
                                          "printing/Watermarks/WMFontEscapement/WMCustomAngle=300",
                                          "printing/Watermarks/WMFontStyle=Italic",
                                          "printing/Watermarks/WMShadeLevel=MediumDark"};
  GWatermarksTranslator translator(&library_, env_);
  ASSERT_EQ(Import(translator, lines), 1);
  std::map<std::string, std::string> features;
  EXPECT_EQ(Export(translator, features), 1);
  EXPECT_EQ(Lines(features), lines);

  // Into fresh settings of the model.
  env_ = &Environment();
  ASSERT_EQ(env_->LoadDevMode({}), 1);
  GAttributeComposite* fresh = env_->GetOrCreateJobSettings();
  // The default list must exist before the import, which chooses "Sample" from it.
  env_->CreateDefaultWatermarks();
  // A new translator is needed because the first was built with the earlier env_.
  GWatermarksTranslator again(&library_, env_);
  // The target is passed explicitly, since settings_ still points to the first settings here.
  ASSERT_EQ(Import(again, Lines(features), fresh), 1);
  // Export is called without a holder below, so settings_ has to point to the fresh settings
  // first.
  settings_ = fresh;
  EXPECT_EQ(Export(again, features), 1);
  EXPECT_EQ(Lines(features), lines);
}

}  // namespace
