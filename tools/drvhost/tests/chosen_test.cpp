// Settings chosen through a DEVMODE or the host's options reach the printer as the user chose them: the
// DEVMODE is made by the user-interface library, changed as an application changes it, checked and printed
// with, and the job read back (its header, its pages' commands, and its pages as the interpreter that
// stands for the printer renders them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capsrun.h"
#include "devmodefile.h"
#include "hostrun.h"
#include "jobsheets.h"
#include "jobshown.h"
#include "printjob.h"
#include "support/judge.h"
#include "support/platform_fixture.h"
#include "uirun.h"
#include "winplat/winddiui.h"

namespace drvhost {
namespace {

struct LanguageCaseChosen {
  const char* name;
  Language language;
  const char* model;
  drvtest::JobLanguage judged;
};
const LanguageCaseChosen kLanguagesChosen[] = {
    {"pclxl", Language::kPclXl, DRV_MODEL_FILE, drvtest::JobLanguage::kPclXl},
    {"pcl5", Language::kPcl5, DRV_MODEL_FILE_PCL5, drvtest::JobLanguage::kPcl5},
    {"ps", Language::kPostScript, DRV_MODEL_FILE_PS, drvtest::JobLanguage::kPostScript},
};

class ChosenSettingsTest : public drvtest::PlatformFixture {
 protected:
  // Runs a command of the user-interface library; its text, or its error when it is to fail.
  std::string Run(std::vector<std::string> args, bool succeeds = true, const char* model = DRV_MODEL_FILE) {
    std::string error;
    auto options = ParseOptions(args, &error);
    EXPECT_TRUE(options.has_value()) << error;
    if (!options) return {};
    std::string text;
    EXPECT_EQ(RunUICommand(*options, model, DRVUI_LIBRARY_FILE, &text, &error), succeeds) << error << text;
    return succeeds ? text : error;
  }
  // The library's DEVMODE with the change an application makes to its public fields, written to a file.
  std::string DevModeFile(const std::string& name, const std::function<void(DEVMODEW&)>& change,
                          const char* model = DRV_MODEL_FILE) {
    const std::string file = Root() + "/" + name + ".dm";
    Run({"devmode", "--out", file}, true, model);
    std::vector<uint8_t> dm = ReadBytes(file);
    EXPECT_GE(dm.size(), sizeof(DEVMODEW));
    if (!ChangePublicFields(dm, change)) return file;
    EXPECT_TRUE(WriteJobFile(file, dm));
    return file;
  }
  // The DEVMODE the library makes of a file (the file merged into its settings and written back).
  DEVMODEW Merged(const std::string& file) {
    const std::string out = file + ".merged";
    Run({"devmode", "--devmode", file, "--out", out});
    return PublicFields(ReadBytes(out)).value_or(DEVMODEW{});
  }
  // The job of the sample pages printed with the arguments (print options, or --devmode FILE).
  std::vector<uint8_t> Print(std::vector<std::string> args, std::vector<int> pages = {0},
                             const char* model = DRV_MODEL_FILE) {
    std::string error;
    auto options = ParseOptions(args, &error);
    EXPECT_TRUE(options.has_value()) << error;
    std::vector<uint8_t> job;
    if (options) {
      EXPECT_TRUE(PrintSamplePages(*options, model, pages, &job, &error)) << error;
    }
    return job;
  }
  static std::string Header(const std::vector<uint8_t>& job) {
    const std::string text(job.begin(), job.end());
    return text.substr(0, text.find(") "));
  }
  static std::vector<drvtest::RenderedPage> Render(const std::vector<uint8_t>& job, drvtest::JobLanguage language,
                                                   int dpi) {
    std::vector<drvtest::RenderedPage> pages;
    std::string error;
    EXPECT_TRUE(drvtest::RenderJob(job, language, dpi, &pages, &error)) << error;
    return pages;
  }
};

// Whether two pixels are alike: no channel differs by more than a quarter.
bool Alike(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 64) return false;
  }
  return true;
}

// The share of pixels of one rendering that have no alike pixel at or next to their place in the other
// (an edge that rounds to the neighbouring pixel at another resolution is the same drawing), or 1 when
// the sizes differ.
double DifferingShare(const drvtest::RenderedPage& a, const drvtest::RenderedPage& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1.0;
  size_t differing = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy) {
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const int nx = x + dx, ny = y + dy;
          found = nx >= 0 && ny >= 0 && nx < b.width && ny < b.height && Alike(a.At(x, y), b.At(nx, ny));
        }
      }
      if (!found) ++differing;
    }
  }
  return static_cast<double>(differing) / static_cast<double>(a.pixels.size());
}

// Every print quality of the model prints the page at the size and place it has at 600 dpi, in each page
// language: the drawing follows the DC's resolution. The jobs do differ in resolution.
TEST_F(ChosenSettingsTest, EveryPrintQualityPrintsThePageAtItsOwnSize) {
  std::string unjudged;
  for (const LanguageCaseChosen& language : kLanguagesChosen) {
    SCOPED_TRACE(language.name);
    if (!drvtest::CanRender(language.judged)) {
      unjudged += std::string(unjudged.empty() ? "" : ", ") + language.name;
      continue;
    }
    const std::vector<uint8_t> reference = Print({"--language", language.name}, {0}, language.model);
    const std::vector<drvtest::RenderedPage> expected = Render(reference, language.judged, 50);
    ASSERT_EQ(expected.size(), 1u);
    std::set<std::vector<uint8_t>> jobs;
    for (const int16_t quality : {-4, -3, -2, -1}) {
      SCOPED_TRACE(quality);
      const std::string file = DevModeFile(
          "quality", [&](DEVMODEW& dm) {
            dm.dmPrintQuality = quality;
            dm.dmFields = (dm.dmFields | DM_PRINTQUALITY) & ~DWORD{DM_YRESOLUTION};
          },
          language.model);
      const std::vector<uint8_t> job = Print({"--devmode", file, "--language", language.name}, {0}, language.model);
      jobs.insert(job);
      const std::vector<drvtest::RenderedPage> got = Render(job, language.judged, 50);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_LT(DifferingShare(got[0], expected[0]), 0.001);
      EXPECT_LT(DifferingShare(expected[0], got[0]), 0.001);
    }
    EXPECT_GE(jobs.size(), 2u) << "the qualities print at one resolution only";
  }
  if (!unjudged.empty()) GTEST_SKIP() << "no interpreter for " << unjudged << ": not rendered";
}

// The engine's reference drawing at another resolution (300 dpi) matches the 600 dpi one, scaled.
TEST_F(ChosenSettingsTest, TheEnginesReferenceFollowsTheResolutionToo) {
  const std::pair<int, int> page[] = {{0, 1}};
  ReferenceImage at600;
  std::string error;
  ASSERT_TRUE(DrawReferencePages(*ParseOptions({}, &error), DRV_MODEL_FILE, page,
                                 [&](const ReferenceImage& image) { at600 = image; }, &error))
      << error;
  for (const int16_t quality : {-1}) {
    SCOPED_TRACE(quality);
    const std::string file = DevModeFile("quality", [&](DEVMODEW& dm) {
      dm.dmPrintQuality = quality;
      dm.dmFields = (dm.dmFields | DM_PRINTQUALITY) & ~DWORD{DM_YRESOLUTION};
    });
    ReferenceImage other;
    ASSERT_TRUE(DrawReferencePages(*ParseOptions({"--devmode", file}, &error), DRV_MODEL_FILE, page,
                                   [&](const ReferenceImage& image) { other = image; }, &error))
        << error;
    ASSERT_NE(other.image.width, at600.image.width) << "the quality changed no resolution";
    // Each 600 dpi pixel against the pixel at the same physical place of the other drawing.
    size_t differing = 0;
    for (int y = 0; y < at600.image.height; y += 7) {
      for (int x = 0; x < at600.image.width; x += 7) {
        const int ox = static_cast<int>(int64_t{x} * other.image.width / at600.image.width);
        const int oy = static_cast<int>(int64_t{y} * other.image.height / at600.image.height);
        if (at600.image.At(x, y) != other.image.At(ox, oy)) ++differing;
      }
    }
    const size_t sampled = static_cast<size_t>((at600.image.width + 6) / 7) * static_cast<size_t>((at600.image.height + 6) / 7);
    EXPECT_LT(static_cast<double>(differing) / static_cast<double>(sampled), 0.01);
  }
}

// The pixels of a rendered page whose red, green and blue differ.
size_t ColouredPixels(const drvtest::RenderedPage& page) {
  size_t coloured = 0;
  for (const uint32_t p : page.pixels) {
    if (((p >> 16) & 0xFF) != ((p >> 8) & 0xFF) || ((p >> 8) & 0xFF) != (p & 0xFF)) ++coloured;
  }
  return coloured;
}

// A monochrome DEVMODE prints grey, and the grey settings say monochrome back; colour stays colour.
TEST_F(ChosenSettingsTest, AMonochromeDevModePrintsAGreyJob) {
  // dmColor: 1 monochrome, 2 colour.
  const struct {
    int16_t color;
    bool grey;
  } cases[] = {{1, true}, {2, false}};
  const bool render = drvtest::CanRender(drvtest::JobLanguage::kPclXl);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    const std::string file = DevModeFile("colour", [&](DEVMODEW& dm) {
      dm.dmColor = c.color;
      dm.dmFields |= DM_COLOR;
    });
    const DEVMODEW merged = Merged(file);
    EXPECT_EQ(merged.dmColor, c.color) << "the settings do not say what was chosen";
    EXPECT_NE(merged.dmFields & DM_COLOR, 0u);
    const std::vector<uint8_t> job = Print({"--devmode", file});
    if (!render) continue;
    const std::vector<drvtest::RenderedPage> pages = Render(job, drvtest::JobLanguage::kPclXl, 30);
    ASSERT_EQ(pages.size(), 1u);
    const size_t coloured = ColouredPixels(pages[0]);
    if (c.grey) {
      EXPECT_EQ(coloured, 0u);
    } else {
      EXPECT_GT(coloured, 100u);
    }
  }
  if (!render) GTEST_SKIP() << "no PCL XL interpreter: the jobs' colours were not judged";
}

// A DEVMODE's copies are brought into the printer's range of copies (1 to 999) when merged, so that
// the job never asks for more than the printer makes and the merged DEVMODE passes the check.
TEST_F(ChosenSettingsTest, CopiesAreBroughtIntoThePrintersRange) {
  const struct {
    int16_t asked;
    int16_t merged;
  } cases[] = {{0, 1}, {1, 1}, {999, 999}, {1000, 999}, {32767, 999}, {-5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const std::string file = DevModeFile("copies", [&](DEVMODEW& dm) {
      dm.dmCopies = c.asked;
      dm.dmFields |= DM_COPIES;
    });
    EXPECT_EQ(Merged(file).dmCopies, c.merged);
    EXPECT_NE(Run({"check", "--devmode", file + ".merged"}).find("prints: yes"), std::string::npos);
  }
  const std::string most = DevModeFile("most", [](DEVMODEW& dm) {
    dm.dmCopies = 32767;
    dm.dmFields |= DM_COPIES;
  });
  // The count out of range as the application wrote it: check refuses it, and so does the print; merged
  // by the library it prints the printer's most.
  EXPECT_NE(Run({"check", "--devmode", most}).find("prints: no"), std::string::npos);
  std::string error;
  auto raw = ParseOptions({"--devmode", most}, &error);
  ASSERT_TRUE(raw.has_value()) << error;
  std::vector<uint8_t> refused;
  const int first[] = {0};
  EXPECT_FALSE(PrintSamplePages(*raw, DRV_MODEL_FILE, first, &refused, &error));
  EXPECT_NE(error.find("does not print, as check answers"), std::string::npos) << error;
  EXPECT_EQ(Merged(most).dmCopies, 999);
  const std::string header = Header(Print({"--devmode", most + ".merged"}));
  EXPECT_NE(header.find("QTY=999\r\n"), std::string::npos) << header;
}

// The binding edge a user chooses is the one printed in either orientation, whether the orientation is
// chosen with it or comes with the DEVMODE it changes.
TEST_F(ChosenSettingsTest, TheBindingEdgeFollowsTheOrientation) {
  const std::string landscape = DevModeFile("landscape", [](DEVMODEW& dm) {
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dmFields |= DM_ORIENTATION;
  });
  const struct {
    std::vector<std::string> args;
    int16_t dmDuplex;
    const char* binding;
  } cases[] = {
      {{"--duplex", "long"}, DMDUP_VERTICAL, "BINDING=LONGEDGE"},
      {{"--duplex", "short"}, DMDUP_HORIZONTAL, "BINDING=SHORTEDGE"},
      {{"--orientation", "landscape", "--duplex", "long"}, DMDUP_HORIZONTAL, "BINDING=LONGEDGE"},
      {{"--orientation", "landscape", "--duplex", "short"}, DMDUP_VERTICAL, "BINDING=SHORTEDGE"},
      {{"--devmode", landscape, "--duplex", "long"}, DMDUP_HORIZONTAL, "BINDING=LONGEDGE"},
      {{"--devmode", landscape, "--orientation", "portrait", "--duplex", "long"}, DMDUP_VERTICAL, "BINDING=LONGEDGE"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> args = {"devmode", "--out", Root() + "/duplex.dm"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Run(args);
    const std::optional<DEVMODEW> pub = PublicFields(ReadBytes(Root() + "/duplex.dm"));
    ASSERT_TRUE(pub.has_value()) << "the DEVMODE is too short";
    EXPECT_EQ(pub->dmDuplex, c.dmDuplex);
    const std::string header = Header(Print({"--devmode", Root() + "/duplex.dm"}));
    EXPECT_NE(header.find("DUPLEX=ON"), std::string::npos) << header;
    EXPECT_NE(header.find(c.binding), std::string::npos) << header;
  }
}

// Whether a page claims a second side, by its BeginPage.
bool ClaimsDuplex(const drvtest::XLCommand& command) {
  for (const drvtest::XLAttribute& attribute : command.attributes) {
    if (drvtest::XLAttributeName(attribute.id) == "DuplexPageMode") return true;
  }
  return false;
}

// Paper the duplex unit cannot turn, a size or a type that takes no second side, is refused for two-sided
// printing by devmode and the print command as the Finishing page refuses it (it greys Print on Both Sides,
// with the tip's reason), naming both options, instead of printing one-sided without a word; paper it
// turns prints two-sided, header and pages alike.
TEST_F(ChosenSettingsTest, PaperTheDuplexUnitCannotTurnIsRefusedForDuplex) {
  constexpr char kOneSidedType[] =
      " --duplex long is refused: the Finishing page greys \"Print on Both Sides\": \"This feature is not available "
      "with the currently selected paper type (see \"Paper\" tab).\"";
  const struct {
    const char* paper;
    const char* type;  // --media-type; none: the model's
    bool turned;
    std::string said;  // where refused: the message, or a part of it
  } cases[] = {{"a5", nullptr, false,
                "--paper a5 --duplex long is refused: the Finishing page greys \"Print on Both Sides\": \"This feature "
                "is not available with the currently selected paper size (see \"Paper\" tab).\""},
               {"letter", "GlossyPhoto1", false, std::string("--media-type GlossyPhoto1") + kOneSidedType},
               {"letter", "ThickPlain", false, std::string("--media-type ThickPlain") + kOneSidedType},
               {"a4", "Transparency", false, std::string("--media-type Transparency") + kOneSidedType},
               {"letter", nullptr, true, ""},
               {"a4", nullptr, true, ""},
               {"letter", "Letterhead", true, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.paper) + " " + (c.type != nullptr ? c.type : ""));
    std::vector<std::string> paper = {"--paper", c.paper};
    if (c.type != nullptr) paper.insert(paper.end(), {"--media-type", c.type});
    const auto with = [&paper](std::vector<std::string> args) {
      args.insert(args.end(), paper.begin(), paper.end());
      return args;
    };
    if (!c.turned) {
      // devmode and the print command answer as check answers the DEVMODE they would make: refused, with
      // the driver's message.
      const std::string said = Run(with({"devmode", "--duplex", "long", "--out", Root() + "/paper.dm"}), false);
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      std::string error;
      auto options = ParseOptions(with({"--duplex", "long"}), &error);
      ASSERT_TRUE(options.has_value()) << error;
      std::vector<uint8_t> job;
      const int two[] = {0, 1};
      EXPECT_FALSE(PrintSamplePages(*options, DRV_MODEL_FILE, two, &job, &error));
      EXPECT_EQ(error, said);
      // A refusal of the command line's choices, as the host's exit status says.
      const Ran ran = RunHost(with({"devmode", "--duplex", "long"}));
      EXPECT_EQ(ran.exit, 2) << ran.output;
      Run(with({"devmode", "--out", Root() + "/simplex.dm"}));
      EXPECT_NE(Run({"check", "--devmode", Root() + "/simplex.dm"}).find("prints: yes"), std::string::npos);
      continue;
    }
    const std::vector<uint8_t> job = Print(with({"--duplex", "long"}), {0, 1});
    EXPECT_EQ(Header(job).find("DUPLEX=ON") != std::string::npos, c.turned) << Header(job);
    const drvtest::XLTokens tokens = Tokens(job);
    ASSERT_TRUE(tokens.ok) << tokens.error;
    // Pages name their sides only where they differ from the document's.
    int pages = 0, claimed = 0;
    for (const drvtest::XLCommand& command : tokens.commands) {
      if (drvtest::XLOperatorName(command.op) != "BeginPage") continue;
      ++pages;
      if (ClaimsDuplex(command)) ++claimed;
    }
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(claimed, 0);

    Run(with({"devmode", "--duplex", "long", "--out", Root() + "/paper.dm"}));
    const std::string check = Run({"check", "--devmode", Root() + "/paper.dm"});
    if (c.turned) {
      EXPECT_NE(check.find("prints: yes"), std::string::npos) << check;
    } else {
      EXPECT_NE(check.find("prints: no: "), std::string::npos) << check;
      EXPECT_EQ(check.find("prints: no: \n"), std::string::npos) << "no message: " << check;
    }
    Run(with({"devmode", "--out", Root() + "/simplex.dm"}));
    EXPECT_NE(Run({"check", "--devmode", Root() + "/simplex.dm"}).find("prints: yes"), std::string::npos);
  }
}

// The job's resolution: the units of its PCL XL session.
int SessionUnits(const std::vector<uint8_t>& job) {
  const drvtest::XLTokens tokens = Tokens(job);
  for (const drvtest::XLCommand& command : tokens.commands) {
    if (drvtest::XLOperatorName(command.op) != "BeginSession") continue;
    for (const drvtest::XLAttribute& attribute : command.attributes) {
      if (drvtest::XLAttributeName(attribute.id) == "UnitsPerMeasure" && !attribute.value.values.empty())
        return static_cast<int>(attribute.value.values[0]);
    }
  }
  return 0;
}

// What a print dialog sets travels in the DEVMODE: the devmode command's DEVMODE with the dialog's choices
// prints the job that the same choices print as options, and each choice changes the job. A grey DEVMODE
// prints only greys, a colour one colours; the quality sets the job's resolution.
TEST_F(ChosenSettingsTest, ADialogsChoicesTravelInTheDevMode) {
  const struct {
    std::vector<std::string> choices;
    int units;  // the job's resolution
  } cases[] = {
      {{"--media-type", "photopaper"}, 600},
      {{"--source", "tray2"}, 600},
      {{"--pages-per-sheet", "2"}, 600},
      {{"--quality", "high"}, 1200},
      {{"--quality", "draft"}, 300},
      {{"--color", "grey"}, 600},
      {{"--copies", "2", "--collate", "no"}, 600},
      {{"--copies", "2", "--collate", "yes"}, 600},
      {{"--paper", "a4", "--orientation", "landscape", "--duplex", "long", "--copies", "3", "--collate", "no",
        "--source", "tray2", "--media-type", "Letterhead", "--pages-per-sheet", "2", "--quality", "draft", "--color",
        "grey"},
       300},
  };
  const std::vector<int> pages = {0, 1, 2};
  const std::vector<uint8_t> plain = Print({}, pages);
  EXPECT_EQ(SessionUnits(plain), 600);
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.choices) shown += arg + " ";
    SCOPED_TRACE(shown);
    const std::string file = Root() + "/dialog.dm";
    std::vector<std::string> args = {"devmode", "--out", file};
    args.insert(args.end(), c.choices.begin(), c.choices.end());
    Run(args);
    const std::vector<uint8_t> direct = Print(c.choices, pages);
    const std::vector<uint8_t> carried = Print({"--devmode", file}, pages);
    EXPECT_FALSE(direct.empty());
    EXPECT_TRUE(Comparable(direct) == Comparable(carried))
        << "direct:\n" << Header(direct) << "\ncarried:\n" << Header(carried);
    EXPECT_TRUE(Comparable(direct) != Comparable(plain)) << "the choice changed nothing";
    EXPECT_EQ(SessionUnits(carried), c.units);
  }
  // A media type the model does not list is refused as a printed job refuses it.
  const std::string refused = Run({"devmode", "--media-type", "Nonsense", "--out", Root() + "/refused.dm"}, false);
  EXPECT_NE(refused.find("no media type 'Nonsense'"), std::string::npos) << refused;

  if (!drvtest::CanRender(drvtest::JobLanguage::kPclXl)) {
    GTEST_SKIP() << "no PCL XL interpreter: the colour choice's jobs were not judged";
  }
  for (const bool grey : {true, false}) {
    SCOPED_TRACE(grey ? "grey" : "colour");
    const std::string file = Root() + "/colour.dm";
    Run({"devmode", "--out", file, "--color", grey ? "grey" : "colour"});
    const std::vector<drvtest::RenderedPage> rendered = Render(Print({"--devmode", file}), drvtest::JobLanguage::kPclXl, 30);
    ASSERT_EQ(rendered.size(), 1u);
    const size_t coloured = ColouredPixels(rendered[0]);
    if (grey) {
      EXPECT_EQ(coloured, 0u);
    } else {
      EXPECT_GT(coloured, 100u);
    }
  }
}

// The papers of the capability list, each a code with its size in tenths of a millimetre.
struct ListedPaper {
  int code = 0;
  double width = 0, height = 0;  // millimetres
};
std::vector<ListedPaper> ListedPapers(std::string* error) {
  Options options;
  options.command = Command::kCaps;
  options.operands = {"papers", "papersize"};
  std::string table;
  if (!RunCaps(options, DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &table, error)) return {};
  // "DC_PAPERS (2): N" then a line per code; "DC_PAPERSIZE (3): N" then "  W x H mm" per paper.
  std::istringstream lines(table);
  std::string line;
  std::vector<ListedPaper> papers;
  int section = 0;
  size_t sized = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("DC_PAPERS ", 0) == 0) {
      section = 1;
    } else if (line.rfind("DC_PAPERSIZE", 0) == 0) {
      section = 2;
    } else if (section == 1 && line.rfind("  ", 0) == 0) {
      papers.push_back(ListedPaper{std::atoi(line.c_str()), 0, 0});
    } else if (section == 2 && line.rfind("  ", 0) == 0 && sized < papers.size()) {
      std::sscanf(line.c_str(), " %lf x %lf", &papers[sized].width, &papers[sized].height);
      ++sized;
    }
  }
  return papers;
}

// One judgement for the paper list, the check and the job: every paper the library lists passes the
// check, and its job prints on a sheet of its size (the custom size at a size within its limits).
TEST_F(ChosenSettingsTest, EveryListedPaperPassesTheCheckAndPrintsOnItsSize) {
  std::string error;
  const std::vector<ListedPaper> papers = ListedPapers(&error);
  ASSERT_FALSE(papers.empty()) << error;
  const bool render = drvtest::CanRender(drvtest::JobLanguage::kPclXl);
  constexpr int kDpi = 20;
  for (const ListedPaper& listed : papers) {
    ListedPaper paper = listed;
    if (paper.code == DMPAPER_USER) paper.width = 215.9, paper.height = 279.4;
    SCOPED_TRACE("paper " + std::to_string(paper.code));
    const std::string file = DevModeFile("paper", [&](DEVMODEW& dm) {
      dm.dmPaperSize = static_cast<int16_t>(paper.code);
      dm.dmFields = (dm.dmFields | DM_PAPERSIZE) & ~DWORD{DM_FORMNAME | DM_PAPERWIDTH | DM_PAPERLENGTH};
      if (paper.code == DMPAPER_USER) {
        dm.dmPaperWidth = 2159;
        dm.dmPaperLength = 2794;
        dm.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
      }
    });
    EXPECT_NE(Run({"check", "--devmode", file}).find("prints: yes"), std::string::npos);
    if (!render) continue;
    const std::vector<drvtest::RenderedPage> pages = Render(Print({"--devmode", file}), drvtest::JobLanguage::kPclXl, kDpi);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, paper.width / 25.4 * kDpi, 1.5);
    EXPECT_NEAR(pages[0].height, paper.height / 25.4 * kDpi, 1.5);
  }
  if (!render) GTEST_SKIP() << "no PCL XL interpreter: the papers' sheets were not measured";
}

}  // namespace
}  // namespace drvhost

