// The print command's own options as a user meets them: each combination printed by the host, and the
// same choice made on the document sheet (`properties --set`, started from the DEVMODE `devmode` makes of
// the same print-dialog options), whose DEVMODE is then printed with --devmode. What the sheet greys, does
// not offer, changes or answers with a message box, the print command refuses (exit 2, the sheet's reason,
// no job written); what the sheet makes, the print command prints byte for byte as the sheet's DEVMODE
// prints (the PJL date and job id aside), the messages it shows included. A value no page of the sheet
// offers is refused. Each run is the host as a process of its own; the printers are the three models and a
// 5150dtn whose device sheet took its duplex unit and second tray out, in PCL XL, and the 5150dtn in PCL 5e.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "hostrun.h"
#include "jobsheets.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

using Args = std::vector<std::string>;

// The lines of the dialogs and message boxes a run showed ("dialog \"...\" ... answered ...").
std::string ShownSheetoptions(const std::string& output) {
  std::string shown;
  size_t at = 0;
  while (at < output.size()) {
    const size_t end = output.find('\n', at) == std::string::npos ? output.size() : output.find('\n', at);
    const std::string line = output.substr(at, end - at);
    if (line.rfind("dialog \"", 0) == 0 || line.rfind("message box \"", 0) == 0) shown += line + "\n";
    at = end + 1;
  }
  return shown;
}

// The printers of the matrix.
enum PrinterSheetoptions : unsigned { k5150 = 1, k5150dt = 2, k5150dtn = 4, kTakenOut = 8, kPcl5 = 16 };
constexpr unsigned kEverySheetoptions = k5150 | k5150dt | k5150dtn | kTakenOut;  // the PCL XL printers
constexpr unsigned kNone = 0;

struct RowSheetoptions {
  Args dialog;  // the print-dialog options: devmode makes their DEVMODE, the sheet starts from it
  Args print;   // the print command's own options
  Args sheet;   // the same choice on the sheet: its --set and --click steps; none: no page offers it
  unsigned on;        // the printers the row runs on
  unsigned refused;   // those whose sheet refuses it
  const char* said;   // the print command's reason where it is refused (of the option the sheet refused)
  // Where the sheet takes the choice and then shows another value (a scale it keeps in its range): a part
  // of its listing that shows it.
  const char* sheetShows = nullptr;
};

const Args kBothSidesSheetoptions = {"--set", "Finishing/3011=1"};
Args Steps(std::initializer_list<Args> parts) {
  Args all;
  for (const Args& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
Args Set(const std::string& step) { return {"--set", step}; }
// A choice in the Print Quality Details dialog the Paper page opens.
Args InDetails(const std::string& step) {
  return Steps(
      {{"--click", "Paper/Details..."}, Set("Print Quality Details/" + step), {"--click", "Print Quality Details/OK"}});
}
Args BookletSheetoptions(const std::string& item) { return Steps({kBothSidesSheetoptions, Set("Finishing/Booklet Printing=" + item)}); }
Args CoverSheetoptions(const std::string& group, const std::string& tray, const std::string& type) {
  Args steps = Steps({Set("Paper/Use Different Paper/Covers=1"), Set("Paper/11553=" + group)});
  if (group != "Last Page") steps = Steps({steps, Set("Paper/Add Blank or Preprinted Cover=1")});
  if (!tray.empty()) steps = Steps({steps, Set("Paper/Source is=" + tray)});
  if (!type.empty()) steps = Steps({steps, Set("Paper/Type is=" + type)});
  return steps;
}

// The message boxes the sheet answers a choice with, as the print command quotes them.
constexpr char kTypeForTray[] =
    "is refused: the document sheet answers it with the message box \"Incompatible Options\": \"The selected paper "
    "type cannot be used with the current tray.";
constexpr char kSizeForTray[] =
    "is refused: the document sheet answers it with the message box \"Incompatible Options\": \"The selected paper "
    "size cannot be used with the current tray.";
constexpr char kTypeForBothSides[] =
    "is refused: the document sheet answers it with the message box \"Incompatible Options\": \"The selected paper "
    "type cannot be used with the \"Print on Both Sides\" (duplexing) feature.";

const std::vector<RowSheetoptions>& RowsSheetoptions() {
  static const std::vector<RowSheetoptions> rows = {
      // Combinations the print command once printed, refused as the sheet refuses them.
      {{}, {"--booklet", "left", "--scale", "50"}, Steps({BookletSheetoptions("Letter (Left Binding)"), Set("Effects/6021=50")}),
       k5150dtn | k5150, k5150dtn | k5150, "--scale 50 is refused: the Effects page greys \"% of Normal Size\""},
      {{}, {"--booklet", "left", "--scale", "50"}, Steps({BookletSheetoptions("Letter (Left Binding)"), Set("Effects/6021=50")}),
       kTakenOut, kTakenOut, "--booklet left is refused: the Finishing page hides \"Print on Both Sides\""},
      {{}, {"--booklet", "left", "--fit-to", "a4"},
       Steps({BookletSheetoptions("Letter (Left Binding)"), Set("Effects/Print Document On=1")}), k5150dtn, k5150dtn,
       "--fit-to a4 is refused: the Effects page greys \"Print Document On\""},
      {{"--paper", "executive", "--duplex", "long"}, {"--booklet", "left"}, BookletSheetoptions("Executive (Left Binding)"),
       k5150dtn | k5150, k5150dtn | k5150, "--booklet left is refused: the Finishing page greys \"Booklet Printing\""},
      {{}, {"--booklet", "left", "--booklet-paper", "a5"}, BookletSheetoptions("A5 (Left Binding)"), k5150dtn | k5150dt,
       k5150dtn | k5150dt,
       "--booklet left --booklet-paper a5 is refused: the Finishing page does not offer \"A5 (Left Binding)\" for "
       "\"Booklet Printing\""},
      {{}, {"--booklet", "left", "--last-page-type", "Transparency"},
       Steps({BookletSheetoptions("Letter (Left Binding)"), CoverSheetoptions("Last Page", "", "Other transparency film")}), k5150dtn,
       k5150dtn, "--last-page-type Transparency is refused: the Paper page greys \"Type is\""},
      {{"--pages-per-sheet", "2"}, {"--scale", "50"}, Set("Effects/6021=50"), k5150dtn, k5150dtn,
       "--scale 50 is refused: the Effects page greys \"% of Normal Size\""},
      {{}, {"--scale", "50", "--fit-to", "a4"}, Steps({Set("Effects/Print Document On=1"), Set("Effects/6021=50")}),
       k5150dtn, k5150dtn, "--scale 50 is refused: the Effects page greys \"% of Normal Size\""},
      {{}, {"--scale", "10"}, Set("Effects/6021=10"), k5150dtn, k5150dtn,
       "--scale 10 is refused: the Effects page shows \"25\" for \"% of Normal Size\", not \"10\"",
       "Edit (id 6021) value \"25\""},
      {{}, {"--scale", "500"}, Set("Effects/6021=500"), k5150dtn, k5150dtn,
       "--scale 500 is refused: the Effects page shows \"400\" for \"% of Normal Size\", not \"500\"",
       "Edit (id 6021) value \"400\""},
      {{"--duplex", "long"}, {"--page-order", "back"}, Set("Basics/Ordered Printing=0"), k5150dtn | k5150,
       k5150dtn | k5150, "--page-order back is refused: the Basics page greys \"Ordered Printing\""},
      {{}, {"--front-cover", "tray2,GlossyPhoto1"}, CoverSheetoptions("Front Cover", "Tray 2", "Trevan Glossy Photo Paper"),
       k5150dtn | k5150dt, k5150dtn | k5150dt, kTypeForTray},
      {{"--source", "tray1"}, {"--front-cover", "tray1,Letterhead"}, CoverSheetoptions("Front Cover", "Tray 1", "Letterhead"),
       k5150dtn, k5150dtn, "--front-cover tray1,Letterhead is refused: the Paper page greys \"Type is\""},
      {{"--duplex", "long"}, {"--front-cover", "tray1,GlossyPhoto1"},
       CoverSheetoptions("Front Cover", "Tray 1", "Trevan Glossy Photo Paper"), k5150dtn, k5150dtn, kTypeForBothSides},
      {{"--duplex", "long"}, {"--last-page-type", "Transparency"}, CoverSheetoptions("Last Page", "", "Other transparency film"),
       k5150dtn, k5150dtn, kTypeForBothSides},
      {{"--source", "tray2"}, {"--fit-to", "a5"}, Steps({Set("Effects/Print Document On=1"), Set("Effects/6033=A5")}),
       k5150dtn, k5150dtn, kSizeForTray},
      // A greyed control whose tip says why: the refusal gives the tip's message.
      {{"--source", "tray2"}, {"--last-page-type", "GlossyPhoto1"}, CoverSheetoptions("Last Page", "", "Trevan Glossy Photo Paper"),
       k5150dt, k5150dt,
       "--last-page-type GlossyPhoto1 is refused: the Paper page greys \"Type is\": \"In order to use this feature, "
       "choose a source tray different from first page.\""},
      {{"--media-type", "GlossyPhoto1"}, {"--booklet", "left"}, BookletSheetoptions("Letter (Left Binding)"), k5150dtn, k5150dtn,
       "--booklet left is refused: the Finishing page greys \"Print on Both Sides\": \"This feature is not available "
       "with the currently selected paper type (see \"Paper\" tab).\""},
      // Values no page offers.
      {{}, {"--booklet", "left", "--booklet-order", "inner"}, {}, k5150dtn, k5150dtn,
       "--booklet-order inner is refused: no page of the document sheet offers it"},
      {{}, {"--render-mode", "all"}, {}, k5150dtn, k5150dtn,
       "--render-mode all is refused: no page of the PCL XL printer's document sheet offers a rendering mode"},
      // What the sheet makes prints as its DEVMODE prints.
      {{}, {"--booklet", "left"}, BookletSheetoptions("Letter (Left Binding)"), kEverySheetoptions, kTakenOut,
       "--booklet left is refused: the Finishing page hides \"Print on Both Sides\""},
      {{}, {"--booklet", "left", "--front-cover", "tray1"},
       Steps({BookletSheetoptions("Letter (Left Binding)"), CoverSheetoptions("Front Cover", "Tray 1", "")}), k5150dtn | k5150, kNone, ""},
      {{}, {"--booklet", "left", "--booklet-order", "outer"}, BookletSheetoptions("Letter (Left Binding)"), k5150dtn, kNone, ""},
      {{}, {"--booklet", "right", "--booklet-paper", "legal"}, BookletSheetoptions("Legal (Right Binding)"), k5150dtn, kNone, ""},
      {{"--paper", "a4"}, {"--booklet", "left"}, BookletSheetoptions("A4 (Left Binding)"), k5150dtn, kNone, ""},
      {{}, {"--scale", "50"}, Set("Effects/6021=50"), kEverySheetoptions, kNone, ""},
      {{}, {"--fit-to", "a5"},
       Steps({Set("Effects/Print Document On=1"), Set("Effects/6033=A5"), Set("Effects/Scale to Fit=1")}),
       k5150dtn | k5150, kNone, ""},
      {{"--pages-per-sheet", "4"}, {"--nup-order", "down-left", "--borders"},
       Steps({Set("Finishing/Page Order=Down, then Left"), Set("Finishing/Print Page Borders=1")}), k5150dtn, kNone, ""},
      {{}, {"--page-order", "back"}, Set("Basics/Ordered Printing=1"), kEverySheetoptions, kNone, ""},
      {{"--duplex", "long"}, {"--page-order", "front"}, {}, k5150dtn, kNone, ""},
      {{}, {"--front-cover", "tray1,Letterhead"}, CoverSheetoptions("Front Cover", "Tray 1", "Letterhead"), k5150dtn, kNone, ""},
      {{}, {"--back-cover", "first"}, CoverSheetoptions("Back Cover", "", ""), k5150dtn, kNone, ""},
      {{}, {"--last-page-source", "tray2", "--last-page-type", "InkjetPaper"},
       CoverSheetoptions("Last Page", "Tray 2", "Other inkjet paper"), k5150dtn, k5150dtn, kTypeForTray},
      {{}, {"--last-page-source", "tray2"}, CoverSheetoptions("Last Page", "Tray 2", ""), k5150dtn | kTakenOut, kTakenOut,
       "--last-page-source tray2 is refused: the Paper page does not offer \"Tray 2\" for \"Source is\""},
      {{}, {"--watermark", "draft", "--scale", "150", "--page-order", "back"},
       Steps({Set("Effects/Watermarks=Draft"), Set("Effects/6021=150"), Set("Basics/Ordered Printing=1")}), k5150dtn,
       kNone, ""},
      {{}, {"--raster-compression", "maximum"},
       Steps({{"--click", "Paper/Details..."}, Set("Print Quality Details/Raster Compression=Maximum Compression"),
              {"--click", "Print Quality Details/OK"}}),
       k5150dtn, kNone, ""},
      {{}, {"--render-mode", "vector"}, {}, k5150dtn, kNone, ""},
      // The PCL 5e sheet's rendering modes, in its Print Quality Details; it has no raster compression.
      {{}, {"--render-mode", "graphics"}, InDetails("Send Graphics as Raster=1"), kPcl5, kNone, ""},
      {{}, {"--render-mode", "all"}, InDetails("Send Page as Raster=1"), kPcl5, kNone, ""},
      {{}, {"--raster-compression", "maximum"}, {}, kPcl5, kPcl5,
       "--raster-compression maximum is refused: no page of the PCL 5e printer's document sheet offers a raster "
       "compression"},
  };
  return rows;
}

struct PrinterCase {
  PrinterSheetoptions printer;
  const char* name;
  const char* model;  // --printer of a run of its own; null: the state with options taken out
  const char* language = "pclxl";
};

const PrinterCase kPrintersSheetoptions[] = {{k5150, "Trevan5150", "5150"},
                                 {k5150dt, "Trevan5150dt", "5150dt"},
                                 {k5150dtn, "Trevan5150dtn", "5150dtn"},
                                 {kTakenOut, "OptionsTakenOut", nullptr},
                                 {kPcl5, "Trevan5150dtnPcl5", "5150dtn", "pcl5"}};

// A case of the test: a printer and a share of its rows (every `parts`-th row from `part`), a few rows a
// case, so that the cases run side by side and each stays short.
struct Case {
  size_t printer;
  int part;
  int parts;
};
constexpr int kRowsPerCase = 4;
std::vector<Case> Cases();

class SheetOptionsTest : public drvtest::PlatformFixture, public testing::WithParamInterface<Case> {
 protected:
  std::string Path(const std::string& name) const { return Root() + "/" + name; }
  // The arguments that name the printer of the case.
  Args PrinterArgs() {
    const PrinterCase& printer = kPrintersSheetoptions[GetParam().printer];
    if (printer.model != nullptr) return {"--printer", printer.model, "--language", printer.language};
    const std::string state = Path("state");
    if (!std::filesystem::exists(state)) {
      EXPECT_EQ(RunHost({"--state", state, "install"}).exit, 0);
      const Ran taken = RunHost({"--state", state, "properties", "--device", "--set", "Configure/Duplexing Unit=0",
                                 "--set", "Configure/Optional Paper Sources=(None)"});
      EXPECT_EQ(taken.exit, 0) << taken.output;
    }
    return {"--state", state};
  }
  Ran Host(const Args& printer, Args args) const {
    args.insert(args.begin(), printer.begin(), printer.end());
    return RunHost(args);
  }
  // The sample's pages printed: the run and its job.
  Ran Print(const Args& printer, Args args, std::string* job) const {
    const std::string file = Path("job.pxl");
    std::filesystem::remove(file);
    args.insert(args.end(), {"--pages", "3", "-o", file});
    const Ran ran = Host(printer, args);
    *job = ReadText(file);
    return ran;
  }
};

TEST_P(SheetOptionsTest, ThePrintCommandRefusesAndPrintsWhatTheSheetDoes) {
  const PrinterSheetoptions printer = kPrintersSheetoptions[GetParam().printer].printer;
  const Args model = PrinterArgs();
  std::map<std::string, std::string> dialogDevModes;
  int index = -1;
  for (const RowSheetoptions& row : RowsSheetoptions()) {
    if ((row.on & printer) == 0) continue;
    if (++index % GetParam().parts != GetParam().part) continue;
    Args both = row.dialog;
    both.insert(both.end(), row.print.begin(), row.print.end());
    SCOPED_TRACE(kPrintersSheetoptions[GetParam().printer].name + std::string(": ") + Joined(both));
    std::string job;
    const Ran printed = Print(model, both, &job);
    // The sheet's choice, from the DEVMODE of the dialog options (made once for each set of them).
    const std::string dialogDm = Path("dialog-" + std::to_string(dialogDevModes.size()) + ".dm");
    const std::string sheetDm = Path("sheet.dm");
    std::filesystem::remove(sheetDm);
    if (dialogDevModes.count(Joined(row.dialog)) == 0) {
      Args made = {"devmode", "--out", dialogDm};
      made.insert(made.end(), row.dialog.begin(), row.dialog.end());
      const Ran dialog = Host(model, made);
      ASSERT_EQ(dialog.exit, 0) << dialog.output;
      dialogDevModes[Joined(row.dialog)] = dialogDm;
    }
    const std::string& fromDialog = dialogDevModes[Joined(row.dialog)];
    Ran sheet;
    if (!row.sheet.empty()) {
      Args steps = {"properties", "--devmode", fromDialog, "--out", sheetDm};
      steps.insert(steps.end(), row.sheet.begin(), row.sheet.end());
      sheet = Host(model, steps);
    }
    if ((row.refused & printer) != 0) {
      EXPECT_EQ(printed.exit, 2) << printed.output;
      EXPECT_NE(printed.Said().find(row.said), std::string::npos) << printed.output;
      EXPECT_TRUE(job.empty()) << "a refused run writes no job";
      // The sheet refuses the same steps: a control greyed or an item not offered fails the run, a message
      // box moves the choice, or the page shows another value than the one set.
      if (!row.sheet.empty()) {
        const bool refusedToo = sheet.exit != 0 || sheet.output.find("message box \"") != std::string::npos ||
                                (row.sheetShows != nullptr && sheet.output.find(row.sheetShows) != std::string::npos);
        EXPECT_TRUE(refusedToo) << "the sheet takes what the print command refuses:\n" << sheet.output;
      }
      continue;
    }
    ASSERT_EQ(printed.exit, 0) << printed.output;
    ASSERT_FALSE(job.empty());
    // The same choice made on the sheet (or, with no step, the dialog options' DEVMODE, which the sheet
    // shows so already) prints the same job, and shows the same dialogs as it prints.
    if (!row.sheet.empty()) {
      ASSERT_EQ(sheet.exit, 0) << sheet.output;
      EXPECT_EQ(sheet.output.find("message box \""), std::string::npos) << sheet.output;
    }
    Args again = {"--devmode", row.sheet.empty() ? fromDialog : sheetDm};
    // What no page shows (a rendering mode the PCL XL sheet has no control for, which the DEVMODE holds)
    // goes beside the DEVMODE; what the sheet's steps set is the DEVMODE's alone.
    for (size_t i = 0; row.sheet.empty() && i + 1 < row.print.size(); ++i) {
      if (row.print[i] == "--render-mode") again.insert(again.end(), {row.print[i], row.print[i + 1]});
    }
    std::string fromSheet;
    const Ran sheetPrinted = Print(model, again, &fromSheet);
    ASSERT_EQ(sheetPrinted.exit, 0) << sheetPrinted.output;
    EXPECT_TRUE(Comparable(job) == Comparable(fromSheet)) << "the job differs from that of the sheet's DEVMODE";
    EXPECT_EQ(ShownSheetoptions(printed.output), ShownSheetoptions(sheetPrinted.output));
  }
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (size_t printer = 0; printer < std::size(kPrintersSheetoptions); ++printer) {
    int rows = 0;
    for (const RowSheetoptions& row : RowsSheetoptions()) rows += (row.on & kPrintersSheetoptions[printer].printer) != 0 ? 1 : 0;
    const int parts = (rows + kRowsPerCase - 1) / kRowsPerCase;
    for (int part = 0; part < parts; ++part) cases.push_back({printer, part, parts});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Printers, SheetOptionsTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           const Case& c = info.param;
                           return kPrintersSheetoptions[c.printer].name +
                                  (c.parts > 1 ? "Part" + std::to_string(c.part + 1) : std::string());
                         });

// A booklet on the 5150, which has no duplex unit, prints by hand in two halves: the print command shows
// the instructions between them, as a job of the sheet's DEVMODE does. A job whose pages all go on the
// first sheet's front has no second half, and the user is not asked to put the sheet back; one with a
// page for the back is (a booklet's second page, a page past the pages on a side).
TEST(SheetOptionsBookletByHand, TheInstructionsAreShown) {
  const struct {
    std::vector<std::string> layout;
    const char* pages;
    bool asked;
  } cases[] = {
      {{"--booklet", "left"}, "1", false},
      {{"--booklet", "left"}, "2", true},
      {{"--booklet", "left"}, "3", true},
      {{"--duplex", "long", "--pages-per-sheet", "2"}, "2", false},
      {{"--duplex", "long", "--pages-per-sheet", "2"}, "3", true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--printer", "5150", "--pages", c.pages, "-o", "/dev/null"};
    args.insert(args.end(), c.layout.begin(), c.layout.end());
    SCOPED_TRACE(Joined(args));
    const Ran ran = RunHost(args);
    ASSERT_EQ(ran.exit, 0) << ran.output;
    EXPECT_EQ(ran.output.find("dialog \"Print on Both Sides Instructions\"") != std::string::npos, c.asked)
        << ran.output;
  }
}

}  // namespace
}  // namespace drvhost
