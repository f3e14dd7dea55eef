// What the user made in the sheets stays what prints, through the host as a user runs it (each run a
// process of its own): Quick Sets on saved sizes, two-sided printing and the envelope feeder, a DEVMODE
// whose "Print Document On" is a saved size beside the print options, the Watermark Details dialog's
// boxes and its Cancel, the scale beside "Print Document On", and one tray's paper type for every page
// group that feeds from it. Each DEVMODE is printed and its job read back where it decides the case.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "hoststate.h"
#include "hostrun.h"
#include "jobsettings.h"
#include "jobsheets.h"
#include "sheetlisting.h"
#include "support/judge.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

// The Custom Paper Size dialog's steps that save a size of that name (inches).
std::vector<std::string> SaveSteps(const std::string& name, const std::string& width, const std::string& height) {
  return {"properties", "--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=" + name, "--set",
          "Custom Paper Size/Width=" + width, "--set", "Custom Paper Size/Height=" + height,
          "--click", "Custom Paper Size/Save", "--click", "Custom Paper Size/Close"};
}

// The steps that delete the saved size of that name in the Custom Paper Size dialog.
std::vector<std::string> DeleteSteps(const std::string& name) {
  return {"properties", "--click", "Paper/Custom...", "--set", "Custom Paper Size/2050=" + name, "--answer", "ok",
          "--click", "Custom Paper Size/2051", "--click", "Custom Paper Size/Close"};
}

// The sizes the installed state holds: the paper and the target of the cases, and enough others that the
// printer's whole list of saved sizes would not fit a DEVMODE.
const std::vector<std::vector<std::string>> kSizes = {
    {"Paper8", "8", "10.5"}, {"Target8", "8.25", "11.5"}, {"Small A", "4", "6"}, {"Small B", "4.5", "6.5"},
    {"Small C", "5", "7"},   {"Small D", "5.5", "7.5"},   {"Small E", "6", "8"},  {"Small F", "6.5", "8.5"}};

constexpr int kPrintOnCheck = 6024;
constexpr int kScaleEdit = 6021;

// The PCL XL attributes that name the size of the job's first sheet.
std::string FirstSheetSize(const std::vector<Sheet>& sheets) {
  if (sheets.empty()) return "";
  std::string size;
  for (const char* name : {"MediaSize", "CustomMediaSize", "CustomMediaSizeUnits"}) size += Attribute(sheets[0].begin, name);
  return size;
}

// The width and length of the first sheet's custom size (inches), or 0 x 0 without one.
std::pair<double, double> FirstSheetCustomSize(const std::vector<Sheet>& sheets) {
  const std::string size = sheets.empty() ? "" : Attribute(sheets[0].begin, "CustomMediaSize");
  double width = 0;
  double length = 0;
  if (std::sscanf(size.c_str(), "CustomMediaSize=real32_xy(%lf,%lf)", &width, &length) != 2) return {0, 0};
  return {width, length};
}

class KeptSetsTest : public drvtest::PlatformFixture {
 protected:
  static void SetUpTestSuite() {
    installed_ = std::filesystem::temp_directory_path() / ("keptsets-" + std::to_string(::getpid()));
    std::filesystem::remove_all(installed_);
    const std::string state = installed_.string();
    std::string output;
    installOk_ = drvtest::RunProgram({DRVHOST_FILE, "--state", state, "install"}, &output) == 0;
    for (const auto& size : kSizes) {
      std::vector<std::string> args = SaveSteps(size[0], size[1], size[2]);
      args.insert(args.begin(), {DRVHOST_FILE, "--state", state});
      installOk_ = installOk_ && drvtest::RunProgram(args, &output) == 0;
    }
    if (!installOk_) std::fprintf(stderr, "%s\n", output.c_str());
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(installed_); }

  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    ASSERT_TRUE(installOk_) << "the printer did not install";
    std::filesystem::copy(installed_, State(), std::filesystem::copy_options::recursive);
  }

  std::string State() const { return Root() + "/state"; }
  std::string Dm(const std::string& name) const { return Root() + "/" + name + ".dm"; }
  // drvhost on the case's state; what it printed. A run whose exit is not 0 fails the case.
  std::string Host(std::vector<std::string> args) { return RunHostIn(State(), std::move(args)); }
  // The document sheet (on the DEVMODE `on` when one is named) after the steps, closed with OK and its
  // DEVMODE written to `out`: its listing.
  std::string Sheet(const std::vector<std::string>& steps, const std::string& out, const std::string& on = "") {
    return DocumentSheet(State(), steps, out, on);
  }
  // The sheets of the sample job's first pages printed with the DEVMODE and the options.
  std::vector<drvhost::Sheet> Printed(const std::string& devmode, int pages, std::vector<std::string> options = {}) {
    return Sheets(Tokens(ReadBytes(Job(devmode, pages, std::move(options)))));
  }
  // The file of that job.
  std::string Job(const std::string& devmode, int pages, std::vector<std::string> options = {}) {
    const std::string job = Root() + "/job.pxl";
    options.insert(options.begin(), {"--devmode", devmode, "--pages", std::to_string(pages), "-o", job});
    Host(options);
    return job;
  }
  // The Quick Sets the sheet offers, as the Paper page's combo box lists them.
  std::string Offered(const std::string& listing) {
    const std::string line = PageControlLine(listing, "Paper", kQuickSetsCombo);
    return line.substr(std::min(line.find("choices"), line.size()));
  }

  static inline std::filesystem::path installed_;
  static inline bool installOk_ = false;
};

// A two-sided set that prints the document on a saved size stays offered after that size is deleted, on a
// sheet of another paper (Letter, A4), where the set's size (which the set keeps) suits the duplex unit;
// applied, it prints both sides on the set's size.
TEST_F(KeptSetsTest, ATwoSidedSetWhoseTargetSizeWasDeletedIsOfferedAndPrintsOnItsSize) {
  Sheet({"--set", "Finishing/Print on Both Sides=1", "--set", "Effects/Print Document On=1", "--set",
         "Effects/6033=Target8", "--set", "Paper/Print Task Quick Sets=Both", "--click", "Paper/Save"},
        Dm("saved"));
  const std::vector<drvhost::Sheet> before = Printed(Dm("saved"), 2);
  Host(DeleteSteps("Target8"));
  for (const char* paper : {"Letter", "A4"}) {
    SCOPED_TRACE(paper);
    const std::string listing = Sheet({"--set", std::string("Paper/Size is=") + paper}, Dm("other"));
    EXPECT_NE(Offered(listing).find("\"Both\""), std::string::npos) << Offered(listing);
  }
  const std::string applied = Sheet({"--set", "Paper/Print Task Quick Sets=Both"}, Dm("applied"));
  EXPECT_NE(PageControlLine(applied, "Finishing", 3011).find("value 1"), std::string::npos);
  const std::string job = Job(Dm("applied"), 2);
  const std::vector<drvhost::Sheet> after = Sheets(Tokens(ReadBytes(job)));
  ASSERT_EQ(after.size(), 2u);
  // The sheet size as before the size was deleted, 8.25 x 11.5 inches (kept to a tenth of a millimetre
  // once the set holds it as the job's own size), printed on both sides.
  EXPECT_EQ(FirstSheetCustomSize(before), std::make_pair(8.25, 11.5)) << FirstSheetSize(before);
  EXPECT_NEAR(FirstSheetCustomSize(after).first, 8.25, 0.005) << FirstSheetSize(after);
  EXPECT_NEAR(FirstSheetCustomSize(after).second, 11.5, 0.005) << FirstSheetSize(after);
  EXPECT_EQ(Pjl(ReadText(job), "DUPLEX"), "ON");
}

// A DEVMODE whose "Print Document On" is a saved size, on a printer with many saved sizes, takes each print
// option beside it and prints on that size.
TEST_F(KeptSetsTest, PrintOptionsBesideADevModeOnASavedTargetSizeApplyAndKeepTheSize) {
  Sheet({"--set", "Effects/Print Document On=1", "--set", "Effects/6033=Target8"}, Dm("target"));
  const std::string size = FirstSheetSize(Printed(Dm("target"), 1));
  ASSERT_NE(size.find("CustomMediaSize"), std::string::npos) << size;
  const std::vector<std::vector<std::string>> options = {
      {"--face-up"}, {"--watermark", "Draft"}, {"--page-order", "back"}};
  for (const auto& option : options) {
    SCOPED_TRACE(option[0]);
    EXPECT_EQ(FirstSheetSize(Printed(Dm("target"), 1, option)), size);
  }
  // Those the sheet does not offer on this DEVMODE are refused for the sheet's reason, not for the DEVMODE's
  // size: page borders are greyed on a page a sheet, and the PCL XL sheet has no rendering mode.
  const struct {
    std::vector<std::string> option;
    const char* said;
  } refused[] = {
      {{"--borders"}, "drvhost: --borders is refused: the Finishing page greys \"Print Page Borders\""},
      {{"--render-mode", "graphics"},
       "drvhost: --render-mode graphics is refused: no page of the PCL XL printer's document sheet offers a "
       "rendering mode (its jobs print as the DEVMODE says: vector)"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.option[0]);
    std::vector<std::string> args = {"--devmode", Dm("target"), "--pages", "1", "-o", Root() + "/refused.pxl"};
    args.insert(args.end(), c.option.begin(), c.option.end());
    const Ran ran = RunHostOn(State(), args);
    EXPECT_EQ(ran.exit, 2) << ran.output;
    EXPECT_EQ(ran.Said(), c.said) << ran.output;
    EXPECT_FALSE(std::filesystem::exists(Root() + "/refused.pxl"));
  }
  // The rendering mode prints where the DEVMODE holds it (as an application's DEVMODE may), on the DEVMODE's
  // size (kept to a tenth of a millimetre once the DEVMODE is written again). Page borders never do beside
  // "Print Document On", which greys the pages a sheet.
  Options graphics;
  graphics.renderMode = 2;
  std::string error;
  ASSERT_TRUE(WriteSettingsIntoDevMode(graphics, DRV_MODEL_FILE, Dm("target"), Dm("graphics"), &error)) << error;
  const std::vector<drvhost::Sheet> printed = Printed(Dm("graphics"), 1, {"--render-mode", "graphics"});
  EXPECT_NEAR(FirstSheetCustomSize(printed).first, 8.25, 0.005) << FirstSheetSize(printed);
  EXPECT_NEAR(FirstSheetCustomSize(printed).second, 11.5, 0.005) << FirstSheetSize(printed);
}

// "Print Document On" a saved size, with the paper on another saved size: where neither is found again
// (both deleted, another printer, a run without the printer's state, another model), the paper takes the
// size the DEVMODE gives it and the target keeps the size the settings carry for it. The check passes
// the DEVMODE, its job fits the page on the target's sheet as it did where it was made, the reopened sheet
// shows both sizes and the DEVMODE that sheet writes prints the same; so does a Quick Set saved with them,
// applied after the sizes were deleted.
TEST_F(KeptSetsTest, PrintDocumentOnKeepsItsOwnSizeWhereThePapersSizeIsGoneToo) {
  Sheet({"--set", "Paper/Size is=Paper8", "--set", "Effects/Print Document On=1", "--set", "Effects/6033=Target8",
         "--set", "Effects/Scale to Fit=1", "--set", "Paper/Print Task Quick Sets=Both8", "--click", "Paper/Save"},
        Dm("made"));
  const std::vector<drvhost::Sheet> made = Printed(Dm("made"), 1);
  ASSERT_EQ(FirstSheetCustomSize(made), std::make_pair(8.25, 11.5)) << FirstSheetSize(made);
  ASSERT_EQ(made[0].pages.size(), 1u);
  // The page of 8 x 10.5 inches fitted by its width.
  ASSERT_NEAR(made[0].pages[0].scale, 8.25 / 8, 0.01);
  // Another printer whose saved sizes stand where the case's stood.
  const std::string other = Root() + "/other";
  InstallPrinter(other);
  for (const auto& size : std::vector<std::vector<std::string>>{{"Other A", "3", "5"}, {"Other B", "9", "12"}})
    RunHostIn(other, SaveSteps(size[0], size[1], size[2]));
  struct Case {
    const char* name;
    std::vector<std::string> printer;  // the host's options ahead of its command
    std::vector<std::vector<std::string>> steps;  // run there first
    bool quickSet;  // the printer has the Quick Set saved with the DEVMODE
  } cases[] = {
      {"the paper's size deleted", {"--state", State()}, {DeleteSteps("Paper8")}, true},
      {"another printer", {"--state", other}, {}, false},
      {"a run without the state", {}, {}, false},
      {"another model without the state", {"--printer", "5150dtn"}, {}, false},
      {"both sizes deleted", {"--state", State()}, {DeleteSteps("Target8")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto host = [&c](std::vector<std::string> args) {
      args.insert(args.begin(), c.printer.begin(), c.printer.end());
      const Ran ran = RunHost(args);
      EXPECT_EQ(ran.exit, 0) << ran.output;
      return ran.output;
    };
    for (const auto& step : c.steps) host(step);
    EXPECT_NE(host({"check", "--devmode", Dm("made")}).find("prints: yes"), std::string::npos);
    // The sheet reopened on the DEVMODE, and the sheet that applies the set.
    std::vector<std::string> sheets = {host({"properties", "--devmode", Dm("made"), "--out", Dm("again")})};
    std::vector<std::string> devmodes = {Dm("made"), Dm("again")};
    if (c.quickSet) {
      sheets.push_back(host({"properties", "--out", Dm("applied"), "--set", "Paper/Print Task Quick Sets=Both8"}));
      devmodes.push_back(Dm("applied"));
    }
    for (const std::string& sheet : sheets) {
      EXPECT_NE(PageControlLine(sheet, "Paper", 2015).find("value \"Custom Size\""), std::string::npos)
          << PageControlLine(sheet, "Paper", 2015);
      EXPECT_NE(PageControlLine(sheet, "Effects", kPrintOnCheck).find("value 1"), std::string::npos)
          << PageControlLine(sheet, "Effects", kPrintOnCheck);
      EXPECT_NE(PageControlLine(sheet, "Effects", 6033).find("value \"Target8\""), std::string::npos)
          << PageControlLine(sheet, "Effects", 6033);
      // The sheet's size button shows the size printed on.
      EXPECT_NE(PageControlLine(sheet, "Paper", 2014).find("\"8.25 x 11.5 inches\""), std::string::npos)
          << PageControlLine(sheet, "Paper", 2014);
    }
    for (const std::string& dm : devmodes) {
      SCOPED_TRACE(dm);
      const std::string job = Root() + "/job.pxl";
      host({"--devmode", dm, "--pages", "1", "-o", job});
      const std::vector<uint8_t> bytes = ReadBytes(job);
      const std::vector<drvhost::Sheet> printed = Sheets(Tokens(bytes));
      ASSERT_EQ(printed.size(), 1u);
      ASSERT_EQ(printed[0].pages.size(), 1u);
      // The target's sheet, the page fitted on it from the paper's size.
      EXPECT_NEAR(FirstSheetCustomSize(printed).first, 8.25, 0.005) << FirstSheetSize(printed);
      EXPECT_NEAR(FirstSheetCustomSize(printed).second, 11.5, 0.005) << FirstSheetSize(printed);
      EXPECT_NEAR(printed[0].pages[0].scale, made[0].pages[0].scale, 0.002);
      if (!drvtest::CanRender(drvtest::JobLanguage::kPclXl)) continue;
      constexpr int kDpi = 20;
      std::vector<drvtest::RenderedPage> pages;
      std::string error;
      ASSERT_TRUE(drvtest::RenderJob(bytes, drvtest::JobLanguage::kPclXl, kDpi, &pages, &error)) << error;
      ASSERT_EQ(pages.size(), 1u);
      EXPECT_NEAR(pages[0].width, 8.25 * kDpi, 1.5);
      EXPECT_NEAR(pages[0].height, 11.5 * kDpi, 1.5);
    }
  }
  if (!drvtest::CanRender(drvtest::JobLanguage::kPclXl))
    GTEST_SKIP() << "no PCL XL interpreter: the sheets of the jobs were not measured";
}

// The envelope feeder put in as the device sheet's optional paper source: a set saved on it applies on it
// and prints from it, as the DEVMODE of the sheet that saved it does; with the feeder taken out the set is
// no longer offered.
TEST_F(KeptSetsTest, ASetOnTheEnvelopeFeederKeepsItAndIsHiddenWithoutIt) {
  Host({"properties", "--device", "--set", "Configure/Optional Paper Sources=Envelope Feeder"});
  Sheet({"--set", "Paper/Size is=Envelope DL", "--set", "Paper/Source is=Envelope Feeder", "--set",
         "Paper/Print Task Quick Sets=Feeder", "--click", "Paper/Save"},
        Dm("saved"));
  const std::string applied = Sheet({"--set", "Paper/Print Task Quick Sets=Feeder"}, Dm("applied"));
  EXPECT_NE(PageControlLine(applied, "Paper", kSourceCombo).find("value \"Envelope Feeder\""), std::string::npos)
      << PageControlLine(applied, "Paper", kSourceCombo);
  const std::vector<drvhost::Sheet> saved = Printed(Dm("saved"), 1);
  const std::vector<drvhost::Sheet> printed = Printed(Dm("applied"), 1);
  ASSERT_FALSE(saved.empty());
  ASSERT_FALSE(printed.empty());
  EXPECT_NE(Attribute(saved[0].begin, "MediaSource"), "");
  EXPECT_EQ(Attribute(printed[0].begin, "MediaSource"), Attribute(saved[0].begin, "MediaSource"));
  Host({"properties", "--device", "--set", "Configure/Optional Paper Sources=(None)"});
  EXPECT_EQ(Offered(Sheet({}, Dm("without"))).find("\"Feeder\""), std::string::npos);
}

// In the Watermark Details dialog, choosing another watermark in the list shows its face, shading, size
// and style, as the dialog opened on it shows them, whatever the boxes showed before. Cancel then keeps
// the watermark that went into the list when another was chosen and drops the one being edited.
TEST_F(KeptSetsTest, WatermarkDetailsShowsTheChosenWatermarkAndCancelDropsOnlyTheOneBeingEdited) {
  // The boxes of the dialog as the listing shows it at the end of the run.
  const auto boxes = [](const std::string& listing) {
    const std::string dialog = DialogSection(listing, "Watermark Details");
    std::string lines;
    for (const char* box : {"ComboBox 5012 ", "ComboBox 5014 ", "Edit 5016 ", "ComboBox 5019 ", "ComboBox 5027 "}) {
      lines += LineWith(dialog, box) + "\n";
    }
    return lines;
  };
  const std::vector<std::string> made = {"properties", "--set", "Effects/Watermarks=Draft", "--click", "Effects/Edit...",
                                         "--click", "Watermark Details/New", "--set", "Watermark Details/5006=Kept",
                                         "--set", "Watermark Details/5016=150", "--set",
                                         "Watermark Details/5019=Italic", "--set", "Watermark Details/5014=Darkest",
                                         "--set", "Watermark Details/5002=Confidential"};
  const std::string direct = boxes(Host({"properties", "--set", "Effects/Watermarks=Confidential", "--click", "Effects/Edit..."}));
  ASSERT_NE(direct.find("Edit 5016"), std::string::npos) << direct;
  EXPECT_EQ(boxes(Host(made)), direct);
  std::vector<std::string> cancelled = made;
  cancelled.insert(cancelled.end(), {"--click", "Watermark Details/New", "--set", "Watermark Details/5006=Dropped",
                                     "--click", "Watermark Details/Cancel", "--out", Dm("cancelled")});
  Host(cancelled);
  const std::string list = PageControlLine(Sheet({}, Dm("again"), Dm("cancelled")), "Effects", 6011);
  EXPECT_NE(list.find("\"Kept\""), std::string::npos) << list;
  EXPECT_EQ(list.find("\"Dropped\""), std::string::npos) << list;
  EXPECT_NE(list.find("value \"Draft\""), std::string::npos) << list;
}

// A scale of 150 % set before "Print Document On" is clicked: the sheet keeps the scale and shows it,
// "Print Document On" gives way, and the DEVMODE holds and prints what the reopened sheet shows.
TEST_F(KeptSetsTest, AScaleSetBeforePrintDocumentOnKeepsWhatTheSheetShows) {
  Sheet({"--set", "Effects/6021=150", "--click", "Effects/Print Document On"}, Dm("scaled"));
  const std::string reopened = Sheet({}, Dm("again"), Dm("scaled"));
  EXPECT_NE(PageControlLine(reopened, "Effects", kPrintOnCheck).find("value 0"), std::string::npos)
      << PageControlLine(reopened, "Effects", kPrintOnCheck);
  EXPECT_NE(PageControlLine(reopened, "Effects", kScaleEdit).find("value \"150\" enabled"), std::string::npos)
      << PageControlLine(reopened, "Effects", kScaleEdit);
  // The job prints the page at the 150 % shown, on the document's Letter.
  const std::vector<drvhost::Sheet> sheets = Printed(Dm("scaled"), 1);
  ASSERT_FALSE(sheets.empty());
  ASSERT_FALSE(sheets[0].pages.empty());
  EXPECT_NEAR(sheets[0].pages[0].scale, 1.5, 0.01);
  EXPECT_EQ(FirstSheetSize(sheets), "MediaSize=ubyte_array(\"LETTER\")") << sheets[0].begin;
}

// One tray holds one paper type: the last page given Tray 2 and Letterhead before the first page is given
// Tray 2 ends as the other order does, the last page on the first page's Plain paper; the reopened sheet
// says why, and the job feeds every page from Tray 2 on one type.
TEST_F(KeptSetsTest, PageGroupsThatShareATrayShareItsTypeWhateverTheOrderOfTheChoices) {
  Sheet({"--set", "Paper/Use Different Paper/Covers=1", "--set", "Paper/11553=Last Page", "--set",
         "Paper/Source is=Tray 2", "--set", "Paper/Type is=Letterhead", "--set", "Paper/11553=First Page", "--set",
         "Paper/Source is=Tray 2"},
        Dm("shared"));
  const std::string last = Sheet({"--set", "Paper/11553=Last Page"}, Dm("again"), Dm("shared"));
  EXPECT_NE(PageControlLine(last, "Paper", kTypeCombo).find("value \"Plain Paper\""), std::string::npos)
      << PageControlLine(last, "Paper", kTypeCombo);
  EXPECT_NE(PageControlLine(last, "Paper", kTypeTip).find("source tray different from first page"), std::string::npos)
      << PageControlLine(last, "Paper", kTypeTip);
  const std::vector<drvhost::Sheet> sheets = Printed(Dm("shared"), 3);
  ASSERT_EQ(sheets.size(), 3u);
  // The first and the last sheet from the one tray, neither of them on Letterhead.
  EXPECT_EQ(Attribute(sheets[2].begin, "MediaSource"), Attribute(sheets[0].begin, "MediaSource")) << sheets[2].begin;
  for (const drvhost::Sheet& sheet : sheets) EXPECT_EQ(sheet.begin.find("Letterhead"), std::string::npos) << sheet.begin;
}

}  // namespace
}  // namespace drvhost
