// The install and remove commands: the printer added through the spooler and set up by the user-interface
// library, then deleted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "docevents.h"
#include "install.h"
#include "jobshown.h"
#include "pclxl/xlcodes.h"
#include "printjob.h"
#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/spooler.h"
#include "winplat/sysinfo.h"

namespace drvhost {
namespace {

class HostInstallTest : public drvtest::PlatformFixture {
 protected:
  void TearDown() override {
    winplat::control::UseRealClock();
    drvtest::PlatformFixture::TearDown();
  }
};

TEST_F(HostInstallTest, InstallSetsThePrinterUpAndRemoveDeletesIt) {
  winplat::control::SetClock(1089887400000);  // 2004-07-15
  winplat::control::QueueUuid(GUID{0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}});
  std::string text, error;
  ASSERT_TRUE(RunInstall(DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error)) << error;
  EXPECT_EQ(text,
            "printer: Trevan 5150dtn installed\n"
            "uuid: 12345678-9abc-def0-0102-030405060708\n"
            "last updated: 07/ 15/ 2004\n"
            "update type: Default\n"
            "watermark 0: \" (none)\" Arial 80 pt\n"
            "watermark 1: \"Confidential\" Arial 90 pt\n"
            "watermark 3: \"SAMPLE\" Arial 140 pt\n"
            "watermark 2: \"Draft\" Arial 220 pt\n");
  EXPECT_FALSE(RunInstall(DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error));
  EXPECT_EQ(error, "the printer is installed already");

  text.clear();
  ASSERT_TRUE(RunRemove(&text, &error)) << error;
  EXPECT_EQ(text, "printer: Trevan 5150dtn removed\n");
  EXPECT_FALSE(RunRemove(&text, &error));
  EXPECT_EQ(error, "the printer is not installed");
}

TEST_F(HostInstallTest, InstallImportsTheConfigurationTree) {
  winplat::control::SetClock(1089887400000);  // 2004-07-15
  const std::string tree = winplat::control::Root() + "/config.txt";
  {
    std::ofstream out(tree);
    out << "physical/DuplexUnit=Installed\nprinting/Orientation=Landscape\n";
  }
  setenv("CFGXCHG32_TREE", tree.c_str(), 1);
  std::string text, error;
  const bool installed = RunInstall(DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error);
  unsetenv("CFGXCHG32_TREE");
  ASSERT_TRUE(installed) << error;
  EXPECT_NE(text.find("update type: Admin\nconfiguration import: 07/ 15/ 2004\n"), std::string::npos) << text;
  ASSERT_TRUE(RunRemove(&text, &error)) << error;
}

TEST_F(HostInstallTest, AJobOfTheInstalledPrinterTakesTheUserNameOfTheDocumentEvents) {
  std::string text, error;
  ASSERT_TRUE(RunInstall(DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error)) << error;
  // The library sends the name upper-cased and cut to 16 characters; the host's own would be whole.
  winplat::control::SetUserName(u"jsmith_of_the_office");
  Options options;
  options.pages = 1;
  const int pages[] = {0};
  std::vector<uint8_t> job;
  ASSERT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE, pages, &job, &error)) << error;
  const std::string bytes(job.begin(), job.end());
  EXPECT_NE(bytes.find("JobAcct1=JSMITH_OF_THE_OF\"\r\n"), std::string::npos) << bytes.substr(0, 400);
  ASSERT_TRUE(RunRemove(&text, &error)) << error;
}

TEST_F(HostInstallTest, TheHostsDocumentEventsHandBackTheStampedDevMode) {
  std::string text, error;
  ASSERT_TRUE(RunInstall(DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error)) << error;
  TIME_ZONE_INFORMATION zone{};
  zone.Bias = 300;
  winplat::control::SetTimeZone(zone);
  // The DEVMODE comes back whole, with the time-zone bias in its private part at 260.
  std::vector<uint8_t> devMode(sizeof(DEVMODEW) + 952, 0);
  DEVMODEW dm{};
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = 952;
  std::memcpy(devMode.data(), &dm, sizeof dm);
  {
    GHostDocumentEvents events(DRVUI_LIBRARY_FILE);
    ASSERT_TRUE(events.Loaded());
    ASSERT_TRUE(events.StartDocument(u"Trevan 5150dtn", devMode, u"stamped"));
    const std::vector<uint8_t>& stamped = events.StampedDevMode();
    ASSERT_EQ(stamped.size(), devMode.size());
    int16_t bias = 0;
    std::memcpy(&bias, stamped.data() + 260, sizeof bias);
    EXPECT_EQ(bias, 300);
    EXPECT_EQ(std::memcmp(stamped.data(), devMode.data(), 220), 0);
    events.EndDocument(true);
  }
  ASSERT_TRUE(RunRemove(&text, &error)) << error;
}

// The user-interface library draws the chosen watermark on the printer's DC at each page end; the graphics
// library does not take text yet, so the engine draws the text into an image of the page's middle.
TEST_F(HostInstallTest, TheChosenWatermarkIsDrawnOnEveryPage) {
  std::string text, error;
  ASSERT_TRUE(RunInstall(DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error)) << error;
  const struct {
    const char* watermark;
    int images;  // per page
  } cases[] = {{"Draft", 1}, {"Secret", 0}};  // a name the list does not hold draws nothing
  for (const auto& c : cases) {
    SCOPED_TRACE(c.watermark);
    Options options;
    options.watermark = c.watermark;
    const int pages[] = {0, 1};
    std::vector<uint8_t> job;
    ASSERT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE, pages, &job, &error)) << error;
    const drvtest::XLTokens tokens = Tokens(job);
    ASSERT_TRUE(tokens.ok) << tokens.error;
    std::vector<int> images;
    int cursorX = 0, cursorY = 0;
    for (const drvtest::XLCommand& command : tokens.commands) {
      const std::string op = drvtest::XLOperatorName(command.op);
      if (op == "BeginPage") images.push_back(0);
      const drvtest::XLAttribute* point = command.Find(XLCode(XLAttr::Point));
      if (op == "SetCursor" && point != nullptr && point->value.values.size() == 2) {
        cursorX = static_cast<int>(point->value.values[0]);
        cursorY = static_cast<int>(point->value.values[1]);
      }
      if (op != "BeginImage" || images.empty()) continue;
      ++images.back();
      // Letter at 600 dpi: the page's middle lies in the image.
      const drvtest::XLAttribute* size = command.Find(XLCode(XLAttr::DestinationSize));
      ASSERT_TRUE(size != nullptr && size->value.values.size() == 2);
      EXPECT_LE(cursorX, 2550);
      EXPECT_LE(cursorY, 3300);
      EXPECT_GE(cursorX + static_cast<int>(size->value.values[0]), 2550);
      EXPECT_GE(cursorY + static_cast<int>(size->value.values[1]), 3300);
    }
    EXPECT_EQ(images, (std::vector<int>{c.images, c.images}));
  }
  ASSERT_TRUE(RunRemove(&text, &error)) << error;
}

}  // namespace
}  // namespace drvhost
