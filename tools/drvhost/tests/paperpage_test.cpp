// The Paper page as a user drives it through the host: a size and a paper type chosen on the page, a
// custom size saved in its dialog, and the Print Quality Details dialog of each back-end; the pages the
// independent interpreter renders from the jobs printed with those settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "jobshown.h"
#include "hoststate.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

class PaperPageCommandTest : public drvtest::PlatformFixture {
 protected:
  std::string Host(std::vector<std::string> args, bool succeeds = true) {
    return RunHostIn(Root() + "/state", std::move(args), succeeds);
  }
  void Install() { Host({"install"}); }
  // The size of the first page the interpreter renders, in inches (at 20 dpi).
  std::pair<double, double> RenderedInches(const std::string& job) {
    const std::string png = Root() + "/page.png";
    std::string output;
    const int exit = drvtest::RunProgram({DRV_JUDGE, "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", "-r20",
                                          "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" + png, job},
                                         &output);
    EXPECT_EQ(exit, 0) << output;
    std::vector<uint8_t> bytes = ReadBytes(png);
    if (bytes.size() < 24) return {0, 0};
    const auto be32 = [&](size_t at) {
      return static_cast<uint32_t>(bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
    };
    return {be32(16) / 20.0, be32(20) / 20.0};
  }
  bool HasJudge() const { return access(DRV_JUDGE, X_OK) == 0; }
};

TEST_F(PaperPageCommandTest, ASizeAndATypeChosenOnThePagePrintOnThatPaper) {
  Install();
  const std::string dm = Root() + "/a.dm";
  const std::string sheet =
      Host({"properties", "--out", dm, "--set", "Paper/Size is=A4", "--set", "Paper/Type is=Other transparency film"});
  EXPECT_NE(sheet.find("\"Other transparency film\" ComboBox (id 2018)"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("\"8.27 x 11.69 inches\" Button (id 2014)"), std::string::npos) << "the size button's text";
  EXPECT_EQ(sheet.find("\"Transparency\""), std::string::npos) << "the combo shows texts, not keys";
  const std::string job = Root() + "/a.pxl";
  Host({"--devmode", dm, "-o", job});
  // Every sheet is A4, and the first names the paper type by the key the page chose for it.
  const std::vector<uint8_t> bytes = ReadBytes(job);
  const drvtest::XLTokens tokens = Tokens(bytes);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  std::vector<std::string> pages;
  for (const drvtest::XLCommand& command : tokens.commands) {
    if (drvtest::XLOperatorName(command.op) == "BeginPage") pages.push_back(command.Text());
  }
  ASSERT_EQ(pages.size(), 6u);
  EXPECT_NE(pages[0].find("MediaType=ubyte_array(\"Transparency\")"), std::string::npos) << pages[0];
  for (const std::string& page : pages) EXPECT_NE(page.find("MediaSize=ubyte_array(\"A4\")"), std::string::npos) << page;
  if (!HasJudge()) GTEST_SKIP() << "no interpreter at " << DRV_JUDGE;
  const auto [width, height] = RenderedInches(job);
  EXPECT_NEAR(width, 210 / 25.4, 0.1);
  EXPECT_NEAR(height, 297 / 25.4, 0.1);
}

TEST_F(PaperPageCommandTest, ACustomSizeSavedInItsDialogIsAFormThatPrints) {
  Install();
  Host({"properties", "--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=Tall", "--set",
        "Custom Paper Size/Width=8.5", "--set", "Custom Paper Size/Height=14", "--click", "Custom Paper Size/Save",
        "--click", "Custom Paper Size/Close"});
  EXPECT_NE(Host({"caps", "DC_PAPERNAMES"}).find("\"Tall\""), std::string::npos);
  const std::string dm = Root() + "/t.dm";
  const std::string sheet = Host({"properties", "--set", "Paper/Size is=Tall", "--out", dm});
  EXPECT_NE(sheet.find("\"8.5 x 14 inches\" Button (id 2014)"), std::string::npos) << sheet;
  const std::string job = Root() + "/t.pxl";
  Host({"--devmode", dm, "-o", job});
  if (!HasJudge()) GTEST_SKIP() << "no interpreter at " << DRV_JUDGE;
  const auto [width, height] = RenderedInches(job);
  EXPECT_NEAR(width, 8.5, 0.1);
  EXPECT_NEAR(height, 14, 0.1);
}

TEST_F(PaperPageCommandTest, TheDetailsButtonOpensTheDialogOfTheBackEnd) {
  Install();
  const std::string xl = Host({"properties", "--click", "Paper/Details..."});
  EXPECT_NE(xl.find("dialog \"Print Quality Details\" (15000)"), std::string::npos) << xl;
  EXPECT_NE(xl.find("ComboBox 1005"), std::string::npos) << "the raster compression";
  EXPECT_EQ(xl.find("Button 9021"), std::string::npos);
  // A state keeps the language it was installed with: the PCL 5e printer is installed in one of its own.
  RunHostIn(Root() + "/pcl5", {"install", "--language", "pcl5"});
  const std::string pcl5 = RunHostIn(Root() + "/pcl5", {"properties", "--click", "Paper/Details..."});
  EXPECT_NE(pcl5.find("dialog \"Print Quality Details\" (9000)"), std::string::npos) << pcl5;
  EXPECT_NE(pcl5.find("Button 9024 \"Se&nd Page as Raster\""), std::string::npos) << "the rendering radios";
  EXPECT_EQ(pcl5.find("ComboBox 1005"), std::string::npos);
}

TEST_F(PaperPageCommandTest, TheRenderedPageShowsTheSizeButtonInTheUnitAClickChooses) {
  Install();
  const auto render = [&](std::vector<std::string> steps, const std::string& png) {
    steps.insert(steps.begin(), "properties");
    steps.insert(steps.end(), {"--render", "Paper", "--png", png});
    const std::string listing = Host(steps);
    return std::make_pair(listing, ReadText(png));
  };
  const auto [inchesListing, inches] = render({}, Root() + "/p.png");
  EXPECT_NE(inchesListing.find("\"8.5 x 11 inches\" Button (id 2014)"), std::string::npos) << inchesListing;
  ASSERT_GT(inches.size(), 1000u);
  EXPECT_EQ(inches.compare(1, 3, "PNG"), 0);
  const auto [mmListing, mm] = render({"--click", "Paper/8.5 x 11 inches"}, Root() + "/q.png");
  EXPECT_NE(mmListing.find("\"216 x 279 mm.\" Button (id 2014)"), std::string::npos) << mmListing;
  EXPECT_NE(mm, inches) << "the picture draws the button's new text";
}

// The Custom Paper Size dialog's line of a control, from the dialog's part of the listing (the last time
// it was listed).
std::string DialogLine(const std::string& listing, int id) {
  const size_t dialog = listing.rfind("dialog \"Custom Paper Size\"");
  if (dialog == std::string::npos) return {};
  const size_t at = listing.find(" " + std::to_string(id) + " \"", dialog);
  if (at == std::string::npos) return {};
  const size_t begin = listing.rfind('\n', at) + 1;
  return listing.substr(begin, listing.find('\n', at) - begin);
}

TEST_F(PaperPageCommandTest, ChoosingASavedSizeInTheDialogShowsItsSizeAndOffersDelete) {
  Install();
  Host({"properties", "--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=Postcard", "--set",
        "Custom Paper Size/Width=4", "--set", "Custom Paper Size/Height=6", "--click", "Custom Paper Size/Save",
        "--click", "Custom Paper Size/Close"});
  // A new sheet on Letter: the dialog starts on an untitled Letter; choosing the saved name shows its size.
  const std::string dm = Root() + "/p.dm";
  const std::string sheet = Host({"properties", "--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=Postcard",
                                  "--click", "Custom Paper Size/Close", "--out", dm});
  EXPECT_NE(DialogLine(sheet, 11411).find("\"4.00\""), std::string::npos) << DialogLine(sheet, 11411);
  EXPECT_NE(DialogLine(sheet, 11421).find("\"6.00\""), std::string::npos) << DialogLine(sheet, 11421);
  EXPECT_NE(DialogLine(sheet, 2051).find("\"D&elete\""), std::string::npos) << DialogLine(sheet, 2051);
  EXPECT_EQ(sheet.find("Are you sure you want to delete"), std::string::npos) << sheet;
  // Close took the chosen size: the job prints on it.
  EXPECT_NE(sheet.find("\"4 x 6 inches\" Button (id 2014)"), std::string::npos) << sheet;
  const std::string job = Root() + "/p.pxl";
  Host({"--devmode", dm, "-o", job});
  if (!HasJudge()) GTEST_SKIP() << "no interpreter at " << DRV_JUDGE;
  const auto [width, height] = RenderedInches(job);
  EXPECT_NEAR(width, 4, 0.1);
  EXPECT_NEAR(height, 6, 0.1);
}

// A size typed landscape is saved portrait and only then held to the limits of each side (3 x 5 in to
// 13 x 19 in): each side typed is kept within the limits of either side.
TEST_F(PaperPageCommandTest, ATypedSizeIsTurnedPortraitBeforeItIsHeldToTheLimits) {
  Install();
  const struct {
    const char* name;
    const char* width;
    const char* height;
    const char* saved;  // the size button's text with the saved size chosen
  } cases[] = {
      {"Wide", "14", "8.5", "8.5 x 14 inches"},
      {"Huge", "20", "15", "13 x 19 inches"},
      {"Tiny", "2", "4", "3 x 5 inches"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host({"properties", "--click", "Paper/Custom...", "--set", std::string("Custom Paper Size/Name=") + c.name, "--set",
          std::string("Custom Paper Size/Width=") + c.width, "--set", std::string("Custom Paper Size/Height=") + c.height,
          "--click", "Custom Paper Size/Save", "--click", "Custom Paper Size/Close"});
    const std::string sheet = Host({"properties", "--set", std::string("Paper/Size is=") + c.name});
    EXPECT_NE(sheet.find(std::string("\"") + c.saved + "\" Button (id 2014)"), std::string::npos) << sheet;
  }
  // What prints: the first case's sheet, 8.5 in wide and 14 in long.
  const std::string dm = Root() + "/w.dm";
  Host({"properties", "--set", "Paper/Size is=Wide", "--out", dm});
  const std::string job = Root() + "/w.pxl";
  Host({"--devmode", dm, "-o", job});
  if (!HasJudge()) GTEST_SKIP() << "no interpreter at " << DRV_JUDGE;
  const auto [width, height] = RenderedInches(job);
  EXPECT_NEAR(width, 8.5, 0.1);
  EXPECT_NEAR(height, 14, 0.1);
}

// A name with characters the code page lacks is saved with marks in their place and the user is told
// which they were, instead of an empty name that greys Save.
TEST_F(PaperPageCommandTest, ASizeNamedOutsideTheCodePageIsSavedAndTheUserIsTold) {
  Install();
  const std::string sheet = Host({"properties", "--click", "Paper/Custom...", "--set",
                                  "Custom Paper Size/Name=\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xBE\xD1\x87\xD0\xBA\xD0\xB0 10x15",
                                  "--set", "Custom Paper Size/Width=3.94", "--set", "Custom Paper Size/Height=5.91",
                                  "--click", "Custom Paper Size/Save", "--click", "Custom Paper Size/Close"});
  const size_t box = sheet.find("message box \"Warning\": \"These characters cannot be kept");
  ASSERT_NE(box, std::string::npos) << sheet;
  EXPECT_NE(sheet.find("\xD0\x9A", box), std::string::npos) << sheet.substr(box, 300);
  EXPECT_NE(Host({"caps", "DC_PAPERNAMES"}).find("\"???????? 10x15\""), std::string::npos);
}

}  // namespace
}  // namespace drvhost
