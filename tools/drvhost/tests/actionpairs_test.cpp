// Two runs of the host at once, over every pair of the actions a user takes that write the printer's
// stores: one sheet held open from its reading of the stores to its OK while the other run saves. Both
// runs succeed and both changes are kept, each item once.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hoststate.h"
#include "hostrun.h"
#include "sheetlisting.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

// What the sheets show after both runs: the document sheet's listing, and the device sheet's when a run
// of the pair used it.
struct Shown {
  std::string document;
  std::string device;
};

// An action a user takes on a sheet that writes a store, in two variants (for a pair of an action with
// itself, each run makes an item of its own).
struct Action {
  const char* name;
  bool device;  // on the device sheet
  // The held sheet: the steps it takes first and the dialog or page it draws, held there. An action that
  // saves at a click of its own opens a dialog first, drawn ahead of that click; one whose store is
  // written at the sheet's OK draws its page after its steps.
  std::vector<std::string> heldFirst;
  const char* page;
  std::function<std::vector<std::string>(int variant)> steps;
  // Whether the sheets show the variant's change kept, once; what they show otherwise.
  std::function<std::string(const Shown& shown, int variant)> missing;
};

// The listing's line of the control on that page, empty when it shows `part` exactly once there; else the
// line itself (for the failure's message).
std::string UnlessOnce(const std::string& listing, const std::string& page, int id, const std::string& part) {
  const std::string line = PageControlLine(listing, page, id);
  return Count(line, part) == 1 ? std::string() : "[" + part + "] not once in: " + line;
}

// The Effects page's Watermark Details dialog opened (the platform ends it at the next step of another
// page).
const std::vector<std::string> kWatermarkDialog = {"--click", "Effects/Edit..."};

const std::vector<Action>& Actions() {
  static const std::vector<Action> actions = {
      {"a Quick Set saved", false, kWatermarkDialog, "Watermark Details",
       [](int v) {
         return std::vector<std::string>{"--set", std::string("Basics/Print Task Quick Sets=") + (v ? "Set South" : "Set North"),
                                         "--click", "Basics/Save"};
       },
       [](const Shown& s, int v) {
         return UnlessOnce(s.document, "Basics", kQuickSetsCombo, v ? "\"Set South\"" : "\"Set North\"");
       }},
      {"a watermark added", false, {}, "Effects",
       [](int v) {
         return std::vector<std::string>{"--click", "Effects/Edit...", "--click", "Watermark Details/New", "--set",
                                         std::string("Watermark Details/Watermark Message=") + (v ? "Mark South" : "Mark North"),
                                         "--click", "Watermark Details/OK"};
       },
       [](const Shown& s, int v) {
         return UnlessOnce(s.document, "Effects", 6011, v ? "\"Mark South\"" : "\"Mark North\"");
       }},
      {"a paper size saved", false, kWatermarkDialog, "Watermark Details",
       [](int v) {
         return std::vector<std::string>{"--click", "Paper/Custom...", "--set",
                                         std::string("Custom Paper Size/Name=") + (v ? "Size South" : "Size North"),
                                         "--set", std::string("Custom Paper Size/Width=") + (v ? "6" : "5"),
                                         "--set", std::string("Custom Paper Size/Height=") + (v ? "8" : "7"),
                                         "--click", "Custom Paper Size/Save", "--click", "Custom Paper Size/Close"};
       },
       [](const Shown& s, int v) {
         return UnlessOnce(s.document, "Paper", 2015, v ? "\"Size South\"" : "\"Size North\"");
       }},
      {"an installed option changed", true, {}, "Configure",
       [](int v) {
         return v ? std::vector<std::string>{"--set", "Configure/Total Memory=224"}
                  : std::vector<std::string>{"--set", "Configure/Duplexing Unit=0"};
       },
       [](const Shown& s, int v) {
         return v ? UnlessOnce(s.device, "Configure", 7091, "value \"224\"")
                  : UnlessOnce(s.device, "Configure", 7023, "value 0");
       }},
  };
  return actions;
}

// The run of the action's variant: its sheet opened, the action's steps (after the held sheet's first
// ones), the sheet closed with OK.
std::vector<std::string> RunOf(const Action& action, int variant, bool held) {
  std::vector<std::string> args = {"properties"};
  if (action.device) args.push_back("--device");
  if (held) args.insert(args.end(), action.heldFirst.begin(), action.heldFirst.end());
  const std::vector<std::string> steps = action.steps(variant);
  args.insert(args.end(), steps.begin(), steps.end());
  return args;
}

class HostActionPairsTest : public drvtest::PlatformFixture {
 protected:
  static void SetUpTestSuite() { installed_.Make("actionpairs"); }
  static void TearDownTestSuite() { installed_.Remove(); }

  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    ASSERT_TRUE(installed_.Ok()) << installed_.Failure();
  }

  static inline InstalledState installed_;
};

// Every pair of actions (an action with itself too, each run making an item of its own), the earlier of
// the table held open while the later runs to its end: the held sheet's save keeps what the other saved
// after the held sheet read the stores.
TEST_F(HostActionPairsTest, EveryPairOfStoreWritesAtOnceKeepsBothChanges) {
  const std::vector<Action>& actions = Actions();
  for (size_t h = 0; h < actions.size(); ++h) {
    for (size_t o = h; o < actions.size(); ++o) {
      const Action& held = actions[h];
      const Action& other = actions[o];
      SCOPED_TRACE(std::string(held.name) + " held while " + other.name);
      const std::string state = Root() + "/state-" + std::to_string(h) + "-" + std::to_string(o);
      installed_.CopyTo(state);
      const int otherVariant = h == o ? 1 : 0;
      HeldRuns runs;
      RunWhileHeld(Root(), state, RunOf(held, 0, true), held.page, RunOf(other, otherVariant, false), &runs);
      if (HasFatalFailure()) return;
      EXPECT_EQ(runs.heldExit, 0) << runs.heldErrors;
      EXPECT_EQ(runs.otherExit, 0) << runs.otherErrors;
      Shown shown;
      shown.document = RunHostOn(state, {"properties", "--cancel"}).output;
      if (held.device || other.device) shown.device = RunHostOn(state, {"properties", "--device", "--cancel"}).output;
      EXPECT_EQ(held.missing(shown, 0), "") << "the held run's change was lost";
      EXPECT_EQ(other.missing(shown, otherVariant), "") << "the other run's change was lost";
      std::filesystem::remove_all(state);
    }
  }
}

}  // namespace
}  // namespace drvhost
