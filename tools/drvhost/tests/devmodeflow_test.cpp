// A DEVMODE made in one run of the host and printed by another, as a user makes and prints one: each
// choice of the document sheet that reaches the job (and the devmode command's option for it, where the
// host has one) is made in a process of its own, printed by another, without a state folder and on a
// state folder where the printer is installed, and read back from the job: its PJL lines, its PCL XL
// attributes or its PCL 5 raster.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "hostrun.h"
#include "jobsheets.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

using Bytes = std::vector<uint8_t>;

// drvhost run to its end as a process of its own; what it printed. An exit code other than 0 fails the
// test.
std::string Host(std::vector<std::string> args) {
  args.insert(args.begin(), DRVHOST_FILE);
  std::string output;
  EXPECT_EQ(drvtest::RunProgram(args, &output), 0) << output;
  return output;
}

bool HasLine(const Bytes& job, const std::string& line) {
  const std::string text(job.begin(), job.end());
  return text.find(line + "\r\n") != std::string::npos;
}

// What the job shows of a choice: empty when it carries the choice, else what it carries instead.
using JobCheck = std::string (*)(const Bytes& job);

std::string PjlLine(const Bytes& job, const char* line) {
  return HasLine(job, line) ? std::string() : std::string("no line ") + line;
}

// The sample's five pages, four to a sheet: two sheets.
std::string FourPagesPerSheet(const Bytes& job) {
  const auto begins = Commands(job, "BeginPage");
  return begins.size() == 2 ? "" : "sheets:" + Listed(begins);
}

// Every page drawn at half its size.
std::string HalfSize(const Bytes& job) {
  const auto scales = Commands(job, "SetPageScale");
  const size_t half = static_cast<size_t>(std::count_if(scales.begin(), scales.end(), [](const std::string& scale) {
    return scale.find("PageScale=real32_xy(0.5,0.5)") != std::string::npos;
  }));
  return half >= 5 && half == scales.size() ? "" : "page scales:" + Listed(scales);
}

// Every sheet A5, the letter pages scaled down to fit it.
std::string FitToA5(const Bytes& job) {
  const auto begins = Commands(job, "BeginPage");
  for (const std::string& begin : begins) {
    if (begin.find("MediaSize=ubyte_array(\"A5\")") == std::string::npos) return "sheets:" + Listed(begins);
  }
  size_t fitted = 0;
  for (const std::string& scale : Commands(job, "SetPageScale")) {
    if (scale.find("PageScale=real32_xy(0.67") != std::string::npos) ++fitted;
  }
  return !begins.empty() && fitted == begins.size() ? "" : "page scales:" + Listed(Commands(job, "SetPageScale"));
}

std::string FirstSheet(const Bytes& job, const std::string& attribute) {
  const auto begins = Commands(job, "BeginPage");
  if (!begins.empty() && begins.front().find(attribute) != std::string::npos) return "";
  return "no " + attribute + " on the first sheet:" + Listed(begins);
}

std::string GlossyPhotoPaper(const Bytes& job) { return FirstSheet(job, "MediaType=ubyte_array(\"GlossyPhoto1\")"); }
// The second tray's media source.
std::string SecondTray(const Bytes& job) { return FirstSheet(job, "MediaSource=ubyte(5)"); }
std::string BestQuality(const Bytes& job) { return PjlLine(job, "@PJL SET PRINTQUALITY=BEST"); }
std::string Greys(const Bytes& job) { return PjlLine(job, "@PJL SET GRAYSCALE=COMPOSITE"); }
std::string BlackInkOnly(const Bytes& job) { return PjlLine(job, "@PJL SET GRAYSCALE=BLACKONLY"); }
std::string TwoSided(const Bytes& job) { return PjlLine(job, "@PJL SET DUPLEX=ON"); }
// Dry-time level 9 of 10: 25 more.
std::string DryTimeNine(const Bytes& job) { return PjlLine(job, "@PJL SET TRVEXTRADRYTIME=25"); }

// The sample draws no text: the watermark's text, turned on the page, is the one run of every page.
std::string WatermarkOnEveryPage(const Bytes& job) {
  const size_t runs = Commands(job, "Text").size();
  const size_t turned = Commands(job, "SetCharAngle").size();
  return runs == 5 && turned == 5 ? "" : std::to_string(runs) + " text runs, " + std::to_string(turned) + " turned";
}

// A booklet of the five pages: two sheets folded, four landscape sides two-sided, two pages a side.
std::string LetterBooklet(const Bytes& job) {
  const auto begins = Commands(job, "BeginPage");
  size_t landscape = 0;
  for (const std::string& begin : begins) landscape += begin.find("Orientation=ubyte(1)") != std::string::npos;
  size_t placed = 0;
  for (const std::string& scale : Commands(job, "SetPageScale")) {
    placed += scale.find("PageScale=real32_xy(1,1)") == std::string::npos;
  }
  if (begins.size() != 4 || landscape != 4 || placed != 8) {
    return std::to_string(placed) + " pages placed on the sides:" + Listed(begins);
  }
  return TwoSided(job);
}

// A blank front cover from the second tray before the five pages.
std::string FrontCoverFromTray2(const Bytes& job) {
  const auto begins = Commands(job, "BeginPage");
  if (begins.size() != 6) return "sheets:" + Listed(begins);
  return SecondTray(job);
}

// PCL XL's error report: by the back channel only, without a printed error page.
std::string NoErrorPages(const Bytes& job) {
  const auto sessions = Commands(job, "BeginSession");
  return sessions.size() == 1 && sessions[0].find("ErrorReport=ubyte(1)") != std::string::npos
             ? ""
             : "sessions:" + Listed(sessions);
}

// Every raster image of the job as JPEG (the sample's two photographs and bands).
std::string MaximumCompression(const Bytes& job) {
  const auto reads = Commands(job, "ReadImage");
  size_t jpeg = 0;
  for (const std::string& read : reads) jpeg += read.find("CompressMode=ubyte(2)") != std::string::npos;
  return reads.size() >= 2 && jpeg == reads.size() ? "" : "images:" + Listed(reads);
}

// The PCL 5 pages sent as raster: each page a raster as wide as the page (the photographs of the vector
// pages are a few hundred dots wide), at least one a page.
std::string PageAsRaster(const Bytes& job) {
  const std::string text(job.begin(), job.end());
  size_t wide = 0;
  for (size_t at = text.find("\x1b*r"); at != std::string::npos; at = text.find("\x1b*r", at + 3)) {
    size_t end = at + 3;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > at + 3 && end < text.size() && text[end] == 's' && std::stoi(text.substr(at + 3, end - at - 3)) >= 4000)
      ++wide;
  }
  return wide >= 5 ? "" : std::to_string(wide) + " rasters as wide as the page";
}

// The pages and controls of a properties listing, a line each.
std::string Controls(const std::string& listing) {
  std::string lines;
  size_t at = 0;
  while (at < listing.size()) {
    const size_t end = std::min(listing.find('\n', at), listing.size());
    const std::string line = listing.substr(at, end - at);
    if (line.rfind("  \"", 0) == 0 || line.rfind("    \"", 0) == 0) lines += line + "\n";
    at = end + 1;
  }
  return lines;
}

struct Choice {
  const char* name;
  const char* language;
  std::vector<std::string> sheet;    // the properties steps that make it
  std::vector<std::string> devmode;  // the devmode command's options that make it; none: it has none
  JobCheck check;
};

const std::vector<std::string> kQualityDetails = {"--click", "Paper/Details..."};

std::vector<std::string> InQualityDetails(std::vector<std::string> steps) {
  steps.insert(steps.begin(), kQualityDetails.begin(), kQualityDetails.end());
  steps.insert(steps.end(), {"--click", "Print Quality Details/OK"});
  return steps;
}

const std::vector<Choice>& Choices() {
  static const std::vector<Choice> choices = {
      {"PagesPerSheet", "pclxl", {"--set", "Finishing/Pages per Sheet=4"}, {"--pages-per-sheet", "4"},
       FourPagesPerSheet},
      {"Scaling", "pclxl", {"--set", "Effects/6021=50"}, {}, HalfSize},
      {"FitToPaper", "pclxl",
       {"--set", "Effects/Print Document On=1", "--set", "Effects/6033=A5", "--set", "Effects/Scale to Fit=1"},
       {},
       FitToA5},
      {"MediaType", "pclxl", {"--set", "Paper/Type is=Trevan Glossy Photo Paper"}, {"--media-type", "GlossyPhoto1"},
       GlossyPhotoPaper},
      {"Source", "pclxl", {"--set", "Paper/Source is=Tray 2"}, {"--source", "tray2"}, SecondTray},
      {"Quality", "pclxl", {"--set", "Paper/Best=1"}, {}, BestQuality},
      {"Grey", "pclxl", {"--set", "Color/Print In Grayscale=1"}, {"--color", "grey"}, Greys},
      {"BlackInk", "pclxl", {"--set", "Color/Print In Grayscale=1", "--set", "Color/Black Ink Only=1"}, {},
       BlackInkOnly},
      {"TwoSided", "pclxl", {"--set", "Finishing/Print on Both Sides=1"}, {"--duplex", "long"}, TwoSided},
      {"Watermark", "pclxl", {"--set", "Effects/Watermarks=Confidential"}, {}, WatermarkOnEveryPage},
      {"Booklet", "pclxl",
       {"--set", "Finishing/Print on Both Sides=1", "--set", "Finishing/Booklet Printing=Letter (Left Binding)"},
       {},
       LetterBooklet},
      {"Covers", "pclxl",
       // The list's group is where the page looks, not a setting: it is left on the first page, where a
       // sheet opens.
       {"--set", "Paper/Use Different Paper/Covers=1", "--set", "Paper/11553=Front Cover", "--set",
        "Paper/Add Blank or Preprinted Cover=1", "--set", "Paper/Source is=Tray 2", "--set", "Paper/11553=First Page"},
       {},
       FrontCoverFromTray2},
      {"DryTime", "pclxl", InQualityDetails({"--set", "Print Quality Details/14607=9"}), {}, DryTimeNine},
      {"ErrorPages", "pclxl", InQualityDetails({"--set", "Print Quality Details/Print PCL Error Pages=0"}), {},
       NoErrorPages},
      {"Compression", "pclxl",
       InQualityDetails({"--set", "Print Quality Details/Raster Compression=Maximum Compression"}), {},
       MaximumCompression},
      {"RenderingMode", "pcl5", InQualityDetails({"--set", "Print Quality Details/Send Page as Raster=1"}), {},
       PageAsRaster},
  };
  return choices;
}

enum class Where { kNoState, kInstalledState };

class DevModeFlowTest : public drvtest::PlatformFixture,
                        public testing::WithParamInterface<std::tuple<size_t, Where>> {
 protected:
  const Choice& Made() const { return Choices()[std::get<0>(GetParam())]; }
  // The arguments every run of the test starts with: the state folder, installed first, or none.
  std::vector<std::string> Start() {
    if (std::get<1>(GetParam()) == Where::kNoState) return {};
    const std::string state = Root() + "/state";
    if (!installed_) Host({"--state", state, "install", "--language", Made().language});
    installed_ = true;
    return {"--state", state};
  }
  // The job printed, in a run of its own, from the DEVMODE that `made` wrote.
  Bytes PrintedFrom(const std::string& devMode) {
    std::vector<std::string> args = Start();
    const std::string job = Root() + "/job";
    args.insert(args.end(), {"--language", Made().language, "--devmode", devMode, "--pages", "5", "-o", job});
    Host(args);
    return ReadBytes(job);
  }

 private:
  bool installed_ = false;
};

TEST_P(DevModeFlowTest, TheJobCarriesTheChoiceOfTheSheet) {
  const Choice& choice = Made();
  const std::string devMode = Root() + "/sheet.dm";
  std::vector<std::string> args = Start();
  args.insert(args.end(), {"properties", "--language", choice.language});
  args.insert(args.end(), choice.sheet.begin(), choice.sheet.end());
  args.insert(args.end(), {"--out", devMode});
  const std::string sheet = Host(args);
  ASSERT_NE(sheet.find("document sheet: OK"), std::string::npos) << sheet;
  EXPECT_EQ(choice.check(PrintedFrom(devMode)), "") << choice.name << " from the sheet";

  // A sheet opened on the DEVMODE shows every control as the sheet that made it was left.
  args = Start();
  args.insert(args.end(), {"properties", "--language", choice.language, "--devmode", devMode});
  EXPECT_EQ(Controls(Host(args)), Controls(sheet));
}

TEST_P(DevModeFlowTest, TheJobCarriesTheDevModeCommandsChoice) {
  const Choice& choice = Made();
  if (choice.devmode.empty()) GTEST_SKIP() << "the devmode command has no option for " << choice.name;
  const std::string devMode = Root() + "/command.dm";
  std::vector<std::string> args = Start();
  args.insert(args.end(), {"devmode", "--language", choice.language});
  args.insert(args.end(), choice.devmode.begin(), choice.devmode.end());
  args.insert(args.end(), {"--out", devMode});
  Host(args);
  EXPECT_EQ(choice.check(PrintedFrom(devMode)), "") << choice.name << " from the devmode command";
}

std::string CaseName(const testing::TestParamInfo<std::tuple<size_t, Where>>& info) {
  return std::string(Choices()[std::get<0>(info.param)].name) +
         (std::get<1>(info.param) == Where::kNoState ? "WithoutState" : "OnInstalledState");
}

INSTANTIATE_TEST_SUITE_P(SheetChoices, DevModeFlowTest,
                         testing::Combine(testing::Range<size_t>(0, Choices().size()),
                                          testing::Values(Where::kNoState, Where::kInstalledState)),
                         CaseName);

// The checks tell a job apart: none of them holds for the job printed with the model's defaults.
class DevModeFlowChecks : public drvtest::PlatformFixture {};

TEST_F(DevModeFlowChecks, NoCheckHoldsForTheDefaultJob) {
  ASSERT_EQ(Choices().size(), 16u);
  for (const char* language : {"pclxl", "pcl5"}) {
    const std::string job = Root() + "/default-" + language;
    Host({"--language", language, "--pages", "5", "-o", job});
    const Bytes bytes = ReadBytes(job);
    for (const Choice& choice : Choices()) {
      if (std::string(choice.language) == language) {
        EXPECT_NE(choice.check(bytes), "") << choice.name;
      }
    }
  }
}

}  // namespace
}  // namespace drvhost
