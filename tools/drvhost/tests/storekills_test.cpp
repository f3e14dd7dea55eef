// The user's own work in the printer's stores (Quick Sets, saved sizes, installed options, the printer
// itself) as a user meets it when a run is killed on its way, two sheets are confirmed at once, or the
// registry cannot be read: the host runs as a process of its own on a copy of an installed state, under a
// tracer that kills it at a chosen rename (strace's syscall tampering; skipped where the system has no
// strace or allows no tracing).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hoststate.h"
#include "sheetlisting.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

constexpr char kRenames[] = "rename,renameat,renameat2";

// The registry's hives of a state folder, as text.
std::string Hives(const std::string& state) {
  return ReadText(state + "/registry/HKLM.hive") + "\n" + ReadText(state + "/registry/HKCU.hive");
}

// The value name of a hive's value line ("name"=...), without its quotes; empty for other lines.
std::string ValueName(const std::string& line) {
  if (line.size() < 3 || line[0] != '"') return {};
  const size_t end = line.find("\"=");
  return end == std::string::npos ? std::string() : line.substr(1, end - 1);
}

// What a user's work is made of in the hives: each chunked store (its count and its chunks, "name" and
// "name:N") under its key, each value of the keys named whole (the saved sizes' forms key) and the
// printer's default DEVMODE, by key and name. A store or value that is missing is not in the map.
std::map<std::string, std::string> Stores(const std::string& hives) {
  std::map<std::string, std::string> stores;
  std::istringstream in(hives);
  std::string key;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '[') {
      key = line;
      continue;
    }
    const std::string name = ValueName(line);
    if (name.empty()) continue;
    const size_t colon = name.rfind(':');
    const bool chunk = colon != std::string::npos && colon + 1 < name.size() &&
                       name.find_first_not_of("0123456789", colon + 1) == std::string::npos;
    if (chunk) {
      stores[key + " " + name.substr(0, colon)] += line + "\n";
    } else if (key.find("\\Forms]") != std::string::npos || name == "Default DevMode") {
      stores[key + " " + name] += line + "\n";
    } else {
      // A store's count: kept with the store when it has chunks (a lone value otherwise, left out below).
      stores[key + " " + name + " (count)"] += line + "\n";
    }
  }
  // Counts whose store has chunks join it; other single values are no store.
  std::map<std::string, std::string> kept;
  for (const auto& [name, lines] : stores) {
    const size_t count = name.rfind(" (count)");
    if (count == std::string::npos) {
      kept[name] += lines;
    } else if (stores.count(name.substr(0, count)) != 0) {
      kept[name.substr(0, count)] = lines + kept[name.substr(0, count)];
    }
  }
  return kept;
}

// How a killed run left each store: "old", "new", or the stores that are neither.
std::string Outcome(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after,
                    const std::map<std::string, std::string>& now) {
  bool allOld = true, allNew = true;
  std::string mixed;
  std::map<std::string, bool> names;
  for (const auto* m : {&before, &after, &now})
    for (const auto& [name, lines] : *m) names[name] = true;
  for (const auto& [name, unused] : names) {
    const auto get = [&name](const std::map<std::string, std::string>& m) {
      const auto it = m.find(name);
      return it == m.end() ? std::string() : it->second;
    };
    const std::string was = get(before), will = get(after), is = get(now);
    allOld = allOld && is == was;
    allNew = allNew && is == will;
    if (is != was && is != will) mixed += " " + name.substr(name.rfind(' ') + 1);
  }
  if (!mixed.empty()) return "neither old nor new:" + mixed;
  return allOld ? "old" : allNew ? "new" : "each store old or new";
}

// The lines of the store of that value name, whatever key holds it (none: empty).
std::string OwnStore(const std::map<std::string, std::string>& stores, const std::string& name) {
  for (const auto& [store, lines] : stores) {
    if (store.size() > name.size() && store.compare(store.size() - name.size() - 1, std::string::npos, " " + name) == 0)
      return lines;
  }
  return {};
}

class HostStoreKillsTest : public drvtest::PlatformFixture {
 protected:
  static void SetUpTestSuite() {
    // With a Quick Set of the user's, which a Save of another must leave whole, a saved size of the user's,
    // and the device sheet opened once (what its opening writes is written, so that a run of the sheet
    // writes only what its OK writes).
    installed_.Make("storekills", "", {},
                    {{"properties", "--set", "Paper/Print Task Quick Sets=Theirs", "--click", "Paper/Save"},
                     {"properties", "--cancel", "--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=Keep",
                      "--set", "Custom Paper Size/Width=5", "--set", "Custom Paper Size/Height=7", "--click",
                      "Custom Paper Size/Save", "--click", "Custom Paper Size/Close"},
                     {"properties", "--device", "--cancel"}});
    tracing_ = HostTracing();
  }
  static void TearDownTestSuite() { installed_.Remove(); }

  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    ASSERT_TRUE(installed_.Ok()) << installed_.Failure();
    Fresh();
  }
  // The state folder anew as the installation left it.
  void Fresh() const {
    std::filesystem::remove_all(State());
    installed_.CopyTo(State());
  }
  std::string State() const { return Root() + "/state"; }

  Ran Host(const std::vector<std::string>& args) const {
    return RunHostOn(State(), args);
  }
  Ran Traced(const std::vector<std::string>& traceOptions, const std::vector<std::string>& args,
             const std::string& log = "/dev/null") const {
    return RunTracedHostOn(State(), traceOptions, args, log);
  }
  // The Quick Sets that a sheet on the state lists, and which one it shows.
  std::string ListedQuickSets() const {
    const Ran ran = Host({"properties", "--cancel"});
    EXPECT_EQ(ran.exit, 0) << ran.output;
    return ControlLine(ran.output, kQuickSetsCombo);
  }
  // The renames of a run that goes through, on a fresh copy of the state.
  size_t Renames(const std::vector<std::string>& args) {
    const std::string log = Root() + "/renames.log";
    Fresh();
    const Ran ran = Traced({"-e", std::string("trace=") + kRenames}, args, log);
    EXPECT_EQ(ran.exit, 0) << ran.output;
    std::istringstream in(ReadText(log));
    size_t renames = 0;
    for (std::string line; std::getline(in, line);) renames += line.find("rename") != std::string::npos ? 1 : 0;
    return renames;
  }

  static inline InstalledState installed_;
  static inline bool tracing_ = false;
};

// Each of these runs killed before any one of its renames, or failing it as on a full disk, leaves every
// store as it was or as the whole run leaves it (the user's other Quick Set whole); the printer's removal
// leaves the printer with all it had, or removed; a run that is one user action (the device sheet's OK,
// a saved size's rename) leaves all its stores as they were or all as it leaves them. A full disk that
// keeps a run's own store as it was is told to the user with its cause, and the run fails; where the disk
// has room again, a second Save stores the whole pool, the set whose Save failed with it, and the run
// succeeds; where a later commit of the same OK stores what an earlier one could not, nothing is told and
// the run succeeds.
TEST_F(HostStoreKillsTest, ARunKilledAtAnyWriteLeavesEachStoreOldOrNew) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::vector<std::string> quickSetSave = {"properties", "--set", "Color/Print In Grayscale=1", "--set",
                                                 "Paper/Print Task Quick Sets=Mine", "--click", "Paper/Save"};
  const std::vector<std::string> quickSetDelete = {"properties", "--set", "Paper/Print Task Quick Sets=Theirs",
                                                   "--answer", "ok", "--click", "Paper/Delete"};
  // After the Save: other settings, so that the box takes a new name, and a Save of that name.
  const std::vector<std::string> saveAgain = {"--set", "Color/Print In Grayscale=0", "--set",
                                              "Paper/Print Task Quick Sets=Second", "--click", "Paper/Save"};
  const std::string notSaved = "The Quick Sets could not be saved.";
  // The watermark list is one of the stores the document sheet's OK writes (once for each page it
  // applies: a disk that stays full fails them all).
  const std::vector<std::string> watermarkMade = {"properties", "--click", "Effects/Edit...", "--click",
                                                  "Watermark Details/New", "--set",
                                                  "Watermark Details/Watermark Message=Entwurf", "--click",
                                                  "Watermark Details/OK"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool whole;                          // the hives as a whole are old or new (else each store)
    const char* tamper = "signal=KILL";  // what the rename meets
    const char* store = "";              // on a full disk: the run's own store, and what is told when it stays old
    std::string told = {};
    std::vector<std::string> again = {};  // steps after the run's own, on a disk with room again
    bool onward = false;                  // every rename from the chosen one on meets it (a disk that stays full)
    bool together = false;                // the run's stores are all old or all new (one user action)
    bool quietWhenNew = false;            // where the run's own store ends new, the run succeeds and tells nothing
  };
  const Case cases[] = {
      {"Quick Set Save", quickSetSave, false},
      {"Quick Set Save on a full disk", quickSetSave, false, "error=ENOSPC", "QuicksetPool", notSaved, saveAgain},
      {"Quick Set Delete", quickSetDelete, false},
      {"Quick Set Delete on a full disk", quickSetDelete, false, "error=ENOSPC", "QuicksetPool", notSaved},
      // The installed options, the record of the change and the default DEVMODE (its paper sources go back
      // to automatic selection) are one write.
      {"device sheet OK", {"properties", "--device", "--set", "Configure/Optional Paper Sources=(None)"}, false,
       "signal=KILL", "", {}, {}, false, true},
      {"watermark made in the document sheet on a full disk", watermarkMade, false, "error=ENOSPC", "366",
       "The settings this printer's documents share (the watermarks among them) could not be saved. This document "
       "keeps the settings made on the sheet.",
       {},
       true},
      // A later commit of the sheet's OK that succeeds carries what an earlier one could not write: the
      // watermark is saved and nothing is told.
      {"watermark made in the document sheet, one rename failing", watermarkMade, false, "error=ENOSPC", "366",
       "The settings this printer's documents share (the watermarks among them) could not be saved. This document "
       "keeps the settings made on the sheet.",
       {}, false, false, true},
      // The size under its new name and its old name gone are one write: never both names, never none.
      {"saved-size rename",
       {"properties", "--cancel", "--click", "Paper/Custom...", "--set", "Custom Paper Size/2050=Keep", "--set",
        "Custom Paper Size/2050=Kept", "--click", "Custom Paper Size/2051", "--click", "Custom Paper Size/Close"},
       false, "signal=KILL", "", {}, {}, false, true},
      {"custom size Save",
       {"properties", "--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=Mine", "--set",
        "Custom Paper Size/Width=5", "--set", "Custom Paper Size/Height=7", "--click", "Custom Paper Size/Save",
        "--click", "Custom Paper Size/Close"},
       false},
      {"remove", {"remove"}, true},
  };
  const std::map<std::string, std::string> before = Stores(Hives(installed_.Folder()));
  const std::string wholeBefore = Hives(installed_.Folder());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> twice = c.args;
    twice.insert(twice.end(), c.again.begin(), c.again.end());
    std::string twiceListed;  // the Quick Sets a sheet lists after both Saves on a disk with room
    if (!c.again.empty()) {
      Fresh();
      const Ran clean = Host(twice);
      ASSERT_EQ(clean.exit, 0) << clean.output;
      twiceListed = ListedQuickSets();
      for (const char* name : {"\"Theirs\"", "\"Mine\"", "\"Second\""})
        ASSERT_NE(twiceListed.find(name), std::string::npos) << twiceListed;
    }
    const size_t renames = Renames(c.args);
    const std::string wholeAfter = Hives(State());
    const std::map<std::string, std::string> after = Stores(wholeAfter);
    ASSERT_NE(after, before) << "the run changed no store";
    if (c.together) {
      size_t changed = 0;
      for (const auto& [name, lines] : after) changed += before.count(name) == 0 || before.at(name) != lines ? 1 : 0;
      for (const auto& [name, lines] : before) changed += after.count(name) == 0 ? 1 : 0;
      ASSERT_GE(changed, 2u) << "the run changed one store: nothing to keep together";
    }
    std::printf("%s: %zu renames\n", c.name, renames);
    size_t keptOld = 0;
    for (size_t kill = 1; kill <= renames; ++kill) {
      const std::vector<std::string> tamper = {
          "-e", std::string("trace=") + kRenames, "-e",
          std::string("inject=") + kRenames + ":" + c.tamper + ":when=" + std::to_string(kill) + (c.onward ? "+" : "")};
      Fresh();
      const Ran ran = Traced(tamper, c.args);
      const std::string now = Hives(State());
      const std::map<std::string, std::string> stores = Stores(now);
      if (*c.store == '\0') {
        EXPECT_NE(ran.exit, 0) << "the run was not killed at rename " << kill;
      } else if (OwnStore(stores, c.store) == OwnStore(before, c.store)) {
        ++keptOld;
        EXPECT_NE(ran.exit, 0) << "rename " << kill << " failed: " << ran.output;
        EXPECT_NE(ran.output.find("drvhost: a write of the document sheet failed: " + c.told +
                                  " The disk is full. (error 112)"),
                  std::string::npos)
            << "rename " << kill << " failed: " << ran.output;
        if (!c.again.empty()) {
          // The same rename fails, and the disk has room for the second Save.
          SCOPED_TRACE("a second Save after a failure at rename " + std::to_string(kill));
          Fresh();
          const Ran second = Traced(tamper, twice);
          EXPECT_EQ(second.exit, 0) << second.output;
          EXPECT_NE(second.output.find(c.told), std::string::npos) << second.output;
          EXPECT_EQ(ListedQuickSets(), twiceListed) << second.output;
        }
      }
      if (c.quietWhenNew && OwnStore(stores, c.store) == OwnStore(after, c.store)) {
        EXPECT_EQ(ran.exit, 0) << "rename " << kill << " failed: " << ran.output;
        EXPECT_EQ(ran.output.find(c.told), std::string::npos) << "rename " << kill << " failed: " << ran.output;
      }
      std::string outcome = Outcome(before, after, stores);
      if (c.whole) outcome = now == wholeBefore ? "old" : now == wholeAfter ? "new" : "neither old nor new";
      if (c.together && outcome != "old" && outcome != "new") outcome = "neither old nor new: " + outcome;
      std::printf("  %s at rename %zu: %s\n", c.tamper, kill, outcome.c_str());
      EXPECT_EQ(outcome.find("neither"), std::string::npos) << c.tamper << " at rename " << kill << " of " << renames
                                                           << ": " << outcome;
    }
    if (*c.store != '\0' && !c.quietWhenNew) {
      EXPECT_GT(keptOld, 0u) << "no failed rename kept the run's own store";
    }
  }
}

// The stores a run changes against the installed state: those of `now` that differ from (or are not
// in) `was`, by name.
std::map<std::string, std::string> Changed(const std::map<std::string, std::string>& was,
                                           const std::map<std::string, std::string>& now) {
  std::map<std::string, std::string> changed;
  for (const auto& [name, lines] : now) {
    const auto it = was.find(name);
    if (it == was.end() || it->second != lines) changed[name] = lines;
  }
  return changed;
}

// A device sheet's OK while a document sheet is open on the same state, many times: neither sheet's change
// is lost, the device sheet's installed options above all, which the document sheet's copy of the stores
// read when it opened would put back.
TEST_F(HostStoreKillsTest, TwoSheetsConfirmedAtOnceLoseNoChange) {
  const std::vector<std::string> deviceSteps = {"properties", "--device", "--set", "Configure/Duplexing Unit=0"};
  const std::vector<std::string> documentSteps = {"properties", "--set", "Color/Print In Grayscale=1"};
  const std::map<std::string, std::string> original = Stores(Hives(installed_.Folder()));
  // What each sheet alone changes.
  Ran ran = Host(deviceSteps);
  ASSERT_EQ(ran.exit, 0) << ran.output;
  const std::map<std::string, std::string> byDevice = Changed(original, Stores(Hives(State())));
  bool options = false;
  for (const auto& [name, lines] : byDevice) options = options || name.find("PrinterDriverData") != std::string::npos;
  ASSERT_TRUE(options) << "the device sheet changed no store of the printer";
  Fresh();
  ran = Host(documentSteps);
  ASSERT_EQ(ran.exit, 0) << ran.output;
  const std::map<std::string, std::string> byDocument = Changed(original, Stores(Hives(State())));

  constexpr int kTries = 6;
  int lost = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    SCOPED_TRACE("try " + std::to_string(attempt + 1));
    Fresh();
    HeldRuns runs;
    RunWhileHeld(Root(), State(), documentSteps, "Color", deviceSteps, &runs);
    if (HasFatalFailure()) return;
    EXPECT_EQ(runs.otherExit, 0) << runs.otherErrors;
    EXPECT_EQ(runs.heldExit, 0) << runs.heldErrors;
    const std::map<std::string, std::string> now = Stores(Hives(State()));
    bool kept = true;
    for (const auto* change : {&byDevice, &byDocument}) {
      for (const auto& [name, lines] : *change) {
        const auto it = now.find(name);
        const bool same = it != now.end() && it->second == lines;
        EXPECT_TRUE(same) << name << " is not as the sheet that changed it left it";
        kept = kept && same;
      }
    }
    lost += kept ? 0 : 1;
  }
  std::printf("a change lost in %d of %d tries\n", lost, kTries);
}

// Two device sheets of the same printer confirmed at once, one taking Tray 2 out, the other setting the
// printer's memory: each OK keeps the other's change, in the installed options and in the default DEVMODE
// (whose paper sources go back to automatic selection without the tray). The state after both is the
// state after one and then the other. Each sheet in turn is held open from its reading of the stores to
// its OK while the other saves; then both run at once, free, twice.
TEST_F(HostStoreKillsTest, TwoDeviceSheetsConfirmedAtOnceKeepBothChanges) {
  const std::vector<std::string> trayOut = {"properties", "--device", "--set",
                                            "Configure/Optional Paper Sources=(None)"};
  const std::vector<std::string> memory = {"properties", "--device", "--set", "Configure/Total Memory=224"};
  // What both sheets leave, one after the other: the installed options as the device sheet shows them and
  // the default DEVMODE as the document sheet shows it.
  const auto shown = [this] {
    const Ran device = Host({"properties", "--device", "--cancel"});
    const Ran document = Host({"properties", "--cancel"});
    EXPECT_EQ(device.exit, 0) << device.output;
    EXPECT_EQ(document.exit, 0) << document.output;
    return PagePart(device.output, "Configure") + document.output;
  };
  ASSERT_EQ(Host(trayOut).exit, 0);
  ASSERT_EQ(Host(memory).exit, 0);
  const std::string both = shown();
  ASSERT_NE(PagePart(both, "Configure").find("\"(None)\" ComboBox (id 7037)"), std::string::npos) << both;
  ASSERT_NE(PagePart(both, "Configure").find("\"Total Memory\" Edit (id 7091) value \"224\""), std::string::npos)
      << both;

  struct Try {
    const std::vector<std::string>* held;  // none: both run free
    const std::vector<std::string>* other;
  };
  const Try tries[] = {{&memory, &trayOut}, {&trayOut, &memory}, {nullptr, nullptr}, {nullptr, nullptr}};
  for (size_t t = 0; t < std::size(tries); ++t) {
    SCOPED_TRACE("try " + std::to_string(t + 1) + (tries[t].held != nullptr ? ", one sheet held" : ", both free"));
    Fresh();
    HeldRuns runs;
    if (tries[t].held != nullptr) {
      RunWhileHeld(Root(), State(), *tries[t].held, "Configure", *tries[t].other, &runs);
      if (HasFatalFailure()) return;
    } else {
      std::vector<std::string> a = {"--state", State()};
      std::vector<std::string> b = a;
      a.insert(a.end(), trayOut.begin(), trayOut.end());
      b.insert(b.end(), memory.begin(), memory.end());
      HostProcess tray(a, Root() + "/tray.err");
      HostProcess mem(b, Root() + "/memory.err");
      runs.heldExit = tray.Wait();
      runs.heldErrors = tray.Errors();
      runs.otherExit = mem.Wait();
      runs.otherErrors = mem.Errors();
    }
    // Both changes kept, or the one that could not keep the other's told with a failed run: never a
    // change lost from a run that says OK.
    if (runs.heldExit == 0 && runs.otherExit == 0) {
      EXPECT_EQ(shown(), both);
    } else {
      EXPECT_NE(runs.heldErrors + runs.otherErrors, "") << "a run failed and told nothing";
    }
  }
}

// Two document sheets, each a process of its own, each adding a watermark in the Watermark Details dialog
// with one message typed in both (so one name) and a size of its own, one sheet held open from its
// reading of the stores to its OK while the other saves: the printer's list keeps both watermarks, and
// every other one once.
TEST_F(HostStoreKillsTest, WatermarksAddedByTwoSheetsAtOnceAreBothKept) {
  const std::vector<std::string> add = {"properties", "--click", "Effects/Edit...", "--click",
                                        "Watermark Details/New", "--set", "Watermark Details/Watermark Message=Entwurf",
                                        "--click", "Watermark Details/OK"};
  std::vector<std::string> addLarger = add;
  addLarger.insert(addLarger.end() - 2, {"--set", "Watermark Details/5016=150"});
  // The watermarks the Effects page offers.
  const auto offered = [this] {
    const Ran ran = Host({"properties", "--cancel"});
    EXPECT_EQ(ran.exit, 0) << ran.output;
    return PageControlLine(ran.output, "Effects", 6011);
  };
  const std::string before = offered();
  ASSERT_NE(before.find("\"Draft\""), std::string::npos) << before;
  ASSERT_EQ(Count(before, "\"Entwurf\""), 0u) << before;
  HeldRuns runs;
  RunWhileHeld(Root(), State(), addLarger, "Effects", add, &runs);
  if (HasFatalFailure()) return;
  EXPECT_EQ(runs.heldExit, 0) << runs.heldErrors;
  EXPECT_EQ(runs.otherExit, 0) << runs.otherErrors;
  std::string after = offered();
  EXPECT_EQ(Count(after, "\"Entwurf\""), 2u) << after;
  for (size_t at; (at = after.find(", \"Entwurf\"")) != std::string::npos;) after.erase(at, 11);
  EXPECT_EQ(after, before);
}

// A registry file that is there and cannot be read (a folder in its place, no access, a read error) is
// told with its cause, the run fails, and install writes nothing over it.
TEST_F(HostStoreKillsTest, AnUnreadableHiveIsToldAndNeverWrittenOver) {
  const std::string hive = State() + "/registry/HKLM.hive";
  const std::string text = ReadText(hive);
  enum class Block { kFolder, kNoAccess, kReadError };
  struct Case {
    const char* name;
    Block block;
    const char* cause;
  };
  const Case cases[] = {{"a folder in its place", Block::kFolder, "Is a directory"},
                        {"no access", Block::kNoAccess, "Permission denied"},
                        {"a read error", Block::kReadError, "Input/output error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    std::vector<std::string> trace;
    if (c.block == Block::kFolder) {
      std::filesystem::remove(hive);
      std::filesystem::create_directories(hive + "/kept");
    } else if (c.block == Block::kNoAccess) {
      // The superuser reads whatever the mode says.
      if (::geteuid() == 0) continue;
      ::chmod(hive.c_str(), 0);
    } else {
      if (!tracing_) continue;
      trace = {"-P", hive, "-e", "trace=read", "-e", "inject=read:error=EIO"};
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"caps", "bins"},
                                                 std::vector<std::string>{"install"}}) {
      SCOPED_TRACE(args[0]);
      const Ran ran = trace.empty() ? Host(args) : Traced(trace, args);
      EXPECT_EQ(ran.exit, 1) << ran.output;
      EXPECT_NE(ran.output.find("drvhost: cannot read the registry file " + hive + ": " + c.cause), std::string::npos)
          << ran.output;
      EXPECT_EQ(ran.output.find("not installed"), std::string::npos) << ran.output;
    }
    if (c.block == Block::kFolder) {
      EXPECT_TRUE(std::filesystem::is_directory(hive + "/kept")) << "the folder was written over";
    } else {
      ::chmod(hive.c_str(), 0644);
      EXPECT_EQ(ReadText(hive), text) << "the hive was written over";
    }
  }
}

// The registry's lock file that cannot be opened (a folder in its place) is told, and the run fails
// rather than change the printer's data without the lock that keeps other runs apart.
TEST_F(HostStoreKillsTest, ALockFileThatCannotBeOpenedFailsTheRun) {
  const std::string lock = State() + "/registry/hives.lock";
  std::filesystem::remove(lock);
  std::filesystem::create_directories(lock + "/kept");
  const std::string hives = Hives(State());
  const Ran ran = Host({"properties", "--device", "--set", "Configure/Duplexing Unit=0"});
  EXPECT_EQ(ran.exit, 1) << ran.output;
  EXPECT_NE(ran.output.find("drvhost: cannot open the registry's lock file " + lock + ": Is a directory"),
            std::string::npos)
      << ran.output;
  EXPECT_EQ(Hives(State()), hives);
}

}  // namespace
}  // namespace drvhost
