// Jobs whose pages the print dialog's layout options move on the paper, read back with the PCL XL
// tokenizer: pages per sheet, scale, fit to paper and covers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "options.h"
#include "jobsettings.h"
#include "printjob.h"
#include "sample.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"
#include "jobsheets.h"

namespace drvhost {
namespace {

class PagePlacementTest : public drvtest::PlatformFixture {
 public:
  drvtest::XLTokens Print(Options asked) {
    asked.output = Root() + "/job.pxl";
    JobReport report;
    std::string error;
    // The placements of DEVMODEs an application may hand over, whatever the sheet takes together (a scale
    // beside pages per sheet, covers from a feeder not installed).
    Options options;
    EXPECT_TRUE(WithSettingsDevMode(asked, DRV_MODEL_FILE, Root(), &options, &error)) << error;
    EXPECT_TRUE(PrintSampleJob(options, DRV_MODEL_FILE, &report, &error)) << error;
    std::ifstream in(options.output, std::ios::binary);
    job_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::string text(job_.begin(), job_.end());
    const size_t start = text.find(") ");
    size_t end = text.find(kUel, start == std::string::npos ? 0 : start);
    if (end == std::string::npos) end = text.size();
    if (start == std::string::npos) {
      drvtest::XLTokens none;
      none.ok = false;
      none.error = "no stream header";
      return none;
    }
    return drvtest::XLTokenize(std::span<const uint8_t>(job_.data() + start, end - start));
  }
  std::vector<uint8_t> job_;
};

std::vector<Sheet> PrintSheets(PagePlacementTest& test, const std::vector<std::string>& args) {
  std::string error;
  std::optional<Options> options = ParseOptions(args, &error);
  EXPECT_TRUE(options) << error;
  if (!options) return {};
  const drvtest::XLTokens tokens = test.Print(*options);
  EXPECT_TRUE(tokens.ok) << tokens.error;
  return Sheets(tokens);
}


TEST_F(PagePlacementTest, FivePagesFourUpGoOnTwoSheetsInTheChosenOrder) {
  const std::vector<Sheet> sheets =
      PrintSheets(*this, {"--pages", "5", "--pages-per-sheet", "4", "--borders", "--nup-order", "down-right"});
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(Numbers(sheets[0]), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Numbers(sheets[1]), (std::vector<int>{5}));
  ASSERT_EQ(sheets[0].pages.size(), 4u);
  ASSERT_EQ(sheets[1].pages.size(), 1u);
  const std::vector<Placed>& p = sheets[0].pages;
  // Down, then right: the second page under the first, the third beside it, the fourth under the third.
  EXPECT_EQ(p[1].x, p[0].x);
  EXPECT_GT(p[1].y, p[0].y);
  EXPECT_GT(p[2].x, p[0].x);
  EXPECT_EQ(p[2].y, p[0].y);
  EXPECT_EQ(p[3].x, p[2].x);
  EXPECT_EQ(p[3].y, p[1].y);
  // The fifth page starts the next sheet in the first cell; every page at the same scale, under half.
  EXPECT_EQ(sheets[1].pages[0].x, p[0].x);
  EXPECT_EQ(sheets[1].pages[0].y, p[0].y);
  for (const Placed& page : p) {
    EXPECT_EQ(page.scale, p[0].scale);
    EXPECT_EQ(page.rotation, 0);
  }
  EXPECT_LT(p[0].scale, 0.5f);
  EXPECT_GT(p[0].scale, 0.45f);
  // The sheet stays portrait.
  EXPECT_NE(sheets[0].begin.find("Orientation=ubyte(0)"), std::string::npos);
}

TEST_F(PagePlacementTest, TwoPagesTwoUpPrintOneLandscapeSheet) {
  const std::vector<Sheet> sheets = PrintSheets(*this, {"--pages", "2", "--pages-per-sheet", "2"});
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_NE(sheets[0].begin.find("Orientation=ubyte(1)"), std::string::npos) << sheets[0].begin;
  EXPECT_EQ(Numbers(sheets[0]), (std::vector<int>{1, 2}));
  ASSERT_EQ(sheets[0].pages.size(), 2u);
  EXPECT_GT(sheets[0].pages[1].x, sheets[0].pages[0].x);
  EXPECT_EQ(sheets[0].pages[1].y, sheets[0].pages[0].y);
}

TEST_F(PagePlacementTest, HalfScalePrintsEveryPageAtHalfItsSize) {
  const std::vector<Sheet> sheets = PrintSheets(*this, {"--pages", "2", "--scale", "50"});
  ASSERT_EQ(sheets.size(), 2u);
  for (size_t i = 0; i < sheets.size(); ++i) {
    ASSERT_EQ(sheets[i].pages.size(), 1u);
    EXPECT_EQ(sheets[i].pages[0].number, static_cast<int>(i) + 1);
    EXPECT_EQ(sheets[i].pages[0].scale, 0.5f);
  }
}

TEST_F(PagePlacementTest, FitToA4PrintsLetterPagesScaledOnA4) {
  const std::vector<Sheet> sheets = PrintSheets(*this, {"--pages", "2", "--fit-to", "a4"});
  ASSERT_EQ(sheets.size(), 2u);
  for (const Sheet& sheet : sheets) {
    EXPECT_NE(sheet.begin.find("MediaSize=ubyte_array(\"A4\")"), std::string::npos) << sheet.begin;
    ASSERT_EQ(sheet.pages.size(), 1u);
    EXPECT_LT(sheet.pages[0].scale, 1.0f);
    EXPECT_GT(sheet.pages[0].scale, 0.9f);
  }
  EXPECT_EQ(Numbers(sheets[0]), (std::vector<int>{1}));
  EXPECT_EQ(Numbers(sheets[1]), (std::vector<int>{2}));
}

// Where the first page's transform puts the page's (0, 0), and its scale.
Placed FirstPlacement(const drvtest::XLTokens& tokens) {
  Placed placed;
  bool origin = false;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    if (op == "SetPageOrigin" && !origin) {
      if (const auto* a = Find(command, "PageOrigin"); a != nullptr && a->value.values.size() == 2) {
        placed.x = static_cast<int>(a->value.values[0]);
        placed.y = static_cast<int>(a->value.values[1]);
        origin = true;
      }
    } else if (op == "SetPageScale" && origin) {
      if (const auto* a = Find(command, "PageScale"); a != nullptr && a->value.values.size() == 2)
        placed.scale = static_cast<float>(a->value.values[0]);
      break;
    } else if (op == "EndPage") {
      break;
    }
  }
  return placed;
}

// A page scaled or fitted to its paper and then placed on a sheet of several pages lands as the two steps
// put it: n-up places the paper with the page where scale or fit-to put it on that paper. Each
// combination is judged against jobs of its parts: the page scaled or fitted alone (its place on the
// paper), the paper's own origin, and the n-up job of that paper without scaling (each cell's place, scale
// and turn); a quarter turn takes the page's x axis up the sheet.
TEST_F(PagePlacementTest, ScaleAndFitToUnderNupLandWhereBothStepsPutThePage) {
  const struct {
    const char* name;
    int perSheet;
    std::vector<std::string> step;  // the scale or fit-to options
    std::string paper;              // the paper the pages are printed on
    std::string sheet;              // the paper the n-up job is on
  } cases[] = {
      {"2-up at half scale", 2, {"--scale", "50"}, "letter", "letter"},
      {"4-up at 70 percent", 4, {"--scale", "70"}, "letter", "letter"},
      {"4-up, A4 fitted to letter", 4, {"--fit-to", "letter"}, "a4", "letter"},
      {"9-up fitted to legal", 9, {"--fit-to", "legal"}, "letter", "legal"},
      {"2-up fitted to A4", 2, {"--fit-to", "a4"}, "letter", "a4"},
      {"9-up at 40 percent", 9, {"--scale", "40"}, "letter", "letter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string n = std::to_string(c.perSheet);
    std::vector<std::string> single = {"--pages", "1", "--paper", c.paper};
    single.insert(single.end(), c.step.begin(), c.step.end());
    std::string error;
    std::optional<Options> alone = ParseOptions(single, &error);
    std::optional<Options> plain = ParseOptions({"--pages", "1", "--paper", c.sheet}, &error);
    ASSERT_TRUE(alone && plain) << error;
    const Placed step = FirstPlacement(Print(*alone));
    const Placed paper = FirstPlacement(Print(*plain));
    const std::pair<int, int> origin{paper.x, paper.y};
    const std::vector<Sheet> cells = PrintSheets(*this, {"--pages", n, "--pages-per-sheet", n, "--paper", c.sheet});
    std::vector<std::string> both = {"--pages", n, "--pages-per-sheet", n, "--paper", c.paper};
    both.insert(both.end(), c.step.begin(), c.step.end());
    const std::vector<Sheet> combined = PrintSheets(*this, both);
    ASSERT_EQ(cells.size(), 1u);
    ASSERT_EQ(combined.size(), 1u);
    ASSERT_EQ(cells[0].pages.size(), static_cast<size_t>(c.perSheet));
    ASSERT_EQ(combined[0].pages.size(), cells[0].pages.size());
    for (size_t k = 0; k < cells[0].pages.size(); ++k) {
      const Placed& cell = cells[0].pages[k];
      const Placed& got = combined[0].pages[k];
      EXPECT_EQ(got.number, static_cast<int>(k) + 1);
      EXPECT_EQ(got.rotation, cell.rotation) << k;
      EXPECT_NEAR(got.scale, cell.scale * step.scale, 0.002) << k;
      // The page's (0, 0) on its paper, from the paper's origin, turned and scaled into the cell.
      const double dx = cell.scale * (step.x - origin.first), dy = cell.scale * (step.y - origin.second);
      double tx = dx, ty = dy;
      switch ((cell.rotation % 360 + 360) % 360) {
        case 90: tx = dy; ty = -dx; break;
        case 180: tx = -dx; ty = -dy; break;
        case 270: tx = -dy; ty = dx; break;
        default: break;
      }
      EXPECT_NEAR(got.x, cell.x + tx, 2.0) << k;
      EXPECT_NEAR(got.y, cell.y + ty, 2.0) << k;
    }
  }
}

// Every option that names a media type takes the model's names in any case and writes the model's
// spelling; a name the model does not list fails the job with the names it lists.
TEST_F(PagePlacementTest, MediaTypesAreTheModelsNames) {
  struct Case {
    std::vector<std::string> args;
    int sheet;              // the sheet whose paper shows the type; -1: the last
    const char* written;    // null: refused
  };
  const Case cases[] = {
      {{"--media-type", "GlossyPhoto1"}, 0, "GlossyPhoto1"},
      {{"--media-type", "glossyphoto1"}, 0, "GlossyPhoto1"},
      {{"--last-page-type", "LETTERHEAD"}, -1, "Letterhead"},
      {{"--front-cover", "tray2,thickPlain"}, 0, "ThickPlain"},
      {{"--back-cover", "envelope,BROCHPAPER"}, -1, "BrochPaper"},
      {{"--media-type", "Nonsense"}, 0, nullptr},
      {{"--last-page-type", "Glossy"}, 0, nullptr},
      {{"--front-cover", "tray2,Plain paper"}, 0, nullptr},
      {{"--back-cover", "envelope,Nonsense"}, 0, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--pages", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::string error;
    std::optional<Options> options = ParseOptions(args, &error);
    ASSERT_TRUE(options) << error;
    if (c.written == nullptr) {
      options->output = Root() + "/refused.pxl";
      JobReport report;
      EXPECT_FALSE(PrintSampleJob(*options, DRV_MODEL_FILE, &report, &error));
      const std::string name = c.args[1].substr(c.args[1].find(',') + 1);
      EXPECT_NE(error.find("no media type '" + name + "'"), std::string::npos) << error;
      for (const char* listed : {"Plain", "GlossyPhoto1", "Letterhead", "BrochPaper"})
        EXPECT_NE(error.find(listed), std::string::npos) << error;
      continue;
    }
    const std::vector<Sheet> sheets = Sheets(Print(*options));
    ASSERT_FALSE(sheets.empty());
    const Sheet& sheet = c.sheet < 0 ? sheets.back() : sheets[static_cast<size_t>(c.sheet)];
    EXPECT_NE(sheet.begin.find("MediaType=ubyte_array(\"" + std::string(c.written) + "\")"), std::string::npos)
        << sheet.begin;
  }
}

TEST_F(PagePlacementTest, CoversAreBlankSheetsOnTheirOwnPaper) {
  std::vector<Sheet> sheets =
      PrintSheets(*this, {"--pages", "2", "--front-cover", "tray2,ThickPlain", "--back-cover", "envelope,MatteCoated"});
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_FALSE(sheets[0].drawn);
  EXPECT_NE(sheets[0].begin.find("MediaType=ubyte_array(\"ThickPlain\")"), std::string::npos) << sheets[0].begin;
  EXPECT_TRUE(sheets[1].drawn);
  EXPECT_TRUE(sheets[2].drawn);
  EXPECT_FALSE(sheets[3].drawn);
  EXPECT_NE(sheets[3].begin.find("MediaType=ubyte_array(\"MatteCoated\")"), std::string::npos) << sheets[3].begin;
  EXPECT_NE(sheets[3].begin, sheets[0].begin);
  // A back cover on the first page's paper: the same source, nothing drawn.
  sheets = PrintSheets(*this, {"--pages", "2", "--back-cover", "first"});
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_FALSE(sheets[2].drawn);
  EXPECT_EQ(sheets[2].begin.find("MediaSource"), std::string::npos) << sheets[2].begin;
}

// Whether the job's temporary folders still hold a spool folder of the page filters.
bool SpoolFolderLeft(const std::string& root) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().rfind("drvspool-", 0) == 0) return true;
  }
  return false;
}

TEST_F(PagePlacementTest, EightPagesAsALeftEdgeBookletPrintFourSheetSides) {
  const std::vector<Sheet> sheets = PrintSheets(*this, {"--pages", "8", "--booklet", "left"});
  ASSERT_EQ(sheets.size(), 4u);
  const std::vector<std::vector<int>> expected = {{8, 1}, {2, 7}, {6, 3}, {4, 5}};
  for (size_t side = 0; side < sheets.size(); ++side) {
    EXPECT_EQ(Numbers(sheets[side]), expected[side]) << side;
    // Two pages beside each other on a landscape sheet.
    ASSERT_EQ(sheets[side].pages.size(), 2u);
    EXPECT_GT(sheets[side].pages[1].x, sheets[side].pages[0].x);
    EXPECT_NE(sheets[side].begin.find("Orientation=ubyte(1)"), std::string::npos) << sheets[side].begin;
  }
  // Bound on one edge: the header's short edge (the fold of the turned sheets), which no side changes.
  EXPECT_NE(std::string(job_.begin(), job_.end()).find("BINDING=SHORTEDGE"), std::string::npos);
  for (const Sheet& side : sheets) EXPECT_EQ(side.begin.find("DuplexPageMode"), std::string::npos) << side.begin;
  EXPECT_FALSE(SpoolFolderLeft(Root()));
}

TEST_F(PagePlacementTest, ManualDuplexOnThePlain5150PrintsTheHalvesAroundTheBreak) {
  std::string error;
  std::optional<Options> options = ParseOptions({"--printer", "5150", "--duplex", "long", "--pages", "5"}, &error);
  ASSERT_TRUE(options) << error;
  const drvtest::XLTokens tokens = Print(*options);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  // The model's paper path: the automatic tray and a face-down bin of kind 2. The first half is the odd
  // pages backwards; a blank sixth page evens the count, and the second half is the even pages backwards,
  // each on its front's sheet of the stack turned over into Tray 1.
  const std::vector<Sheet> sheets = Sheets(tokens);
  std::vector<int> numbers;
  for (const Sheet& sheet : sheets) numbers.push_back(sheet.drawn ? Numbers(sheet).front() : 0);
  EXPECT_EQ(numbers, (std::vector<int>{5, 3, 1, 0, 4, 2}));
  // The break between the halves: a comment of 120 'H' after the third page.
  int pages = 0;
  std::vector<int> breaks;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    if (op == "BeginPage") ++pages;
    if (op != "Comment") continue;
    const drvtest::XLAttribute* data = Find(command, "CommentData");
    if (data != nullptr && data->value.values.size() == 120) breaks.push_back(pages);
  }
  EXPECT_EQ(breaks, (std::vector<int>{3}));
  EXPECT_FALSE(SpoolFolderLeft(Root()));

  // Two collated copies: the driver prints each half twice, and the printer is asked for none.
  options->copies = 2;
  options->collate = 1;
  std::vector<int> copies;
  for (const Sheet& sheet : Sheets(Print(*options))) copies.push_back(sheet.drawn ? Numbers(sheet).front() : 0);
  EXPECT_EQ(copies, (std::vector<int>{5, 3, 1, 5, 3, 1, 0, 4, 2, 0, 4, 2}));
  EXPECT_EQ(std::string(job_.begin(), job_.end()).find("QTY="), std::string::npos);
  options->copies = 1;
  options->collate.reset();

  // The 5150dtn turns the sheets itself: the pages come in order, without a break.
  options->printer = "5150dtn";
  const std::vector<Sheet> duplexed = Sheets(Print(*options));
  ASSERT_EQ(duplexed.size(), 5u);
  for (size_t page = 0; page < duplexed.size(); ++page)
    EXPECT_EQ(Numbers(duplexed[page]).front(), static_cast<int>(page) + 1) << page;
}

}  // namespace
}  // namespace drvhost
