// What the document sheet offers reaches the printer model and comes back: a Quick Set keeps every setting
// its pages set, two-sided jobs made on the sheet print in the host's order, TrueType as bitmaps prints the
// same text from glyph bitmaps, and Update Now records the automatic configuration. Each case runs the host
// as its own process on an installed printer's state folder, as a person uses it between runs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hoststate.h"
#include "jobsheets.h"
#include "sheetlisting.h"
#include "support/judge.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

// The page numbers of the job's sides in the order they print, a side as "(n,m)"; a manual-duplex break
// as " |".
std::string SidesOf(const std::string& job) {
  const drvtest::XLTokens tokens = StreamOf(job);
  EXPECT_TRUE(tokens.ok) << tokens.error;
  return SidesText(Sheets(tokens), true, false);
}

class SheetModelTest : public drvtest::PlatformFixture {
 protected:
  std::string State() const { return Root() + "/state"; }
  void Install(const std::string& config = "") { InstallPrinter(State(), config); }
  // The document sheet after the steps, closed with OK: its DEVMODE (written to the file) and its listing.
  std::string Sheet(const std::vector<std::string>& steps, const std::string& devmode) {
    return DocumentSheet(State(), steps, devmode);
  }
  // The sample job printed on the installed printer with the DEVMODE, or with the host's own options.
  std::string Print(std::vector<std::string> args, const std::string& name) {
    return PrintSample(State(), std::move(args), Root() + "/" + name + ".pxl");
  }
};

// ---- Quick Sets --------------------------------------------------------------------------------------------

// A set saved with the steps' settings (none of them the default) and applied again in a sheet of a later
// run prints the job of the sheet that saved it.
struct QuickSetCaseSheetmodel {
  const char* name;
  std::vector<std::string> steps;
  const char* config = "";
};

void PrintTo(const QuickSetCaseSheetmodel& c, std::ostream* out) { *out << c.name; }

class QuickSetJobTest : public SheetModelTest, public ::testing::WithParamInterface<QuickSetCaseSheetmodel> {};

TEST_P(QuickSetJobTest, ASavedSetAppliedInALaterSheetPrintsTheJobOfTheSheetThatSavedIt) {
  const QuickSetCaseSheetmodel& c = GetParam();
  Install(c.config);
  const std::string defaults = Print({"--pages", "2"}, "defaults");
  std::vector<std::string> steps = c.steps;
  steps.insert(steps.end(), {"--set", "Basics/Print Task Quick Sets=Mine", "--click", "Basics/Save"});
  Sheet(steps, Root() + "/saved.dm");
  const std::string saved = Print({"--devmode", Root() + "/saved.dm", "--pages", "2"}, "saved");
  ASSERT_FALSE(Comparable(saved).empty());
  EXPECT_NE(Comparable(saved), Comparable(defaults)) << "the steps change the job";

  const std::string listing = Sheet({"--set", "Basics/Print Task Quick Sets=Mine"}, Root() + "/applied.dm");
  // The sheet shows the set as chosen and unchanged: Save stays greyed.
  EXPECT_NE(listing.find("\"Save\" Button (id 1012) greyed"), std::string::npos) << listing;
  const std::string applied = Print({"--devmode", Root() + "/applied.dm", "--pages", "2"}, "applied");
  EXPECT_TRUE(Comparable(applied) == Comparable(saved)) << "saved:\n"
                                                        << saved.substr(0, saved.find(") ")) << "\napplied:\n"
                                                        << applied.substr(0, applied.find(") "));
}

const std::string kDetails = "Print Quality Details";

INSTANTIATE_TEST_SUITE_P(
    EveryDocumentPage, QuickSetJobTest,
    ::testing::Values(
        QuickSetCaseSheetmodel{"PaperSizeSourceAndType",
                     {"--set", "Paper/Size is=A4", "--set", "Paper/Source is=Tray 1", "--set",
                      "Paper/Type is=Trevan Coated Paper"}},
        QuickSetCaseSheetmodel{"OtherPagesPaper",
                     {"--set", "Paper/2022=1", "--set", "Paper/11553=Other Pages", "--set", "Paper/Source is=Tray 2",
                      "--set", "Paper/Type is=Letterhead"}},
        QuickSetCaseSheetmodel{"BestQuality", {"--click", "Paper/Best"}},
        QuickSetCaseSheetmodel{"FastQuality", {"--click", "Paper/Fast"}},
        QuickSetCaseSheetmodel{"QualityDetails",
                     {"--click", "Paper/Details...", "--set", kDetails + "/Raster Compression=Maximum Compression",
                      "--set", kDetails + "/Send TrueType as Bitmaps=1", "--set",
                      kDetails + "/Print all Text as Black=1", "--set", kDetails + "/Print PCL Error Pages=0",
                      "--set", kDetails + "/14607=8", "--click", kDetails + "/OK"}},
        QuickSetCaseSheetmodel{"BothSidesFlipped",
                     {"--set", "Finishing/Print on Both Sides=1", "--set", "Finishing/Flip Pages Up=1"}},
        QuickSetCaseSheetmodel{"Booklet",
                     {"--set", "Finishing/Print on Both Sides=1", "--set",
                      "Finishing/Booklet Printing=Letter (Right Binding)"}},
        QuickSetCaseSheetmodel{"FourPerSheet",
                     {"--set", "Finishing/Pages per Sheet=4", "--set", "Finishing/Print Page Borders=1", "--set",
                      "Finishing/Page Order=Down, then Left"}},
        QuickSetCaseSheetmodel{"FitToPaper", {"--set", "Effects/Print Document On=1", "--set", "Effects/6033=A5"}},
        QuickSetCaseSheetmodel{"ScaleAndSymmetricalMargins",
                     {"--set", "Effects/6021=150", "--set", "Effects/Symmetrical Margins=1"}},
        QuickSetCaseSheetmodel{"Watermark", {"--set", "Effects/Watermarks=Draft", "--set", "Effects/First Page Only=1"}},
        QuickSetCaseSheetmodel{"GrayscaleAndEmulatedMargins",
                     {"--set", "Color/Print In Grayscale=1", "--click", "Color/Black Ink Only", "--set",
                      "Effects/Emulate Lumeron Margins=1"}},
        QuickSetCaseSheetmodel{"CopiesOrderAndOrientation",
                     {"--set", "Basics/Copy=3", "--set", "Basics/Ordered Printing=1", "--click", "Basics/Landscape",
                      "--set", "Basics/Rotate by 180 degrees=1"}}),
    [](const ::testing::TestParamInfo<QuickSetCaseSheetmodel>& info) { return std::string(info.param.name); });

// ---- two-sided order ---------------------------------------------------------------------------------------

// The sides of a two-sided job made on the sheet come in the order of the host's own job with the same
// choice: by the duplex unit, as a booklet and by hand in two halves (the first half, the break, then the
// second half on the stack put back).
struct TwoSidedCase {
  const char* name;
  const char* config;
  std::vector<std::string> steps;
  std::vector<std::string> options;
  const char* pages;
  const char* sides;  // the host's order, read from the page marks
};

void PrintTo(const TwoSidedCase& c, std::ostream* out) { *out << c.name; }

class TwoSidedOrderTest : public SheetModelTest, public ::testing::WithParamInterface<TwoSidedCase> {};

TEST_P(TwoSidedOrderTest, TheSheetsJobPrintsInTheHostsOrder) {
  const TwoSidedCase& c = GetParam();
  Install(c.config);
  Sheet(c.steps, Root() + "/two.dm");
  const std::string fromSheet = SidesOf(Print({"--devmode", Root() + "/two.dm", "--pages", c.pages}, "sheet"));
  std::vector<std::string> options = c.options;
  options.insert(options.end(), {"--pages", c.pages});
  const std::string fromHost = SidesOf(Print(options, "host"));
  EXPECT_EQ(fromHost, c.sides);
  EXPECT_EQ(fromSheet, fromHost);
}

INSTANTIATE_TEST_SUITE_P(
    DuplexUnitBookletAndByHand, TwoSidedOrderTest,
    ::testing::Values(TwoSidedCase{"DuplexUnit", "physical/DuplexUnit=Installed\n",
                                   {"--set", "Finishing/Print on Both Sides=1"}, {"--duplex", "long"}, "4",
                                   " (1) (2) (3) (4)"},
                      TwoSidedCase{"Booklet", "physical/DuplexUnit=Installed\n",
                                   {"--set", "Finishing/Print on Both Sides=1", "--set",
                                    "Finishing/Booklet Printing=Letter (Left Binding)"},
                                   {"--booklet", "left"}, "8", " (8,1) (2,7) (6,3) (4,5)"},
                      TwoSidedCase{"ByHand", "physical/DuplexUnit=NotInstalled\nphysical/ManualDuplex=Enabled\n",
                                   {"--set", "Finishing/Print on Both Sides (Manually)=1"}, {"--duplex", "long"}, "4",
                                   " (3) (1) | (4) (2)"}),
    [](const ::testing::TestParamInfo<TwoSidedCase>& info) { return std::string(info.param.name); });

// ---- TrueType as bitmaps -----------------------------------------------------------------------------------

// The names of the fonts the job downloads, each once.
std::vector<std::string> DownloadedFonts(const std::string& job) {
  std::vector<std::string> names;
  for (const drvtest::XLCommand& command : StreamOf(job).commands) {
    if (drvtest::XLOperatorName(command.op) != "BeginFontHeader") continue;
    for (const drvtest::XLAttribute& a : command.attributes) {
      if (drvtest::XLAttributeName(a.id) != "FontName") continue;
      std::string name;
      for (const double v : a.value.values) name.push_back(static_cast<char>(v));
      names.push_back(name);
    }
  }
  return names;
}

// With "Send TrueType as Bitmaps" checked on the sheet the page of text downloads its TrueType faces as
// glyph bitmaps, and the page shows the text it shows with outlines.
TEST_F(SheetModelTest, TrueTypeAsBitmapsDownloadsGlyphBitmapsThatShowTheSameText) {
  Install();
  Sheet({}, Root() + "/outlines.dm");
  Sheet({"--click", "Paper/Details...", "--set", "Print Quality Details/Send TrueType as Bitmaps=1", "--click",
         "Print Quality Details/OK"},
        Root() + "/bitmaps.dm");
  // The listing of a later sheet keeps the box checked.
  const Ran again =
      RunHost({"--state", State(), "properties", "--devmode", Root() + "/bitmaps.dm", "--click", "Paper/Details..."});
  EXPECT_NE(again.output.find("Button 3021 \"Send &TrueType as Bitmaps\" checked"), std::string::npos) << again.output;

  const std::string outlines = Print({"--devmode", Root() + "/outlines.dm", "--pages", "6"}, "outlines");
  const std::string bitmaps = Print({"--devmode", Root() + "/bitmaps.dm", "--pages", "6"}, "bitmaps");
  const auto kinds = [](const std::vector<std::string>& names, const char* kind) {
    int n = 0;
    for (const std::string& name : names) n += name.find(kind) != std::string::npos ? 1 : 0;
    return n;
  };
  const std::vector<std::string> outlineFonts = DownloadedFonts(outlines);
  const std::vector<std::string> bitmapFonts = DownloadedFonts(bitmaps);
  EXPECT_GT(kinds(outlineFonts, "TT"), 0);
  EXPECT_EQ(kinds(bitmapFonts, "TT"), 0) << "no outlines are downloaded";
  EXPECT_GE(kinds(bitmapFonts, "BM"), kinds(outlineFonts, "TT"));

  if (!drvtest::CanRender(drvtest::JobLanguage::kPclXl)) GTEST_SKIP() << "no PCL XL interpreter";
  std::vector<drvtest::RenderedPage> a, b;
  std::string error;
  constexpr int kDpi = 75;
  ASSERT_TRUE(drvtest::RenderJob(std::vector<uint8_t>(outlines.begin(), outlines.end()), drvtest::JobLanguage::kPclXl,
                                 kDpi, &a, &error))
      << error;
  ASSERT_TRUE(drvtest::RenderJob(std::vector<uint8_t>(bitmaps.begin(), bitmaps.end()), drvtest::JobLanguage::kPclXl,
                                 kDpi, &b, &error))
      << error;
  ASSERT_EQ(a.size(), 6u);
  ASSERT_EQ(b.size(), a.size());
  // The page of text: the same ink in the same places, but for the edges of the glyphs.
  const drvtest::RenderedPage& x = a[5];
  const drvtest::RenderedPage& y = b[5];
  ASSERT_EQ(x.width, y.width);
  ASSERT_EQ(x.height, y.height);
  // The rows and the columns that carry ink are the same but for the glyphs' edges (the bitmaps are the
  // engine's, the outlines the interpreter's own rendering), and about as much ink.
  const auto dark = [](uint32_t p) { return ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 3 * 128; };
  std::vector<bool> rowX(static_cast<size_t>(x.height)), rowY(rowX.size());
  std::vector<bool> colX(static_cast<size_t>(x.width)), colY(colX.size());
  int64_t inkX = 0, inkY = 0;
  for (int row = 0; row < x.height; ++row) {
    for (int col = 0; col < x.width; ++col) {
      if (dark(x.At(col, row))) {
        ++inkX;
        rowX[static_cast<size_t>(row)] = colX[static_cast<size_t>(col)] = true;
      }
      if (dark(y.At(col, row))) {
        ++inkY;
        rowY[static_cast<size_t>(row)] = colY[static_cast<size_t>(col)] = true;
      }
    }
  }
  const auto apart = [](const std::vector<bool>& a, const std::vector<bool>& b) {
    int n = 0, inked = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      n += a[i] != b[i] ? 1 : 0;
      inked += a[i] ? 1 : 0;
    }
    return std::make_pair(n, inked);
  };
  const auto [rowsApart, rows] = apart(rowX, rowY);
  const auto [colsApart, cols] = apart(colX, colY);
  EXPECT_GT(rows, 100);
  EXPECT_LE(rowsApart * 20, rows) << "the lines lie where the outlines put them";
  EXPECT_LE(colsApart * 20, cols);
  EXPECT_GT(inkX, 1000);
  EXPECT_NEAR(static_cast<double>(inkY), static_cast<double>(inkX), inkX * 0.5);
}

// ---- configuration sources ---------------------------------------------------------------------------------

// The printer model combo of the Configure page: its line of the listing.
std::string ModelLine(const std::string& listing) { return ControlLine(listing, 7013); }

// Update Now with the agent's answers shows "Auto-Configured" as the printer model; a later change of the
// installed options shows "User-Configured": the combo never goes blank.
TEST_F(SheetModelTest, UpdateNowSelectsAutoConfiguredAndAChangeOfOptionsUserConfigured) {
  Install();
  const std::string agent = Root() + "/agent.txt";
  std::ofstream(agent) << "MODEL_NAME = text Trevan 5150dtn\nhrMemorySize = number 294912\n";
  const Ran update =
      RunHost({"--state", State(), "properties", "--device", "--agent", agent, "--click", "Configure/Update Now"});
  ASSERT_EQ(update.exit, 0) << update.output;
  EXPECT_NE(ModelLine(update.output).find("value \"Auto-Configured\""), std::string::npos) << ModelLine(update.output);
  const Ran again = RunHost({"--state", State(), "properties", "--device"});
  EXPECT_NE(ModelLine(again.output).find("value \"Auto-Configured\""), std::string::npos) << ModelLine(again.output);

  // The duplexing unit turned the other way.
  const bool unit = again.output.find("\"Duplexing Unit\" Button (id 7023) value 1") != std::string::npos;
  const Ran changed = RunHost({"--state", State(), "properties", "--device", "--set",
                               std::string("Configure/Duplexing Unit=") + (unit ? "0" : "1")});
  ASSERT_EQ(changed.exit, 0) << changed.output;
  EXPECT_NE(ModelLine(changed.output).find("value \"User-Configured\""), std::string::npos)
      << ModelLine(changed.output);
}

}  // namespace
}  // namespace drvhost
