// The configuration exchange over our cfgxchg32 and trees of the tests' own: imports, exports, the
// printer-name forms and staleness, the outcome stamps and the media-name help.
#include "cfgxtree.h"
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "core/assoc.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "evtenv.h"
#include "winnt40/cfgxchg.h"
#include "winplat/registry.h"

using namespace drvtest;

namespace {

// 2004-07-15 10:30 UTC.
constexpr int64_t kJuly15 = 1089887400000;

class ConfigExchangeTest : public JobSettingsTest {
 protected:

  void TearDown() override {
    winplat::control::UseRealClock();
    EventTest::TearDown();
  }
  int16_t Value(int32_t container, int32_t id) {
    return FindKind<GValueAttribute>(settings_->FindById(container), id)->GetValue();
  }

  ConfigTree tree_;
};

TEST_F(ConfigExchangeTest, AnImportThatChangesSettingsStampsTheDateAndKeepsTheAdminQuickSet) {
  winplat::control::SetClock(kJuly15);
  tree_.Write({"physical/DuplexUnit=Installed", "physical/Unknown=1", "printing/Orientation=Landscape"});
  {
    GConfigExchangeUI exchange(settings_, env_);
    ASSERT_TRUE(exchange.Library().IsAvailable());
    EXPECT_EQ(exchange.Import(kUIPrinter, 0), 1);
    EXPECT_TRUE(exchange.PhysicalChanged());
    EXPECT_TRUE(exchange.PrintingChanged());
  }
  EXPECT_EQ(Value(attrid::kPhysicalSettings, attrid::kDuplexUnit), 1);
  EXPECT_EQ(Value(attrid::kPrinting, attrid::kOrientation), 90);
  EXPECT_EQ(PrinterData(u"RVXLastUpdate"), u"07/ 15/ 2004");
  EXPECT_EQ(PrinterData(u"LastUpdateType"), u"Admin");
  // The changes are the administrator's Quick Set.
  GCountedPtr saved = GetOSFactory()->LoadObject(env_, u"RVXQuickset", 0);
  ASSERT_NE(saved.Get(), nullptr);
  EXPECT_EQ(saved->GetId(), attrid::kExchangeChanges);
  EXPECT_NE(FindKind<GValueAttribute>(saved.Get(), attrid::kDuplexUnit), nullptr);
  EXPECT_NE(FindKind<GValueAttribute>(saved.Get(), attrid::kOrientation), nullptr);
}

TEST_F(ConfigExchangeTest, AnImportThatChangedNothingStampsError) {
  tree_.Write({"physical/Unknown=1", "printing/Orientation=Sideways"});
  GConfigExchangeUI exchange(settings_, env_);
  EXPECT_EQ(exchange.Import(kUIPrinter, 0), 1);
  EXPECT_EQ(PrinterData(u"RVXLastUpdate"), u"ERROR");
  EXPECT_EQ(PrinterData(u"LastUpdateType"), u"<none>");
}

// The features an import did not take are told, each with why, in the order read: one no translator
// has, one whose value the translator does not take, a tray the printer has not (automatic selection
// stands in); the features taken are not.
TEST_F(ConfigExchangeTest, TheFeaturesAnImportDidNotTakeAreToldWithWhy) {
  tree_.Write({"physical/DuplexUnit=Installed", "physical/Unknown=1", "printing/Orientation=Sideways",
               "printing/Copies=1000", "printing/Copies/Below=1", "printing/InputBin=Tray9",
               "printing/PaperSize=A4"});
  GConfigExchangeUI exchange(settings_, env_);
  EXPECT_EQ(exchange.Import(kUIPrinter, 0), 1);
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"physical/Unknown", u"unknown"},
      {u"printing/Orientation", u"value"},
      {u"printing/Copies", u"value"},
      {u"printing/InputBin", u"stand-in"}};
  EXPECT_EQ(exchange.NotTaken(), expected);
  EXPECT_EQ(PrinterData(u"RVXNotTaken"),
            u"physical/Unknown=unknown\nprinting/Orientation=value\nprinting/Copies=value\nprinting/InputBin=stand-in\n");
  // A tree that it takes whole: the value is empty (it reads as none), the last import's list gone.
  tree_.Write({"physical/DuplexUnit=Installed", "printing/Orientation=Landscape", "printing/InputBin=PrinterSelect"});
  GConfigExchangeUI again(settings_, env_);
  EXPECT_EQ(again.Import(kUIPrinter, 0), 1);
  EXPECT_TRUE(again.NotTaken().empty());
  EXPECT_EQ(PrinterData(u"RVXNotTaken"), u"<none>");
}

// The features whose values the translators read are told, each once in path order: a line below a
// feature that its translator does not read (a name it has not, an edge of two sides that are off) is
// not among them, nor a factory line. A line below a feature taken that was read and whose value was not
// taken is told as not taken.
TEST_F(ConfigExchangeTest, TheFeaturesAnImportReadAreTold) {
  tree_.Write({"physical/DuplexUnit=Installed", "physical/DuplexUnit/Extra=1", "printing/Watermarks=Sample",
               "printing/Watermarks/WMBogus=1", "printing/Watermarks/WMColor=Plaid", "printing/Duplex=FALSE",
               "printing/Duplex/DuplexEdge=ShortEdge", "factory/printing/Copies=2"});
  GConfigExchangeUI exchange(settings_, env_);
  EXPECT_EQ(exchange.Import(kUIPrinter, 0), 1);
  const std::vector<std::pair<std::u16string, std::u16string>> notTaken = {{u"printing/Watermarks/WMColor", u"value"}};
  EXPECT_EQ(exchange.NotTaken(), notTaken);
  const std::u16string read = PrinterData(u"RVXRead");
  EXPECT_EQ(exchange.ReadText(), read);
  for (const char16_t* path : {u"physical/DuplexUnit\n", u"printing/Watermarks\n", u"printing/Duplex\n"})
    EXPECT_NE(read.find(path), std::u16string::npos);
  for (const char16_t* path : {u"/Extra", u"WMBogus", u"DuplexEdge", u"factory/"}) EXPECT_EQ(read.find(path), std::u16string::npos);
}

// The tree's lines as the library read them are kept for whoever names the lines not taken: each by its
// number (the byte-order mark and CR LF not part of a line), the features with their paths (a tab
// within one kept), a second line of a feature with the first's number, lines that are no feature;
// comments, blank lines and the library's own entries not at all.
TEST_F(ConfigExchangeTest, TheTreesLinesAreKeptAsTheLibraryReadThem) {
  tree_.Write({"\xEF\xBB\xBF# a comment", "", "  physical/DuplexUnit = Installed \r", "not a feature line",
               "printing/Copies=2;lock=TRUE", "!refuse=Nothing", "printing/Copies=3", "=orphan",
               "printing/Odd\tName=1"});
  GConfigExchangeUI exchange(settings_, env_);
  EXPECT_EQ(exchange.Import(kUIPrinter, 0), 1);
  EXPECT_EQ(PrinterData(u"RVXLines"),
            u"3\tfeature\t19\tphysical/DuplexUnitphysical/DuplexUnit = Installed\n"
            u"4\tno feature\t0\tnot a feature line\n"
            u"5\tfeature\t15\tprinting/Copiesprinting/Copies=2;lock=TRUE\n"
            u"7\tagain 5\t15\tprinting/Copiesprinting/Copies=3\n"
            u"8\tno feature\t0\t=orphan\n"
            u"9\tfeature\t17\tprinting/Odd\tNameprinting/Odd\tName=1\n");
}

TEST_F(ConfigExchangeTest, AFailedPhysicalImportSkipsThePrintingImportAndWritesNothing) {
  const std::vector<std::vector<std::string>> trees = {
      {"printing/Orientation=Landscape"},                                        // no physical list
      {"!refuse=RVXEnumFeatures", "physical/DuplexUnit=Installed", "printing/Orientation=Landscape"},
      {"!refuse=RVXStartConfig", "physical/DuplexUnit=Installed", "printing/Orientation=Landscape"}};
  for (const auto& lines : trees) {
    tree_.Write(lines);
    GConfigExchangeUI exchange(settings_, env_);
    EXPECT_EQ(exchange.Import(kUIPrinter, 0), 0) << lines[0];
    EXPECT_EQ(Value(attrid::kPrinting, attrid::kOrientation), 0) << lines[0];
    EXPECT_EQ(PrinterData(u"RVXLastUpdate"), u"<none>") << lines[0];
  }
}

TEST_F(ConfigExchangeTest, ALibraryWithoutOneEntryIsNotAvailable) {
  tree_.Write({"physical/DuplexUnit=Installed"});
  GConfigExchangeUI exchange(settings_, env_, Wide(DRVUI_CFGXCHG_PARTIAL_FILE));
  EXPECT_FALSE(exchange.Library().IsAvailable());
  EXPECT_TRUE(exchange.Library().IsBound());
  EXPECT_EQ(exchange.Import(kUIPrinter, 0), 0);
  EXPECT_EQ(PrinterData(u"RVXLastUpdate"), u"ERROR");
  EXPECT_EQ(Value(attrid::kPhysicalSettings, attrid::kDuplexUnit), 0);
  EXPECT_EQ(exchange.ExportFactoryDefaults(kUIPrinter), 0);
}

TEST_F(ConfigExchangeTest, TheLibraryIsRegisteredWithAQuotedPath) {
  GConfigExchangeUI exchange(settings_, env_);
  const auto programs = winplat::control::ProgramsStarted();
  ASSERT_FALSE(programs.empty());
  EXPECT_NE(programs.back().commandLine.find("regsvr32 /s \""), std::string::npos);
  EXPECT_NE(programs.back().commandLine.find("cfgxchg32.dll\""), std::string::npos);
}

TEST_F(ConfigExchangeTest, AStalePrinterIsNotImported) {
  GetOSFactory()->SetPrinterDataString(env_, u"Stale", u"TRUE");
  tree_.Write({"physical/DuplexUnit=Installed"});
  GConfigExchangeUI exchange(settings_, env_);
  EXPECT_EQ(exchange.Import(kUIPrinter, 0), 0);
  EXPECT_EQ(PrinterData(u"RVXLastUpdate"), u"ERROR");
  EXPECT_EQ(Value(attrid::kPhysicalSettings, attrid::kDuplexUnit), 0);
}

TEST_F(ConfigExchangeTest, APrinterWithAServerIsCheckedUnderItsPlainNameThenTheCommaForm) {
  GConfigExchangeUI exchange(settings_, env_);
  exchange.SetPrinterName(u"\\\\srv\\" + kUIPrinter + u",extra");
  EXPECT_EQ(exchange.FullName(), u"\\\\srv\\" + kUIPrinter);
  EXPECT_EQ(exchange.PlainName(), kUIPrinter);
  EXPECT_EQ(exchange.CommaName(), u",,srv," + kUIPrinter);
  EXPECT_EQ(exchange.LibraryPrinterName(), u",,srv," + kUIPrinter);
  // The plain name's key exists: the library gets the plain name.
  tree_.Write({"physical/DuplexUnit=Installed", "printing/Orientation=Portrait"});
  EXPECT_EQ(exchange.Import(u"\\\\srv\\" + kUIPrinter, 0), 1);
  EXPECT_EQ(exchange.LibraryPrinterName(), kUIPrinter);

  // Only the comma form's key exists: the full name.
  const std::u16string key = u"System\\CurrentControlSet\\Control\\Print\\Printers\\,,srv,Other\\PrinterDriverData";
  HKEY created = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, 0, nullptr, &created, nullptr), 0);
  RegCloseKey(created);
  GConfigExchangeUI other(settings_, env_);
  EXPECT_EQ(other.Import(u"\\\\srv\\Other", 0), 1);
  EXPECT_EQ(other.LibraryPrinterName(), u"\\\\srv\\Other");
  // Neither: stale.
  GConfigExchangeUI missing(settings_, env_);
  EXPECT_EQ(missing.Import(u"\\\\srv\\Missing", 0), 0);
}

TEST_F(ConfigExchangeTest, FactoryDefaultsGoToBothFactorySubtrees) {
  FindKind<GValueAttribute>(settings_->FindById(attrid::kPhysicalSettings), attrid::kDuplexUnit)->SetValue(1);
  tree_.Write({"factory/physical/DuplexUnit=x", "factory/printing/Orientation=x", "factory/printing/Unknown=x"});
  {
    GConfigExchangeUI exchange(settings_, env_);
    EXPECT_EQ(exchange.ExportFactoryDefaults(kUIPrinter), 1);
  }
  auto features = tree_.Read();
  EXPECT_EQ(features["factory/physical/duplexunit"], "Installed");
  EXPECT_EQ(features["factory/printing/Orientation"], "Portrait");
  EXPECT_EQ(features["factory/printing/Unknown"], "x");

  // Without a factory/physical list the printing subtree is not exported.
  tree_.Write({"factory/printing/Orientation=x"});
  {
    GConfigExchangeUI exchange(settings_, env_);
    EXPECT_EQ(exchange.ExportFactoryDefaults(kUIPrinter), 0);
  }
  EXPECT_EQ(tree_.Read()["factory/printing/Orientation"], "x");
}

TEST_F(ConfigExchangeTest, TheMediaHelpTranslatesTheMediaTypeBothWays) {
  GConfigExchangeUI exchange(settings_, env_);
  GConfigCallbackRequest request;
  request.exchange = &exchange;
  EXPECT_EQ(ConfigExchangeHelper(nullptr), 0);
  request.code = 260;
  EXPECT_EQ(ConfigExchangeHelper(&request), 0);
  request.code = attrid::kMediaType;

  tree_.Write({"printing/MediaType=THICK_PHOTO_PAPER"});
  ASSERT_EQ(exchange.Library().StartConfig(kUIPrinter.c_str(), 0), 1);
  EXPECT_EQ(ConfigExchangeHelper(&request), 1);
  exchange.Library().EndConfig();
  EXPECT_EQ(FindKind<GStringAttribute>(settings_, attrid::kMediaType)->GetString(), "ThickPhoto");
  EXPECT_NE(FindKind<GStringAttribute>(exchange.Changes(), attrid::kMediaType), nullptr);
  if (auto* other = FindKind<GStringAttribute>(settings_, attrid::kOtherMediaType)) {
    EXPECT_EQ(other->GetString(), "ThickPhoto");
  }

  tree_.Write({"printing/MediaType=thick_photo_paper"});
  ASSERT_EQ(exchange.Library().StartConfig(kUIPrinter.c_str(), 0), 1);
  EXPECT_EQ(ConfigExchangeHelper(&request), 0);
  exchange.Library().EndConfig();

  FindKind<GStringAttribute>(settings_, attrid::kMediaType)->SetString("GlossyPhoto2");
  request.direction = 1;
  tree_.Write({});
  ASSERT_EQ(exchange.Library().StartExport(kUIPrinter.c_str()), 1);
  EXPECT_EQ(ConfigExchangeHelper(&request), 1);
  exchange.Library().EndExport();
  EXPECT_EQ(tree_.Read()["factory/printing/MediaType"], "GLOSSY_PHOTO_PAPER_2");
}

TEST_F(ConfigExchangeTest, EveryMediaKeyIsDistinctAndTheModelNamesTheBrandedOnes) {
  std::set<std::string> keys;
  std::set<std::u16string> tokens;
  for (const GMediaExchangeRow& row : MediaExchangeRows()) {
    keys.insert(row.key);
    tokens.insert(row.token);
  }
  EXPECT_EQ(keys.size(), 24u);
  EXPECT_EQ(tokens.size(), 24u);
  // Every key but the automatic one is a media-type name of the model.
  GObject* names = env_->GetPrinterSettings()->FindById(attrid::kMediaTypeNames);
  ASSERT_NE(names, nullptr);
  std::set<std::string> modelNames;
  std::unique_ptr<GIterator> it = names->CreateIterator();
  while (it && it->Next()) {
    auto* association = dynamic_cast<MPersistentAssociation*>(it->Current());
    if (auto* text = association != nullptr ? dynamic_cast<GStringAttribute*>(association->GetValue()) : nullptr)
      modelNames.insert(text->GetString());
  }
  for (const std::string& key : keys)
    if (!key.empty()) {
      EXPECT_EQ(modelNames.count(key), 1u) << key;
    }
}

// Two exports of different settings and an import, each on a thread of its own, at once: the library's
// one tree is every session's alone from its start to its end. Each import takes the tree's values and
// the file holds, at every moment, the factory values of one export whole (or none yet).
TEST_F(ConfigExchangeTest, ExportsAndImportsOnThreadsOfTheirOwnKeepTheirValuesApart) {
  const std::vector<std::string> lines = {"physical/DuplexUnit=Installed", "printing/Orientation=Landscape",
                                          "factory/physical/DuplexUnit=x", "factory/printing/Orientation=x"};
  const auto factoryValues = [this] {
    std::map<std::string, std::string> values;
    for (const auto& [path, value] : tree_.Read())
      if (path.rfind("factory/", 0) == 0) values[path] = value;
    return values;
  };
  // Two settings that export differently, and what each exports alone.
  std::unique_ptr<GObject> first(settings_->DeepCopy());
  std::unique_ptr<GObject> second(settings_->DeepCopy());
  SetValue(first->FindById(attrid::kPhysicalSettings), attrid::kDuplexUnit, 1);
  SetValue(first->FindById(attrid::kPrinting), attrid::kOrientation, 0);
  SetValue(second->FindById(attrid::kPhysicalSettings), attrid::kDuplexUnit, 0);
  SetValue(second->FindById(attrid::kPrinting), attrid::kOrientation, 90);
  std::vector<std::map<std::string, std::string>> whole = {{}};
  for (GObject* settings : {first.get(), second.get()}) {
    tree_.Write(lines);
    whole[0] = factoryValues();
    GConfigExchangeUI exchange(settings, nullptr);
    ASSERT_EQ(exchange.ExportFactoryDefaults(kUIPrinter), 1);
    whole.push_back(factoryValues());
  }
  ASSERT_NE(whole[1], whole[2]);
  tree_.Write(lines);

  constexpr int kRuns = 40;
  std::atomic<int> running{3};
  std::atomic<int> failedExports{0};
  std::atomic<int> wrongImports{0};
  std::atomic<int> mixedFiles{0};
  const auto exporter = [&](GObject* settings) {
    GConfigExchangeUI exchange(settings, nullptr);
    for (int i = 0; i < kRuns; ++i)
      if (exchange.ExportFactoryDefaults(kUIPrinter) != 1) ++failedExports;
    --running;
  };
  const auto importer = [&] {
    std::unique_ptr<GObject> settings(settings_->DeepCopy());
    GObject* physical = settings->FindById(attrid::kPhysicalSettings);
    GObject* printing = settings->FindById(attrid::kPrinting);
    GConfigExchangeUI exchange(settings.get(), nullptr);
    for (int i = 0; i < kRuns; ++i) {
      SetValue(physical, attrid::kDuplexUnit, 0);
      SetValue(printing, attrid::kOrientation, 0);
      const bool taken = exchange.Import(kUIPrinter, 0) == 1 &&
                         FindKind<GValueAttribute>(physical, attrid::kDuplexUnit)->GetValue() == 1 &&
                         FindKind<GValueAttribute>(printing, attrid::kOrientation)->GetValue() == 90;
      if (!taken) ++wrongImports;
    }
    --running;
  };
  std::thread a(exporter, first.get());
  std::thread b(exporter, second.get());
  std::thread c(importer);
  // The file is replaced whole: a reader sees one export's values or another's.
  while (running.load() > 0) {
    const std::map<std::string, std::string> now = factoryValues();
    if (std::find(whole.begin(), whole.end(), now) == whole.end()) ++mixedFiles;
  }
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(failedExports.load(), 0);
  EXPECT_EQ(wrongImports.load(), 0);
  EXPECT_EQ(mixedFiles.load(), 0);
  const std::map<std::string, std::string> last = factoryValues();
  EXPECT_TRUE(last == whole[1] || last == whole[2]);
}

}  // namespace
