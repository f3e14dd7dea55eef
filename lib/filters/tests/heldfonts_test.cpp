// Held pages and the job's font database: each page's fonts go into its companion file when the page is
// held, and come back from it when the page is played.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fonts/ftdtabse.h"
#include "fonts/tests/ftdbtest.h"
#include "spooltest.h"

namespace {

spooltest::GSpoolDevice* g_deviceHeldfonts = nullptr;
MJobOriginator* LookUpHeldPageDevice(uint32_t cookie) {
  return g_deviceHeldfonts != nullptr && cookie == g_deviceHeldfonts->cookie ? g_deviceHeldfonts : nullptr;
}

class HeldFontsTest : public spooltest::SpoolTest {
 protected:
  void SetUp() override {
    spooltest::SpoolTest::SetUp();
    drvtest::RegisterFontTestClasses();
    GClassFactory::Register(ftdbtest::kTestFontClasses);
  }
  void TearDown() override {
    SetOriginatorLookup(nullptr);
    g_deviceHeldfonts = nullptr;
    spooltest::SpoolTest::TearDown();
    GClassFactory::Unregister(ftdbtest::kTestFontClasses);
    drvtest::UnregisterFontTestClasses();
  }

  // A face-up job whose held pages keep their fonts through the job's database; the job is started.
  void StartJob() {
    MakeChain();
    Device().jobFonts = true;
    g_deviceHeldfonts = &Device();
    SetOriginatorLookup(&LookUpHeldPageDevice);
    // A new job, and with it the job's font database.
    device->ResetForNewJob();
    ASSERT_EQ(Start(), 0);
    ASSERT_NE(Database(), nullptr);
  }

  GFontDatabase* Database() { return device->GetFontDatabase(); }

  // Page `number`, whose stored text uses a new font of the typeface: the font enters the job's database
  // marked for saving, as storing a text command does. Answers the font id.
  uint32_t PrintPageWithFont(int number, const char* typeface) {
    device->AnnouncePage();
    auto* imp = new drvtest::GTestFontImp(GFontImp::kBitmapKind, nullptr, ftdbtest::Metrics(typeface), GFontRequest());
    const uint32_t id = imp->GetFontId();
    {
      ftdbtest::GStoredTestFont font(imp, device.get());
      StoreToBytes(&font, kBinaryKind);
    }
    const auto left = static_cast<int16_t>(number);
    EXPECT_EQ(device->SubmitChecked(new GRectangleGraphic(GShortRect{left, 0, 100, 100}, nullptr, 0)), 0);
    EXPECT_EQ(device->EndPage(), 0);
    return id;
  }

  // The typeface of the font under the id in the job's database, or empty.
  std::string TypefaceInDatabase(uint32_t id) {
    GFontImp* imp = Database()->Find(id, INT32_MIN);
    if (imp == nullptr) return {};
    std::string name = imp->GetTypefaceName();
    if (imp->DropUse() <= 0) delete imp;
    return name;
  }
};

TEST_F(HeldFontsTest, APlayedPageFindsItsFontsAgainInItsCompanionFile) {
  StartJob();
  const uint32_t first = PrintPageWithFont(1, "First");
  const uint32_t second = PrintPageWithFont(2, "Second");
  // Held: each page's font went into its companion file and left memory.
  ASSERT_EQ(SpoolFiles(".fft").size(), 2u);
  EXPECT_FALSE(Database()->Contains(first));
  EXPECT_FALSE(Database()->Contains(second));

  // Face-up plays page 2, then page 1; each finds its font while it is drawn.
  std::vector<std::string> found;
  pageBackEnd->onDraw = [&] {
    const uint32_t id = pageBackEnd->pages.back() == 1 ? first : second;
    found.push_back(TypefaceInDatabase(id));
  };
  EXPECT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{2, 1}));
  EXPECT_EQ(found, (std::vector<std::string>{"Second", "First"}));
  EXPECT_EQ(Device().loaded.size(), 2u);
  EXPECT_NE(device->GetJobState(), GJobController::kFailed);
  EXPECT_TRUE(JobFolders().empty());
}

struct CompanionDamage {
  const char* name;
  // Empty: the file is removed; otherwise its new content.
  std::vector<uint8_t> bytes;
};

class DamagedCompanionTest : public HeldFontsTest, public ::testing::WithParamInterface<CompanionDamage> {};

TEST_P(DamagedCompanionTest, FailsThePageAndTheJobInsteadOfPlayingItWithoutItsFonts) {
  StartJob();
  PrintPageWithFont(1, "First");
  ASSERT_EQ(JobFolders().size(), 1u);
  const std::vector<std::string> companions = SpoolFiles(".fft");
  ASSERT_EQ(companions.size(), 1u);
  const std::string path = JobFolders()[0] + "/" + companions[0];
  if (GetParam().bytes.empty()) {
    std::filesystem::remove(path);
  } else {
    ftdbtest::WriteBytes(path, GetParam().bytes);
  }
  EXPECT_EQ(device->EndDocument(), GPeripheral::kHeldPageUnreadable);
  EXPECT_EQ(Device().loaded.size(), 1u);
  // Nothing of the page was drawn.
  EXPECT_TRUE(pageBackEnd->pages.empty());
  EXPECT_EQ(device->GetJobState(), GJobController::kFailed);
  EXPECT_TRUE(JobFolders().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedCompanionTest,
    ::testing::Values(CompanionDamage{"Missing", {}}, CompanionDamage{"PoolPartCut", {0, 0}},
                      CompanionDamage{"FontPartMissing", {0, 0, 0, 0}},
                      CompanionDamage{"CountsPastTheEnd", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
                      CompanionDamage{"ObjectCut", {0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0x20}}),
    [](const ::testing::TestParamInfo<CompanionDamage>& info) { return std::string(info.param.name); });

}  // namespace
