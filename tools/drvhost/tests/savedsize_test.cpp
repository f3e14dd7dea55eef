// A DEVMODE on a size saved in the Custom Paper Size dialog, through the host as a user runs it (each run
// a process of its own): after the saved sizes change, on another printer and in a run that does not
// share the state it was made in, the job, the check and the reopened sheet all keep that size. The same
// for the paper a Quick Set brings back when applied on the sheet of a later run, and for the paper that
// "Print Document On" prints on, of a DEVMODE and of a Quick Set.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "hoststate.h"
#include "jobsheets.h"
#include "support/judge.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

// The Custom Paper Size dialog's steps that save a size of that name (inches).
std::vector<std::string> SaveStepsSavedsize(const std::string& name, const std::string& width, const std::string& height) {
  return {"--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=" + name, "--set",
          "Custom Paper Size/Width=" + width, "--set", "Custom Paper Size/Height=" + height,
          "--click", "Custom Paper Size/Save", "--click", "Custom Paper Size/Close"};
}

// The steps that pick a saved size in the dialog's name list and press its button (Delete, or Rename
// after a new name is typed).
std::vector<std::string> DeleteStepsSavedsize(const std::string& name) {
  return {"--click", "Paper/Custom...", "--set", "Custom Paper Size/2050=" + name, "--answer", "ok",
          "--click", "Custom Paper Size/2051", "--click", "Custom Paper Size/Close"};
}
std::vector<std::string> RenameSteps(const std::string& name, const std::string& to) {
  return {"--click", "Paper/Custom...", "--set", "Custom Paper Size/2050=" + name, "--set",
          "Custom Paper Size/2050=" + to, "--click", "Custom Paper Size/2051", "--click", "Custom Paper Size/Close"};
}

// The steps that save a size of that name in millimetres.
std::vector<std::string> SaveMmSteps(const std::string& name, const std::string& width, const std::string& height) {
  std::vector<std::string> steps = SaveStepsSavedsize(name, width, height);
  steps.insert(steps.begin() + 2, {"--click", "Custom Paper Size/Use Millimeters"});
  return steps;
}

// The Effects page's steps that print the document on that size.
std::vector<std::string> PrintOnSteps(const std::string& name) {
  return {"--set", "Effects/Print Document On=1", "--set", "Effects/6033=" + name};
}

// The PCL XL attribute that names the size of the job's first sheet: MediaSize, or CustomMediaSize with
// its unit ("" without a BeginPage).
std::string FirstSheetSizeSavedsize(const std::vector<uint8_t>& job) {
  const std::vector<Sheet> sheets = Sheets(Tokens(job));
  if (sheets.empty()) return "";
  std::string size;
  for (const char* name : {"MediaSize=", "CustomMediaSize=", "CustomMediaSizeUnits="}) {
    const size_t at = sheets[0].begin.find(name);
    if (at != std::string::npos) size += sheets[0].begin.substr(at, sheets[0].begin.find(' ', at) - at) + " ";
  }
  return size;
}

// Choices the item is not about, which the DEVMODE carries along.
const std::vector<std::string> kOtherChoices = {"--set", "Color/Print In Grayscale=1", "--set",
                                                "Effects/Watermarks=Draft"};

class SavedSizeTest : public drvtest::PlatformFixture {
 protected:
  // The document sheet in the state folder with the steps, closed with OK.
  void Steps(const std::string& state, std::vector<std::string> steps) {
    steps.insert(steps.begin(), "properties");
    Host(state, steps);
  }
  // drvhost in a state folder ("" for a run of its own); what it printed.
  std::string Host(const std::string& state, std::vector<std::string> args) {
    if (!state.empty()) return RunHostIn(state, std::move(args));
    args.insert(args.begin(), DRVHOST_FILE);
    std::string output;
    EXPECT_EQ(drvtest::RunProgram(args, &output), 0) << output;
    return output;
  }
  // A state folder with the printer installed and the sizes saved in turn.
  std::string StateWith(const std::string& name, const std::vector<std::vector<std::string>>& sizes) {
    const std::string state = Root() + "/" + name;
    Host(state, {"install"});
    for (const auto& size : sizes) Steps(state, SaveStepsSavedsize(size[0], size[1], size[2]));
    return state;
  }
  // The sheet closed with OK after the steps: the DEVMODE file it wrote.
  std::string Sheet(const std::string& state, std::vector<std::string> steps, const std::string& name) {
    const std::string dm = Root() + "/" + name + ".dm";
    steps.insert(steps.begin(), {"properties", "--out", dm});
    steps.insert(steps.end(), kOtherChoices.begin(), kOtherChoices.end());
    Host(state, steps);
    return dm;
  }
  // What the user meets with the DEVMODE on the printer: `check` says it prints; a sheet opened on it shows
  // the size by that name in the list `listId` (the Paper page's 2015, the Effects page's 6033) and the
  // size on the Paper page's button, and the other choices; the DEVMODE and the one that sheet writes
  // with OK print on sheets of that size (inches), of the BeginPage `size` when one is given. Answers
  // the first sheet's size attributes of the DEVMODE's job.
  std::string ExpectKept(const std::string& printer, const std::string& dm, int listId, const std::string& shownName,
                         const std::string& button, double width, double height, const std::string& size = "") {
    EXPECT_NE(Host(printer, {"check", "--devmode", dm}).find("prints: yes"), std::string::npos);
    const std::string sheet = Host(printer, {"properties", "--devmode", dm});
    const std::string list = " ComboBox (id " + std::to_string(listId) + ") value \"" + shownName + "\"";
    EXPECT_NE(sheet.find("\"" + shownName + "\"" + list), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("\"" + button + "\" Button (id 2014)"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("\"Print In Grayscale\" Button (id 14116) value 1"), std::string::npos);
    EXPECT_NE(sheet.find("\"Draft\" ComboBox (id 6011) value \"Draft\""), std::string::npos);
    // The sheet closed with OK keeps the size.
    const std::string again = dm.substr(0, dm.size() - 3) + "-again.dm";
    Host(printer, {"properties", "--devmode", dm, "--out", again});
    std::string first;
    for (const std::string& file : {dm, again}) {
      const std::string job = Root() + "/job.pxl";
      Host(printer, {"--devmode", file, "--pages", "1", "-o", job});
      const std::vector<uint8_t> bytes = ReadBytes(job);
      if (first.empty()) first = FirstSheetSizeSavedsize(bytes);
      EXPECT_EQ(FirstSheetSizeSavedsize(bytes), first) << file;
      if (!size.empty()) {
        EXPECT_EQ(FirstSheetSizeSavedsize(bytes), size) << file;
      }
      if (!drvtest::CanRender(drvtest::JobLanguage::kPclXl)) continue;
      std::vector<drvtest::RenderedPage> pages;
      std::string error;
      EXPECT_TRUE(drvtest::RenderJob(bytes, drvtest::JobLanguage::kPclXl, kDpi, &pages, &error)) << error;
      if (pages.size() != 1u) {
        ADD_FAILURE() << file << ": " << pages.size() << " pages";
        continue;
      }
      EXPECT_NEAR(pages[0].width, width * kDpi, 1.5) << file;
      EXPECT_NEAR(pages[0].height, height * kDpi, 1.5) << file;
    }
    return first;
  }
  static constexpr int kDpi = 20;
};

const std::vector<std::vector<std::string>> kThreeSizes = {{"AAA", "4", "6"}, {"BBB", "5", "7"}, {"CCC", "6", "9"}};

// Each case is a test of its own: every one runs the host a few dozen times, and they run in parallel.
std::string CaseNameSavedsize(const char* name) {
  std::string id;
  for (const char* c = name; *c != 0; ++c) id += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return id;
}

// A DEVMODE on the saved size BBB of a printer, printed after the saved sizes change, on another printer
// and in a run of its own.
struct DevModeCase {
  const char* name;
  // The saved sizes of the printer the DEVMODE is made on; none: a run of its own.
  std::vector<std::vector<std::string>> madeWith;
  // How the DEVMODE is made there.
  std::vector<std::string> make;
  // The printer it prints on: the same one after these steps, or another with these saved sizes.
  bool samePrinter;
  std::vector<std::vector<std::string>> steps;
  const char* shownName;  // in the reopened sheet's size list
};

const DevModeCase kDevModeCases[] = {
    {"delete the size before it", kThreeSizes, {"--set", "Paper/Size is=BBB"}, true, {DeleteStepsSavedsize("AAA")}, "BBB"},
    {"rename the size before it", kThreeSizes, {"--set", "Paper/Size is=BBB"}, true, {RenameSteps("AAA", "Aye")},
     "BBB"},
    {"rename the size itself", kThreeSizes, {"--set", "Paper/Size is=BBB"}, true, {RenameSteps("BBB", "Bee")},
     "Custom Size"},
    {"another printer with the size elsewhere", kThreeSizes, {"--set", "Paper/Size is=BBB"}, false,
     {{"BBB", "5", "7"}, {"ZZZ", "8", "10"}}, "BBB"},
    {"another printer with another size there", kThreeSizes, {"--set", "Paper/Size is=BBB"}, false,
     {{"ZZZ", "8", "10"}, {"YYY", "3", "5"}}, "Custom Size"},
    {"a run of its own", {}, SaveStepsSavedsize("BBB", "5", "7"), false, {}, "Custom Size"},
};

class SavedSizeDevModeTest : public SavedSizeTest, public ::testing::WithParamInterface<DevModeCase> {};

TEST_P(SavedSizeDevModeTest, ADevModeOnASavedSizeKeepsItsSizeWhereverItPrints) {
  const DevModeCase& c = GetParam();
  const std::string made = c.madeWith.empty() ? "" : StateWith("made", c.madeWith);
  const std::string dm = Sheet(made, c.make, "size");
  std::string printer;
  if (c.samePrinter) {
    printer = made;
    for (const auto& step : c.steps) Steps(printer, step);
  } else if (!c.steps.empty()) {
    printer = StateWith("other", c.steps);
  }
  ExpectKept(printer, dm, 2015, c.shownName, "5 x 7 inches", 5, 7);
  if (!drvtest::CanRender(drvtest::JobLanguage::kPclXl))
    GTEST_SKIP() << "no PCL XL interpreter: the sheets of the jobs were not measured";
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedSizeDevModeTest, ::testing::ValuesIn(kDevModeCases),
                         [](const ::testing::TestParamInfo<DevModeCase>& info) { return CaseNameSavedsize(info.param.name); });

// A Quick Set saved on a saved size (the paper, or the paper "Print Document On" prints on), applied on
// the sheet of a later run after the saved sizes changed: the sheet shows the size and the DEVMODE it
// writes keeps it, as the DEVMODE of the sheet that saved the set does. The saving sheet's DEVMODE also
// stands for a DEVMODE on the fit target, printed after the change, on another printer and in a run of
// its own.
struct QuickSetCase {
  const char* name;
  bool millimetres;  // the sizes saved in millimetres (MMA, MMB), else kThreeSizes
  bool fitTarget;    // the set (and the DEVMODE) prints the document on the size; else its paper is it
  // The steps on the printer between the saving and the applying (none: the same printer as saved);
  // or, with `otherPrinter`, the sizes saved on the other printer the saving sheet's DEVMODE prints on.
  std::vector<std::vector<std::string>> steps;
  bool otherPrinter;
  const char* shownName;
};

const QuickSetCase kQuickSetCases[] = {
    {"paper, nothing changed", false, false, {}, false, "BBB"},
    {"fit target, the size before it deleted", false, true, {DeleteStepsSavedsize("AAA")}, false, "BBB"},
    {"paper, the size itself deleted", false, false, {DeleteStepsSavedsize("BBB")}, false, "Custom Size"},
    {"fit target, a run of its own", false, true, {}, true, "Custom Size"},
    {"paper in millimetres, the size before it deleted", true, false, {DeleteStepsSavedsize("MMA")}, false, "MMB"},
    {"fit target, the size itself renamed", false, true, {RenameSteps("BBB", "Bee")}, false, "Custom Size"},
    {"fit target, another printer with another size there", false, true, {{"ZZZ", "8", "10"}, {"YYY", "3", "5"}},
     true, "Custom Size"},
    {"paper, the size before it deleted", false, false, {DeleteStepsSavedsize("AAA")}, false, "BBB"},
    {"paper, the size before it renamed", false, false, {RenameSteps("AAA", "Aye")}, false, "BBB"},
    {"fit target, nothing changed", false, true, {}, false, "BBB"},
    {"fit target in millimetres, the size before it deleted", true, true, {DeleteStepsSavedsize("MMA")}, false, "MMB"},
    {"fit target, another printer with the size elsewhere", false, true, {{"BBB", "5", "7"}, {"ZZZ", "8", "10"}},
     true, "BBB"},
};

class SavedSizeQuickSetTest : public SavedSizeTest, public ::testing::WithParamInterface<QuickSetCase> {};

TEST_P(SavedSizeQuickSetTest, AQuickSetAndTheFitTargetFindTheirSavedSizeAgain) {
  const QuickSetCase& c = GetParam();
  const std::vector<std::vector<std::string>> mmSizes = {{"MMA", "100", "150"}, {"MMB", "127", "178"}};
  const std::string saved = c.millimetres ? "MMB" : "BBB";
  // Shown in the locale's unit (inches).
  const std::string button = c.millimetres ? "5 x 7.01 inches" : "5 x 7 inches";
  const double width = c.millimetres ? 127 / 25.4 : 5;
  const double height = c.millimetres ? 178 / 25.4 : 7;
  const std::string state = Root() + "/printer";
  Host(state, {"install"});
  for (const auto& size : c.millimetres ? mmSizes : kThreeSizes) {
    Steps(state, c.millimetres ? SaveMmSteps(size[0], size[1], size[2]) : SaveStepsSavedsize(size[0], size[1], size[2]));
  }
  std::vector<std::string> choose =
      c.fitTarget ? PrintOnSteps(saved) : std::vector<std::string>{"--set", "Paper/Size is=" + saved};
  choose.insert(choose.end(), {"--set", "Paper/Print Task Quick Sets=QSize", "--click", "Paper/Save"});
  const std::string made = Sheet(state, choose, "made");
  const int listId = c.fitTarget ? 6033 : 2015;
  // The job of the sheet that saved the set, before anything changed.
  const std::string size = ExpectKept(state, made, listId, saved, button, width, height);
  if (c.otherPrinter) {
    const std::string other = c.steps.empty() ? "" : StateWith("other", c.steps);
    ExpectKept(other, made, listId, c.shownName, button, width, height, size);
  } else {
    for (const auto& step : c.steps) Steps(state, step);
    const std::string applied = Sheet(state, {"--set", "Paper/Print Task Quick Sets=QSize"}, "applied");
    ExpectKept(state, applied, listId, c.shownName, button, width, height, size);
    if (c.fitTarget) ExpectKept(state, made, listId, c.shownName, button, width, height, size);
  }
  if (!drvtest::CanRender(drvtest::JobLanguage::kPclXl))
    GTEST_SKIP() << "no PCL XL interpreter: the sheets of the jobs were not measured";
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedSizeQuickSetTest, ::testing::ValuesIn(kQuickSetCases),
                         [](const ::testing::TestParamInfo<QuickSetCase>& info) { return CaseNameSavedsize(info.param.name); });

// A size before the "Print Document On" paper deleted in the same sheet: the fit target stays on its size,
// whose code moved up, as the page's own paper does.
TEST_F(SavedSizeTest, TheFitTargetKeepsItsSizeWhenASizeBeforeItIsDeletedInTheSameSheet) {
  const std::string state = StateWith("samesheet", kThreeSizes);
  std::vector<std::string> steps = PrintOnSteps("BBB");
  const std::vector<std::string> deleted = DeleteStepsSavedsize("AAA");
  steps.insert(steps.end(), deleted.begin(), deleted.end());
  ExpectKept(state, Sheet(state, steps, "samesheet"), 6033, "BBB", "5 x 7 inches", 5, 7);
  if (!drvtest::CanRender(drvtest::JobLanguage::kPclXl))
    GTEST_SKIP() << "no PCL XL interpreter: the sheets of the jobs were not measured";
}

// The paper names applications read mark each form of the driver's by where it comes from: the sizes the
// user saved in the Custom Paper Size dialog as the user's, the custom-size limits as the installation's;
// the server's own forms are not marked.
TEST_F(SavedSizeTest, ThePaperNamesMarkTheUsersSavedSizesAsTheUsers) {
  const std::string state = StateWith("names", {{"Alpha", "5.5", "8.5"}, {"Beta", "6.25", "9.75"}});
  const std::string caps = Host(state, {"caps", "papernames"});
  for (const char* line : {"  \"Alpha\" (a size the user saved)\n", "  \"Beta\" (a size the user saved)\n",
                           "  \"Custom (largest)\" (added at installation)\n",
                           "  \"Custom, first tray (smallest)\" (added at installation)\n", "  \"Letter\"\n"}) {
    EXPECT_NE(caps.find(line), std::string::npos) << line << caps;
  }
}

// A saved size renamed on a sheet held open from its reading of the sizes to the rename, while another run
// renames the size, deletes it, deletes it and saves a size of its name again on other measurements, or saves
// a size of the new name (each run a process of its own). The held sheet is held with its Custom Paper Size
// dialog open, or before it opens the dialog (while it shows another page's dialog, which the platform
// ends). The size as the store holds it then is renamed, or the rename is refused with its cause and the
// run fails: never one size under two names, never a size written over, never a change lost by a run that
// exits 0. Before, the held rename either failed on deleting the old name ("could not be saved.
// (error 1902)") and exited 0, or renamed the size with the measurements it had read, losing the other
// run's.
TEST_F(SavedSizeTest, ARenameOfASizeAnotherRunChangedMeanwhileRenamesTheSizeAsStoredOrIsRefused) {
  const std::string installed = StateWith("renames", {{"Keep", "5", "7"}});
  const std::string fiveBySeven = "127.0 x 177.8 mm";
  const auto Run = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> args = {"properties", "--cancel"};
    for (const auto& part : parts) args.insert(args.end(), part.begin(), part.end());
    return args;
  };
  const std::string goneRefusal =
      "The custom paper size was not renamed: another sheet renamed or deleted it meanwhile. (error 1168)";
  const std::string takenRefusal = "A custom paper already exists with that name.";
  struct Case {
    const char* name;
    std::vector<std::string> other;
    std::map<std::string, std::string> left;  // the saved sizes after both runs
    std::string refusal;                      // the held rename's refusal; empty: it renames
  };
  const Case cases[] = {
      {"renamed", Run({RenameSteps("Keep", "North")}), {{"North", fiveBySeven}}, goneRefusal},
      {"deleted", Run({DeleteStepsSavedsize("Keep")}), {}, goneRefusal},
      {"deleted and saved again", Run({DeleteStepsSavedsize("Keep"), SaveStepsSavedsize("Keep", "6", "8")}),
       {{"South", "152.4 x 203.2 mm"}}, ""},
      {"a size of the new name saved", Run({SaveStepsSavedsize("South", "6", "8")}),
       {{"Keep", fiveBySeven}, {"South", "152.4 x 203.2 mm"}}, takenRefusal},
  };
  const struct {
    const char* name;
    std::vector<std::string> before;  // the held sheet's steps before its rename
    const char* page;                 // where it is held
  } holds[] = {{"in the dialog", {}, "Custom Paper Size"},
               {"before the dialog", {"--click", "Effects/Edit..."}, "Watermark Details"}};
  int n = 0;
  for (const auto& hold : holds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(hold.name) + ": " + c.name);
      const std::string state = Root() + "/state-" + std::to_string(n++);
      std::filesystem::copy(installed, state, std::filesystem::copy_options::recursive);
      HeldRuns runs;
      // The held run's dialog is left open after its steps (the platform ends it): a step that closed it
      // would end it before its picture after that step.
      std::vector<std::string> held = Run({hold.before, RenameSteps("Keep", "South")});
      held.resize(held.size() - 2);
      RunWhileHeld(Root(), state, held, hold.page, c.other, &runs);
      if (HasFatalFailure()) return;
      EXPECT_EQ(runs.otherExit, 0) << runs.otherErrors;
      if (!c.refusal.empty()) {
        EXPECT_EQ(runs.heldExit, 1) << runs.heldErrors;
        EXPECT_NE(runs.heldErrors.find(c.refusal), std::string::npos) << runs.heldErrors;
      } else {
        EXPECT_EQ(runs.heldExit, 0) << runs.heldErrors;
      }
      EXPECT_EQ(SavedSizes(state), c.left);
    }
  }
}

// Two runs rename one saved size at once, each to a name of its own, the first held by the tracer at one of
// its calls of the registry's lock (holding the lock or having let it go; before its dialog reads the sizes,
// between that and the rename, at the rename's transaction and its commit, after it) while the second runs.
// At every point the size is renamed once: one run renames it and exits 0, the other is refused with its
// cause (the size is no longer offered to pick, or the rename found it gone) and exits 1, and the one size
// is listed under the winner's name with its measurements, nothing else saved. Before, the run whose dialog
// opened after the other's commit found no size of the old name to pick, typed the name instead, and saved
// a new Letter-sized size under its new name: both exited 0. In CI the first run is held at its first two
// calls, at the two in the middle (in its sheet's opening) and at its last ten; DRV_RENAME_SWEEP=full holds it
// at each of its calls.
TEST_F(SavedSizeTest, TwoRunsRenamingOneSizeRenameItOnceWhereverTheFirstIsHeld) {
  if (!HostTracing()) GTEST_SKIP() << "strace cannot trace the host on this system";
  const std::string installed = StateWith("renameheld", {{"SB", "5", "7"}});
  const auto Rename = [](const std::string& to) {
    std::vector<std::string> args = {"properties", "--cancel"};
    const std::vector<std::string> steps = RenameSteps("SB", to);
    args.insert(args.end(), steps.begin(), steps.end());
    return args;
  };
  const int calls = LockCalls(Root(), installed, Rename("SB_P"));
  ASSERT_GT(calls, 12) << "the rename took the registry's lock too few times to hold it at each stage";
  std::vector<int> points;
  const char* sweep = std::getenv("DRV_RENAME_SWEEP");
  for (int when = 1; when <= calls; ++when) {
    const bool slice = when <= 2 || when == calls / 2 || when == calls / 2 + 1 || when > calls - 10;
    if (slice || (sweep != nullptr && std::string(sweep) == "full")) points.push_back(when);
  }
  const std::string gone = "The custom paper size was not renamed: another sheet renamed or deleted it meanwhile.";
  const std::string notOffered = "no item \"SB\" in \"2050\"";
  for (const int when : points) {
    SCOPED_TRACE("held at its flock call " + std::to_string(when) + " of " + std::to_string(calls));
    const std::string state = Root() + "/held-" + std::to_string(when);
    std::filesystem::copy(installed, state, std::filesystem::copy_options::recursive);
    HeldRuns runs;
    RunBesideHeldLockCall(Root(), state, Rename("SB_P"), when, Rename("SB_Q"), &runs);
    if (HasFatalFailure()) return;
    const std::map<std::string, std::string> sizes = SavedSizes(state);
    std::filesystem::remove_all(state);
    const bool heldWon = sizes.size() == 1 && sizes.begin()->first == "SB_P";
    const std::map<std::string, std::string> renamed = {{heldWon ? "SB_P" : "SB_Q", "127.0 x 177.8 mm"}};
    EXPECT_EQ(sizes, renamed) << "held (exit " << runs.heldExit << "): " << runs.heldErrors << "\nother (exit "
                              << runs.otherExit << "): " << runs.otherErrors;
    EXPECT_EQ(runs.heldExit, heldWon ? 0 : 1) << runs.heldErrors;
    EXPECT_EQ(runs.otherExit, heldWon ? 1 : 0) << runs.otherErrors;
    const std::string& refused = heldWon ? runs.otherErrors : runs.heldErrors;
    EXPECT_TRUE(refused.find(gone) != std::string::npos || refused.find(notOffered) != std::string::npos) << refused;
  }
}

}  // namespace
}  // namespace drvhost
