// Output and finishing translators over settings made from the model and our configuration-exchange
// library: the bins the installed accessory picks, duplex with its scaling, n-up under booklet, stapling,
// folding, the accessory and the punch unit, what each exports, and a round trip through the exchange.
#include <fstream>
#include <sstream>

#include "cfgxtree.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "evtenv.h"
#include "winnt40/cfgtrfin.h"
#include "winnt40/cfgxchg.h"

using namespace drvtest;

namespace {

constexpr int32_t kRoot = 0;  // a value directly in the job settings

// A value of the settings: {container, attribute, value}; container kRoot reads it from the job
// settings' own values.
struct Setting {
  int32_t container;
  int32_t attribute;
  int16_t value;
};

// The helpers work on settings_, which the base class provides together with env_. A test that
// needs a fresh tree points settings_ at it, and clears the pointer again before the tree's owner
// goes out of scope.
class FinishingTest : public JobSettingsTest {
 protected:
  void SetUp() override {
    JobSettingsTest::SetUp();
    AddFinishing(settings_);
  }

  // The finishing settings of a printer with finishing accessories, which this printer's model does not
  // carry: stapler choice and stapling, stitching, straight paper path, folding, page order.
  static void AddFinishing(GObject* settings) {
    // Needs the printing container. Only missing ids are added, so a value the model does carry
    // stays as it is and no id ends up twice in the container; the new ones start at 0.
    GObject* printing = settings->FindById(attrid::kPrinting);
    for (int32_t id : {attrid::kStapling, attrid::kStapleOption, attrid::kBookletMaker, attrid::kStraightPaperPath,
                       attrid::kFold, attrid::kPrintOrder}) {
      if (FindKind<GValueAttribute>(printing, id) == nullptr) printing->AddChild(new GValueAttribute(0, id));
    }
  }

  // Null where the holder has no value setting of that id. Get and Put turn this into a test
  // failure with both ids in the message, so a wrong table row is reported instead of crashing the
  // run.
  GValueAttribute* ValueOf(GObject* settings, int32_t container, int32_t attribute) {
    GObject* holder = container == kRoot ? settings : settings->FindById(container);
    return FindKind<GValueAttribute>(holder, attribute);
  }
  int16_t Get(int32_t container, int32_t attribute) {
    GValueAttribute* value = ValueOf(settings_, container, attribute);
    EXPECT_NE(value, nullptr) << container << "/" << attribute;
    return value != nullptr ? value->GetValue() : -999;
  }
  void Put(int32_t container, int32_t attribute, int16_t value) {
    if (GValueAttribute* found = ValueOf(settings_, container, attribute)) found->SetValue(value);
    else ADD_FAILURE() << container << "/" << attribute;
  }
  void SetAccessory(const std::string& part) {
    FindKind<GStringAttribute>(settings_->FindById(attrid::kPhysicalSettings), attrid::kOutputAccessory)->SetString(part);
  }
  std::string Accessory() {
    return FindKind<GStringAttribute>(settings_->FindById(attrid::kPhysicalSettings), attrid::kOutputAccessory)->GetString();
  }

  // Runs the factory's translator of a feature over the tree: its answer (-1 without a translator).
  int Import(const std::u16string& feature, const std::vector<std::string>& lines, GAttributeComposite* changes,
             void* help = nullptr) {
    tree_.Write(lines);
    // Each run has a library of its own, so a help attached for one import is not there in the
    // next. The help has to be attached before the translator runs, and settings_ has to be
    // prepared before the factory is asked, because the factory looks at it when it chooses the
    // translator.
    GConfigExchangeLibrary library(Wide(DRVUI_CFGXCHG_FILE));
    if (help != nullptr) library.AttachCallback(help, nullptr);
    EXPECT_EQ(library.StartConfig(kUIPrinter.c_str(), 0), 1);
    auto translator = CreateConfigTranslator(feature, settings_, &library, env_);
    const int result = translator != nullptr ? translator->ConfigToSettings(settings_, changes) : -1;
    library.EndConfig();
    return result;
  }
  // Exports a feature into an empty tree: the lines written, in order.
  std::vector<std::string> Export(const std::u16string& feature, int* result, void* help = nullptr) {
    tree_.Write({});
    GConfigExchangeLibrary library(Wide(DRVUI_CFGXCHG_FILE));
    if (help != nullptr) library.AttachCallback(help, nullptr);
    EXPECT_EQ(library.StartExport(kUIPrinter.c_str()), 1);
    auto translator = CreateConfigTranslator(feature, settings_, &library, env_);
    *result = translator != nullptr ? translator->SettingsToConfig(settings_) : -1;
    library.EndExport();
    return Lines();
  }
  std::vector<std::string> Lines() const {
    // Reads the file itself instead of asking the tree for its values: tests compare the order of
    // the lines and the quotes around a token, which a lookup by path would not show.
    std::vector<std::string> lines;
    std::ifstream in(tree_.File());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  ConfigTree tree_;
};

using namespace attrid;

// The bins show why the accessory is an input: Stacker becomes 15 with R7051, 4 with K4412 and 13
// with nothing installed, and MainBinFaceDown becomes 62 with R8165B and 60 without. The token
// alone does not fix the code, so the accessory has to be set before the import.
TEST_F(FinishingTest, ImportsFollowTheirRules) {
  // Some settings gate others. Duplex is refused when manual duplex and the duplex unit are both
  // 0, n-up is refused under booklet, and booklet in turn pulls four pages per sheet back to 1.
  // Straight paper path needs manual duplex, and the stapler choice needs the stacker setting.
  const struct {
    const char* name;
    std::u16string feature;
    // The config lines, a sub-feature below the path of its feature. Scaling is stored inverted:
    // QXAutoDuplexScaling=FALSE gives 1 in both symmetric margin settings, while Duplex=TRUE
    // without that line gives 0 for the duplex margins.
    std::vector<std::string> lines;
    std::string accessory;           // 365/316 before the import
    std::vector<Setting> before;     // settings set before the import
    // An answer of 0 does not mean that nothing changed: the stitching case sets kBookletMaker to
    // 1 and leaves the choice and the staple option at 0, yet answers 0.
    int result;
    std::vector<Setting> after;      // settings expected after it
  } cases[] = {
      {"stacker with R7051", u"OutputBin", {"printing/OutputBin=Stacker"}, "R7051", {}, 1,
       {{kPrinting, kOutputBin, 15}}},
      {"stacker with K4412", u"OutputBin", {"printing/OutputBin=Stacker"}, "K4412", {}, 1,
       {{kPrinting, kOutputBin, 4}}},
      {"stacker alone", u"OutputBin", {"printing/OutputBin=Stacker"}, "", {}, 1, {{kPrinting, kOutputBin, 13}}},
      {"stapled stacker with K4417", u"OutputBin", {"printing/OutputBin=Stacker-Stapled"}, "K4417", {}, 1,
       {{kPrinting, kOutputBin, 9}}},
      {"stapled stacker with K4413", u"OutputBin", {"printing/OutputBin=Stacker-Stapled"}, "K4413", {}, 1,
       {{kPrinting, kOutputBin, 3}}},
      {"face down without R8164B/R8165B", u"OutputBin", {"printing/OutputBin=MainBinFaceDown"}, "", {}, 1,
       {{kPrinting, kOutputBin, 60}}},
      {"face down with R8165B", u"OutputBin", {"printing/OutputBin=MainBinFaceDown"}, "R8165B", {}, 1,
       {{kPrinting, kOutputBin, 62}}},
      {"upper face up alone", u"OutputBin", {"printing/OutputBin=UpperBinFaceUp"}, "", {}, 1,
       {{kPrinting, kOutputBin, 65}}},
      {"bin in other case", u"OutputBin", {"printing/OutputBin=top"}, "", {{kPrinting, kOutputBin, 2}}, 0,
       {{kPrinting, kOutputBin, 2}}},
      {"duplex without an edge", u"Duplex", {"printing/Duplex=TRUE"}, "", {}, 1,
       {{kPrinting, kDuplex, 2}, {kPrinting, kPrintOrder, 1}, {kRoot, kSymmetricDuplexMargins, 0}}},
      {"duplex short edge, layout kept", u"Duplex",
       {"printing/Duplex=TRUE", "printing/Duplex/DuplexEdge=ShortEdge",
        "printing/Duplex/QXAutoDuplexScaling=FALSE"},
       "", {}, 1,
       {{kPrinting, kDuplex, 1}, {kRoot, kSymmetricDuplexMargins, 1}, {kRoot, kSymmetricMargins, 1}}},
      {"duplex without manual duplex or unit", u"Duplex", {"printing/Duplex=TRUE"}, "",
       {{kPhysicalSettings, kManualDuplex, 0}, {kPhysicalSettings, kDuplexUnit, 0}}, 0, {{kPrinting, kDuplex, 0}}},
      {"duplex off", u"Duplex", {"printing/Duplex=FALSE"}, "", {{kPrinting, kDuplex, 2}}, 1,
       {{kPrinting, kDuplex, 0}, {kPrinting, kPrintOrder, 0}}},
      {"scaling with duplex off keeps the layout", u"QXAutoDuplexScaling", {"printing/Duplex=FALSE"}, "", {}, 1,
       {{kRoot, kSymmetricDuplexMargins, 1}, {kRoot, kSymmetricMargins, 1}}},
      {"n-up", u"NUpChoice",
       {"printing/NUpChoice=FourUp", "printing/NUpChoice/NUpBordersChoice=PrintBorders",
        "printing/NUpChoice/NUpPageOrderChoice=DownThenLeft"},
       "", {}, 1, {{kPageLayout, kPagesPerSheet, 4}, {kPageLayout, kPageBorders, 1}, {kPageLayout, kPageOrder, 3}}},
      {"n-up under booklet", u"NUpChoice", {"printing/NUpChoice=FourUp"}, "", {{kPrinting, kBooklet, 1}}, 0,
       {{kPageLayout, kPagesPerSheet, 1}}},
      {"booklet forces one page per sheet", u"BookletPrintingChoice", {"printing/BookletPrintingChoice=LeftEdge"},
       "", {{kPageLayout, kPagesPerSheet, 4}}, 1, {{kPrinting, kBooklet, 1}, {kPageLayout, kPagesPerSheet, 1}}},
      {"folding without its blank", u"Folding", {"printing/Folding=TriFoldOutward"}, "", {}, 0,
       {{kPrinting, kFold, 0}, {kPhysicalSettings, kFinishingMode, 0}}},
      {"folding with its blank", u"Folding", {"printing/Folding=\"TriFoldOutward \""}, "", {}, 1,
       {{kPrinting, kFold, 2}, {kPhysicalSettings, kFinishingMode, 3}}},
      {"straight path with manual duplex", u"StraightPaperPath", {"printing/StraightPaperPath=ON"}, "", {}, 1,
       {{kPrinting, kStraightPaperPath, 1}}},
      {"straight path without manual duplex", u"StraightPaperPath", {"printing/StraightPaperPath=ON"}, "",
       {{kPhysicalSettings, kManualDuplex, 0}}, 0, {{kPrinting, kStraightPaperPath, 0}}},
      {"stapler choice without a stapler", u"StaplerChoice", {"printing/StaplerChoice=TRUE"}, "", {}, 0,
       {{kPrinting, kStapling, 0}}},
      {"stapler choice and stapling with K4417", u"StaplerChoice",
       {"printing/StaplerChoice=TRUE", "printing/StaplerChoice/Stapling=2parallel"}, "K4417",
       {{kPhysicalSettings, kStacker, 1}}, 1, {{kPrinting, kStapling, 1}, {kPrinting, kStapleOption, 9}}},
      {"stitching skips the choice", u"StaplerChoice",
       {"printing/StaplerChoice=TRUE", "printing/StaplerChoice/Stapling=Stitching"}, "",
       {{kPhysicalSettings, kStacker, 1}}, 0,
       {{kPrinting, kStapling, 0}, {kPrinting, kBookletMaker, 1}, {kPrinting, kStapleOption, 0}}},
      {"stapling without its feature takes the chosen stapler", u"Stapling", {"printing/Other=1"}, "",
       {{kPrinting, kStapling, 1}}, 1, {{kPrinting, kStapleOption, 1}}},
      {"punch unit none", u"QXPunchUnitType", {"physical/QXPunchUnitType=None"}, "",
       {{kPhysicalSettings, kPunchUnit, 1}}, 1, {{kPhysicalSettings, kPunchUnit, 0}}},
      {"post-insertion kit", u"QXPostInsertionKit", {"physical/QXPostInsertionKit=Q1234A"}, "", {}, 1,
       {{kPhysicalSettings, kPostInsertionKit, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own tree, because imports leave marks on settings other than the one
    // named, such as kPrintOrder after a duplex import. The finishing settings are added again
    // since SetUp gave them to another tree.
    settings_ = env_->CreateJobSettings();
    ASSERT_NE(settings_, nullptr);
    std::unique_ptr<GAttributeComposite> owned(settings_);
    AddFinishing(settings_);
    SetAccessory(c.accessory);
    for (const Setting& s : c.before) Put(s.container, s.attribute, s.value);
    GAttributeComposite changes(kExchangeChanges);
    EXPECT_EQ(Import(c.feature, c.lines, &changes), c.result);
    for (const Setting& s : c.after) EXPECT_EQ(Get(s.container, s.attribute), s.value) << s.attribute;
    // Every change entry carries the setting's new value.
    for (const Setting& s : c.after) {
      // An entry is checked where there is one; a setting that changed without an entry is no
      // failure here. The lookup goes by id alone, without the container.
      if (auto* entry = FindKind<GValueAttribute>(&changes, s.attribute)) {
        EXPECT_EQ(entry->GetValue(), s.value);
      }
    }
    settings_ = nullptr;
  }
}

TEST_F(FinishingTest, TheOutputBinAndDuplexLocksJoinTheLockList) {
  settings_->FindById(kSharedUIData)->AddChild(new GAttributeComposite(kAdminLocks));
  EXPECT_EQ(Import(u"OutputBin", {"printing/OutputBin=Left;lock=TRUE"}, nullptr), 1);
  // A lock alone makes a duplex import count.
  EXPECT_EQ(Import(u"Duplex", {"printing/Duplex=Sideways;lock=true"}, nullptr), 1);
  GObject* locks = settings_->FindById(kAdminLocks);
  // Both imports ran on the same settings_, so the second lock was added behind the first, and the
  // order checked below is that of the calls.
  ASSERT_EQ(locks->GetCount(), 2u);
  std::vector<int16_t> ids;
  // The iterator starts ahead of the first entry, so Next has to be called before Current.
  std::unique_ptr<GIterator> it = locks->CreateIterator();
  while (it && it->Next()) ids.push_back(static_cast<GValueAttribute*>(it->Current())->GetValue());
  EXPECT_EQ(ids, (std::vector<int16_t>{kOutputBin, kDuplex}));
}

// The media-name help of a test: notes what it is asked and answers as told.
struct HelpRecord {
  // Code and direction start at -1 because 0 is a real direction, that of an import; a help that
  // was never called shows up as -1.
  int32_t code = -1;
  int32_t direction = -1;
  bool fromTranslator = false;
  int16_t answer = 0;
};
// Global because the help is a bare function and has no other place for its record. It outlives a
// test, so the test that uses it resets it first.
HelpRecord gHelp;
int16_t RecordingHelp(GConfigCallbackRequest* request) {
  gHelp.code = request->code;
  gHelp.direction = request->direction;
  gHelp.fromTranslator = request->translator != nullptr;
  return gHelp.answer;
}

TEST_F(FinishingTest, TheOutputBinAsksTheHelpFirst) {
  // The cast drops the signature, so the compiler does not check that RecordingHelp matches what
  // the library calls: one request pointer in, an int16_t out.
  void* help = reinterpret_cast<void*>(&RecordingHelp);
  settings_->FindById(kSharedUIData)->AddChild(new GAttributeComposite(kAdminLocks));
  // An answer of the help stands for the table, and the lock still applies.
  gHelp = HelpRecord{};
  gHelp.answer = 1;
  EXPECT_EQ(Import(u"OutputBin", {"printing/OutputBin=Left;lock=TRUE"}, nullptr, help), 1);
  EXPECT_EQ(gHelp.code, kOutputBin);
  EXPECT_EQ(gHelp.direction, 0);
  EXPECT_TRUE(gHelp.fromTranslator);
  // The table would have given 2 for Left, as it does further down when the help answers 0, so the
  // 1 shows that the table was passed over.
  EXPECT_EQ(Get(kPrinting, kOutputBin), 1);
  EXPECT_EQ(settings_->FindById(kAdminLocks)->GetCount(), 1u);
  int result = 0;
  EXPECT_TRUE(Export(u"OutputBin", &result, help).empty());
  EXPECT_EQ(result, 1);
  EXPECT_EQ(gHelp.direction, 1);
  // Without an answer the table decides.
  gHelp.answer = 0;
  EXPECT_EQ(Import(u"OutputBin", {"printing/OutputBin=Left"}, nullptr, help), 1);
  EXPECT_EQ(Get(kPrinting, kOutputBin), 2);
  EXPECT_EQ(Export(u"OutputBin", &result, help), std::vector<std::string>{"factory/printing/OutputBin=Left"});
}

TEST_F(FinishingTest, TheAccessoryNamesTheStapler) {
  GAttributeComposite changes(kExchangeChanges);
  EXPECT_EQ(Import(u"AccessoryOutputBins", {"physical/AccessoryOutputBins=K4417"}, &changes), 1);
  EXPECT_EQ(Accessory(), "K4417");
  // K4417 brings two settings along with its name. None of the three is reported in the change
  // list, which stays empty.
  EXPECT_EQ(Get(kPhysicalSettings, kStacker), 1);
  EXPECT_EQ(Get(kPhysicalSettings, kFinisherStitching), 1);
  EXPECT_EQ(changes.GetCount(), 0u);
  EXPECT_EQ(Import(u"AccessoryOutputBins", {"physical/AccessoryOutputBins=NotInstalled"}, nullptr), 1);
  EXPECT_EQ(Accessory(), "");
  // Cleared by hand so that the next import can show that R7051 does not set it; otherwise a 1
  // left from K4417 could hide the difference.
  Put(kPhysicalSettings, kStacker, 0);
  EXPECT_EQ(Import(u"AccessoryOutputBins", {"physical/AccessoryOutputBins=R7051"}, nullptr), 1);
  EXPECT_EQ(Accessory(), "R7051");
  EXPECT_EQ(Get(kPhysicalSettings, kStacker), 0);
  // Without the feature nothing changes.
  EXPECT_EQ(Import(u"AccessoryOutputBins", {"physical/Other=1"}, nullptr), 0);
  EXPECT_EQ(Accessory(), "R7051");
}

TEST_F(FinishingTest, APunchUnitNamedByTextKeepsItsModel) {
  GObject* physical = settings_->FindById(kPhysicalSettings);
  // The translator goes by the kind of setting under this id. The numeric one cannot hold a model
  // name, so it is exchanged for a string; the removed object is out of the tree and must be
  // dropped here.
  GObject* old = physical->RemoveById(kPunchUnit);
  ASSERT_NE(old, nullptr);
  DropObject(old);
  physical->AddChild(new GStringAttribute("", kPunchUnit));
  EXPECT_EQ(Import(u"QXPunchUnitType", {"physical/QXPunchUnitType=PU-3000"}, nullptr), 1);
  EXPECT_EQ(FindKind<GStringAttribute>(physical, kPunchUnit)->GetString(), "PU-3000");
  int result = 0;
  EXPECT_EQ(Export(u"QXPunchUnitType", &result), std::vector<std::string>{"factory/physical/QXPunchUnitType=PU-3000"});
  EXPECT_EQ(Import(u"QXPunchUnitType", {"physical/QXPunchUnitType=None"}, nullptr), 1);
  EXPECT_EQ(FindKind<GStringAttribute>(physical, kPunchUnit)->GetString(), "");
  // An empty string is the absent unit. Import takes None and export writes none, so the text does
  // not come back in the same case.
  EXPECT_EQ(Export(u"QXPunchUnitType", &result), std::vector<std::string>{"factory/physical/QXPunchUnitType=none"});
}

TEST_F(FinishingTest, AnInstalledPunchUnitExportsTheModelTheAgentReported) {
  GObject* options = env_->GetPrinterSettings()->FindById(kInstalledOptions);
  ASSERT_NE(options, nullptr);
  // Names live in the printer settings, apart from the job settings: a list whose entries pair the
  // setting an option belongs to with its model name. Exports pick the entries whose
  // kOptionSetting is their own setting.
  auto* models = new GAttributeComposite(kOptionModels);
  // The punch unit is listed twice around the kit. Its export writes PU-2, so the later entry
  // wins, while the kit's export finds PI-1 between them. The first pair spells out its type so
  // that the braces after it can take it over.
  for (auto [setting, name] : {std::pair<int16_t, const char*>{kPunchUnit, "PU-1"}, {kPostInsertionKit, "PI-1"},
                               {kPunchUnit, "PU-2"}}) {
    auto* entry = new GAttributeComposite(0);
    entry->AddChild(new GValueAttribute(setting, kOptionSetting));
    entry->AddChild(new GStringAttribute(name, kOptionModel));
    models->AddChild(entry);
  }
  options->AddChild(models);
  Put(kPhysicalSettings, kPunchUnit, 1);
  int result = 0;
  EXPECT_EQ(Export(u"QXPunchUnitType", &result), std::vector<std::string>{"factory/physical/QXPunchUnitType=PU-2"});
  EXPECT_EQ(result, 1);
  Put(kPhysicalSettings, kPostInsertionKit, 1);
  EXPECT_EQ(Export(u"QXPostInsertionKit", &result), std::vector<std::string>{"factory/physical/QXPostInsertionKit=PI-1"});
}

TEST_F(FinishingTest, ExportsWriteTheFirstTokenOfACode) {
  // Export looks at the code and not at the accessory: bin 4 is written as Stacker even with the
  // accessory empty, where importing Stacker would give 13. Sub-features are written only where
  // they mean something: OneUp has no borders or order line, and duplex off has no edge line but
  // still its scaling.
  const struct {
    const char* name;
    std::u16string feature;
    std::string accessory;
    std::vector<Setting> values;
    std::vector<std::string> lines;
  } cases[] = {
      {"face-down bin", u"OutputBin", "", {{kPrinting, kOutputBin, 60}}, {"factory/printing/OutputBin=MainBinFaceDown"}},
      {"stacker", u"OutputBin", "", {{kPrinting, kOutputBin, 4}}, {"factory/printing/OutputBin=Stacker"}},
      {"long edge", u"Duplex", "", {{kPrinting, kDuplex, 2}, {kRoot, kSymmetricDuplexMargins, 0}},
       {"factory/printing/Duplex=TRUE", "factory/printing/Duplex/DuplexEdge=LongEdge",
        "factory/printing/Duplex/QXAutoDuplexScaling=TRUE"}},
      {"duplex off", u"Duplex", "", {{kPrinting, kDuplex, 0}, {kRoot, kSymmetricDuplexMargins, 1}},
       {"factory/printing/Duplex=FALSE", "factory/printing/Duplex/QXAutoDuplexScaling=FALSE"}},
      {"one up", u"NUpChoice", "", {{kPageLayout, kPagesPerSheet, 1}}, {"factory/printing/NUpChoice=OneUp"}},
      {"six up", u"NUpChoice", "", {{kPageLayout, kPagesPerSheet, 6}, {kPageLayout, kPageBorders, 1}},
       {"factory/printing/NUpChoice=SixUp", "factory/printing/NUpChoice/NUpBordersChoice=PrintBorders",
        "factory/printing/NUpChoice/NUpPageOrderChoice=RightThenDown"}},
      {"stapling of K4417", u"StaplerChoice", "", {{kPrinting, kStapling, 1}, {kPrinting, kStapleOption, 8}},
       {"factory/printing/StaplerChoice=TRUE", "factory/printing/StaplerChoice/Stapling=1parallel"}},
      {"stitching", u"Stapling", "", {{kPrinting, kStapleOption, 7}, {kPrinting, kBookletMaker, 1}},
       {"factory/printing/StaplerChoice=TRUE", "factory/printing/StaplerChoice/Stapling=Stitching"}},
      {"outward tri-fold", u"Folding", "", {{kPrinting, kFold, 2}}, {"factory/printing/Folding=\"TriFoldOutward \""}},
      {"no accessory", u"AccessoryOutputBins", "", {}, {"factory/physical/AccessoryOutputBins=NotInstalled"}},
      {"an accessory", u"AccessoryOutputBins", "R9330", {}, {"factory/physical/AccessoryOutputBins=R9330"}},
      {"no punch unit", u"QXPunchUnitType", "", {}, {"factory/physical/QXPunchUnitType=none"}},
      {"booklet", u"BookletPrintingChoice", "", {{kPrinting, kBooklet, 2}},
       {"factory/printing/BookletPrintingChoice=RightEdge"}},
      {"straight path", u"StraightPaperPath", "", {{kPrinting, kStraightPaperPath, 1}},
       {"factory/printing/StraightPaperPath=ON"}},
  };
  // The cases share one tree and nothing is reset between them except the accessory. kStapling is
  // still 1 from the K4417 case when stitching runs, so moving or removing a case can change what
  // a later one exports.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetAccessory(c.accessory);
    for (const Setting& s : c.values) Put(s.container, s.attribute, s.value);
    int result = 0;
    EXPECT_EQ(Export(c.feature, &result), c.lines);
    EXPECT_EQ(result, 1);
  }
  // A code without a row exports nothing.
  Put(kPrinting, kOutputBin, 99);
  int result = 0;
  EXPECT_TRUE(Export(u"OutputBin", &result).empty());
  EXPECT_EQ(result, 0);
}

TEST_F(FinishingTest, TheFactoryMakesEachFinishingTranslator) {
  const struct {
    std::u16string feature;
    bool made;
  } cases[] = {{u"OutputBin", true},       {u"AccessoryOutputBins", true}, {u"StaplerChoice", true},
               {u"Stapling", true},        {u"Duplex", true},              {u"QXAutoDuplexScaling", true},
               {u"NUpChoice", true},       {u"BookletPrintingChoice", true}, {u"StraightPaperPath", true},
               {u"Folding", true},         {u"QXPunchUnitType", true},     {u"QXPostInsertionKit", true},
               {u"outputbin", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(CreateConfigTranslator(c.feature, settings_, nullptr, nullptr) != nullptr, c.made);
  }
  EXPECT_NE(dynamic_cast<GStaplingTranslator*>(CreateConfigTranslator(u"Stapling", settings_, nullptr, nullptr).get()),
            nullptr);
  auto punch = CreateConfigTranslator(u"QXPostInsertionKit", settings_, nullptr, nullptr);
  // The punch unit and the post-insertion kit share one class and differ in the setting it holds.
  // The cast to a reference throws std::bad_cast if the factory made another type, so that cannot
  // go by unnoticed.
  EXPECT_EQ(dynamic_cast<GPunchUnitTypeTranslator&>(*punch).Setting(), kPostInsertionKit);
  // Finisher stapling where the printing settings carry it.
  settings_->FindById(kPrinting)->AddChild(new GValueAttribute(0, kFinisherStaple));
  auto finisher = CreateConfigTranslator(u"Stapling", settings_, nullptr, nullptr);
  EXPECT_NE(dynamic_cast<GTableTranslator*>(finisher.get()), nullptr);
  // The outward tri-fold's token keeps its blank.
  const GFinishingTable* folding = FindFinishingTable("GFoldingTranslator");
  ASSERT_NE(folding, nullptr);
  // Index 2 is the row's place in the table. The import cases show what the blank decides: without
  // it the answer is 0 and kFold stays 0; with it, in quotes, kFold becomes 2 and kFinishingMode
  // 3.
  EXPECT_EQ(std::u16string(folding->rows[2].token), u"TriFoldOutward ");
}

TEST_F(FinishingTest, ExportedFactoryDefaultsImportBackToTheSameValues) {
  // The values have to be able to live together. Booklet is 0 since printing a booklet would keep
  // n-up from importing, bin 9 is the stapled stacker of K4417, and staple option 8 is its
  // 1parallel.
  const std::vector<Setting> values = {
      {kPrinting, kOutputBin, 9},          {kPrinting, kDuplex, 1},           {kRoot, kSymmetricDuplexMargins, 1},
      {kPageLayout, kPagesPerSheet, 4},    {kPageLayout, kPageBorders, 1},    {kPageLayout, kPageOrder, 2},
      {kPrinting, kBooklet, 0},            {kPrinting, kStraightPaperPath, 1}, {kPrinting, kFold, 2},
      {kPrinting, kStapling, 1},           {kPrinting, kStapleOption, 8},     {kPhysicalSettings, kPunchUnit, 0},
      {kPhysicalSettings, kPostInsertionKit, 0},
  };
  SetAccessory("K4417");
  Put(kPhysicalSettings, kStacker, 1);
  for (const Setting& s : values) Put(s.container, s.attribute, s.value);
  // Each feature starts with the mark x. A line that still has it after the export was not
  // rewritten, which the loop below reports.
  tree_.Write({"factory/physical/AccessoryOutputBins=x", "factory/physical/QXPunchUnitType=x",
               "factory/physical/QXPostInsertionKit=x", "factory/printing/OutputBin=x", "factory/printing/Duplex=x",
               "factory/printing/NUpChoice=x", "factory/printing/BookletPrintingChoice=x",
               "factory/printing/StraightPaperPath=x", "factory/printing/Folding=x",
               "factory/printing/StaplerChoice=x"});
  {
    GConfigExchangeUI exchange(settings_, env_);
    ASSERT_EQ(exchange.ExportFactoryDefaults(kUIPrinter), 1);
  }
  // The exported subtrees become the configuration of a fresh printer.
  std::vector<std::string> lines;
  for (const std::string& line : Lines()) {
    EXPECT_EQ(line.find("=x"), std::string::npos) << line;
    // Cuts off the factory part through the first slash, so factory/printing/Duplex=TRUE becomes
    // printing/Duplex=TRUE, the path an import reads.
    lines.push_back(line.substr(line.find('/') + 1));
  }
  tree_.Write(lines);
  settings_ = env_->CreateJobSettings();
  std::unique_ptr<GAttributeComposite> fresh(settings_);
  AddFinishing(settings_);
  {
    GConfigExchangeUI exchange(settings_, env_);
    ASSERT_EQ(exchange.Import(kUIPrinter, 0), 1);
  }
  EXPECT_EQ(Accessory(), "K4417");
  // No line names kStacker: it follows from importing K4417. The stapler choice answers 0 without
  // it, so the accessory has to be imported before the stapling values can arrive.
  EXPECT_EQ(Get(kPhysicalSettings, kStacker), 1);
  for (const Setting& s : values) EXPECT_EQ(Get(s.container, s.attribute), s.value) << s.attribute;
  settings_ = nullptr;
}

}  // namespace
