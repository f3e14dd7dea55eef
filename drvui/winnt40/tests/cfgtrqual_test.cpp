// Translators of print quality, resolution, colour options, grey printing, the printer model and the
// numeric features, over settings made from the model and our configuration-exchange library.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "cfgxtree.h"
#include "core/assoc.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/coloropt.h"
#include "core/objstream.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "evtenv.h"
#include "winnt40/cfgtrpaper.h"
#include "winnt40/cfgtrqual.h"
#include "winnt40/cfgxchg.h"

using namespace drvtest;

namespace {

// Settings the model leaves out that these features carry, with their values in the tests.
struct Added {
  // The composite that gets the setting, found by its id in the job settings.
  int32_t container;
  int32_t id;
  // Starting values the cases count on: a refused dry time has to leave 4, a refused work space
  // 1000.
  int16_t value;
};
constexpr Added kAdded[] = {
    {attrid::kPrinting, attrid::kDryTime, 4},           {attrid::kPrinting, attrid::kGrayMethod, 0},
    {attrid::kPrinting, attrid::kTextAsBlack, 0},       {attrid::kPrinting, attrid::kPhotoPrintingMode, 0},
    {attrid::kPrintingDocument, attrid::kColorMode, 0}, {attrid::kPrintingDocument, attrid::kTrueTypeAsBitmaps, 0},
    {attrid::kPhysicalSettings, attrid::kPrinterMemory, 1000},
};

// Cases for quality, resolution, colour, grey, model and number features. Most make a translator
// through the factory, import a small tree with it and check three things together: the answer,
// the setting and the number of change entries. Each change list belongs to its case, and a null
// list is accepted. Cases about what happens after the single features, such as the resolution
// fix-up, run the whole exchange instead. Settings are reached through their container, and
// settings_ has to be fetched again after every renewal.
class QualityTranslatorTest : public JobSettingsTest {
 protected:
  // Supplied as a function so that it works on each set of job settings: cases that renew the
  // settings still find the added ones with their starting values.
  std::function<void(GAttributeComposite*)> JobSettingsAdjustment() override {
    return [](GAttributeComposite* settings) {
      for (const Added& added : kAdded) SetValue(settings->FindById(added.container), added.id, added.value);
    };
  }

  GValueAttribute* Setting(int32_t container, int32_t id) {
    return FindKind<GValueAttribute>(settings_->FindById(container), id);
  }
  // A missing setting is reported and gives -9999, so the test goes on without following a null
  // pointer.
  int16_t Get(int32_t container, int32_t id) {
    GValueAttribute* setting = Setting(container, id);
    EXPECT_NE(setting, nullptr) << container << "/" << id;
    return setting != nullptr ? setting->GetValue() : -9999;
  }
  // Also adds the setting when the container does not have it yet, which the adjustment above
  // relies on.
  void Set(int32_t container, int32_t id, int16_t value) { SetValue(settings_->FindById(container), id, value); }
  GObject* Printer() { return env_->GetPrinterSettings(); }

  // One translator's import of a tree: its answer and the change entries.
  int Import(GConfigTranslator& translator, const std::vector<std::string>& lines,
             GAttributeComposite* changes = nullptr) {
    // The tree is written first, then opened by the library. The session is closed before
    // returning, so the next import or export can start its own.
    tree_.Write(lines);
    EXPECT_EQ(library_.StartConfig(u"P", 0), 1);
    const int result = translator.ConfigToSettings(settings_, changes);
    library_.EndConfig();
    return result;
  }
  // One translator's export: its answer and the values it wrote (paths without "factory/").
  std::map<std::string, std::string> Export(GConfigTranslator& translator, int* result = nullptr) {
    // Emptied so that what is read afterwards was written by this one translator.
    tree_.Write({});
    EXPECT_EQ(library_.StartExport(u"P"), 1);
    const int answer = translator.SettingsToConfig(settings_);
    if (result != nullptr) *result = answer;
    // Ends the export before the tree is read back.
    library_.EndExport();
    std::map<std::string, std::string> values;
    // Cuts off the eight characters of the prefix: factory/printing/Copies becomes
    // printing/Copies.
    for (const auto& [path, value] : tree_.Read()) values[path.substr(std::string("factory/").size())] = value;
    return values;
  }
  // The class is chosen by the factory from the feature name, so these cases test that choice as
  // well.
  std::unique_ptr<GConfigTranslator> Make(const char16_t* feature) {
    return CreateConfigTranslator(feature, settings_, &library_, env_);
  }

  // The quality presets of the printer model: Best and Normal with their resolution composite, and the
  // custom preset in the settings.
  void AddPresets() {
    // One number serves as enhancement, render mode and TrueType setting, so a case can check all
    // three against a single value. With both resolutions and the resolution mode, a preset holds
    // six values.
    const auto preset = [](int32_t id, int16_t base, int16_t dpi) {
      auto* composite = new GAttributeComposite(id);
      auto* resolution = new GAttributeComposite(attrid::kPresetResolution);
      resolution->AddChild(new GValueAttribute(dpi, attrid::kPresetResolutionX));
      resolution->AddChild(new GValueAttribute(dpi, attrid::kPresetResolutionY));
      resolution->AddChild(new GValueAttribute(1, attrid::kPresetResolutionMode));
      composite->AddChild(resolution);
      composite->AddChild(new GValueAttribute(base, attrid::kPresetEnhancement));
      composite->AddChild(new GValueAttribute(base, attrid::kPresetRenderMode));
      composite->AddChild(new GValueAttribute(base, attrid::kPresetTrueTypeAsBitmaps));
      return composite;
    };
    Printer()->AddChild(preset(attrid::kBestQualityPreset, 3, 1200));
    Printer()->AddChild(preset(attrid::kNormalQualityPreset, 2, 600));
  }
  // While the settings have a quality choice, the quality feature is a plain table of values.
  // Taking the choice away makes the translator work through the presets, so the cases call this
  // before making it.
  void RemoveQualityChoice() {
    GObject* removed = settings_->FindById(attrid::kPrinting)->RemoveById(attrid::kPrintQuality);
    ASSERT_NE(removed, nullptr);
    // A removed object is no longer held by its container, so it is released here.
    DropObject(removed);
  }

  ConfigTree tree_;
  GConfigExchangeLibrary library_{Wide(DRVUI_CFGXCHG_FILE)};
};

// ---- print quality --------------------------------------------------------------------------------------

TEST_F(QualityTranslatorTest, TheQualityChoiceIsATableWithValueEntries) {
  // The stored values are no running index: Fast is -2 and Custom 99. The last row differs just by
  // case, is refused and leaves the 0 set before it.
  const struct {
    const char* token;
    int result;
    int16_t quality;
  } cases[] = {{"Fast", 1, -2}, {"FastNormal", 1, -1}, {"Best", 1, 1}, {"Custom", 1, 99}, {"best", 0, 0}};
  for (const auto& c : cases) {
    Set(attrid::kPrinting, attrid::kPrintQuality, 0);
    auto translator = Make(u"PrintQuality");
    GAttributeComposite changes(attrid::kExchangeChanges);
    EXPECT_EQ(Import(*translator, {std::string("printing/PrintQuality=") + c.token}, &changes), c.result) << c.token;
    EXPECT_EQ(Get(attrid::kPrinting, attrid::kPrintQuality), c.quality) << c.token;
    // The answer doubles as the expected count: one entry for an import that took effect, none for
    // a refused one.
    EXPECT_EQ(changes.GetCount(), static_cast<uint32_t>(c.result)) << c.token;
    if (c.result == 1) {
      EXPECT_EQ(Export(*translator)["printing/PrintQuality"], c.token);
    }
  }
}

// Fast has no preset to copy. The import still reads the text-as-black and TrueType features, and
// its answer 1 comes from them alone.
TEST_F(QualityTranslatorTest, FastInPresetModeChangesNothingButRunsTextAsBlackAndTrueTypeAsBitmap) {
  AddPresets();
  RemoveQualityChoice();
  // Kept from before the import, as the case asks for no change rather than for a certain value.
  const int16_t enhancement = Get(attrid::kPrinting, attrid::kResolutionEnhancement);
  const int16_t render = Get(attrid::kPrintingDocument, attrid::kRenderMode);
  auto translator = Make(u"PrintQuality");
  GAttributeComposite changes(attrid::kExchangeChanges);
  EXPECT_EQ(Import(*translator, {"printing/PrintQuality=Fast", "printing/TextAsBlack=TRUE",
                                 "printing/TTAsBitmapSetting=TTModeBitmap"},
                   &changes),
            1);
  EXPECT_EQ(Get(attrid::kPrinting, attrid::kResolutionEnhancement), enhancement);
  EXPECT_EQ(Get(attrid::kPrintingDocument, attrid::kRenderMode), render);
  EXPECT_EQ(Get(attrid::kPrinting, attrid::kTextAsBlack), 1);
  EXPECT_EQ(Get(attrid::kPrintingDocument, attrid::kTrueTypeAsBitmaps), 1);
  EXPECT_EQ(changes.GetCount(), 2u);
  // Without either of them Fast answers 0.
  Set(attrid::kPrinting, attrid::kTextAsBlack, 0);
  // The tree now has neither detail, so nothing is changed and the answer is 0.
  EXPECT_EQ(Import(*translator, {"printing/PrintQuality=Fast"}), 0);
  EXPECT_EQ(Get(attrid::kPrinting, attrid::kTextAsBlack), 0);
}

// Import copies a preset into the settings, and export goes the other way by comparing the
// settings with the presets. No quality name is stored anywhere.
TEST_F(QualityTranslatorTest, BestAndNormalCopyTheirPresetAndExportBack) {
  AddPresets();
  RemoveQualityChoice();
  auto translator = Make(u"PrintQuality");
  const struct {
    const char* token;
    int16_t value;
    int16_t dpi;
  } cases[] = {{"Best", 3, 1200}, {"Normal", 2, 600}};
  for (const auto& c : cases) {
    // A new list per row; the six entries of the first row would otherwise hide whether the second
    // one made its own.
    GAttributeComposite changes(attrid::kExchangeChanges);
    EXPECT_EQ(Import(*translator, {std::string("printing/PrintQuality=") + c.token}, &changes), 1);
    EXPECT_EQ(Get(attrid::kPrinting, attrid::kResolutionEnhancement), c.value);
    EXPECT_EQ(Get(attrid::kPrintingDocument, attrid::kRenderMode), c.value);
    EXPECT_EQ(Get(attrid::kPrintingDocument, attrid::kTrueTypeAsBitmaps), c.value);
    GObject* resolution = settings_->FindById(attrid::kPrinting)->FindById(attrid::kResolution);
    EXPECT_EQ(FindKind<GValueAttribute>(resolution, attrid::kResolutionX)->GetValue(), c.dpi);
    EXPECT_EQ(FindKind<GValueAttribute>(resolution, attrid::kResolutionY)->GetValue(), c.dpi);
    // Six targets of the presets exist in the settings: each has its change entry.
    EXPECT_EQ(changes.GetCount(), 6u) << c.token;
    EXPECT_EQ(Export(*translator)["printing/PrintQuality"], c.token);
  }
  // One differing value is enough: 7 is neither the 3 of Best nor the 2 of Normal, so no preset
  // fits and the answer is Custom.
  Set(attrid::kPrintingDocument, attrid::kRenderMode, 7);
  EXPECT_EQ(Export(*translator)["printing/PrintQuality"], "Custom");
}

// No presets are added here. With nothing to compare against, the export falls back on Best and
// still answers 1.
TEST_F(QualityTranslatorTest, APrinterWithoutTheBestPresetExportsBest) {
  RemoveQualityChoice();
  auto translator = Make(u"PrintQuality");
  int result = 0;
  EXPECT_EQ(Export(*translator, &result)["printing/PrintQuality"], "Best");
  EXPECT_EQ(result, 1);
}

// The preset carries a screen angle in both rounds, but it is copied just when the preset's screen
// flag is 1.
TEST_F(QualityTranslatorTest, ScreenValuesFollowThePresetOnlyWithItsScreenFlag) {
  AddPresets();
  RemoveQualityChoice();
  Set(attrid::kPrintingDocument, attrid::kScreenAngle, 0);
  GObject* best = Printer()->FindById(attrid::kBestQualityPreset);
  best->AddChild(new GValueAttribute(45, attrid::kPresetScreenAngle));
  auto translator = Make(u"PrintQuality");
  // The order matters: the angle is not reset between rounds, so a round with flag 1 first would
  // leave 45 for the round that expects 0.
  for (int16_t flag : {0, 1}) {
    SetValue(best, attrid::kPresetScreenFlag, flag);
    EXPECT_EQ(Import(*translator, {"printing/PrintQuality=Best"}), 1);
    EXPECT_EQ(Get(attrid::kPrintingDocument, attrid::kScreenAngle), flag == 0 ? 0 : 45);
  }
}

// ---- the fix-up after a printing import -----------------------------------------------------------------

TEST_F(QualityTranslatorTest, APrintingImportSetsTheResolutionFromQualityPaperAndFirstPage) {
  // What the rows say: on Plain the three lower qualities give 300 and Best gives 600, while a
  // different first page lifts Normal and FastNormal to 600. On photo media Normal already gives
  // 600, but FastNormal on PhotoPaper stays at 300. The photo mode is 1 just for the branded
  // glossy papers, not for PhotoPaper or MattePhoto.
  const struct {
    const char* quality;
    const char* media;
    int16_t differentFirst;
    int16_t dpi;
    int16_t photoMode;
  } cases[] = {
      {"Normal", "Plain", 0, 300, 0},        {"Fast", "Plain", 0, 300, 0},         {"FastNormal", "Plain", 0, 300, 0},
      {"Best", "Plain", 0, 600, 0},          {"Normal", "Plain", 1, 600, 0},       {"FastNormal", "Plain", 1, 600, 0},
      {"FastNormal", "PhotoPaper", 0, 300, 0}, {"Normal", "PhotoPaper", 0, 600, 0},
      {"Normal", "GlossyPhoto1", 0, 600, 1},
      {"Best", "GlossyPhoto4", 0, 600, 1},   {"Normal", "MattePhoto", 0, 600, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.quality) + " " + c.media);
    // Each row starts from newly made settings, and the pointer is fetched again because the
    // earlier settings are replaced.
    env_->RenewJobSettings();
    settings_ = env_->GetOrCreateJobSettings();
    FindKind<GStringAttribute>(settings_, attrid::kMediaType)->SetString(c.media);
    // Set before the import, as the fix-up reads the media type and first page from the settings
    // and just the quality comes from the tree.
    Set(attrid::kPrintingDocument, attrid::kDifferentFirstPage, c.differentFirst);
    tree_.Write({"physical/Unknown=1", std::string("printing/PrintQuality=") + c.quality});
    GConfigExchangeUI exchange(settings_, env_);
    EXPECT_EQ(exchange.Import(kUIPrinter, 0), 1);
    GObject* resolution = settings_->FindById(attrid::kPrinting)->FindById(attrid::kResolution);
    EXPECT_EQ(FindKind<GValueAttribute>(resolution, attrid::kResolutionX)->GetValue(), c.dpi);
    EXPECT_EQ(FindKind<GValueAttribute>(resolution, attrid::kResolutionY)->GetValue(), c.dpi);
    EXPECT_EQ(Get(attrid::kPrinting, attrid::kPhotoPrintingMode), c.photoMode);
    // The fix-up's changes are part of the administrator's Quick Set.
    EXPECT_NE(FindKind<GValueAttribute>(exchange.Changes(), attrid::kResolutionX), nullptr);
  }
}

// The photo paper check works on names, so they have to agree in three places: the check itself,
// the model's media names and the keys of the media table.
TEST_F(QualityTranslatorTest, ThePhotoPapersAreMediaTypesOfTheModel) {
  GObject* names = Printer()->FindById(attrid::kMediaTypeNames);
  ASSERT_NE(names, nullptr);
  std::set<std::string> modelNames;
  std::unique_ptr<GIterator> it = names->CreateIterator();
  while (it && it->Next()) {
    auto* association = dynamic_cast<MPersistentAssociation*>(it->Current());
    // The media name is the value of the association; an entry without a text value is skipped.
    if (auto* text = association != nullptr ? dynamic_cast<GStringAttribute*>(association->GetValue()) : nullptr)
      modelNames.insert(text->GetString());
  }
  // The branded photo papers are media types of the model and keys of the media table; other media are
  // not photo papers.
  const std::span<const GMediaRow> rows = GMediaTypeTranslator::Rows();
  for (const char* key : {"GlossyPhoto1", "GlossyPhoto2", "GlossyPhoto3", "GlossyPhoto4", "SemiGlossPhoto"}) {
    EXPECT_TRUE(IsBrandedPhotoMedia(key)) << key;
    EXPECT_EQ(modelNames.count(key), 1u) << key;
    // Turned into a string so that the texts are compared, as key is a plain char pointer.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const GMediaRow& row) {
      return std::string(row.key) == key;
    })) << key;
  }
  for (const char* key : {"Plain", "MattePhoto", "MatteLabels", ""}) EXPECT_FALSE(IsBrandedPhotoMedia(key)) << key;
}

// The fix-up depends on a change: an unknown quality changes nothing, so the resolution stays at
// 600, where Normal on plain paper would have made it 300. The exchange as a whole still answers
// 1.
TEST_F(QualityTranslatorTest, AnImportThatChangedNothingLeavesTheResolution) {
  tree_.Write({"physical/Unknown=1", "printing/PrintQuality=Unknown"});
  GConfigExchangeUI exchange(settings_, env_);
  EXPECT_EQ(exchange.Import(kUIPrinter, 0), 1);
  GObject* resolution = settings_->FindById(attrid::kPrinting)->FindById(attrid::kResolution);
  EXPECT_EQ(FindKind<GValueAttribute>(resolution, attrid::kResolutionX)->GetValue(), 600);
}

// With no quality choice, a printing import that changed something copies the current settings
// into the custom preset, so that the preset matches what the user now has.
TEST_F(QualityTranslatorTest, WithoutAQualityChoiceThePrintingImportKeepsTheCustomPreset) {
  RemoveQualityChoice();
  auto* custom = new GAttributeComposite(attrid::kCustomQualityPreset);
  // The -1 marks values not yet filled in; after the import each has to hold the setting's own
  // value.
  for (int32_t id : {attrid::kPresetTextAsBlack, attrid::kPresetRenderMode, attrid::kPresetResolutionX})
    custom->AddChild(new GValueAttribute(-1, id));
  // The settings hold the preset from here on; the pointer is kept to read it after the import.
  settings_->AddChild(custom);
  // Differs from the -1 in the preset and from the 0 of the added settings, so a 1 in the preset
  // can just come from here.
  Set(attrid::kPrintingDocument, attrid::kTextAsBlack, 1);
  // A feature unrelated to quality is enough to have the preset updated.
  tree_.Write({"physical/Unknown=1", "printing/Orientation=Landscape"});
  GConfigExchangeUI exchange(settings_, env_);
  EXPECT_EQ(exchange.Import(kUIPrinter, 0), 1);
  EXPECT_EQ(FindKind<GValueAttribute>(custom, attrid::kPresetTextAsBlack)->GetValue(), 1);
  EXPECT_EQ(FindKind<GValueAttribute>(custom, attrid::kPresetRenderMode)->GetValue(),
            Get(attrid::kPrintingDocument, attrid::kRenderMode));
  EXPECT_EQ(FindKind<GValueAttribute>(custom, attrid::kPresetResolutionX)->GetValue(), 600);
  EXPECT_NE(FindKind<GValueAttribute>(exchange.Changes(), attrid::kPresetTextAsBlack), nullptr);
}

// ---- resolution -----------------------------------------------------------------------------------------

TEST_F(QualityTranslatorTest, ResolutionTokensGiveTheirResolutionAndMode) {
  // Resolution and mode belong together: FASTRES_1200 and PRORES_1200_180 both give 1200 and
  // differ just in mode 2 or 1. The longer PRORES token is not kept and leaves as PRORES_1200. The
  // refused 600DPI leaves the starting 600 and mode 1, which export as 600dpi.
  const struct {
    const char* token;
    int result;
    int16_t dpi;
    int16_t mode;
    const char* exported;
  } cases[] = {{"300dpi", 1, 300, 1, "300dpi"},           {"600dpi", 1, 600, 1, "600dpi"},
               {"FASTRES_1200", 1, 1200, 2, "FASTRES_1200"}, {"PRORES_1200_180", 1, 1200, 1, "PRORES_1200"},
               {"600DPI", 0, 600, 1, "600dpi"}};
  auto translator = Make(u"Resolution");
  for (const auto& c : cases) {
    GObject* resolution = settings_->FindById(attrid::kPrinting)->FindById(attrid::kResolution);
    // All rows share one set of settings, so resolution and mode are put back for each.
    for (int32_t id : {attrid::kResolutionX, attrid::kResolutionY}) SetValue(resolution, id, 600);
    SetValue(resolution, attrid::kResolutionMode, 1);
    GAttributeComposite changes(attrid::kExchangeChanges);
    EXPECT_EQ(Import(*translator, {std::string("printing/Resolution=") + c.token}, &changes), c.result) << c.token;
    EXPECT_EQ(FindKind<GValueAttribute>(resolution, attrid::kResolutionX)->GetValue(), c.dpi) << c.token;
    EXPECT_EQ(FindKind<GValueAttribute>(resolution, attrid::kResolutionY)->GetValue(), c.dpi) << c.token;
    EXPECT_EQ(FindKind<GValueAttribute>(resolution, attrid::kResolutionMode)->GetValue(), c.mode) << c.token;
    // This translator makes no change entry, not even when it succeeds.
    EXPECT_EQ(changes.GetCount(), 0u);
    EXPECT_EQ(Export(*translator)["printing/Resolution"], c.exported) << c.token;
  }
}

// ---- colour options -------------------------------------------------------------------------------------

const std::vector<std::string> kManualLines = {
    "printing/QXChromalis=Manual",
    "printing/QXChromalis/QXChromalis_Text_Halftone=Smooth",
    "printing/QXChromalis/QXChromalis_Text_NeutralGrays=4-Color",
    "printing/QXChromalis/QXChromalis_Graphics_Halftone=Detail",
    "printing/QXChromalis/QXChromalis_Graphics_NeutralGrays=BlackOnly",
    "printing/QXChromalis/QXChromalis_Photo_Halftone=Smooth",
    "printing/QXChromalis/QXChromalis_Photo_NeutralGrays=BlackOnly",
    "printing/QXChromalis/QXChromalis_ColorOptions_EdgeControl=Light",
    "printing/QXChromalis/QXChromalis_ColorOptions_RGBColor=Device",
    "printing/QXChromalis/QXChromalis_Text_SRGBColor=Device",
    "printing/QXChromalis/QXChromalis_Graphics_SRGBColor=Vivid",
    "printing/QXChromalis/QXChromalis_Photo_SRGBColor=Default-sRGB",
};

// Gives the code of one option, named by kind (text, graphics, photo or global) and aspect. A
// missing attribute is reported and gives 0, as the null test comes before the call.
uint16_t Option(GObject* document, int kind, int aspect) {
  auto* options = dynamic_cast<GChromalisAttribute*>(document->FindById(attrid::kColorOptions));
  uint16_t code = 0;
  EXPECT_TRUE(options != nullptr && options->GetOption(kind, aspect, code));
  return code;
}

// Manual is stored as colour mode 6, and each sub-feature sets one code in a single options
// attribute.
TEST_F(QualityTranslatorTest, ManualColourOptionsOfTheVersion2ClassTakeTheirSubFeatures) {
  auto translator = Make(u"QXChromalis");
  GAttributeComposite changes(attrid::kExchangeChanges);
  EXPECT_EQ(Import(*translator, kManualLines, &changes), 1);
  EXPECT_EQ(Get(attrid::kPrintingDocument, attrid::kColorMode), 6);
  GObject* document = settings_->FindById(attrid::kPrintingDocument);
  // The rows match the manual lines: aspect 0 holds the neutral greys, 1 the halftone, 2 the edge
  // control and 3 the sRGB colour. A code depends on the kind as well as the token: Smooth is 42
  // for text but 62 for photos.
  const struct {
    int kind;
    int aspect;
    uint16_t code;
  } options[] = {{kTextKind, 1, 42},     {kTextKind, 0, 71},  {kGraphicsKind, 1, 51}, {kGraphicsKind, 0, 80},
                 {kPhotoKind, 1, 62},    {kPhotoKind, 0, 90}, {kGlobalKind, 2, 94},   {kTextKind, 3, 102},
                 {kGraphicsKind, 3, 104}, {kPhotoKind, 3, 106}};
  for (const auto& o : options) EXPECT_EQ(Option(document, o.kind, o.aspect), o.code) << o.kind << "," << o.aspect;
  // Entries: the options and the mode.
  EXPECT_EQ(changes.GetCount(), 2u);
  // The export gives every sub-feature back, and no RGB colour, which this class does not keep.
  auto exported = Export(*translator);
  for (const std::string& line : kManualLines) {
    const std::string path = line.substr(0, line.find('='));
    // The second search is needed because the sRGB names contain RGBColor as well; just the line
    // with the plain RGB colour is left out.
    if (path.find("RGBColor") != std::string::npos && path.find("SRGB") == std::string::npos) {
      EXPECT_EQ(exported.count(path), 0u);
    } else {
      EXPECT_EQ(exported[path], line.substr(line.find('=') + 1)) << path;
    }
  }
}

// The same lines on the other options class: it keeps one global RGB colour in place of an sRGB
// colour per kind, and the lines it has no place for do not stop the import.
TEST_F(QualityTranslatorTest, TheEnhancedClassTakesTheRgbColourAndExportsNoSrgbColours) {
  GObject* document = settings_->FindById(attrid::kPrintingDocument);
  // The old attribute is taken out and released first, so that one attribute has this id.
  DropObject(document->RemoveById(attrid::kColorOptions));
  // Neutral grey and halftone for text, graphics and photo, then edge control and RGB colour. The
  // import has to move the halftone of text from 41 to 42 and the RGB colour from 98 to 99.
  document->AddChild(new GChromalisEnhancedAttribute(attrid::kColorOptions, 70, 41, 80, 51, 91, 61, 95, 98));
  auto translator = Make(u"QXChromalis");
  EXPECT_EQ(Import(*translator, kManualLines), 1);
  EXPECT_EQ(Option(document, kGlobalKind, 3), 99);
  EXPECT_EQ(Option(document, kTextKind, 1), 42);
  auto exported = Export(*translator);
  EXPECT_EQ(exported["printing/QXChromalis/QXChromalis_ColorOptions_RGBColor"], "Device");
  EXPECT_EQ(exported.count("printing/QXChromalis/QXChromalis_Text_SRGBColor"), 0u);
  EXPECT_EQ(exported["printing/QXChromalis/QXChromalis_ColorOptions_EdgeControl"], "Light");
}

// In all three cases nothing may be half done: the answer is 0, the mode stays 0, no entry is
// made, and the export says Automatic.
TEST_F(QualityTranslatorTest, AutomaticADefaultManualAndAnIncompleteManualAreNotImported) {
  // The printer's default options are those the manual lines give.
  auto* defaults = new GChromalisEnhancedAttributeVer2(attrid::kDefaultColorOptions, 71, 42, 102, 80, 51, 104, 90,
                                                       62, 106, 94);
  // The last row takes the first seven manual lines and so ends right before the edge control.
  // Reordering those lines would change what this row leaves out. The optional colour lines come
  // after it.
  const struct {
    std::vector<std::string> lines;
    bool withDefault;
  } cases[] = {
      {{"printing/QXChromalis=Automatic"}, false},
      {kManualLines, true},
      {{kManualLines.begin(), kManualLines.begin() + 7}, false},  // no edge control (nor the optional ones)
  };
  auto translator = Make(u"QXChromalis");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.size());
    // A copy goes to the printer and the original stays with the test, which releases it at the
    // end.
    if (c.withDefault) Printer()->AddChild(defaults->DeepCopy());
    Set(attrid::kPrintingDocument, attrid::kColorMode, 0);
    GAttributeComposite changes(attrid::kExchangeChanges);
    EXPECT_EQ(Import(*translator, c.lines, &changes), 0);
    EXPECT_EQ(Get(attrid::kPrintingDocument, attrid::kColorMode), 0);
    EXPECT_EQ(changes.GetCount(), 0u);
    EXPECT_EQ(Export(*translator)["printing/QXChromalis"], "Automatic");
  }
  DropObject(defaults);
}

// ---- print colour as grey ---------------------------------------------------------------------------------

TEST_F(QualityTranslatorTest, PrintColourAsGreyTakesItsOptionsWhenOnAndTheAdministratorsLock) {
  settings_->FindById(attrid::kSharedUIData)->AddChild(new GAttributeComposite(attrid::kAdminLocks));
  auto translator = Make(u"PrintColorAsGray");
  EXPECT_EQ(Import(*translator, {"printing/PrintColorAsGray=TRUE;lock=TRUE",
                                 "printing/PrintColorAsGray[TRUE]/PrintColorAsGrayOptions=BlackOnly"}),
            1);
  EXPECT_EQ(Get(attrid::kPrintingDocument, attrid::kPrintColorAsGray), 1);
  EXPECT_EQ(Get(attrid::kPrinting, attrid::kGrayMethod), 1);
  // Entries of the lock list have the id 0 and carry the id of the locked setting as their value.
  auto* lock = FindKind<GValueAttribute>(settings_->FindById(attrid::kAdminLocks), 0);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->GetValue(), attrid::kPrintColorAsGray);
  auto on = Export(*translator);
  EXPECT_EQ(on["printing/PrintColorAsGray"], "Enable");
  EXPECT_EQ(on["printing/PrintColorAsGray[TRUE]/PrintColorAsGrayOptions"], "BlackOnly");
  // Off: the options stay.
  EXPECT_EQ(Import(*translator, {"printing/PrintColorAsGray=Disable",
                                 "printing/PrintColorAsGray[TRUE]/PrintColorAsGrayOptions=HighQuality"}),
            1);
  EXPECT_EQ(Get(attrid::kPrintingDocument, attrid::kPrintColorAsGray), 0);
  // HighQuality was in the tree, but the feature is off, so the earlier BlackOnly (1) stays.
  EXPECT_EQ(Get(attrid::kPrinting, attrid::kGrayMethod), 1);
  EXPECT_EQ(Export(*translator)["printing/PrintColorAsGray"], "Disable");
  EXPECT_EQ(Import(*translator, {"printing/PrintColorAsGray=enable"}), 0);
}

// ---- printer model ------------------------------------------------------------------------------------

TEST_F(QualityTranslatorTest, EveryModelOfTheBundleTableIsAModelOfThePrinter) {
  GObject* variants = Printer()->FindById(attrid::kVariants);
  ASSERT_NE(variants, nullptr);
  ASSERT_EQ(BundleRows().size(), 3u);
  EXPECT_EQ(variants->GetCount(), BundleRows().size());
  for (const GBundleRow& row : BundleRows()) {
    EXPECT_EQ(NarrowToWide(row.name), row.token);
    bool found = false;
    for (uint32_t i = 0; i < variants->GetCount(); ++i) {
      // The variants are composites that all use the same ids, so each is reached by position and
      // its name read from inside.
      auto* name = FindKind<GStringAttribute>(static_cast<GAttributeComposite*>(variants)->ChildAt(i),
                                              attrid::kVariantName);
      found = found || (name != nullptr && name->GetString() == row.name);
    }
    EXPECT_TRUE(found) << row.name;
  }
}

TEST_F(QualityTranslatorTest, ThePhysicalImportSelectsTheModelFirstAndTheExportNamesIt) {
  // The rows share one set of settings, and their order counts: the last token fails by case and
  // leaves model 8001, which the row before it chose.
  const struct {
    const char* token;
    int16_t model;
    int16_t memory;
    int16_t duplexUnit;
  } cases[] = {{"QX Trevan 5150dtn", 8003, 160, 1}, {"QX Trevan 5150dt", 8002, 96, 1},
               {"QX Trevan 5150", 8001, 96, 0},    {"qx trevan 5150dt", 8001, 96, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    // Memory is imported after the model: it takes the model's memory as the old value.
    tree_.Write({std::string("physical/Bundles=") + c.token, "physical/Memory=608", "printing/Unknown=1"});
    {
      // The exchange ends with this block, before the translator below exports through the
      // fixture's own library.
      GConfigExchangeUI exchange(settings_, env_);
      EXPECT_EQ(exchange.Import(kUIPrinter, 0), 1);
    }
    EXPECT_EQ(Get(attrid::kPhysicalSettings, attrid::kPrinterModel), c.model);
    EXPECT_EQ(Get(attrid::kPhysicalSettings, attrid::kDuplexUnit), c.duplexUnit);
    // The tree's 608 wins over the memory that the model brings, so the model has to be applied
    // first.
    EXPECT_EQ(Get(attrid::kPhysicalSettings, attrid::kMemorySize), 608);
    GBundlesTranslator translator(&library_, env_);
    // The refused token exports the name of the model still in place, not the token.
    EXPECT_EQ(Export(translator)["physical/Bundles"], c.model == 8001 ? "QX Trevan 5150" : c.token);
  }
  // The model's own entries keep their values.
  GObject* variants = Printer()->FindById(attrid::kVariants);
  // The third variant, the one with 160 MB. The imports wrote 608 to the job settings, and the
  // variant must not have changed with them.
  auto* last = static_cast<GAttributeComposite*>(variants)->ChildAt(2);
  EXPECT_EQ(FindKind<GValueAttribute>(last->FindById(attrid::kJobSettings), attrid::kMemorySize)->GetValue(), 160);
}

// ---- numbers --------------------------------------------------------------------------------------------

TEST_F(QualityTranslatorTest, NumbersOutsideTheirBoundsOrRangeChangeNothing) {
  // The limits themselves are accepted: 25 and 400 for the scale, 999 for copies. 65537 cut to 16
  // bits would be 1, a valid number of copies, so it has to be refused before it is narrowed. Dry
  // times are stored as levels, not seconds: 15 gives 7.
  const struct {
    const char16_t* feature;
    const char* path;
    int32_t container;
    int32_t id;
    const char* token;
    int result;
    int16_t value;
  } cases[] = {
      {u"ScaleChoice", "printing/ScaleChoice", attrid::kPrinting, attrid::kScale, "24", 0, 100},
      {u"ScaleChoice", "printing/ScaleChoice", attrid::kPrinting, attrid::kScale, "401", 0, 100},
      {u"ScaleChoice", "printing/ScaleChoice", attrid::kPrinting, attrid::kScale, "25", 1, 25},
      {u"ScaleChoice", "printing/ScaleChoice", attrid::kPrinting, attrid::kScale, "400", 1, 400},
      {u"Copies", "printing/Copies", attrid::kPrintingDocument, attrid::kCopies, "0", 0, 1},
      {u"Copies", "printing/Copies", attrid::kPrintingDocument, attrid::kCopies, "12", 1, 12},
      {u"Copies", "printing/Copies", attrid::kPrintingDocument, attrid::kCopies, "999", 1, 999},
      {u"Copies", "printing/Copies", attrid::kPrintingDocument, attrid::kCopies, "1000", 0, 1},  // range 1-999
      {u"Copies", "printing/Copies", attrid::kPrintingDocument, attrid::kCopies, "65537", 0, 1},  // not 16 bits
      {u"Copies", "printing/Copies", attrid::kPrintingDocument, attrid::kCopies, "two", 0, 1},
      {u"DriverWorkSpaceSetting", "physical/DriverWorkSpaceSetting", attrid::kPhysicalSettings,
       attrid::kPrinterMemory, "2500", 1, 2500},
      {u"DriverWorkSpaceSetting", "physical/DriverWorkSpaceSetting", attrid::kPhysicalSettings,
       attrid::kPrinterMemory, "0", 0, 1000},
      {u"DryTime", "printing/DryTime", attrid::kPrinting, attrid::kDryTime, "0", 0, 4},
      {u"DryTime", "printing/DryTime", attrid::kPrinting, attrid::kDryTime, "7", 0, 4},
      {u"DryTime", "printing/DryTime", attrid::kPrinting, attrid::kDryTime, "15", 1, 7},
      {u"DryTime", "printing/DryTime", attrid::kPrinting, attrid::kDryTime, "-5", 1, 3},
      {u"DryTime", "printing/DryTime", attrid::kPrinting, attrid::kDryTime, "30", 1, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + "=" + c.token);
    // New settings for each row, so the value of a refused row is the starting one and not that of
    // an earlier row.
    env_->RenewJobSettings();
    settings_ = env_->GetOrCreateJobSettings();
    auto translator = Make(c.feature);
    ASSERT_NE(translator, nullptr);
    GAttributeComposite changes(attrid::kExchangeChanges);
    EXPECT_EQ(Import(*translator, {std::string(c.path) + "=" + c.token}, &changes), c.result);
    EXPECT_EQ(Get(c.container, c.id), c.value);
    // A refused number leaves no entry. For copies this matters, as the value 1 alone would look
    // the same as an import of 1.
    EXPECT_EQ(changes.GetCount(), static_cast<uint32_t>(c.result));
    if (c.result == 1) {
      EXPECT_EQ(Export(*translator)[c.path], c.token);
    }
  }
}

// The levels lie five seconds apart around level 4: -15 gives 4 - 3 = 1 and 30 gives 4 + 6 = 10.
// Seconds of 0, between two steps or beyond the ends have no level and are refused.
TEST_F(QualityTranslatorTest, TheDryTimeSecondsImportTheirLevel) {
  auto translator = Make(u"DryTime");
  const struct {
    const char* seconds;
    int result;
    int16_t level;  // the level afterwards, from 4
  } cases[] = {{"-15", 1, 1}, {"-10", 1, 2}, {"-5", 1, 3}, {"5", 1, 5},  {"10", 1, 6}, {"15", 1, 7},
               {"20", 1, 8},  {"25", 1, 9},  {"30", 1, 10}, {"0", 0, 4}, {"7", 0, 4},  {"35", 0, 4}};
  for (const auto& c : cases) {
    // Back to 4, so each result is that of its own row.
    Set(attrid::kPrinting, attrid::kDryTime, 4);
    EXPECT_EQ(Import(*translator, {std::string("printing/DryTime=") + c.seconds}), c.result) << c.seconds;
    EXPECT_EQ(Get(attrid::kPrinting, attrid::kDryTime), c.level) << c.seconds;
  }
}

// Goes through the table itself, so a new row is covered at once; the case before it pins the
// pairs as literals.
TEST_F(QualityTranslatorTest, EveryDryTimeGoesToItsLevelAndBack) {
  auto translator = Make(u"DryTime");
  for (const GDryTimeRow& row : DryTimeRows()) {
    const std::string seconds = std::to_string(row.seconds);
    Set(attrid::kPrinting, attrid::kDryTime, 4);
    EXPECT_EQ(Import(*translator, {"printing/DryTime=" + seconds}), 1) << seconds;
    EXPECT_EQ(Get(attrid::kPrinting, attrid::kDryTime), row.level) << seconds;
    EXPECT_EQ(Export(*translator)["printing/DryTime"], seconds);
  }
}

// Level 4 and a level outside the table such as 11 both export 0. As 0 is refused on import, such
// an export leaves the dry time alone when it is read back.
TEST_F(QualityTranslatorTest, TheDryTimeLevelExportsItsSecondsAndOtherLevelsZero) {
  auto translator = Make(u"DryTime");
  const struct {
    int16_t level;
    const char* seconds;
  } cases[] = {{1, "-15"}, {2, "-10"}, {3, "-5"}, {4, "0"}, {5, "5"}, {8, "20"}, {10, "30"}, {11, "0"}};
  for (const auto& c : cases) {
    Set(attrid::kPrinting, attrid::kDryTime, c.level);
    EXPECT_EQ(Export(*translator)["printing/DryTime"], c.seconds) << c.level;
  }
}

TEST_F(QualityTranslatorTest, MemoryMovesTheWorkSpaceByHalfTheChangeClampedAtItsRange) {
  // The work space's range in the printer settings: none, an ordinary one, or one stored with its ends
  // the wrong way round (a constructed range would put them in order), which bounds nothing.
  enum class Range { None, Ordinary, Inverted };
  // The work space counts in hundreds: 1100 is 11, and half the change in megabytes is added. From
  // 96 to 128 that is 11 + 16, so 2700. 65632 cut to 16 bits would be 96, the present memory, and
  // has to be refused for its size.
  const struct {
    const char* memory;
    Range range;
    int result;
    int16_t memoryAfter;
    int16_t workSpace;
  } cases[] = {
      {"128", Range::None, 1, 128, 2700},      // +32 MB with 1100: (11 + 16) x 100
      {"64", Range::None, 1, 64, 0},           // -32 MB: (11 - 16) x 100 held at 0
      {"64", Range::Ordinary, 1, 64, 500},     // ... at the range's minimum
      {"64", Range::Inverted, 1, 64, 0},       // ... at 0 as without a range
      {"128", Range::Inverted, 1, 128, 2700},  // ... and unbounded above
      {"96", Range::None, 1, 96, 1100},
      {"0", Range::None, 0, 96, 1100},
      {"65632", Range::None, 0, 96, 1100},  // not 16 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.memory);
    SCOPED_TRACE(static_cast<int>(c.range));
    // Each row starts from 96 MB and a work space of 1100, on which the expected numbers are
    // worked out.
    env_->RenewJobSettings();
    settings_ = env_->GetOrCreateJobSettings();
    if (c.range != Range::None) {
      GObject* installed = Printer()->FindById(attrid::kInstalledOptions);
      // The range already there is removed first, so that the new one is the one found under this
      // id.
      DropObject(installed->RemoveById(attrid::kPrinterMemory));
      // Minimum 500, maximum 30000, step 100, value 1000. With it, the -500 worked out for 64 MB
      // is raised to 500.
      const GRangeAttribute ordinary(500, 30000, 100, 1000, attrid::kPrinterMemory);
      if (c.range == Range::Ordinary) {
        installed->AddChild(new GRangeAttribute(ordinary));
      } else {
        // The stored form ends in minimum, maximum, step and value (two bytes each) and the closing byte:
        // swap the two ends there.
        std::vector<uint8_t> stored = StoreToBytes(&ordinary, kBinaryKind);
        // Four numbers of two bytes and the closing byte make nine, the least that the swap below
        // reaches back over.
        ASSERT_GE(stored.size(), 9u);
        // Swaps the two bytes of the minimum with the two of the maximum; the order inside each
        // number stays as it was.
        std::swap_ranges(stored.end() - 9, stored.end() - 7, stored.end() - 7);
        GCountedPtr restored = RestoreFromBytes(stored, kBinaryKind);
        ASSERT_TRUE(restored);
        // Points into the object that restored holds, so the settings get a copy of their own.
        const auto* inverted = restored.As<GRangeAttribute>();
        ASSERT_NE(inverted, nullptr);
        // Makes sure the restored range really is the wrong way round; put in order, it would test
        // the ordinary case again.
        ASSERT_EQ(inverted->GetMin(), 30000);
        ASSERT_EQ(inverted->GetMax(), 500);
        installed->AddChild(new GRangeAttribute(*inverted));
      }
    }
    // The starting numbers of the calculation. If the model's defaults change, the test stops here
    // and not at a puzzling result.
    ASSERT_EQ(Get(attrid::kPhysicalSettings, attrid::kMemorySize), 96);
    ASSERT_EQ(Get(attrid::kPhysicalSettings, attrid::kDriverWorkSpace), 1100);
    auto translator = Make(u"Memory");
    GAttributeComposite changes(attrid::kExchangeChanges);
    EXPECT_EQ(Import(*translator, {std::string("physical/Memory=") + c.memory}, &changes), c.result);
    EXPECT_EQ(Get(attrid::kPhysicalSettings, attrid::kMemorySize), c.memoryAfter);
    EXPECT_EQ(Get(attrid::kPhysicalSettings, attrid::kDriverWorkSpace), c.workSpace);
    // Memory and work space each get an entry, even for 96, where neither number changes.
    EXPECT_EQ(changes.GetCount(), c.result == 1 ? 2u : 0u);
    EXPECT_EQ(Export(*translator)["physical/Memory"], std::to_string(c.memoryAfter));
  }
}

// ---- a round trip through the factory subtrees -----------------------------------------------------------

TEST_F(QualityTranslatorTest, ExportedFactoryDefaultsImportIntoFreshSettingsAsTheyWere) {
  // Settings away from the model's defaults.
  Set(attrid::kPhysicalSettings, attrid::kPrinterModel, 8002);
  // Not the 96 MB that model 8002 brings, so the value returns just if memory is imported after
  // the model.
  Set(attrid::kPhysicalSettings, attrid::kMemorySize, 224);
  Set(attrid::kPhysicalSettings, attrid::kPrinterMemory, 2400);
  Set(attrid::kPrinting, attrid::kPrintQuality, 1);
  // The grey method is read back just while this is on, so both are set.
  Set(attrid::kPrintingDocument, attrid::kPrintColorAsGray, 1);
  Set(attrid::kPrinting, attrid::kGrayMethod, 1);
  Set(attrid::kPrintingDocument, attrid::kCopies, 3);
  Set(attrid::kPrinting, attrid::kScale, 150);
  Set(attrid::kPrinting, attrid::kDryTime, 9);
  // Manual colour: in automatic mode the options would not be written, and the changed codes would
  // be lost.
  Set(attrid::kPrintingDocument, attrid::kColorMode, 6);
  GObject* document = settings_->FindById(attrid::kPrintingDocument);
  auto* options = dynamic_cast<GChromalisAttribute*>(document->FindById(attrid::kColorOptions));
  ASSERT_NE(options, nullptr);
  // The options have to differ from the printer's default ones, as a manual choice equal to them
  // is not imported.
  const struct {
    int kind;
    int aspect;
    uint16_t code;
  } changed[] = {{kTextKind, 1, 42}, {kPhotoKind, 0, 90}, {kGlobalKind, 2, 96}, {kGraphicsKind, 3, 105}};
  for (const auto& c : changed) ASSERT_TRUE(options->SetOption(c.kind, c.aspect, c.code));

  // The values in the tree do not matter, just the names: they tell the export which features to
  // write. The printer model is not named here but is exported along with the physical features.
  const std::vector<std::string> features = {
      "physical/Memory", "physical/DriverWorkSpaceSetting", "printing/PrintQuality", "printing/Resolution",
      "printing/QXChromalis", "printing/PrintColorAsGray", "printing/Copies", "printing/ScaleChoice",
      "printing/DryTime"};
  std::vector<std::string> lines;
  for (const std::string& feature : features) lines.push_back("factory/" + feature + "=x");
  tree_.Write(lines);
  {
    // The exchange is closed before the tree is read.
    GConfigExchangeUI exchange(settings_, env_);
    EXPECT_EQ(exchange.ExportFactoryDefaults(kUIPrinter), 1);
  }
  // The exported tree becomes the configuration of the fresh settings.
  lines.clear();
  // The exported paths lose their prefix and so become the lines of an ordinary configuration
  // tree.
  for (const auto& [path, value] : tree_.Read())
    lines.push_back(path.substr(std::string("factory/").size()) + "=" + value);
  EXPECT_EQ(tree_.Read()["factory/physical/Bundles"], "QX Trevan 5150dt");
  // The graphics code 105 set above; the Vivid of the manual lines is 104.
  EXPECT_EQ(tree_.Read()["factory/printing/QXChromalis/QXChromalis_Graphics_SRGBColor"], "Device");
  // Copied before the renewal, which replaces the settings being compared.
  GCountedPtr before(settings_->DeepCopy());
  env_->RenewJobSettings();
  settings_ = env_->GetOrCreateJobSettings();
  tree_.Write(lines);
  {
    GConfigExchangeUI exchange(settings_, env_);
    EXPECT_EQ(exchange.Import(kUIPrinter, 0), 1);
  }
  // The resolution is not in this list: the printing import works it out again from quality, media
  // type and first page.
  const struct {
    int32_t container;
    int32_t id;
  } values[] = {{attrid::kPhysicalSettings, attrid::kPrinterModel},  {attrid::kPhysicalSettings, attrid::kMemorySize},
                {attrid::kPhysicalSettings, attrid::kPrinterMemory}, {attrid::kPrinting, attrid::kPrintQuality},
                {attrid::kPrintingDocument, attrid::kPrintColorAsGray}, {attrid::kPrinting, attrid::kGrayMethod},
                {attrid::kPrintingDocument, attrid::kCopies},          {attrid::kPrinting, attrid::kScale},
                {attrid::kPrinting, attrid::kDryTime},                 {attrid::kPrintingDocument, attrid::kColorMode}};
  for (const auto& v : values) {
    // Looked up in the same container on both sides, so that like is compared with like.
    auto* was = FindKind<GValueAttribute>(before->FindById(v.container), v.id);
    ASSERT_NE(was, nullptr) << v.id;
    EXPECT_EQ(Get(v.container, v.id), was->GetValue()) << v.id;
  }
  const auto optionsOf = [](GObject* settings) {
    GObject* document = settings->FindById(attrid::kPrintingDocument);
    return dynamic_cast<GChromalisAttribute*>(document->FindById(attrid::kColorOptions));
  };
  GChromalisAttribute* now = optionsOf(settings_);
  GChromalisAttribute* was = optionsOf(before.Get());
  // Stops before the call through either pointer if one of the options has another class or is
  // missing.
  ASSERT_TRUE(now != nullptr && was != nullptr);
  // Compares the attributes as a whole, so options left at their defaults must come back too, not
  // just the four changed ones.
  EXPECT_TRUE(now->Equals(was));
}

}  // namespace
