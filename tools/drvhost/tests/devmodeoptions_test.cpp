// A job printed with a DEVMODE and more options: every option of the print command either reaches the
// job, over what the DEVMODE chose, or is refused with the exit code of a bad command line (2). Each run is
// the host as a process of its own, as a user runs it; the DEVMODE comes from a devmode run before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "hostrun.h"
#include "jobsheets.h"
#include "options.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

using Bytes = std::vector<uint8_t>;

size_t CountWith(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

// The sheets of the job by the numbers their pages' marks read: " (1) (2,3)".
std::string JobSides(const Bytes& job) { return SidesText(Sheets(Tokens(job)), false, false); }

// What a run shows of an option: empty when the job (or the run's output) carries it, else what it shows.
struct PrintRun {
  Bytes job;
  std::string output;
  std::string folder;  // the test's folder, where the run wrote its files
};
using Check = std::string (*)(const PrintRun& run);

std::string Expect(const std::string& what, const std::string& expected, const std::string& got) {
  return got == expected ? "" : what + " " + got + ", not " + expected;
}

std::string TwoPages(const PrintRun& r) { return Expect("sides", " (1) (2)", JobSides(r.job)); }
std::string FaceUp(const PrintRun& r) { return Expect("sides", " (5) (4) (3) (2) (1)", JobSides(r.job)); }
std::string BackToFront(const PrintRun& r) { return Expect("sides", " (5) (4) (3) (2) (1)", JobSides(r.job)); }
// The DEVMODE's four pages a sheet, placed down then left: the second page below the first, the third
// left of it.
std::string DownLeft(const PrintRun& r) {
  const std::vector<Sheet> sides = Sheets(Tokens(r.job));
  if (sides.size() != 2 || sides[0].pages.size() != 4) return "sides:" + JobSides(r.job);
  const Placed& first = sides[0].pages[0];
  const Placed& second = sides[0].pages[1];
  const Placed& third = sides[0].pages[2];
  return second.x == first.x && second.y > first.y && third.x < first.x
             ? ""
             : "pages at (" + std::to_string(first.x) + "," + std::to_string(first.y) + ") (" +
                   std::to_string(second.x) + "," + std::to_string(second.y) + ") (" + std::to_string(third.x) + "," +
                   std::to_string(third.y) + ")";
}
// A border around each of the five pages on the sheets: a thin frame, drawn with a pen of 2 dots.
std::string Bordered(const PrintRun& r) {
  const size_t frames = CountWith(Commands(r.job, "SetPenWidth"), "PenWidth=uint16(2)");
  return frames == 5 ? "" : std::to_string(frames) + " thin pens set for the borders";
}
std::string HalfSizeDevmodeoptions(const PrintRun& r) {
  const auto scales = Commands(r.job, "SetPageScale");
  const size_t half = CountWith(scales, "PageScale=real32_xy(0.5,0.5)");
  return half >= 5 && half == scales.size() ? "" : "page scales:" + Listed(scales);
}
std::string FitToA5Devmodeoptions(const PrintRun& r) {
  const auto begins = Commands(r.job, "BeginPage");
  if (begins.empty() || CountWith(begins, "MediaSize=ubyte_array(\"A5\")") != begins.size())
    return "sheets:" + Listed(begins);
  const size_t fitted = CountWith(Commands(r.job, "SetPageScale"), "PageScale=real32_xy(0.67");
  return fitted == begins.size() ? "" : "page scales:" + Listed(Commands(r.job, "SetPageScale"));
}
// The second tray's media source.
constexpr char kTray2[] = "MediaSource=ubyte(5)";
std::string FrontCover(const PrintRun& r) {
  const auto begins = Commands(r.job, "BeginPage");
  return begins.size() == 6 && begins.front().find(kTray2) != std::string::npos &&
                 JobSides(r.job) == " () (1) (2) (3) (4) (5)"
             ? ""
             : "sheets:" + Listed(begins);
}
std::string BackCover(const PrintRun& r) {
  const auto begins = Commands(r.job, "BeginPage");
  return begins.size() == 6 && begins.back().find(kTray2) != std::string::npos &&
                 JobSides(r.job) == " (1) (2) (3) (4) (5) ()"
             ? ""
             : "sheets:" + Listed(begins);
}
std::string LastSheetTray2(const PrintRun& r) {
  const auto begins = Commands(r.job, "BeginPage");
  return begins.size() == 5 && CountWith(begins, kTray2) == 1 && begins.back().find(kTray2) != std::string::npos
             ? ""
             : "sheets:" + Listed(begins);
}
std::string LastSheetInkjetPaper(const PrintRun& r) {
  const auto begins = Commands(r.job, "BeginPage");
  const std::string type = "MediaType=ubyte_array(\"InkjetPaper\")";
  return begins.size() == 5 && CountWith(begins, type) == 1 && begins.back().find(type) != std::string::npos
             ? ""
             : "sheets:" + Listed(begins);
}
// A booklet of the five pages: two sheets folded, four landscape sides, two pages a side.
std::string Booklet(const PrintRun& r) {
  const auto begins = Commands(r.job, "BeginPage");
  return begins.size() == 4 && CountWith(begins, "Orientation=ubyte(1)") == 4 ? "" : "sides:" + Listed(begins);
}
std::string BookletOnLegal(const PrintRun& r) {
  const auto begins = Commands(r.job, "BeginPage");
  return !Booklet(r).empty() ? Booklet(r)
         : CountWith(begins, "MediaSize=ubyte_array(\"LEGAL\")") == 4 ? ""
                                                                       : "sides:" + Listed(begins);
}
std::string MaximumCompressionDevmodeoptions(const PrintRun& r) {
  const auto reads = Commands(r.job, "ReadImage");
  const size_t jpeg = CountWith(reads, "CompressMode=ubyte(2)");
  return reads.size() >= 2 && jpeg == reads.size() ? "" : "images:" + Listed(reads);
}
// The watermark's text, turned on the page, is the one text run of each page of the sample.
std::string Watermark(const PrintRun& r) {
  const size_t runs = Commands(r.job, "Text").size();
  const size_t turned = Commands(r.job, "SetCharAngle").size();
  return runs == 5 && turned == 5 ? "" : std::to_string(runs) + " text runs, " + std::to_string(turned) + " turned";
}
std::string CallsListed(const PrintRun& r) {
  return r.output.find("document start: ExtEscape") != std::string::npos ? "" : "no calls listed:\n" + r.output;
}
std::string JobWritten(const PrintRun& r) { return r.job.size() > 1000 ? "" : "no job"; }
std::string ReferencePages(const PrintRun& r) {
  return std::filesystem::exists(r.folder + "/reference/page-1.png") ? "" : "no reference page:\n" + r.output;
}

// The DEVMODE a row starts from: the printer's default one, or one of four pages a sheet.
enum class Base { kDefault, kFourUp };

struct Row {
  const char* option;
  Base base;
  std::vector<std::string> args;
  Check check;  // null: the option is refused
  // Where the option is refused for its value (no page of the sheet offers it): a part of the message; else
  // a refused option is a print dialog's, which the DEVMODE gives.
  const char* refusedValue = nullptr;
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"--output", Base::kDefault, {}, JobWritten},
      {"--engine", Base::kDefault, {"--engine"}, JobWritten},
      {"--pages", Base::kDefault, {"--pages", "2"}, TwoPages},
      {"--verbose", Base::kDefault, {"--verbose"}, CallsListed},
      {"--reference", Base::kDefault, {"--reference", "reference"}, ReferencePages},
      {"--face-up", Base::kDefault, {"--face-up"}, FaceUp},
      {"--page-order", Base::kDefault, {"--page-order", "back"}, BackToFront},
      {"--nup-order", Base::kFourUp, {"--nup-order", "down-left"}, DownLeft},
      {"--borders", Base::kFourUp, {"--borders"}, Bordered},
      {"--scale", Base::kDefault, {"--scale", "50"}, HalfSizeDevmodeoptions},
      {"--fit-to", Base::kDefault, {"--fit-to", "a5"}, FitToA5Devmodeoptions},
      {"--front-cover", Base::kDefault, {"--front-cover", "tray2"}, FrontCover},
      {"--back-cover", Base::kDefault, {"--back-cover", "tray2"}, BackCover},
      {"--last-page-source", Base::kDefault, {"--last-page-source", "tray2"}, LastSheetTray2},
      {"--last-page-type", Base::kDefault, {"--last-page-type", "InkjetPaper"}, LastSheetInkjetPaper},
      {"--booklet", Base::kDefault, {"--booklet", "left"}, Booklet},
      // The sheet prints a booklet's outermost sheet first and offers no other order.
      {"--booklet-order", Base::kDefault, {"--booklet", "left", "--booklet-order", "outer"}, Booklet},
      {"--booklet-paper", Base::kDefault, {"--booklet", "left", "--booklet-paper", "legal"}, BookletOnLegal},
      // No page of the PCL XL sheet offers a rendering mode: one the DEVMODE does not hold is refused.
      {"--render-mode", Base::kDefault, {"--render-mode", "all"}, nullptr, "--render-mode all is refused"},
      {"--raster-compression", Base::kDefault, {"--raster-compression", "maximum"}, MaximumCompressionDevmodeoptions},
      {"--watermark", Base::kDefault, {"--watermark", "Draft"}, Watermark},
      // What a print dialog sets comes from the DEVMODE.
      {"--paper", Base::kDefault, {"--paper", "a4"}, nullptr},
      {"--orientation", Base::kDefault, {"--orientation", "landscape"}, nullptr},
      {"--copies", Base::kDefault, {"--copies", "2"}, nullptr},
      {"--duplex", Base::kDefault, {"--duplex", "long"}, nullptr},
      {"--pages-per-sheet", Base::kDefault, {"--pages-per-sheet", "2"}, nullptr},
      {"--collate", Base::kDefault, {"--collate", "no"}, nullptr},
      {"--quality", Base::kDefault, {"--quality", "high"}, nullptr},
      {"--color", Base::kDefault, {"--color", "grey"}, nullptr},
      {"--source", Base::kDefault, {"--source", "tray2"}, nullptr},
      {"--media-type", Base::kDefault, {"--media-type", "Letterhead"}, nullptr},
  };
  return rows;
}

class DevModeOptionsTest : public drvtest::PlatformFixture, public testing::WithParamInterface<size_t> {
 protected:
  std::string MakeDevMode(Base base) {
    const std::string file = Root() + (base == Base::kFourUp ? "/four-up.dm" : "/default.dm");
    std::vector<std::string> args = {"devmode", "--out", file};
    if (base == Base::kFourUp) args.insert(args.end(), {"--pages-per-sheet", "4"});
    const Ran ran = RunHost(args);
    EXPECT_EQ(ran.exit, 0) << ran.output;
    return file;
  }
  // The sample's five pages printed with the DEVMODE and the arguments, in the test's folder.
  int Print(const std::string& devMode, const std::vector<std::string>& extra, PrintRun* run) {
    run->folder = Root();
    const std::string job = Root() + "/job.pxl";
    std::filesystem::remove(job);
    std::filesystem::remove_all(Root() + "/reference");
    std::vector<std::string> args = {"--devmode", devMode, "--pages", "5", "-o", job};
    for (const std::string& arg : extra) args.push_back(arg == "reference" ? Root() + "/reference" : arg);
    Ran ran = RunHost(args);
    run->output = std::move(ran.output);
    run->job = ReadBytes(job);
    return ran.exit;
  }
};

TEST_P(DevModeOptionsTest, TheOptionReachesTheJobOrIsRefused) {
  const Row& row = Rows()[GetParam()];
  const std::string devMode = MakeDevMode(row.base);
  PrintRun run;
  const int code = Print(devMode, row.args, &run);
  if (row.check == nullptr) {
    EXPECT_EQ(code, 2) << run.output;
    const std::string said =
        row.refusedValue != nullptr ? row.refusedValue : "from the DEVMODE, not from " + std::string(row.option);
    EXPECT_NE(run.output.find(said), std::string::npos) << run.output;
    EXPECT_TRUE(run.job.empty()) << "a refused run prints nothing";
    return;
  }
  ASSERT_EQ(code, 0) << run.output;
  EXPECT_EQ(row.check(run), "") << row.option;
  // The check tells the option apart: the DEVMODE alone does not give what it looks for (the output and
  // the engine's flag print what any run prints).
  if (std::string(row.option) == "--output" || std::string(row.option) == "--engine") return;
  PrintRun alone;
  ASSERT_EQ(Print(devMode, {}, &alone), 0) << alone.output;
  EXPECT_NE(row.check(alone), "") << row.option << " shows without the option";
}

std::string RowName(const testing::TestParamInfo<size_t>& info) {
  std::string name;
  for (const char c : std::string(Rows()[info.param].option)) {
    if (c != '-') name += name.empty() || name.back() == '_' ? static_cast<char>(std::toupper(c)) : c;
    if (c == '-' && !name.empty()) name += '_';
  }
  name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
  return name;
}

INSTANTIATE_TEST_SUITE_P(PrintOptions, DevModeOptionsTest, testing::Range<size_t>(0, Rows().size()), RowName);

// The table holds every option that the print command takes and caps does not (those of every command
// that talks to the printer, --printer, --language, --devmode, are not the print command's own): one the
// table leaves out would be a new option whose way with a DEVMODE nobody decided.
TEST(DevModeOptionsTable, CoversEveryOptionOfThePrintCommand) {
  std::set<std::string> listed;
  for (const Row& row : Rows()) listed.insert(row.option);
  const std::vector<std::string> caps = CommandOptions(Command::kCaps);
  std::set<std::string> printOptions;
  for (const std::string& option : CommandOptions(Command::kPrint)) {
    if (std::find(caps.begin(), caps.end(), option) == caps.end()) printOptions.insert(option);
  }
  ASSERT_GT(printOptions.size(), 20u);
  for (const std::string& name : printOptions) EXPECT_EQ(listed.count(name), 1u) << name << " is not in the table";
  for (const std::string& name : listed) EXPECT_EQ(printOptions.count(name), 1u) << name << " is no print option";
}

}  // namespace
}  // namespace drvhost
