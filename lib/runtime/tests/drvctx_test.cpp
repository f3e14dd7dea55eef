// The driver context: the model load from the driver data file and the lookups that read the model.
#include <gtest/gtest.h>

#include "runtime/tests/drvctxtest.h"

namespace {

using drvtest::DriverRuntimeTest;
using drvtest::GPlainContext;
using drvtest::Identity;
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

}  // namespace
