// What the sheet shows for a DEVMODE, per printer model and page language, with the host as a process of
// its own: a DEVMODE made by the devmode command, printed, and the sheet reopened on it. The quality the
// command chose is the one the sheet shows and the job prints; the About box names the model's own
// language; the Print Quality Details dialog offers only what the model's jobs honour.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostrun.h"
#include "sheetlisting.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

using Bytes = std::vector<uint8_t>;

class SheetModelsTest : public drvtest::PlatformFixture {
 protected:
  // drvhost run to its end as a process of its own; what it printed. An exit code other than 0 fails the
  // test.
  std::string Host(std::vector<std::string> args) {
    args.insert(args.begin(), DRVHOST_FILE);
    std::string output;
    EXPECT_EQ(drvtest::RunProgram(args, &output), 0) << output;
    return output;
  }
  // The DEVMODE of the devmode command with these options, printed: the job's text.
  std::string MadeAndPrinted(const std::string& language, std::vector<std::string> options, std::string* devMode) {
    *devMode = Root() + "/" + language + ".dm";
    std::vector<std::string> args = {"devmode", "--language", language, "--out", *devMode};
    args.insert(args.end(), options.begin(), options.end());
    Host(args);
    const std::string job = Root() + "/" + language + ".job";
    Host({"--language", language, "--devmode", *devMode, "--pages", "2", "-o", job});
    return ReadText(job);
  }
};

// The quality names of the devmode command: the Paper page's choice they stand for, the PJL quality and
// resolution of the job, over paper sizes and languages the quality does not name.
TEST_F(SheetModelsTest, TheDevModeCommandsQualityIsTheSheetsChoice) {
  struct Case {
    const char* quality;
    const char* paper;
    const char* language;
    int shown;  // the radio button of the Paper page that is on
    const char* pjl;
    const char* resolution;
  } cases[] = {
      {"draft", "a4", "pclxl", 3032, "DRAFT", "300"},  {"low", "legal", "pclxl", 3046, "NORMAL", "600"},
      {"medium", "a5", "pclxl", 3031, "BEST", "600"},  {"high", "letter", "pclxl", 3031, "BEST", "1200"},
      {"draft", "letter", "pcl5", 3032, "DRAFT", "300"}, {"high", "a4", "pcl5", 3031, "BEST", "1200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.quality) + " on " + c.paper + " in " + c.language);
    std::string devMode;
    // Two-sided where the duplex unit takes the paper (it takes no A5, which devmode then refuses as check
    // refuses it).
    std::vector<std::string> options = {"--quality", c.quality, "--paper", c.paper};
    if (std::string(c.paper) != "a5") options.insert(options.end(), {"--duplex", "long"});
    const std::string job = MadeAndPrinted(c.language, options, &devMode);
    EXPECT_NE(job.find(std::string("@PJL SET PRINTQUALITY=") + c.pjl + "\r\n"), std::string::npos)
        << LineWith(job, "PRINTQUALITY");
    EXPECT_NE(job.find(std::string("@PJL SET RESOLUTION=") + c.resolution + "\r\n"), std::string::npos)
        << LineWith(job, "RESOLUTION");
    const std::string sheet = Host({"properties", "--language", c.language, "--devmode", devMode});
    for (const int radio : {3031, 3046, 3048, 3032}) {
      const std::string line = LineWith(sheet, "(id " + std::to_string(radio) + ")");
      EXPECT_NE(line.find(radio == c.shown ? "value 1" : "value 0"), std::string::npos) << line;
    }
    // The sheet's own choice prints the same quality.
    const std::string label = c.shown == 3032 ? "Fast" : c.shown == 3046 ? "Normal" : "Best";
    const std::string fromSheet = Root() + "/sheet.dm";
    Host({"properties", "--language", c.language, "--set", "Paper/" + label + "=1", "--out", fromSheet});
    const std::string job2 = Root() + "/sheet.job";
    Host({"--language", c.language, "--devmode", fromSheet, "--pages", "1", "-o", job2});
    EXPECT_EQ(LineWith(ReadText(job2), "PRINTQUALITY"), LineWith(job, "PRINTQUALITY"));
  }
}

// Each model's About box names the page language its driver data file prints.
TEST_F(SheetModelsTest, TheAboutBoxNamesTheModelsLanguage) {
  struct Case {
    const char* language;
    const char* printer;
    const char* line;
  } cases[] = {
      {"pclxl", "5150dtn", "QX Trevan 5150 PCL6"},
      {"pclxl", "5150", "QX Trevan 5150 PCL6"},
      {"pcl5", "5150dt", "QX Trevan 5150 PCL5c"},
      {"ps", "5150dtn", "QX Trevan 5150 PS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.printer);
    std::string devMode;
    const std::string job = MadeAndPrinted(c.language, {"--printer", c.printer, "--copies", "2"}, &devMode);
    EXPECT_FALSE(job.empty());
    const std::string sheet =
        Host({"properties", "--language", c.language, "--printer", c.printer, "--devmode", devMode, "--click",
              "Basics/About..."});
    const std::string about = DialogSection(sheet, "About This Driver");
    EXPECT_NE(LineWith(about, "Static 11523 ").find(std::string("\"") + c.line + "\""), std::string::npos) << about;
  }
}

// The Print Quality Details dialog of each language: the raster compression and the PCL error pages only
// where the job is PCL XL; the PostScript job is the same whatever they hold.
TEST_F(SheetModelsTest, TheQualityDetailsOfferWhatTheLanguagesJobsHonour) {
  struct Case {
    const char* language;
    bool compression;
    bool errorPages;
  } cases[] = {{"pclxl", true, true}, {"pcl5", false, false}, {"ps", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    std::string devMode;
    MadeAndPrinted(c.language, {"--paper", "a4", "--color", "grey"}, &devMode);
    const std::string sheet = Host({"properties", "--language", c.language, "--devmode", devMode, "--click",
                                    "Paper/Details...", "--click", "Print Quality Details/OK"});
    const std::string details = DialogSection(sheet, "Print Quality Details");
    ASSERT_FALSE(details.empty()) << sheet;
    for (const auto& [id, offered] : {std::pair{1005, c.compression}, std::pair{9037, c.errorPages}}) {
      const std::string line = LineWith(details, " " + std::to_string(id) + " ");
      const bool shown = !line.empty() && line.find("hidden") == std::string::npos;
      EXPECT_EQ(shown, offered) << id << ": " << line << "\n" << details;
    }
    // What stays on the dialog still works: the dry time reaches the job.
    const std::string dry = Root() + "/dry.dm";
    Host({"properties", "--language", c.language, "--devmode", devMode, "--click", "Paper/Details...", "--set",
          "Print Quality Details/14607=9", "--click", "Print Quality Details/OK", "--out", dry});
    const std::string job = Root() + "/dry.job";
    Host({"--language", c.language, "--devmode", dry, "--pages", "1", "-o", job});
    EXPECT_NE(ReadText(job).find("@PJL SET TRVEXTRADRYTIME=25\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace drvhost
