// The install and remove commands: the printer added through the spooler and set up by the user-interface
// library, then deleted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "agent.h"
#include "hostsetup.h"
#include "install.h"
#include "jobshown.h"
#include "pclxl/xlcodes.h"
#include "printjob.h"
#include "support/judge.h"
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
            "page language: PCL XL\n"
            "uuid: 12345678-9abc-def0-0102-030405060708\n"
            "last updated: 07/ 15/ 2004\n"
            "update type: Default\n"
            "installed memory (MB): 160\n"
            "installed duplex unit: 1\n"
            "installed input accessory: \"K4710B\"\n"
            "installed output accessory: \"\"\n"
            "installed hard disk: 0\n"
            "installed printer collates: 1\n"
            "installed stacker: 0\n"
            "installed envelope feeder: 0\n"
            "installed held jobs: 0\n"
            "installed scanner: 0\n"
            "default paper: 1\n"
            "default paper source: 19\n"
            "default media type: \"Plain\"\n"
            "default output bin: 1\n"
            "default orientation: 0\n"
            "default duplex: 0\n"
            "default pages per sheet: 1\n"
            "default copies: 1\n"
            "default print quality: 0\n"
            "default colour as grey: 0\n"
            "default watermark: \"\"\n"
            "default watermark number: 0\n"
            "watermark 0: \" (none)\" Arial 80 pt\n"
            "watermark 1: \"Confidential\" Arial 90 pt\n"
            "watermark 3: \"SAMPLE\" Arial 140 pt\n"
            "watermark 2: \"Draft\" Arial 220 pt\n");
  EXPECT_FALSE(RunInstall(DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error));
  EXPECT_EQ(error, "the printer is installed already");

  text.clear();
  ASSERT_TRUE(RunRemove(&text, &error)) << error;
  EXPECT_EQ(text, "printer: Trevan 5150dtn removed\npage language: PCL XL\n");
  EXPECT_FALSE(RunRemove(&text, &error));
  EXPECT_EQ(error, "the printer is not installed");
}

// The printer a run sets up for itself is added as install adds it, and the library's wait for the spooler
// passes on the platform's clock: a clock the caller froze stays frozen at its own time (moved on by that
// wait only), and a clock that runs in real time runs so again afterwards.
TEST_F(HostInstallTest, ARunsOwnPrinterLeavesTheClockAsItFoundIt) {
  struct ClockCase {
    const char* name;
    bool frozen;
  };
  for (const ClockCase& c : {ClockCase{"frozen", true}, ClockCase{"real time", false}}) {
    SCOPED_TRACE(c.name);
    winplat::control::SetRoot(Root() + "/" + (c.frozen ? "frozen" : "real"));
    if (c.frozen) {
      winplat::control::SetClock(1089887400000);  // 2004-07-15
    } else {
      winplat::control::UseRealClock();
    }
    Options options;
    std::string error;
    ASSERT_TRUE(SetUpHostPrinter(options, DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &error)) << error;
    ASSERT_TRUE(PrinterInitialized());
    EXPECT_EQ(winplat::control::ClockFrozen(), c.frozen);
    SYSTEMTIME now{};
    GetSystemTime(&now);
    if (c.frozen) {
      EXPECT_EQ(now.wYear, 2004);
      EXPECT_EQ(now.wDay, 15);
    } else {
      EXPECT_GT(now.wYear, 2004);
    }
  }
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

TEST_F(HostInstallTest, TheSampleTreeSetsTheInstalledOptionsAndTheJobDefaults) {
  setenv("CFGXCHG32_TREE", DRVHOST_CONFIG_SAMPLE, 1);
  std::string text, error;
  const bool installed = RunInstall(DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error);
  unsetenv("CFGXCHG32_TREE");
  ASSERT_TRUE(installed) << error;
  // The 5150dtn's options, the tray and the job defaults of the tree (A4 letterhead from tray 2, long
  // edge duplex, two pages per sheet, two copies, best quality in grey, the sample watermark).
  for (const char* line : {"installed memory (MB): 160\n", "installed duplex unit: 1\n",
                           "installed input accessory: \"K4710B\"\n", "default paper: 23\n",
                           "default media type: \"Letterhead\"\n", "default orientation: 90\n", "default duplex: 2\n",
                           "default pages per sheet: 2\n", "default copies: 2\n", "default print quality: 1\n",
                           "default colour as grey: 1\n", "default watermark: \"SAMPLE\"\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  ASSERT_TRUE(RunRemove(&text, &error)) << error;
}

TEST_F(HostInstallTest, TheAgentIsAskedDuringTheInstallation) {
  winplat::control::SetClock(1089887400000);  // 2004-07-15
  const std::string agent = winplat::control::Root() + "/agent.txt";
  struct Case {
    const char* name;
    const char* model;  // the model the agent reports
    bool configured;    // the query's answers were taken
  };
  // Without the agent's window the installation goes on and lists no answers.
  {
    std::string text, error;
    ASSERT_TRUE(RunInstall(DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error)) << error;
    EXPECT_EQ(text.find("agent"), std::string::npos) << text;
    EXPECT_NE(text.find("update type: Default\n"), std::string::npos) << text;
    ASSERT_TRUE(RunRemove(&text, &error)) << error;
  }
  // The user-interface library stays loaded in this process, and the printer settings it holds keep the
  // last query's status: the cases that leave none come first.
  const Case cases[] = {
      {"another model", "Trevan 9999", false},
      {"the served model", "Trevan 5150dtn", true},
      {"the model in other case", "TREVAN 5150DT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(agent);
      out << "# what the printer reported\nMODEL_NAME = text " << c.model
          << "\nhrMemorySize = number 65536\nPLRX_MODE = number 0x6\nMedia-Names-Available = bytes 00 05\n";
    }
    std::string text, error;
    ASSERT_TRUE(RunInstall(DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, agent, &text, &error)) << error;
    EXPECT_NE(text.find("agent: asked, answered\n"
                        "agent answer: MODEL_NAME = \"" +
                        std::string(c.model) +
                        "\"\n"
                        "agent answer: hrMemorySize = 65536\n"
                        "agent answer: PLRX_MODE = 6\n"
                        "agent answer: Media-Names-Available = 00 05\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("update type: Auto\n") != std::string::npos, c.configured) << text;
    EXPECT_EQ(text.find("configured by the agent: 07/ 15/ 2004\n") != std::string::npos, c.configured) << text;
    // A query that served the model brings its memory (64 MB) into the installed options; without it the
    // variant's memory stays.
    EXPECT_NE(text.find(c.configured ? "installed memory (MB): 64\n" : "installed memory (MB): 160\n"),
              std::string::npos)
        << text;
    ASSERT_TRUE(RunRemove(&text, &error)) << error;
  }

}

TEST(AgentAnswers, FilesAreReadLineByLineAndBadLinesRefused) {
  std::string error;
  const auto answers = ParseAgentAnswers(
      "\n# comment\nA = number 7\r\n  B=text  two words \nC = bytes 0a FF\nD = bytes\nE = number 0x10\n", &error);
  ASSERT_TRUE(answers) << error;
  std::vector<std::string> described;
  for (const AgentAnswer& a : *answers) described.push_back(DescribeAgentAnswer(a));
  EXPECT_EQ(described, (std::vector<std::string>{"A = 7", "B = \"two words\"", "C = 0A FF", "D = ", "E = 16"}));

  struct Bad {
    std::string text;
    std::string error;
  };
  const Bad bad[] = {
      {"A = number 7\nno equals sign", "line 2 "},
      {"A = number", "line 1 "},
      {"A = number 99999999999", "line 1 "},
      {"A = number -1", "line 1 "},
      {"A = bytes 0", "line 1 "},
      {"A = bytes zz", "line 1 "},
      {"A = float 1.5", "line 1 "},
      {" = number 1", "line 1 "},
      {std::string(256, 'n') + " = number 1", "line 1 "},
      {"A = bytes " + std::string(4097 * 2, 'a'), "line 1 "},
  };
  for (const Bad& b : bad) {
    error.clear();
    EXPECT_FALSE(ParseAgentAnswers(b.text, &error)) << b.text.substr(0, 40);
    EXPECT_EQ(error.rfind(b.error, 0), 0u) << error;
  }
  std::string many;
  for (int i = 0; i < 1001; ++i) many += "A" + std::to_string(i) + " = number 1\n";
  EXPECT_FALSE(ParseAgentAnswers(many, &error));
  EXPECT_EQ(error, "the agent's answers file holds more than 1000 answers");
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

// The text runs of each page of a job (each after a selected font), in their order.
std::vector<std::vector<std::u16string>> TextRunsPerPage(const std::vector<uint8_t>& job) {
  const drvtest::XLTokens tokens = Tokens(job);
  EXPECT_TRUE(tokens.ok) << tokens.error;
  std::vector<std::vector<std::u16string>> runs;
  bool selected = false;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    if (op == "BeginPage") {
      runs.emplace_back();
      selected = false;
    }
    selected = selected || op == "SetFont";
    if (op != "Text" || runs.empty()) continue;
    EXPECT_TRUE(selected);
    std::u16string codes;
    if (const drvtest::XLAttribute* data = command.Find(XLCode(XLAttr::TextData))) {
      for (const double code : data->value.values) codes.push_back(static_cast<char16_t>(code));
    }
    runs.back().push_back(codes);
  }
  return runs;
}

// The user-interface library draws the chosen watermark on the printer's DC at each page end: the text
// reaches the job as a text run in a selected font, once on every page.
TEST_F(HostInstallTest, TheChosenWatermarkIsDrawnOnEveryPage) {
  std::string text, error;
  ASSERT_TRUE(RunInstall(DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error)) << error;
  const struct {
    const char* watermark;
    std::u16string text;  // the run on every page; empty: none
  } cases[] = {{"Draft", u"Draft"}, {"dRAFT", u"Draft"}};  // names are matched without regard to case
  for (const auto& c : cases) {
    SCOPED_TRACE(c.watermark);
    Options options;
    options.watermark = c.watermark;
    const int pages[] = {0, 1};
    std::vector<uint8_t> job;
    ASSERT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE, pages, &job, &error)) << error;
    const std::vector<std::vector<std::u16string>> runs = TextRunsPerPage(job);
    const std::vector<std::u16string> perPage =
        c.text.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{c.text};
    EXPECT_EQ(runs, (std::vector<std::vector<std::u16string>>{perPage, perPage}));
  }
  // A name the list does not hold is refused, naming the list.
  Options options;
  options.watermark = "Secret";
  const int pages[] = {0};
  std::vector<uint8_t> job;
  EXPECT_FALSE(PrintSamplePages(options, DRV_MODEL_FILE, pages, &job, &error));
  EXPECT_NE(error.find("no watermark 'Secret'"), std::string::npos) << error;
  EXPECT_NE(error.find("Draft"), std::string::npos) << error;
  ASSERT_TRUE(RunRemove(&text, &error)) << error;
}

// The watermark the host chooses is the one the page would choose: the job's pages carry one text run
// more than the same job without it, the watermark's, drawn last; rendered, "Draft" lies across each
// page along its diagonal, rising from the lower left, where the job without it has no ink.
TEST_F(HostInstallTest, AChosenWatermarkAddsOneRunPerPageAcrossTheDiagonal) {
  std::string text, error;
  ASSERT_TRUE(RunInstall(DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error)) << error;
  const int pages[] = {0, 1, 2, 3, 4, 5};
  std::vector<uint8_t> plain, marked;
  ASSERT_TRUE(PrintSamplePages(Options{}, DRV_MODEL_FILE, pages, &plain, &error)) << error;
  Options options;
  options.watermark = "Draft";
  ASSERT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE, pages, &marked, &error)) << error;
  ASSERT_TRUE(RunRemove(&text, &error)) << error;

  std::vector<std::vector<std::u16string>> expected = TextRunsPerPage(plain);
  ASSERT_EQ(expected.size(), std::size(pages));
  for (std::vector<std::u16string>& runs : expected) runs.push_back(u"Draft");
  EXPECT_EQ(TextRunsPerPage(marked), expected);

  if (!drvtest::CanRender(drvtest::JobLanguage::kPclXl)) GTEST_SKIP() << "no judge interpreter";
  constexpr int kDpi = 50;
  std::vector<drvtest::RenderedPage> without, with;
  ASSERT_TRUE(drvtest::RenderJob(plain, drvtest::JobLanguage::kPclXl, kDpi, &without, &error)) << error;
  ASSERT_TRUE(drvtest::RenderJob(marked, drvtest::JobLanguage::kPclXl, kDpi, &with, &error)) << error;
  ASSERT_EQ(with.size(), without.size());
  ASSERT_EQ(with.size(), std::size(pages));
  const auto inked = [](uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) < 240 || ((pixel >> 8) & 0xFF) < 240 || (pixel & 0xFF) < 240;
  };
  for (size_t p = 0; p < with.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const drvtest::RenderedPage& a = with[p];
    const drvtest::RenderedPage& b = without[p];
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    // Pixels that only the watermark inked, within 0.3 inch of a line through the page's centre in the
    // direction (dx, dy), from `from` to `to` inches along it.
    const auto added = [&](double dx, double dy, double from, double to) {
      int count = 0;
      for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
          const double rx = (x - a.width / 2.0) / kDpi, ry = (y - a.height / 2.0) / kDpi;
          const double along = rx * dx + ry * dy, across = std::abs(ry * dx - rx * dy);
          if (across <= 0.3 && along >= from && along <= to && inked(a.At(x, y)) && !inked(b.At(x, y))) ++count;
        }
      }
      return count;
    };
    // The diagonal rises from the lower left (rows grow downwards), the other one falls. "Draft" reaches
    // more than 3 inches either way along the first, and its letters stand less than 1.5 inches off it.
    const double length = std::hypot(a.width, a.height);
    const double wide = a.width / length, high = a.height / length;
    EXPECT_GE(added(wide, -high, -3.2, -1.8), 20);
    EXPECT_GE(added(wide, -high, 1.8, 3.2), 20);
    EXPECT_EQ(added(wide, high, -3.2, -1.8) + added(wide, high, 1.8, 3.2), 0);
  }
}

// An imported watermark (the configuration tree chooses "Sample" at installation) prints: on every page
// when the tree makes no choice of pages, on the first page only when it asks for that.
TEST_F(HostInstallTest, AnImportedWatermarkPrintsOnThePagesTheTreeChooses) {
  const struct {
    const char* pages;  // the tree's page choice; none: no choice
    std::vector<int> marked;
  } cases[] = {{nullptr, {0, 1, 2}}, {"FirstPageOnly", {0}}, {"AllPages", {0, 1, 2}}, {"NoPages", {}}};
  const std::string tree = winplat::control::Root() + "/config.txt";
  const int pages[] = {0, 1, 2};
  // The job of the printer installed from the tree, with the lines given after the physical one.
  const auto print = [&](const std::string& lines, std::vector<uint8_t>* job) {
    {
      std::ofstream out(tree);
      out << "physical/DuplexUnit=Installed\n" << lines;
    }
    setenv("CFGXCHG32_TREE", tree.c_str(), 1);
    std::string text, error;
    const bool installed = RunInstall(DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error);
    unsetenv("CFGXCHG32_TREE");
    ASSERT_TRUE(installed) << error;
    EXPECT_NE(text.find(lines.empty() ? "default watermark: \"\"\n" : "default watermark: \"SAMPLE\"\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(PrintSamplePages(Options{}, DRV_MODEL_FILE, pages, job, &error)) << error;
    ASSERT_TRUE(RunRemove(&text, &error)) << error;
  };
  std::vector<uint8_t> plain;
  print("", &plain);
  const std::vector<std::vector<std::u16string>> plainRuns = TextRunsPerPage(plain);
  ASSERT_EQ(plainRuns.size(), std::size(pages));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pages != nullptr ? c.pages : "no page choice");
    std::vector<uint8_t> job;
    print(std::string("printing/Watermarks=Sample\n") +
              (c.pages != nullptr ? std::string("printing/Watermarks/WMFirstPageOnly=") + c.pages + "\n" : ""),
          &job);
    std::vector<std::vector<std::u16string>> expected = plainRuns;
    for (int page : c.marked) expected[page].push_back(u"SAMPLE");
    EXPECT_EQ(TextRunsPerPage(job), expected);
  }
}

}  // namespace
}  // namespace drvhost
