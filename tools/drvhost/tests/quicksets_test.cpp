// Quick Sets as users keep them through the host, each run a process of its own: changes made at once in
// runs side by side all stay (each run's Save, rename or Delete applies its own change to the pool as it
// stands), and a set whose watermark was edited or deleted since it was saved is still itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hoststate.h"
#include "hivelines.h"
#include "hostrun.h"
#include "sheetlisting.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

// The bytes of a chunked store of the hive text: its chunks ("name:0", "name:1", ...) one after another.
std::string StoreText(const std::string& hive, const std::string& store) {
  std::string text;
  for (int chunk = 0;; ++chunk) {
    const std::string head = "\n\"" + store + ":" + std::to_string(chunk) + "\"=";
    const size_t at = hive.find(head);
    if (at == std::string::npos) break;
    const std::vector<uint8_t> bytes = LineBytes(hive.substr(at + 1, hive.find('\n', at + 1) - at - 1));
    text.append(bytes.begin(), bytes.end());
  }
  return text;
}

// Makes the saved size of that name that the stored Quick Set pool keeps (a set's custom size: its paper
// code, then its name as a narrow string) stand for no code of the set, as a set stored before sets kept
// their saved sizes' names is: the code ahead of the name becomes 0x3FFF, which no paper has. The
// pool's chunks keep their lengths. False when no chunk holds the name.
bool ForgetSavedSizeName(const std::string& hivePath, const std::string& name) {
  std::string hive = ReadText(hivePath);
  std::vector<std::string> lines;
  std::vector<uint8_t> bytes;
  for (int chunk = 0;; ++chunk) {
    const std::string head = "\n\"QuicksetPool:" + std::to_string(chunk) + "\"=";
    const size_t at = hive.find(head);
    if (at == std::string::npos) break;
    lines.push_back(hive.substr(at + 1, hive.find('\n', at + 1) - at - 1));
    const std::vector<uint8_t> part = LineBytes(lines.back());
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  std::vector<uint8_t> stored;
  for (int i = 0; i < 2; ++i) {
    for (int shift = 0; shift < 32; shift += 8) stored.push_back(static_cast<uint8_t>(name.size() >> shift));
  }
  stored.insert(stored.end(), name.begin(), name.end());
  const auto found = std::search(bytes.begin(), bytes.end(), stored.begin(), stored.end());
  if (found == bytes.end() || found - bytes.begin() < 2) return false;
  *(found - 2) = 0xFF;
  *(found - 1) = 0x3F;
  size_t offset = 0;
  for (const std::string& line : lines) {
    const size_t size = LineBytes(line).size();
    const std::vector<uint8_t> part(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
    hive.replace(hive.find(line), line.size(), WithBytes(line, part));
    offset += size;
  }
  std::ofstream(hivePath, std::ios::binary | std::ios::trunc) << WrittenBeforeChecks(hive);
  return true;
}

// The value a listing's control line shows ("" without one).
std::string ShownValueQuicksets(const std::string& line) {
  const size_t at = line.find(" value \"");
  return at == std::string::npos ? std::string() : line.substr(at + 8, line.find('"', at + 8) - at - 8);
}

// Controls of the document sheet: the Quick Sets' Delete button, the Paper page's size box, the Finishing
// page's pages per sheet, the Effects page's watermark box.
constexpr int kDeleteButton = 1014;
constexpr int kSizeCombo = 2015;
constexpr int kPagesPerSheetCombo = 3015;
constexpr int kWatermarkCombo = 6011;

class HostQuickSetsTest : public drvtest::PlatformFixture {
 protected:
  // One installed printer for the suite with the user's set "Former Set" (two pages a sheet).
  static void SetUpTestSuite() {
    installed_.Make("quicksets", "", {},
                    {{"properties", "--cancel", "--set", "Finishing/Pages per Sheet=2", "--set",
                      "Basics/Print Task Quick Sets=Former Set", "--click", "Basics/Save"}});
  }
  static void TearDownTestSuite() { installed_.Remove(); }

  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    ASSERT_TRUE(installed_.Ok()) << installed_.Failure();
    Fresh();
  }
  // The state as installed again.
  void Fresh() const {
    std::filesystem::remove_all(State());
    installed_.CopyTo(State());
  }
  std::string State() const { return Root() + "/state"; }
  Ran Host(const std::vector<std::string>& args) const { return RunHostOn(State(), args); }
  // The Quick Sets box of the Basics page as a run lists it.
  static std::string QuickSets(const Ran& ran) { return PageControlLine(ran.output, "Basics", kQuickSetsCombo); }

  static inline InstalledState installed_;
};

// A Quick Set renamed in one run while other runs each save a set of their own, all at once (a few tries,
// the runs started together): every run succeeds, and the pool holds every change, each set once, the
// renamed set with its settings. Before each commit applied its own change to the pool as it stands,
// under the lock, a run wrote back the pool as it had read it, and the rename or a Save was lost in most
// tries with every run exiting 0.
TEST_F(HostQuickSetsTest, ARenameBesideSavesInOtherRunsLosesNoChange) {
  constexpr int kTries = 4;
  constexpr int kSavers = 2;
  constexpr int kSets = 4;  // sets each saver saves, of these pages per sheet
  constexpr const char* kPages[kSets] = {"4", "6", "9", "16"};
  const auto SetName = [](int saver, int set) { return "Saved Set " + std::string(1, char('A' + saver)) + std::to_string(set); };
  int lost = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    SCOPED_TRACE("try " + std::to_string(attempt + 1));
    Fresh();
    std::vector<std::unique_ptr<HostProcess>> runs;
    runs.push_back(std::make_unique<HostProcess>(
        std::vector<std::string>{"--state", State(), "properties", "--cancel", "--set",
                                 "Basics/Print Task Quick Sets=Former Set", "--set",
                                 "Basics/Print Task Quick Sets=Renamed Set", "--click", "Basics/Save"},
        Root() + "/rename.err"));
    // Each saver saves a few sets one after another (each of other settings than the set shown, so that
    // a name typed is a new set and no rename), so that its commits meet the others'.
    for (int saver = 0; saver < kSavers; ++saver) {
      std::vector<std::string> args = {"--state", State(), "properties", "--cancel"};
      for (int set = 0; set < kSets; ++set) {
        args.insert(args.end(), {"--set", std::string("Finishing/Pages per Sheet=") + kPages[set], "--set",
                                 "Basics/Print Task Quick Sets=" + SetName(saver, set), "--click", "Basics/Save"});
      }
      runs.push_back(std::make_unique<HostProcess>(args, Root() + "/save" + std::to_string(saver) + ".err"));
    }
    // No run renames or deletes a set that another run changes: none has a cause to be refused.
    for (auto& run : runs) {
      const int exit = run->Wait();
      EXPECT_EQ(exit, 0) << run->Errors();
    }
    const std::string pool = StoreText(ReadText(State() + "/registry/HKLM.hive"), "QuicksetPool");
    ASSERT_FALSE(pool.empty()) << "no Quick Set pool in the hive";
    bool kept = true;
    // Each change is stored, each set once.
    const auto stays = [&](bool held, const std::string& change) {
      EXPECT_TRUE(held) << change << " is not kept";
      kept = kept && held;
    };
    stays(Count(pool, "Renamed Set") == 1 && pool.find("Former Set") == std::string::npos, "the rename");
    for (int saver = 0; saver < kSavers; ++saver) {
      for (int set = 0; set < kSets; ++set) {
        stays(Count(pool, SetName(saver, set)) == 1, "the Save of " + SetName(saver, set));
      }
    }
    // The renamed set is the set as it was saved (two pages a sheet).
    const Ran chosen = Host({"properties", "--cancel", "--set", "Basics/Print Task Quick Sets=Renamed Set"});
    stays(ShownValueQuicksets(PageControlLine(chosen.output, "Finishing", kPagesPerSheetCombo)) == "2",
          "the renamed set's settings");
    lost += kept ? 0 : 1;
  }
  std::printf("a change not kept in %d of %d tries\n", lost, kTries);
}


// One set renamed to two names by two runs at once (a few tries, the runs started together): the pool
// holds the set once, under one of the names, and a run whose rename did not stay says so and fails (the
// set it renamed was renamed away by the other run meanwhile). Where the other run's rename was stored
// before this run's sheet read the pool, the sheet no longer offers the set, and the step that picks it
// fails the run. Before each rename was applied to the set as the pool holds it under the lock, the later
// rename added its name beside the earlier one: two sets from one, both runs exiting 0; and before a
// picked name that is not offered failed the run, it was typed, and the second name saved a new set of
// the sheet's own settings beside the renamed one, both runs exiting 0.
TEST_F(HostQuickSetsTest, TwoRenamesOfOneSetAtOnceLeaveOneSet) {
  constexpr int kTries = 6;
  const std::string names[] = {"Renamed North", "Renamed South"};
  int twice = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    SCOPED_TRACE("try " + std::to_string(attempt + 1));
    Fresh();
    std::vector<std::unique_ptr<HostProcess>> runs;
    for (size_t run = 0; run < 2; ++run) {
      runs.push_back(std::make_unique<HostProcess>(
          std::vector<std::string>{"--state", State(), "properties", "--cancel", "--set",
                                   "Basics/Print Task Quick Sets=Former Set", "--set",
                                   "Basics/Print Task Quick Sets=" + names[run], "--click", "Basics/Save"},
          Root() + "/rename" + std::to_string(run) + ".err"));
    }
    std::vector<int> exits;
    for (auto& run : runs) {
      exits.push_back(run->Wait());
      // A run that failed says why, and never crashed.
      const std::string errors = run->Errors();
      const bool told = errors.find("was not renamed") != std::string::npos ||
                        errors.find("no item \"Former Set\" in \"Print Task Quick Sets\"") != std::string::npos;
      EXPECT_TRUE(exits.back() == 0 || (exits.back() > 0 && exits.back() < 128 && told))
          << "exit " << exits.back() << ": " << errors;
    }
    const std::string pool = StoreText(ReadText(State() + "/registry/HKLM.hive"), "QuicksetPool");
    ASSERT_FALSE(pool.empty()) << "no Quick Set pool in the hive";
    EXPECT_EQ(pool.find("Former Set"), std::string::npos) << "the set was renamed by neither run";
    int kept = 0;
    for (size_t run = 0; run < 2; ++run) {
      const bool held = pool.find(names[run]) != std::string::npos;
      kept += held ? 1 : 0;
      // A run that answered success has its name in the pool.
      EXPECT_TRUE(held || exits[run] != 0) << names[run] << " is not kept, and its run did not say so";
    }
    ASSERT_GE(kept, 1) << "the set was kept under neither name";
    EXPECT_EQ(kept, 1) << "the pool holds a set under each name";
    twice += kept > 1 ? 1 : 0;
    // The name kept is the renamed set (two pages a sheet).
    const std::string& name = names[pool.find(names[0]) != std::string::npos ? 0 : 1];
    const Ran chosen = Host({"properties", "--cancel", "--set", "Basics/Print Task Quick Sets=" + name});
    EXPECT_EQ(ShownValueQuicksets(PageControlLine(chosen.output, "Finishing", kPagesPerSheetCombo)), "2") << name;
  }
  std::printf("a set under each name in %d of %d tries\n", twice, kTries);
}


// A set renamed on a sheet held open from its reading of the pool to the rename, while another run renames
// the set: the held rename is refused with its cause and its code, the run fails, and the pool holds the
// set once, under the other run's name.
TEST_F(HostQuickSetsTest, ARenameOfASetAnotherRunRenamedMeanwhileIsRefusedWithItsCause) {
  const auto Rename = [](const std::string& to) {
    return std::vector<std::string>{"--set", "Basics/Print Task Quick Sets=Former Set", "--set",
                                    "Basics/Print Task Quick Sets=" + to, "--click", "Basics/Save"};
  };
  // The held sheet reads the pool (its Basics page chosen first), is held while it shows a dialog of
  // another page (which the platform ends), then renames the set.
  std::vector<std::string> held = {"properties", "--cancel", "--set", "Basics/Print Task Quick Sets=Former Set",
                                   "--click", "Effects/Edit..."};
  const std::vector<std::string> heldRename = Rename("Renamed North");
  held.insert(held.end(), heldRename.begin(), heldRename.end());
  std::vector<std::string> other = {"properties", "--cancel"};
  const std::vector<std::string> otherRename = Rename("Renamed South");
  other.insert(other.end(), otherRename.begin(), otherRename.end());
  HeldRuns runs;
  RunWhileHeld(Root(), State(), held, "Watermark Details", other, &runs);
  if (HasFatalFailure()) return;
  EXPECT_EQ(runs.otherExit, 0) << runs.otherErrors;
  EXPECT_EQ(runs.heldExit, 1) << runs.heldErrors;
  EXPECT_NE(runs.heldErrors.find("The Quick Set was not renamed: another sheet renamed or deleted it meanwhile. "
                                 "(error 1168)"),
            std::string::npos)
      << runs.heldErrors;
  const std::string pool = StoreText(ReadText(State() + "/registry/HKLM.hive"), "QuicksetPool");
  EXPECT_EQ(Count(pool, "Renamed South"), 1u) << pool;
  EXPECT_EQ(pool.find("Renamed North"), std::string::npos) << pool;
  EXPECT_EQ(pool.find("Former Set"), std::string::npos) << pool;
}

// A set saved with a watermark that was then edited (its message changed, which renames the record) or
// deleted. Chosen on a sheet of any watermark, the set shows as itself with Delete offered, and applies
// alike: as no watermark, which the DEVMODE it writes prints. It can be renamed and deleted. Before, the
// set left the watermark the sheet had, and the box then showed no set, with Delete greyed.
TEST_F(HostQuickSetsTest, ASetWhoseWatermarkWasEditedOrDeletedShowsAsItselfAndCanBeRenamedAndDeleted) {
  const std::vector<std::string> editDraft = {"properties", "--set", "Effects/Watermarks=Draft", "--click",
                                              "Effects/Edit..."};
  const struct {
    const char* name;
    std::vector<std::string> dialog;  // the Watermark Details dialog's steps on Draft
  } cases[] = {
      {"edited", {"--set", "Watermark Details/Watermark Message=Draft 2", "--click", "Watermark Details/OK"}},
      {"deleted", {"--click", "Watermark Details/Delete", "--click", "Watermark Details/OK"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Ran ran = Host({"properties", "--cancel", "--set", "Finishing/Pages per Sheet=4", "--set", "Effects/Watermarks=Draft",
                    "--set", "Basics/Print Task Quick Sets=Marked", "--click", "Basics/Save"});
    ASSERT_EQ(ran.exit, 0) << ran.output;
    std::vector<std::string> change = editDraft;
    change.insert(change.end(), c.dialog.begin(), c.dialog.end());
    ran = Host(change);
    ASSERT_EQ(ran.exit, 0) << ran.output;
    ASSERT_EQ(PageControlLine(ran.output, "Effects", kWatermarkCombo).find("\"Draft\""), std::string::npos)
        << "Draft is still listed";
    // Chosen on sheets of two watermarks: each shows the set, and the DEVMODE each writes prints no
    // watermark.
    for (const char* watermark : {" (none)", "Confidential"}) {
      SCOPED_TRACE(watermark);
      const std::string dm = Root() + "/chosen.dm";
      ran = Host({"properties", "--out", dm, "--set", std::string("Effects/Watermarks=") + watermark, "--set",
                  "Basics/Print Task Quick Sets=Marked"});
      ASSERT_EQ(ran.exit, 0) << ran.output;
      EXPECT_NE(QuickSets(ran).find("value \"Marked\""), std::string::npos) << QuickSets(ran);
      EXPECT_NE(PageControlLine(ran.output, "Basics", kDeleteButton).find(" enabled"), std::string::npos)
          << PageControlLine(ran.output, "Basics", kDeleteButton);
      EXPECT_NE(PageControlLine(ran.output, "Effects", kWatermarkCombo).find("value \" (none)\""), std::string::npos)
          << PageControlLine(ran.output, "Effects", kWatermarkCombo);
      ran = Host({"--devmode", dm, "--verbose", "--pages", "1", "-o", Root() + "/job.pxl"});
      EXPECT_EQ(ran.exit, 0) << ran.output;
      EXPECT_EQ(ran.output.find("ExtTextOutW"), std::string::npos) << ran.output;
    }
    // Renamed, then deleted (once: the set shows as itself either way): each run lists the sets as it
    // leaves them.
    if (&c != &cases[0]) continue;
    ran = Host({"properties", "--cancel", "--set", "Basics/Print Task Quick Sets=Marked", "--set",
                "Basics/Print Task Quick Sets=Renamed Mark", "--click", "Basics/Save"});
    ASSERT_EQ(ran.exit, 0) << ran.output;
    EXPECT_NE(QuickSets(ran).find("\"Renamed Mark\""), std::string::npos) << QuickSets(ran);
    EXPECT_EQ(QuickSets(ran).find("\"Marked\""), std::string::npos) << QuickSets(ran);
    ran = Host({"properties", "--cancel", "--set", "Basics/Print Task Quick Sets=Renamed Mark", "--answer", "ok",
                "--click", "Basics/Delete"});
    ASSERT_EQ(ran.exit, 0) << ran.output;
    EXPECT_EQ(QuickSets(ran).find("Mark"), std::string::npos) << QuickSets(ran);
  }
}

// A set on a saved size, stored as sets were before they kept their saved sizes' names and sizes, whose size
// was deleted since: nothing finds the size again. Chosen on sheets of other papers, the set shows as itself
// with Delete offered, and applies alike: as the printer's default paper, which a size that is gone is to
// the pages. It can be renamed and deleted. Before, the set left the paper the sheet had while its
// comparison still asked for the lost size: the box showed no set, with Delete greyed, and a new name
// made a copy.
TEST_F(HostQuickSetsTest, ASetWhoseSavedSizeIsGoneShowsAsItselfAndCanBeRenamedAndDeleted) {
  Ran ran = Host({"properties", "--cancel", "--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=Gone Size",
                  "--set", "Custom Paper Size/Width=5", "--set", "Custom Paper Size/Height=7", "--click",
                  "Custom Paper Size/Save", "--click", "Custom Paper Size/Close", "--set", "Paper/Size is=Gone Size",
                  "--set", "Basics/Print Task Quick Sets=Sized", "--click", "Basics/Save"});
  ASSERT_EQ(ran.exit, 0) << ran.output;
  ASSERT_EQ(ShownValueQuicksets(PageControlLine(ran.output, "Paper", kSizeCombo)), "Gone Size") << ran.output;
  ASSERT_TRUE(ForgetSavedSizeName(State() + "/registry/HKLM.hive", "Gone Size")) << "the set keeps no saved size";
  ran = Host({"properties", "--cancel", "--click", "Paper/Custom...", "--set", "Custom Paper Size/2050=Gone Size",
              "--answer", "ok", "--click", "Custom Paper Size/2051", "--click", "Custom Paper Size/Close"});
  ASSERT_EQ(ran.exit, 0) << ran.output;
  // The printer's default paper, as a sheet on the printer's default DEVMODE shows it.
  const std::string defaultPaper = ShownValueQuicksets(PageControlLine(Host({"properties", "--cancel"}).output, "Paper", kSizeCombo));
  ASSERT_FALSE(defaultPaper.empty());
  for (const char* paper : {"A4", "Legal"}) {
    SCOPED_TRACE(paper);
    ran = Host({"properties", "--cancel", "--set", std::string("Paper/Size is=") + paper, "--set",
                "Basics/Print Task Quick Sets=Sized"});
    ASSERT_EQ(ran.exit, 0) << ran.output;
    EXPECT_NE(QuickSets(ran).find("value \"Sized\""), std::string::npos) << QuickSets(ran);
    EXPECT_NE(PageControlLine(ran.output, "Basics", kDeleteButton).find(" enabled"), std::string::npos)
        << PageControlLine(ran.output, "Basics", kDeleteButton);
    EXPECT_EQ(ShownValueQuicksets(PageControlLine(ran.output, "Paper", kSizeCombo)), defaultPaper)
        << PageControlLine(ran.output, "Paper", kSizeCombo);
  }
  // Renamed (one set, of the new name), then deleted.
  ran = Host({"properties", "--cancel", "--set", "Basics/Print Task Quick Sets=Sized", "--set",
              "Basics/Print Task Quick Sets=Renamed Size", "--click", "Basics/Save"});
  ASSERT_EQ(ran.exit, 0) << ran.output;
  EXPECT_NE(QuickSets(ran).find("\"Renamed Size\""), std::string::npos) << QuickSets(ran);
  EXPECT_EQ(QuickSets(ran).find("\"Sized\""), std::string::npos) << QuickSets(ran);
  ran = Host({"properties", "--cancel", "--set", "Basics/Print Task Quick Sets=Renamed Size", "--answer", "ok",
              "--click", "Basics/Delete"});
  ASSERT_EQ(ran.exit, 0) << ran.output;
  EXPECT_EQ(QuickSets(ran).find("Size\""), std::string::npos) << QuickSets(ran);
}

}  // namespace
}  // namespace drvhost
