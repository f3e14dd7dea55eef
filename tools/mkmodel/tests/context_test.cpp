// A driver context set up on the generated model for a printer of the spooler, as the driver sets one up.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "classes.h"
#include "pclxl/ostrel.h"
#include "printer/peripheral.h"
#include "printer/pjl.h"
#include "core/assoc.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/state.h"
#include "core/valattr.h"
#include "core/unicode.h"
#include "runtime/devmode.h"
#include "runtime/drvctx.h"
#include "runtime/drvrsrvr.h"
#include "runtime/osfactry.h"
#include "runtime/prnident.h"
#include "support/platform_fixture.h"
#include "winnt/platnt.h"
#include "winplat/control.h"

namespace {

// The build supplies this path through DRV_MODEL_FILE. The fixture uses only the part before the
// last forward slash, so the path must contain one, and it gives the file name to the spooler
// separately as trevan.dat.
const std::string kModelFile = DRV_MODEL_FILE;

// ---- a driver context on the model --------------------------------------------------------------------

class ModelContext : public GDriverContext, public MUserInterfaceView, public MDeviceView {
 public:
  // The context answers for its own device and user interface, so no driver DLL entry point has to
  // run first. The printer name must be one the spooler knows, which the fixture arranges by
  // adding kPrinter under the same driver name and port.
  explicit ModelContext(const std::u16string& printer) { SetNames(printer, u"Trevan 5150 PCL XL", u"LPT1:"); }
  void InitAppFlags() override {}
  MDeviceView* GetDeviceInterface() override { return this; }
  MUserInterfaceView* GetUIInterface() override { return this; }
  // No test here asks the context for job settings. They build their own trees instead, with
  // DefaultJobSettings or by hand.
  GAttributeComposite* CreateJobSettings() override { return nullptr; }
  void Deactivate() override {}
  std::unique_ptr<GPrinterIdentity> GetIdentity() override {
    // The identity is built anew on each call from the names set in the constructor, and the
    // caller owns it.
    return std::make_unique<GPrinterIdentity>(nullptr, GetPrinterName(), GetDriverName(), GetPortName(), 0);
  }
};

// Puts one printer into the emulated spooler and brings up the shared classes and platform
// services around each test. A context can be loaded only inside a test body, after SetUp has
// finished.
class ModelContextTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    RegisterSharedClasses(DriverLibrary::Graphics);
    winplat::control::PrinterSetup setup;
    setup.name = kPrinter;
    setup.driverName = u"Trevan 5150 PCL XL";
    setup.port = u"LPT1:";
    // The printer's driver folder holds the data file, as an installed driver's does.
    const std::string folder = kModelFile.substr(0, kModelFile.rfind('/'));
    // Each char is widened to one char16_t with no decoding, which is right for ASCII paths only.
    setup.driverFolder = std::u16string(folder.begin(), folder.end());
    setup.dataFile = u"trevan.dat";
    ASSERT_TRUE(winplat::control::AddPrinter(setup));
    CreatePlatformServices();
  }
  // Takes things down in the reverse order of SetUp: services first, then the class registrations,
  // then the platform of the base fixture. The OS factory is deleted here because the fixture owns
  // it for the length of a test.
  void TearDown() override {
    ReleaseCodePageService();
    delete GetOSFactory();
    UnregisterSharedClasses(DriverLibrary::Graphics);
    drvtest::PlatformFixture::TearDown();
  }
  // The queue name differs from the driver name: it says 5150dtn where the driver says 5150. Both
  // SetUp and the contexts use this constant, so the two cannot drift apart.
  static constexpr const char16_t* kPrinter = u"Trevan 5150dtn PCL XL";
};

TEST_F(ModelContextTest, LoadsTheModelOfTheSpoolersPrinter) {
  ModelContext context(kPrinter);
  // LoadModelData reports success as 1, and everything below reads what it attached to the
  // context, so a failure has to end the test here.
  ASSERT_EQ(GDriverServer::LoadModelData(context), 1);
  ASSERT_NE(context.GetSettingsRoot(), nullptr);
  EXPECT_EQ(context.GetSettingsRoot()->GetId(), 353);
  EXPECT_NE(context.GetPrinterSubtree(), nullptr);
  int16_t media = 0;
  // The result tells whether a mapping exists and the out parameter carries it: paper 9 gives 23,
  // the same id that ValidatePaperId accepts further down.
  EXPECT_EQ(context.MapPaperToForm(9, &media), 1);
  EXPECT_EQ(media, 23);
  int16_t code = 0;
  EXPECT_EQ(context.MapFormToPaper(1, &code), 1);
  EXPECT_EQ(code, 1);
  ASSERT_NE(context.GetOSTrayMap(), nullptr);
  EXPECT_NE(context.GetOSTrayMap()->FindByKeyId(6), nullptr);
  EXPECT_NE(context.GetResourceMappings()->FindByKeyId(2500), nullptr);
  ASSERT_NE(context.GetPrinterSettings(), nullptr);
  EXPECT_EQ(context.GetColorCapability(), 1);
  EXPECT_EQ(context.IsResolutionSupported(600, 600), 1);
  EXPECT_EQ(context.IsResolutionSupported(600, 1200), 0);
  EXPECT_EQ(context.ValidatePaperId(nullptr, 23, 0, 600, 600), 1);
  // The result is not a plain yes or no: 23 gives 1, while 44 at the same resolution gives 2.
  EXPECT_EQ(context.ValidatePaperId(nullptr, 44, 0, 600, 600), 2);
  EXPECT_EQ(context.GetResourcePath(), u"t5150res.dll");
}

}  // namespace

namespace {

TEST_F(ModelContextTest, ThePrinterNodeHasItsJobLanguageAndPageDescriptionChildren) {
  ModelContext context(kPrinter);
  ASSERT_EQ(GDriverServer::LoadModelData(context), 1);
  GObject* printer = context.GetPrinterSubtree();
  ASSERT_NE(printer, nullptr);
  GObject* pjl = printer->FindById(106);
  GObject* backEnd = printer->FindById(101);
  ASSERT_NE(pjl, nullptr);
  ASSERT_NE(backEnd, nullptr);
  // FindById proves only that a child with this id exists. Comparing the class id also shows that
  // the loader built it as the right type.
  EXPECT_EQ(pjl->TypeId(), GPJL::kClassId);
  EXPECT_EQ(backEnd->TypeId(), GOstrel::kClassId);
}

}  // namespace

namespace {

TEST_F(ModelContextTest, AVariantNameGivesItsSettingsIgnoringCase) {
  ModelContext context(kPrinter);
  ASSERT_EQ(GDriverServer::LoadModelData(context), 1);
  // In the expected values -1 means that the target holds no such setting, which differs from a
  // setting present with value 0. The plain 5150 has a duplex value of 0, while an unknown name
  // leaves both settings out. The PCL 6 row shows that a known name with extra text after it is no
  // match.
  const struct {
    const char16_t* name;
    int found;
    int16_t memory;
    int16_t duplexUnit;
  } cases[] = {
      {u"QX Trevan 5150", 1, 96, 0},
      {u"qx trevan 5150DTN", 1, 160, 1},
      {u"QX Trevan 5150dtn PCL 6", 0, -1, -1},
      {u"", 0, -1, -1},
  };
  for (const auto& c : cases) {
    // A fresh target for each name keeps settings found for one row from hiding a miss in the
    // next.
    GAttributeComposite target(360);
    EXPECT_EQ(context.LookupAlias(c.name, &target), c.found);
    auto* memory = FindKind<GValueAttribute>(&target, 925);
    auto* duplex = FindKind<GValueAttribute>(&target, 308);
    EXPECT_EQ(memory != nullptr ? memory->GetValue() : -1, c.memory);
    EXPECT_EQ(duplex != nullptr ? duplex->GetValue() : -1, c.duplexUnit);
  }
}

TEST_F(ModelContextTest, SelectingAModelByNameGivesItsIdWithoutSharingTheModelsValues) {
  ModelContext context(kPrinter);
  ASSERT_EQ(GDriverServer::LoadModelData(context), 1);
  const struct {
    const char16_t* name;
    int found;
    int16_t model;
  } cases[] = {{u"QX Trevan 5150dt", 1, 8002}, {u"QX TREVAN 5150DTN", 1, 8003}, {u"QX Trevan", 0, 8001}};
  for (const auto& c : cases) {
    GState settings(attrid::kJobSettings);
    auto* physical = new GState(attrid::kPhysicalSettings);
    // The tree starts with model 8001, so a failed lookup shows as an unchanged value: "QX Trevan"
    // is only the start of known names, returns 0 and leaves 8001 in place.
    physical->AddChild(new GValueAttribute(8001, attrid::kPrinterModel));
    settings.AddChild(physical);
    EXPECT_EQ(context.SelectModelByName(c.name, &settings), c.found);
    auto* model = FindKind<GValueAttribute>(&settings, attrid::kPrinterModel);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetValue(), c.model);
    auto* memory = FindKind<GValueAttribute>(&settings, attrid::kMemorySize);
    // The write tests for sharing: if the settings held the model's own node, this 1 would turn up
    // in the lookups below. A name that was not found may bring no memory setting, hence the null
    // check.
    if (memory != nullptr) memory->SetValue(1);
  }
  // The settings changed their memory; the model entries kept theirs, also after settings built by the
  // alias lookup changed theirs.
  for (int round = 0; round < 2; ++round) {
    // Round 0 would read 1 instead of 160 if the selection above had shared its node, and round 1
    // would if the first alias lookup had.
    GAttributeComposite target(attrid::kJobSettings);
    ASSERT_EQ(context.LookupAlias(u"QX Trevan 5150dtn", &target), 1);
    auto* memory = FindKind<GValueAttribute>(&target, attrid::kMemorySize);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->GetValue(), 160) << round;
    memory->SetValue(1);
  }
}

}  // namespace

namespace {

// The default job settings of the model as the printer environment builds them: the template as the job
// settings, the document defaults (naming the paper by id instead of the default media) and the page
// defaults.
GCountedPtr DefaultJobSettings(GDriverContext& context) {
  auto* printer = dynamic_cast<GPeripheral*>(context.GetPrinterSubtree());
  GObject* jobTemplate = context.GetPrinterSettings()->FindById(attrid::kJobSettingsTemplate);
  if (printer == nullptr || jobTemplate == nullptr) return GCountedPtr();
  GCountedPtr settings(jobTemplate->DeepCopy());
  settings->SetId(attrid::kJobSettings);
  GCountedPtr document(printer->GetDefaultState()->FindById(attrid::kDocumentState)->DeepCopy());
  // RemoveById hands the removed child to the caller, who must drop it.
  if (GObject* media = document->RemoveById(attrid::kMedia)) DropObject(media);
  document->AddChild(new GValueAttribute(mediaid::kLetter, attrid::kPaper));
  document->SetId(attrid::kPrinting);
  // Detach gives up the counted pointer's hold, so the parent takes over the reference and it is
  // not released twice.
  settings->AddChild(document.Detach());
  GCountedPtr page(printer->GetDefaultState()->FindById(attrid::kPageState)->DeepCopy());
  page->SetId(attrid::kPrintingPage);
  settings->AddChild(page.Detach());
  return settings;
}

// Returns -32768 for a missing setting. A marker such as -1 would be ambiguous, since the print
// quality of a DEVMODE can itself be negative.
int16_t SettingOf(GObject* tree, int32_t id) {
  auto* value = FindKind<GValueAttribute>(tree, id);
  return value != nullptr ? value->GetValue() : -32768;
}

// A DEVMODE that the driver wrote for a job merges back to the same resolution: for each entry of the
// model's resolution list, settings -> DEVMODE -> merge keeps its resolution mode and quality code.
TEST_F(ModelContextTest, ADevModeOfEachResolutionMergesBackToTheSameResolution) {
  ModelContext context(kPrinter);
  ASSERT_EQ(GDriverServer::LoadModelData(context), 1);
  GObject* list = context.GetPrinterSettings()->FindById(attrid::kResolutionList);
  ASSERT_NE(list, nullptr);
  std::unique_ptr<GIterator> entries = list->CreateIterator();
  std::set<int16_t> modes;
  // Next has to run before the first Current, as it also moves onto the first entry.
  while (entries->Next()) {
    GObject* entry = entries->Current();
    modes.insert(SettingOf(entry, attrid::kResolutionMode));
    GCountedPtr settings = DefaultJobSettings(context);
    ASSERT_TRUE(settings);
    // The settings must already hold all five values, since the loop only overwrites them. They
    // are set together so that the tree describes one entry of the list and not a mix of it and
    // the defaults.
    for (int32_t id : {attrid::kResolutionX, attrid::kResolutionY, attrid::kResolutionMode, attrid::kQualityCode,
                       attrid::kResolutionDitherKey}) {
      auto* setting = FindKind<GValueAttribute>(settings.Get(), id);
      ASSERT_NE(setting, nullptr) << id;
      setting->SetValue(SettingOf(entry, id));
    }
    // Labels failures with the entry at hand, for example "600 dpi, mode 1".
    const std::string name = std::to_string(SettingOf(entry, attrid::kResolutionX)) + " dpi, mode " +
                              std::to_string(SettingOf(entry, attrid::kResolutionMode));

    // The printer-wide stores stay out of the DEVMODE, as the printer's commit leaves them out.
    for (int32_t id : {attrid::kPhysicalSettings, attrid::kSharedUIData, attrid::kPrinterWideData, attrid::kUIState}) {
      if (GObject* store = settings->RemoveById(id)) DropObject(store);
    }
    GDevMode written(&context);
    written.SetDefaults();
    ASSERT_EQ(written.Store(settings.As<GAttributeComposite>()), 1) << name;
    std::vector<uint8_t> bytes(GDevMode::TotalSize());
    ASSERT_EQ(written.CopyOut(bytes), 1) << name;
    // Checks the public DEVMODE field before merging, so a fault in writing can be told from one
    // in reading back.
    EXPECT_EQ(written.GetDevMode().pub.dmPrintQuality, SettingOf(entry, attrid::kQualityCode)) << name;

    // A second object starts from defaults and sees only the bytes, so a value that matches below
    // must have travelled through the DEVMODE or be a default.
    GDevMode merged(&context);
    merged.SetDefaults();
    ASSERT_EQ(merged.Merge(bytes), 1) << name;
    GObject* back = merged.GetSettings();
    ASSERT_NE(back, nullptr) << name;
    for (int32_t id : {attrid::kResolutionX, attrid::kResolutionY, attrid::kResolutionMode, attrid::kQualityCode}) {
      EXPECT_EQ(SettingOf(back, id), SettingOf(entry, id)) << name << ", setting " << id;
    }
  }
  // Both modes of the model's 600 dpi were tried.
  EXPECT_EQ(modes, (std::set<int16_t>{1, 2}));
}

}  // namespace
