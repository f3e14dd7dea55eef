// The driver context: the model load from the driver data file and the lookups that read the model.
#include <gtest/gtest.h>

#include "core/provider.h"
#include "runtime/tests/drvctxtest.h"
#include "winplat/control.h"
#include "winplat/spooler.h"

namespace {

using drvtest::DriverRuntimeTest;
using drvtest::GPlainContext;
using drvtest::Composite;
using drvtest::Identity;
using drvtest::Value;
using drvtest::TestModel;
using drvtest::WriteFile;

const std::u16string kDriver = u"Trevan 5150 PCL XL";

class DriverContextTest : public DriverRuntimeTest {
 protected:
  void SetUp() override {
    DriverRuntimeTest::SetUp();
    context = std::make_unique<GPlainContext>(*Identity(u"P1", kDriver));
  }
  void TearDown() override {
    context.reset();
    DriverRuntimeTest::TearDown();
  }
  // Points the data file at these bytes.
  void UseDataFile(const std::vector<uint8_t>& bytes) { os->dataFile = WriteFile(modelPath, bytes); }
  int Load() { return GDriverServer::LoadModelData(*context); }

  std::unique_ptr<GPlainContext> context;
};

TEST_F(DriverContextTest, LoadTakesTheModelPartsOverAndDropsTheRest) {
  ASSERT_EQ(Load(), 1);
  ASSERT_NE(context->GetSettingsRoot(), nullptr);
  EXPECT_EQ(context->GetSettingsRoot()->GetId(), modelid::kSettingsRoot);
  ASSERT_NE(context->GetPaperMappings(), nullptr);
  EXPECT_EQ(context->GetPaperMappings()->GetId(), modelid::kPaperMappings);
  ASSERT_NE(context->GetOSTrayMap(), nullptr);
  EXPECT_EQ(context->GetOSTrayMap()->GetId(), modelid::kOSTrayMap);
  ASSERT_NE(context->GetResourceMappings(), nullptr);
  EXPECT_EQ(context->GetResourceMappings()->GetId(), modelid::kResourceMappings);
  ASSERT_NE(context->GetPrinterSubtree(), nullptr);
  EXPECT_EQ(context->GetPrinterSubtree()->GetId(), modelid::kPrinterNode);
  ASSERT_NE(context->GetPrinterSettings(), nullptr);
  EXPECT_EQ(context->GetPrinterSettings()->GetId(), modelid::kConfiguration);
}

TEST_F(DriverContextTest, MissingPartsStayEmpty) {
  UseDataFile(StoreToBytes(TestModel(/*withMappings=*/false, /*withResourceMappings=*/false).get(), 1));
  ASSERT_EQ(Load(), 1);
  EXPECT_NE(context->GetSettingsRoot(), nullptr);
  EXPECT_EQ(context->GetPaperMappings(), nullptr);
  EXPECT_EQ(context->GetOSTrayMap(), nullptr);
}

// A driver data file that cannot be read fails the load and leaves the context as it was.
TEST_F(DriverContextTest, ABadDataFileFailsTheLoadAndLeavesTheContextAsItWas) {
  ASSERT_EQ(Load(), 1);
  GObject* root = context->GetSettingsRoot();
  const std::vector<uint8_t> good = StoreToBytes(TestModel().get(), 1);

  // The model whose settings root is of the wrong class.
  auto wrongRoot = std::make_unique<MPersistentComposite>(1);
  wrongRoot->AddChild(new MPersistentComposite(modelid::kSettingsRoot));
  // The model whose paper mappings are a leaf.
  auto leafMapping = TestModel();
  delete leafMapping->RemoveById(modelid::kPaperMappings);
  leafMapping->AddChild(new GValueAttribute(1, modelid::kPaperMappings));

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool missing;
  };
  const Case cases[] = {
      {"missing", {}, true},
      {"empty", {}, false},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), false},
      {"last byte cut", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
      {"portable encoding", StoreToBytes(TestModel().get(), 0), false},
      {"endian-aware encoding", StoreToBytes(TestModel().get(), 2), false},
      {"noise", std::vector<uint8_t>(64, 0xA5), false},
      {"wrong class of root", StoreToBytes(wrongRoot.get(), 1), false},
      {"leaf mappings", StoreToBytes(leafMapping.get(), 1), false},
  };
  for (const Case& c : cases) {
    if (c.missing) {
      os->dataFile = u"/nonexistent/driver/data.bin";
    } else {
      UseDataFile(c.bytes);
    }
    EXPECT_EQ(Load(), 0) << c.what;
    EXPECT_EQ(context->GetSettingsRoot(), root) << c.what;
  }
  os->dataFile.clear();
  EXPECT_EQ(Load(), 0) << "no data file";
}

TEST_F(DriverContextTest, ADataFileOfClassesThisLibraryDoesNotKnowFailsTheAcquire) {
  GClassFactory::Unregister(SettingsClassEntries());
  MakeServer();
  uint32_t cookie = 5;
  EXPECT_EQ(server->AcquireContext(Identity(u"P1", kDriver), &cookie), nullptr);
  EXPECT_EQ(server->AcquireDevice(Identity(u"P1", kDriver), &cookie), nullptr);
  EXPECT_EQ(cookie, 5u);
  EXPECT_EQ(server->Count(GDriverServer::kUITable), 0u);
  GClassFactory::Register(SettingsClassEntries());
}

TEST_F(DriverContextTest, LookupsWithoutAModelAnswerTheirDefaults) {
  EXPECT_EQ(context->GetPrinterSettings(), nullptr);
  EXPECT_EQ(context->GetColorCapability(), 0);
  EXPECT_EQ(context->IsResolutionSupported(300, 300), 0);
  EXPECT_EQ(context->ValidatePaperId(nullptr, 5, 0, 300, 300), 1);
  EXPECT_EQ(context->ValidatePaperId(nullptr, 0x4000, 0, 300, 300), 2) << "custom sizes, even without list 192";
  EXPECT_EQ(context->GetResourcePath(), u"");
  EXPECT_EQ(context->IsNameAllowed("Default"), 1);
  EXPECT_EQ(context->GetSetting958(), 0);
  EXPECT_EQ(context->GetMediaSettings(), nullptr);
  EXPECT_EQ(context->GetPaperHandlingDevices(), nullptr);
}

TEST_F(DriverContextTest, ResolutionsAndPaperIdsOfTheModel) {
  ASSERT_EQ(Load(), 1);
  struct Resolution {
    int16_t x, y;
    int supported;
  };
  for (const Resolution& r : {Resolution{300, 300, 1}, Resolution{600, 1200, 1}, Resolution{1200, 600, 0},
                              Resolution{600, 600, 0}, Resolution{0, 0, 0}}) {
    EXPECT_EQ(context->IsResolutionSupported(r.x, r.y), r.supported) << r.x << "x" << r.y;
  }
  struct Paper {
    int16_t id;
    int answer;
  };
  for (const Paper& p : {Paper{1, 1}, Paper{23, 1}, Paper{27, 1}, Paper{2, 2}, Paper{0x3FFF, 2}, Paper{0x4000, 2},
                         Paper{17383, 2}, Paper{-1, 2}}) {
    EXPECT_EQ(context->ValidatePaperId(nullptr, p.id, 0, 600, 600), p.answer) << p.id;
  }
  // The settings' orientation and resolution reach ValidatePaperId.
  GAttributeComposite settings(1);
  settings.AddChild(new GValueAttribute(90, modelid::kOrientation));
  EXPECT_EQ(context->ValidatePaperInSettings(&settings, 23), 1);
  EXPECT_EQ(context->ValidatePaperInSettings(&settings, 24), 2);
}

TEST_F(DriverContextTest, SettingsOfTheModel) {
  ASSERT_EQ(Load(), 1);
  EXPECT_EQ(context->GetResourcePath(), u"res\\trevan");
  EXPECT_EQ(context->GetSetting958(), 1);
  EXPECT_EQ(context->IsNameAllowed("Default"), 0);
  EXPECT_EQ(context->IsNameAllowed("Factory"), 0);
  EXPECT_EQ(context->IsNameAllowed("default"), 1) << "names are compared exactly";
  EXPECT_EQ(context->IsNameAllowed("Default "), 1);
  EXPECT_EQ(context->IsNameAllowed(""), 1);
}

TEST_F(DriverContextTest, ColourCapabilityIsCachedUntilReattach) {
  ASSERT_EQ(Load(), 1);
  EXPECT_TRUE(context->IsStale());
  EXPECT_EQ(context->GetColorCapability(), 1);
  EXPECT_FALSE(context->IsStale());
  auto* setting = FindKind<GValueAttribute>(context->GetPrinterSettings(), modelid::kColorCapability);
  ASSERT_NE(setting, nullptr);
  setting->SetValue(0);
  EXPECT_EQ(context->GetColorCapability(), 1) << "cached";
  context->Reattach(*Identity(u"P2", u"Other"));
  EXPECT_EQ(context->GetColorCapability(), 0) << "read again after Reattach";
  EXPECT_EQ(context->GetPrinterName(), u"P2");
  EXPECT_EQ(context->GetDriverName(), u"Other");
  EXPECT_EQ(context->GetPortName(), u"LPT1:");
}

TEST_F(DriverContextTest, JobSettingsAreMadeOnceAndDroppedByReattach) {
  GAttributeComposite* job = context->GetOrCreateJobSettings();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(context->GetOrCreateJobSettings(), job);
  context->Reattach(*Identity(u"P2", kDriver));
  EXPECT_FALSE(context->HasJobSettings());
}

// ---- provider, stores and snapshots -------------------------------------------------------------------

// A provider whose context channels answer a fixed result and record what they were asked.
class GTestSettingsProvider : public GProvider {
 public:
  class Channel : public GPMLDescriptorHelper {
   public:
    Channel(GTestSettingsProvider* owner, const std::string& name, const std::u16string& port)
        : GPMLDescriptorHelper(owner, name, port), owner_(owner) {}
    bool IsReady() const override { return true; }
    int16_t Query(GObject* settings, int flag) override {
      owner_->queried = settings;
      owner_->flag = flag;
      return owner_->result;
    }

   private:
    GTestSettingsProvider* owner_;
  };
  GPMLDescriptorHelper* CreateContextChannel(GDriverContext*, const std::string& name, uint32_t,
                                             const std::u16string& port) override {
    return port == servedPort ? new Channel(this, name, port) : nullptr;
  }
  uint32_t GetCapabilities() const override { return provcaps::kSettingsUpdate; }

  std::u16string servedPort = u"LPT1:";
  int16_t result = 0;
  GObject* queried = nullptr;
  int flag = -1;
};

TEST_F(DriverContextTest, ConnectProviderLetsTheProviderOfThePortUpdateThePrinterSettings) {
  EXPECT_EQ(context->ConnectProvider(0), kNoProvider) << "no provider";
  GTestSettingsProvider provider;
  provider.result = 7;
  ASSERT_EQ(GetProviderRegistry().Register(&provider, "TestSettings"), 0);
  EXPECT_EQ(context->ConnectProvider(0), kNoProvider) << "no printer settings";
  ASSERT_EQ(Load(), 1);
  EXPECT_EQ(context->ConnectProvider(0), 7);
  EXPECT_EQ(provider.queried, context->GetPrinterSettings());
  EXPECT_EQ(provider.flag, 1);
  provider.servedPort = u"USB001";
  EXPECT_EQ(context->ConnectProvider(0), kNoProvider) << "no provider serves the port";
  GetProviderRegistry().Unregister("TestSettings");
}

TEST_F(DriverContextTest, CopyPrintingValuesCopiesTheNUpChoices) {
  GAttributeComposite source(1);
  source.AddChild(Composite(modelid::kPrintingValuesSource, {Value(4, 266), Value(1, 267), Value(2, 268), Value(9, 269)}));
  GAttributeComposite destination(2);
  destination.AddChild(Composite(modelid::kPrintingValuesTarget, {Value(0, 266), Value(0, 268), Value(0, 269)}));
  EXPECT_EQ(context->CopyPrintingValues(&source, &destination), &destination);
  GObject* target = destination.FindById(modelid::kPrintingValuesTarget);
  EXPECT_EQ(FindKind<GValueAttribute>(target, 266)->GetValue(), 4);
  EXPECT_EQ(FindKind<GValueAttribute>(target, 268)->GetValue(), 2);
  EXPECT_EQ(FindKind<GValueAttribute>(target, 269)->GetValue(), 0) << "only the three n-up values";
  EXPECT_EQ(FindKind<GValueAttribute>(target, 267), nullptr) << "nothing is added";
}

class StoredSettingsTest : public DriverContextTest {
 protected:
  void SetUp() override {
    DriverContextTest::SetUp();
    winplat::control::PrinterSetup setup;
    setup.name = u"P1";
    setup.driverName = kDriver;
    setup.port = u"LPT1:";
    ASSERT_TRUE(winplat::control::AddPrinter(setup));
    std::u16string name = u"P1";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &os->printer, &defaults));
    ASSERT_EQ(Load(), 1);
  }
  void TearDown() override {
    if (os->printer != nullptr) ClosePrinter(os->printer);
    os->printer = nullptr;
    DriverContextTest::TearDown();
  }
  static std::unique_ptr<GAttributeComposite> Physical(int16_t trays, const char* output) {
    std::unique_ptr<GAttributeComposite> settings(
        Composite(365, {Value(trays, 307), Value(1, 925), new GStringAttribute(output, 316)}));
    return settings;
  }
  void SetModel(int16_t model) {
    auto* settings = static_cast<GAttributeComposite*>(context->GetPrinterSettings());
    settings->AddChild(Value(model, modelid::kPrinterModel));
  }
};

TEST_F(StoredSettingsTest, NamedStoresRoundTripThroughTheOSServices) {
  EXPECT_FALSE(context->LoadNamedStore(u"VXKBinPool"));
  auto stored = Physical(2, "Stacker");
  ASSERT_EQ(context->SaveNamedStore(u"VXKBinPool", stored.get()), 1);
  GCountedPtr back = context->LoadNamedStore(u"VXKBinPool");
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Equals(stored.get()));
}

TEST_F(StoredSettingsTest, AutoConfigurationComparesTheInstalledOptionsWithTheSnapshot) {
  auto current = Physical(2, "Stacker");
  EXPECT_EQ(context->CheckAutoConfiguration(current.get()), 1) << "no snapshot";
  ASSERT_EQ(context->SaveNamedStore(u"PhySetting", Physical(2, "Stacker").get()), 1);
  EXPECT_EQ(context->CheckAutoConfiguration(nullptr), 1) << "no settings";
  EXPECT_EQ(context->CheckAutoConfiguration(current.get()), 1) << "the same options";
  EXPECT_EQ(context->CheckAutoConfiguration(Physical(3, "Stacker").get()), 0) << "another tray count";
  EXPECT_EQ(context->CheckAutoConfiguration(Physical(2, "Mailbox").get()), 0) << "another output device";
  auto partial = std::unique_ptr<GAttributeComposite>(Composite(365, {Value(1, 925)}));
  EXPECT_EQ(context->CheckAutoConfiguration(partial.get()), 1) << "settings that only one side holds count as equal";
}

TEST_F(StoredSettingsTest, AnUpdateByTheAdministratorOrTheAutomaticConfigurationFailsTheCheck) {
  ASSERT_EQ(context->SaveNamedStore(u"PhySetting", Physical(2, "Stacker").get()), 1);
  auto current = Physical(2, "Stacker");
  GOSFactory* services = GetOSFactory();
  struct Case {
    const char16_t* update;
    int16_t model;
    int answer;
  };
  const Case cases[] = {{u"Admin", 0, 0},     {u"Auto", 14000, 0},   {u"Admin", 14113, 1},
                        {u"Auto", 14119, 1},  {u"Manual", 14000, 1}, {u"FAILED", 0, 1}};
  for (const Case& c : cases) {
    auto* settings = static_cast<GAttributeComposite*>(context->GetPrinterSettings());
    delete settings->RemoveById(modelid::kPrinterModel);
    if (c.model != 0) SetModel(c.model);
    ASSERT_EQ(services->SetPrinterDataString(context.get(), u"LastUpdateType", c.update), 1);
    EXPECT_EQ(context->CheckAutoConfiguration(current.get()), c.answer)
        << std::string(c.update, c.update + std::char_traits<char16_t>::length(c.update)) << " " << c.model;
  }
}

}  // namespace
