// The install and remove commands: the printer added through the spooler and set up by the user-interface
// library, then deleted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "install.h"
#include "printjob.h"
#include "support/platform_fixture.h"
#include "winplat/control.h"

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

}  // namespace
}  // namespace drvhost
