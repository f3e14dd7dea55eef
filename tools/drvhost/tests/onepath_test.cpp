// One path from the command line to the job: the print command makes the job's DEVMODE as the devmode
// command makes it and prints it as --devmode prints one. What devmode refuses, the print command refuses
// alike (exit 2, the same message, no job); what devmode takes prints as its DEVMODE does with --devmode.
// Options the sheets never take together, an --answer no box takes and a name not in its list are refused.
// Each run is the host as a process of its own, as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostrun.h"
#include "jobsheets.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

using Bytes = std::vector<uint8_t>;
using Args = std::vector<std::string>;

// The printer of a row: a model set up by each run, or one installed in a state folder with the
// configuration tree's options.
struct Printer {
  const char* name;
  const char* model;       // --printer, for a run of its own
  const char* configTree;  // installed in a state folder of its own with these options; null: no state
};

class OnePathTest : public drvtest::PlatformFixture {
 protected:
  std::string Path(const std::string& name) const { return Root() + "/" + name; }
  // drvhost run to its end, in the printer's state folder when one is given.
  Ran Host(const std::string& state, Args args) const {
    return state.empty() ? RunHost(std::move(args)) : RunHostOn(state, std::move(args));
  }
  // The printer's state folder, installed once per test; none for a printer each run sets up.
  std::string StateOf(const Printer& printer) {
    if (printer.configTree == nullptr) return "";
    const std::string state = Path(std::string("state-") + printer.name);
    if (!std::filesystem::exists(state)) {
      const std::string config = state + ".txt";
      std::ofstream(config) << printer.configTree;
      const Ran installed = Host(state, {"install", "--config", config});
      EXPECT_EQ(installed.exit, 0) << installed.output;
    }
    return state;
  }
  // The arguments that name the printer of a run of its own.
  Args ModelArgs(const Printer& printer) const {
    return printer.configTree == nullptr ? Args{"--printer", printer.model} : Args{};
  }
  // The sample's pages printed with the arguments: the run, with its job's bytes.
  Ran Print(const std::string& state, Args args, Bytes* job) const {
    const std::string file = Path("job.pxl");
    std::filesystem::remove(file);
    args.insert(args.end(), {"--pages", "2", "-o", file});
    const Ran ran = Host(state, args);
    *job = ReadBytes(file);
    return ran;
  }
};

const Printer kPrinters[] = {
    {"5150", "5150", nullptr},
    {"5150dt", "5150dt", nullptr},
    {"5150dtn", "5150dtn", nullptr},  // without the envelope feeder, as the model installs it
    {"5150dtn-feeder", "5150dtn", "physical/EnvFeeder=Installed\n"},
};

// The print-dialog options of a row, and where the sheets refuse them.
struct DialogRow {
  Args args;
  std::vector<const char*> refusedOn;  // the printers (by name) whose sheets refuse them
  const char* said = nullptr;          // where refused: the start of the message, which names the options
};

const std::vector<const char*> kEvery = {"5150", "5150dt", "5150dtn", "5150dtn-feeder"};

// Alone and in pairs: the Paper page's trays and paper types, with the Finishing page's pages per sheet
// and duplex and the Basics page's copies, collation, quality and colour beside them. A tray the printer
// has not installed, and a tray that cannot take the type, are refused; the Finishing and Basics choices
// change nothing of that.
const std::vector<DialogRow>& DialogRows() {
  static const std::vector<DialogRow> rows = {
      {{"--source", "tray2"}, {"5150"}},
      {{"--source", "envelope"}, {"5150", "5150dt", "5150dtn"},
       "drvhost: --source envelope is refused: the printer has not installed that tray"},
      {{"--source", "tray2", "--media-type", "InkjetFilm"}, kEvery},
      {{"--source", "envelope", "--media-type", "InkjetFilm"}, {"5150", "5150dt", "5150dtn"}},
      {{"--source", "tray2", "--pages-per-sheet", "4"}, {"5150"}},
      {{"--source", "envelope", "--duplex", "long"}, {"5150", "5150dt", "5150dtn"}},
      {{"--source", "tray2", "--copies", "3"}, {"5150"}},
      {{"--media-type", "ThickPhoto", "--source", "tray2", "--color", "grey"}, kEvery},
      // Two sides on a paper type that takes one: the Finishing page greys Print on Both Sides, by hand too.
      {{"--media-type", "GlossyPhoto1", "--duplex", "long"}, kEvery,
       "drvhost: --media-type GlossyPhoto1 --duplex long is refused: the Finishing page greys \"Print on Both "
       "Sides\": \"This feature is not available with the currently selected paper type"},
      // Taken on every printer.
      {{"--source", "tray1", "--media-type", "InkjetFilm"}, {}},
      {{"--pages-per-sheet", "4", "--duplex", "long"}, {}},
      {{"--copies", "2", "--collate", "no", "--quality", "high", "--color", "grey"}, {}},
      {{"--paper", "a4", "--orientation", "landscape"}, {}},
  };
  return rows;
}

bool RefusedOn(const DialogRow& row, const char* printer) {
  for (const char* name : row.refusedOn) {
    if (std::string(name) == printer) return true;
  }
  return false;
}

class OnePathPrinterTest : public OnePathTest, public testing::WithParamInterface<size_t> {};

// What devmode refuses, the print command refuses with the same message and exit status, printing
// nothing; what devmode takes prints as its DEVMODE prints with --devmode.
TEST_P(OnePathPrinterTest, ThePrintCommandRefusesAndPrintsWhatDevModeDoes) {
  const Printer& printer = kPrinters[GetParam()];
  {
    const std::string state = StateOf(printer);
    for (const DialogRow& row : DialogRows()) {
      SCOPED_TRACE(std::string(printer.name) + ": " + Joined(row.args));
      Args args = ModelArgs(printer);
      args.insert(args.end(), row.args.begin(), row.args.end());
      const std::string dm = Path("made.dm");
      std::filesystem::remove(dm);
      Args made = {"devmode", "--out", dm};
      made.insert(made.end(), args.begin(), args.end());
      const Ran devmode = Host(state, made);
      Bytes job;
      const Ran printed = Print(state, args, &job);
      if (RefusedOn(row, printer.name)) {
        EXPECT_EQ(devmode.exit, 2) << devmode.output;
        EXPECT_NE(devmode.Said().find("refused"), std::string::npos) << devmode.output;
        if (row.said != nullptr) {
          EXPECT_EQ(devmode.Said().rfind(row.said, 0), 0u) << devmode.output;
        }
        EXPECT_EQ(printed.exit, 2) << printed.output;
        EXPECT_EQ(printed.Said(), devmode.Said());
        EXPECT_TRUE(job.empty()) << "a refused run prints nothing";
        continue;
      }
      ASSERT_EQ(devmode.exit, 0) << devmode.output;
      ASSERT_EQ(printed.exit, 0) << printed.output;
      Args withDevMode = ModelArgs(printer);
      withDevMode.insert(withDevMode.end(), {"--devmode", dm});
      Bytes fromDevMode;
      const Ran again = Print(state, withDevMode, &fromDevMode);
      ASSERT_EQ(again.exit, 0) << again.output;
      ASSERT_FALSE(job.empty());
      EXPECT_TRUE(Comparable(job) == Comparable(fromDevMode)) << "the job differs from that of its devmode DEVMODE";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Printers, OnePathPrinterTest, testing::Range<size_t>(0, std::size(kPrinters)),
                         [](const testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char c : std::string(kPrinters[info.param].name)) {
                             if (c != '-') name += c;
                           }
                           return "Trevan" + name;
                         });

// The Finishing page greys Pages per Sheet under a booklet: a booklet over more than one page per sheet,
// from the command line or from a DEVMODE, is refused (exit 2) and prints nothing; one page per sheet
// goes with a booklet.
TEST_F(OnePathTest, ABookletOverMorePagesPerSheetIsRefused) {
  const std::string fourUp = Path("four-up.dm");
  const std::string oneUp = Path("one-up.dm");
  ASSERT_EQ(Host("", {"devmode", "--pages-per-sheet", "4", "--out", fourUp}).exit, 0);
  ASSERT_EQ(Host("", {"devmode", "--pages-per-sheet", "1", "--out", oneUp}).exit, 0);
  const struct {
    Args args;
    bool refused;
  } cases[] = {
      {{"--pages-per-sheet", "4", "--booklet", "left"}, true},
      {{"--pages-per-sheet", "2", "--booklet", "right"}, true},
      {{"--devmode", fourUp, "--booklet", "left"}, true},
      {{"--pages-per-sheet", "1", "--booklet", "left"}, false},
      {{"--devmode", oneUp, "--booklet", "left"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    Bytes job;
    const Ran ran = Print("", c.args, &job);
    if (!c.refused) {
      EXPECT_EQ(ran.exit, 0) << ran.output;
      EXPECT_FALSE(job.empty());
      continue;
    }
    EXPECT_EQ(ran.exit, 2) << ran.output;
    EXPECT_NE(ran.Said().find(" is refused: the Finishing page greys"), std::string::npos) << ran.output;
    EXPECT_TRUE(job.empty()) << "a refused run prints nothing";
  }
}

// An --answer that no message box takes fails the run and writes no --out: one given after the click
// that shows its box (which then took its own default), and one with no box at all. The answer before
// the click is taken.
TEST_F(OnePathTest, AnAnswerNoBoxTakesFailsTheRun) {
  const std::string state = Path("state");
  ASSERT_EQ(Host(state, {"install"}).exit, 0);
  const std::string out = Path("sheet.dm");
  const struct {
    const char* what;
    Args steps;
    bool taken;
  } cases[] = {
      {"no box at all", {"--answer", "cancel"}, false},
      {"the answer after the click that shows the box",
       {"--click", "Paper/Custom...", "--set", "Custom Paper Size/2050=SIZE", "--click", "Custom Paper Size/2051",
        "--answer", "cancel", "--click", "Custom Paper Size/Close"},
       false},
      {"the answer before the click",
       {"--click", "Paper/Custom...", "--set", "Custom Paper Size/2050=SIZE", "--answer", "cancel", "--click",
        "Custom Paper Size/2051", "--click", "Custom Paper Size/Close"},
       true},
  };
  int count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A size of the case's own to delete ("SIZE" in the steps).
    const std::string name = "Size" + std::to_string(++count);
    const Ran saved = Host(state, {"properties", "--click", "Paper/Custom...", "--set",
                                   "Custom Paper Size/Name=" + name, "--set", "Custom Paper Size/Width=4", "--set",
                                   "Custom Paper Size/Height=6", "--click", "Custom Paper Size/Save", "--click",
                                   "Custom Paper Size/Close"});
    ASSERT_EQ(saved.exit, 0) << saved.output;
    std::filesystem::remove(out);
    Args args = {"properties", "--out", out};
    for (const std::string& step : c.steps)
      args.push_back(step == "Custom Paper Size/2050=SIZE" ? "Custom Paper Size/2050=" + name : step);
    const Ran ran = Host(state, args);
    if (c.taken) {
      EXPECT_EQ(ran.exit, 0) << ran.output;
      EXPECT_NE(ran.output.find("answered Cancel"), std::string::npos) << ran.output;
      EXPECT_FALSE(ReadBytes(out).empty());
      continue;
    }
    EXPECT_EQ(ran.exit, 1) << ran.output;
    EXPECT_NE(ran.Said().find("--answer cancel was taken by no message box"), std::string::npos) << ran.output;
    EXPECT_NE(ran.Said().find(out + " not written"), std::string::npos) << ran.output;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// A name that is not in its list is a refused command line (exit 2) under every command that takes it,
// and the job is not printed.
TEST_F(OnePathTest, ANameNotInItsListIsRefused) {
  const struct {
    Args args;
    const char* said;
  } cases[] = {
      {{"--watermark", "Nowhere"}, "the printer has no watermark 'Nowhere'"},
      {{"--media-type", "Nowhere"}, "--media-type: the printer has no media type 'Nowhere'"},
      {{"devmode", "--media-type", "Nowhere"}, "--media-type: the printer has no media type 'Nowhere'"},
      {{"--last-page-type", "Nowhere"}, "--last-page-type: the printer has no media type 'Nowhere'"},
      {{"--front-cover", "tray1,Nowhere"}, "--front-cover: the printer has no media type 'Nowhere'"},
      {{"--reference", "pictures", "--media-type", "Nowhere"}, "--media-type: the printer has no media type"},
      {{"caps", "nowhere"}, "unknown capability 'nowhere'"},
      {{"caps", "papers", "DC_NOWHERE"}, "unknown capability 'DC_NOWHERE'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    Bytes job;
    Args args = c.args;
    if (args.front() == "--reference") args[1] = Path("pictures");
    const Ran ran = args.front()[0] == '-' && args.front() != "--reference" ? Print("", args, &job) : Host("", args);
    EXPECT_EQ(ran.exit, 2) << ran.output;
    EXPECT_NE(ran.Said().find(c.said), std::string::npos) << ran.output;
    EXPECT_TRUE(job.empty());
  }
}

}  // namespace
}  // namespace drvhost
