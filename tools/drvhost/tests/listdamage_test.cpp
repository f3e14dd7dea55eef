// The lists a user makes (Quick Sets, saved sizes) as a user meets them when their bytes are damaged or
// their disk fills: the host runs as a process of its own on a copy of an installed state whose hive the
// test changed, or under a tracer that fails one chosen write as on a full disk (strace's syscall
// tampering; skipped where the system has no strace or allows no tracing). Damaged bytes cost only the
// entries they lie in, are kept beside the store before anything is written over them and are told
// once; a write that fails is told with its cause.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hivelines.h"
#include "hoststate.h"
#include "hostrun.h"
#include "jobsheets.h"
#include "sheetlisting.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

// Changes the byte before the first `text` in the chunks of a store (name:0, name:1, ...) in the hive: the
// chunk's name and its bytes as damaged; an empty name when no chunk holds the text.
std::pair<std::string, std::vector<uint8_t>> DamageBefore(const std::string& hivePath, const std::string& store,
                                                          const std::string& text) {
  std::string hive = ReadText(hivePath);
  for (int chunk = 0; chunk < 256; ++chunk) {
    const std::string name = store + ":" + std::to_string(chunk);
    const std::string line = ValueLine(hive, name);
    if (line.empty()) break;
    std::vector<uint8_t> bytes = LineBytes(line);
    const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    if (at == bytes.end() || at == bytes.begin()) continue;
    *(at - 1) ^= 0x40;
    hive.replace(hive.find(line), line.size(), WithBytes(line, bytes));
    std::ofstream(hivePath, std::ios::binary | std::ios::trunc) << WrittenBeforeChecks(hive);
    return {name, bytes};
  }
  return {};
}

// Takes a value line out of the hive file, as a line lost to damage is: a store that loses a chunk is
// there and cannot be read.
void RemoveValueLine(const std::string& hivePath, const std::string& name) {
  std::string hive = ReadText(hivePath);
  const std::string line = ValueLine(hive, name);
  ASSERT_FALSE(line.empty()) << name;
  hive.erase(hive.find(line), line.size() + 1);
  std::ofstream(hivePath, std::ios::binary | std::ios::trunc) << hive;
}

// Flips one bit of the count line of a store in the hive ("name"=dword:...): the character at `at` of
// the line (counted from its first character) with `mask`.
void FlipInCountLine(const std::string& hivePath, const std::string& store, size_t at, char mask) {
  std::string hive = ReadText(hivePath);
  const std::string line = ValueLine(hive, store);
  ASSERT_EQ(line.rfind("\"" + store + "\"=dword:", 0), 0u) << line;
  ASSERT_LT(at, line.size());
  std::string damaged = line;
  damaged[at] = static_cast<char>(damaged[at] ^ mask);
  hive.replace(hive.find(line), line.size(), damaged);
  std::ofstream(hivePath, std::ios::binary | std::ios::trunc) << hive;
}

// The bytes of a store's chunks in the hive text, one after another.
std::vector<uint8_t> StoreBytes(const std::string& hive, const std::string& store) {
  std::vector<uint8_t> bytes;
  for (int chunk = 0;; ++chunk) {
    const std::string line = ValueLine(hive, store + ":" + std::to_string(chunk));
    if (line.empty()) break;
    const std::vector<uint8_t> part = LineBytes(line);
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  return bytes;
}

class HostListDamageTest : public drvtest::PlatformFixture {
 protected:
  // One installed printer for the suite with three Quick Sets of the user's; each test works on a copy
  // of its state folder.
  static void SetUpTestSuite() {
    installed_ = std::filesystem::temp_directory_path() / ("listdamage-" + std::to_string(::getpid()));
    std::filesystem::remove_all(installed_);
    const std::string state = installed_.string();
    std::string output;
    installOk_ = drvtest::RunProgram({DRVHOST_FILE, "--state", state, "install"}, &output) == 0 &&
                 drvtest::RunProgram({DRVHOST_FILE, "--state", state, "properties", "--set",
                                      "Finishing/Pages per Sheet=2", "--set", "Basics/Print Task Quick Sets=Alpha",
                                      "--click", "Basics/Save", "--set", "Finishing/Pages per Sheet=4", "--set",
                                      "Basics/Print Task Quick Sets=Bravo", "--click", "Basics/Save", "--set",
                                      "Finishing/Pages per Sheet=6", "--set", "Basics/Print Task Quick Sets=Charlie",
                                      "--click", "Basics/Save"},
                                     &output) == 0;
    if (!installOk_) std::fprintf(stderr, "%s\n", output.c_str());
    tracing_ = HostTracing();
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(installed_); }

  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    ASSERT_TRUE(installOk_) << "the printer did not install";
    Fresh();
  }
  // The state as installed again.
  void Fresh() const {
    std::filesystem::remove_all(State());
    std::filesystem::copy(installed_, State(), std::filesystem::copy_options::recursive);
  }

  std::string State() const { return Root() + "/state"; }
  std::string Hive() const { return State() + "/registry/HKLM.hive"; }

  Ran Host(const std::vector<std::string>& args) const {
    return RunHostOn(State(), args);
  }
  // The host under the tracer with these options; its output and exit code. What it traced goes to `log`.
  Ran Traced(const std::vector<std::string>& traceOptions, const std::vector<std::string>& args,
             const std::string& log = "/dev/null") const {
    return RunTracedHostOn(State(), traceOptions, args, log);
  }
  // The numbers (from 1, in the order the run makes them) of the flushes of a run's writes to the disk
  // (fsync) that flush the state folder's files: each file of the state is written whole, flushed and
  // renamed over the old one, and a full disk that fails its write fails its flush (the sanitizer's own
  // writes, which probe memory through a pipe, make the count of plain writes vary from run to run). The
  // state is put back after the run.
  std::vector<size_t> StateWrites(const std::vector<std::string>& args) {
    const std::string log = Root() + "/writes.log";
    const Ran ran = Traced({"-e", "trace=fsync", "-y"}, args, log);
    EXPECT_EQ(ran.exit, 0) << ran.output;
    Fresh();
    std::vector<size_t> writes;
    std::istringstream in(ReadText(log));
    size_t number = 0;
    for (std::string line; std::getline(in, line);) {
      const size_t call = line.find("fsync(");
      if (call == std::string::npos) continue;
      ++number;
      if (line.find("<" + State()) != std::string::npos) writes.push_back(number);
    }
    return writes;
  }

  // The size the printer lists under a saved size's name ("127.0 x 177.8 mm"); empty when it lists no such
  // size.
  std::string SavedSize(const std::string& name) const {
    const std::map<std::string, std::string> saved = SavedSizes(State());
    const auto it = saved.find(name);
    return it != saved.end() ? it->second : std::string();
  }

  // The Quick Sets the Basics page lists.
  std::string QuickSets(const Ran& ran) const { return ControlLine(ran.output, kQuickSetsCombo); }

  static inline std::filesystem::path installed_;
  static inline bool installOk_ = false;
  static inline bool tracing_ = false;
};

constexpr char kAllSets[] = "choices [\" Default Print Settings\", \"Alpha\", \"Bravo\", \"Charlie\"]";

// One changed byte in the stored Quick Set pool costs the set it lies in: the first run keeps the damaged
// bytes beside the store, writes the sets that read back and says so once; the next runs list the other
// sets without a word, and a sheet's OK keeps them.
TEST_F(HostListDamageTest, AChangedByteInTheQuickSetPoolCostsOnlyItsSetAndIsToldOnce) {
  const Ran before = Host({"properties", "--cancel"});
  ASSERT_NE(QuickSets(before).find(kAllSets), std::string::npos) << before.output;
  // The byte before the name of the second set (its length) changed.
  const auto [chunk, damaged] = DamageBefore(Hive(), "QuicksetPool", "Bravo");
  ASSERT_FALSE(chunk.empty()) << "no chunk of the pool holds the second set's name";

  const Ran first = Host({"properties", "--cancel"});
  EXPECT_EQ(first.exit, 0) << first.output;
  const std::string told = "drvhost: the printer's Quick Sets did not read whole: 3 that read are kept, 1 that does not "
                           "read is lost; the stored bytes are kept as the printer's data QuicksetPool.damaged.1\n";
  EXPECT_EQ(Count(first.output, told), 1u) << first.output;
  EXPECT_NE(QuickSets(first).find("choices [\" Default Print Settings\", \"Alpha\", \"Charlie\"]"), std::string::npos)
      << QuickSets(first);
  // The damaged bytes are kept as they were.
  EXPECT_EQ(LineBytes(ValueLine(ReadText(Hive()), "QuicksetPool.damaged.1" + chunk.substr(chunk.find(':')))), damaged);

  // A document sheet's OK, then the next runs: the sets that read stay, and nothing more is told.
  const Ran ok = Host({"properties", "--set", "Finishing/Pages per Sheet=2"});
  EXPECT_EQ(ok.exit, 0) << ok.output;
  EXPECT_EQ(Count(ok.output, "drvhost: "), 0u) << ok.output;
  const Ran again = Host({"properties", "--cancel"});
  EXPECT_EQ(Count(again.output, "drvhost: "), 0u) << again.output;
  EXPECT_NE(QuickSets(again).find("choices [\" Default Print Settings\", \"Alpha\", \"Charlie\"]"), std::string::npos)
      << QuickSets(again);
  // Chosen, the set that was kept gives its pages per sheet.
  const Ran chosen = Host({"properties", "--cancel", "--set", "Basics/Print Task Quick Sets=Charlie"});
  EXPECT_NE(ControlLine(chosen.output, 3015).find("value \"6\""), std::string::npos) << chosen.output;
}

// A list's Save on a disk that is full at one of its writes (each write to the state folder in turn): a
// Quick Set, a custom size. The run either saved the entry, or showed the user that it could not be saved
// and why (never that there are too many custom sizes).
TEST_F(HostListDamageTest, ASaveOnAFullDiskIsToldWithItsCause) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const struct {
    const char* name;
    std::vector<std::string> save;
    std::vector<std::string> lists;  // the run that lists the entries
    bool inQuickSets;                // the entries are those of the Quick Sets box (else the whole listing)
    const char* entry;               // the saved entry, as the listing names it
    const char* box;                 // the message box that tells the Save failed
  } cases[] = {
      {"Quick Set",
       {"properties", "--cancel", "--set", "Basics/Print Task Quick Sets=Delta", "--click", "Basics/Save"},
       {"properties", "--cancel"},
       true,
       "\"Delta\"",
       "The Quick Sets could not be saved."},
      {"custom size",
       {"properties", "--cancel", "--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=Wide", "--set",
        "Custom Paper Size/Width=5", "--set", "Custom Paper Size/Height=7", "--click", "Custom Paper Size/Save",
        "--click", "Custom Paper Size/Close"},
       {"caps", "papernames"},
       false,
       "\"Wide\"",
       "The custom paper size could not be saved."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const std::vector<size_t> writes = StateWrites(c.save);
    ASSERT_FALSE(writes.empty()) << "the Save writes nothing to the state folder";
    size_t told = 0;
    for (const size_t write : writes) {
      SCOPED_TRACE("the disk is full at write " + std::to_string(write));
      Fresh();
      const Ran ran =
          Traced({"-e", "trace=fsync", "-e", "inject=fsync:error=ENOSPC:when=" + std::to_string(write)}, c.save);
      EXPECT_EQ(ran.output.find("too many custom papers"), std::string::npos) << ran.output;
      const Ran listed = Host(c.lists);
      const bool saved = (c.inQuickSets ? QuickSets(listed) : listed.output).find(c.entry) != std::string::npos;
      const bool box = ran.output.find(c.box) != std::string::npos;
      EXPECT_TRUE(saved || box) << ran.output;
      if (box) {
        ++told;
        EXPECT_NE(ran.output.find("The disk is full. (error 112)"), std::string::npos) << ran.output;
      }
    }
    EXPECT_GT(told, 0u) << "no write of the Save failed it";
  }
}

// A saved size renamed on a disk that is full at one of the rename's writes (each write to the state
// folder in turn): the size is kept, under its old name or its new one, never lost; where it keeps its
// old name, the user is told why.
TEST_F(HostListDamageTest, ASavedSizeRenamedOnAFullDiskIsKept) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const auto steps = [](std::vector<std::string> dialog) {
    dialog.insert(dialog.begin(), {"properties", "--cancel", "--click", "Paper/Custom..."});
    dialog.insert(dialog.end(), {"--click", "Custom Paper Size/Close"});
    return dialog;
  };
  ASSERT_EQ(Host(steps({"--set", "Custom Paper Size/Name=Keep", "--set", "Custom Paper Size/Width=5", "--set",
                        "Custom Paper Size/Height=7", "--click", "Custom Paper Size/Save"}))
                .exit,
            0);
  const std::string size = "127.0 x 177.8 mm";
  ASSERT_EQ(SavedSize("Keep"), size);
  const std::string base = Root() + "/keep";
  std::filesystem::copy(State(), base, std::filesystem::copy_options::recursive);
  const auto restore = [&] {
    std::filesystem::remove_all(State());
    std::filesystem::copy(base, State(), std::filesystem::copy_options::recursive);
  };
  const std::vector<std::string> rename = steps(
      {"--set", "Custom Paper Size/2050=Keep", "--set", "Custom Paper Size/2050=Kept", "--click", "Custom Paper Size/2051"});
  ASSERT_EQ(Host(rename).exit, 0);
  ASSERT_EQ(SavedSize("Kept"), size) << "the rename goes through on a disk with room";
  ASSERT_EQ(SavedSize("Keep"), "");
  restore();
  const std::vector<size_t> writes = StateWrites(rename);
  ASSERT_FALSE(writes.empty());
  size_t told = 0;
  for (const size_t write : writes) {
    SCOPED_TRACE("the disk is full at write " + std::to_string(write));
    restore();
    const Ran ran = Traced({"-e", "trace=fsync", "-e", "inject=fsync:error=ENOSPC:when=" + std::to_string(write)},
                           rename);
    const bool renamed = SavedSize("Kept") == size;
    const bool kept = SavedSize("Keep") == size;
    EXPECT_TRUE(renamed || kept) << "the size is lost: " << ran.output;
    if (kept) {
      ++told;
      const bool notSaved = ran.output.find("The custom paper size could not be saved.") != std::string::npos;
      const bool notDeleted = ran.output.find("The custom paper size could not be deleted.") != std::string::npos;
      EXPECT_TRUE(notSaved != notDeleted) << ran.output;
      EXPECT_NE(ran.output.find("The disk is full. (error 112)"), std::string::npos) << ran.output;
    }
  }
  EXPECT_GT(told, 0u) << "no write of the rename failed it";
}

// A stored Quick Set pool that lost a chunk (its line in the hive) keeps the sets that still read: the
// first run keeps the bytes that read beside the store, writes the sets back and says so once, with the
// sets lost; a Quick Set Save in that run is stored, and the next runs say nothing. Before, the pool could
// not be read in any run, and every Save was refused (error 1012).
TEST_F(HostListDamageTest, AQuickSetPoolThatLostAChunkKeepsWhatReadsAndTakesSavesAtOnce) {
  RemoveValueLine(Hive(), "QuicksetPool:1");
  const Ran save = Host({"properties", "--set", "Basics/Print Task Quick Sets=Delta", "--click", "Basics/Save"});
  EXPECT_EQ(save.exit, 0) << save.output;
  const std::string told = "drvhost: the printer's Quick Sets did not read whole (1 chunk of them missing or damaged): ";
  EXPECT_EQ(Count(save.output, told), 1u) << save.output;
  EXPECT_EQ(Count(save.output, " is lost; the stored bytes are kept as the printer's data QuicksetPool.damaged.1\n") +
                Count(save.output, " are lost; the stored bytes are kept as the printer's data QuicksetPool.damaged.1\n"),
            1u)
      << save.output;
  EXPECT_FALSE(ValueLine(ReadText(Hive()), "QuicksetPool.damaged.1:0").empty());
  const Ran again = Host({"properties", "--cancel"});
  EXPECT_EQ(Count(again.output, "drvhost: "), 0u) << again.output;
  EXPECT_NE(QuickSets(again).find("\"Delta\"]"), std::string::npos) << QuickSets(again);
}

// The user's own Quick Set pool (kept in the user's registry) with a changed byte costs only the set it
// lies in, as the printer's does: the first run keeps its bytes beside it, writes back the sets that read
// and says so once; the next run says nothing.
TEST_F(HostListDamageTest, AChangedByteInTheUsersQuickSetPoolIsKeptAsideAndToldOnce) {
  const std::string hive = ReadText(Hive());
  std::string uuid;
  for (const uint8_t byte : LineBytes(ValueLine(hive, "PrinterUUID"))) {
    if (byte != 0) uuid += static_cast<char>(byte);
  }
  ASSERT_FALSE(uuid.empty());
  const std::string userHive = State() + "/registry/HKCU.hive";
  ASSERT_FALSE(std::filesystem::exists(userHive));
  std::ofstream(userHive, std::ios::binary) << "WINPLAT REGISTRY HIVE 1\n\n[Software\\Varnell\\QXMonolithicPrinters\\"
                                            << uuid << "\\QuicksetPoolData]\n"
                                            << StoreLines(hive, "QuicksetPool");
  const auto [chunk, damaged] = DamageBefore(userHive, "QuicksetPool", "Bravo");
  ASSERT_FALSE(chunk.empty());
  const Ran first = Host({"caps", "duplex"});
  EXPECT_EQ(Count(first.output, "drvhost: the user's Quick Sets did not read whole: 3 that read are kept, 1 that does "
                                "not read is lost; the stored bytes are kept as the user's registry value "
                                "QuicksetPool.damaged.1\n"),
            1u)
      << first.output;
  EXPECT_EQ(LineBytes(ValueLine(ReadText(userHive), "QuicksetPool.damaged.1" + chunk.substr(chunk.find(':')))), damaged);
  const Ran next = Host({"caps", "duplex"});
  EXPECT_EQ(Count(next.output, "drvhost: "), 0u) << next.output;
}

// The watermark list that lost a chunk (its line in the hive) is mended in the first run, which keeps the
// bytes that read beside it and says so once; the runs after it say nothing, print with the list, and a
// watermark made in the document sheet is stored. Before, every run told the list could not be read, and
// the sheet's OK failed (error 1012).
TEST_F(HostListDamageTest, AWatermarkListThatLostAChunkIsMendedOnceAndTakesChangesAtOnce) {
  RemoveValueLine(Hive(), "366:3");
  const std::string told = "drvhost: the printer's watermark list did not read (1 chunk of it missing or damaged); it "
                           "was made anew with the built-in watermarks";
  const Ran first = Host({"caps", "duplex"});
  EXPECT_EQ(first.exit, 0) << first.output;
  EXPECT_EQ(Count(first.output, told), 1u) << first.output;
  EXPECT_EQ(Count(first.output, "the stored bytes are kept as the printer's data 366.damaged.1\n"), 1u) << first.output;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"properties", "--device", "--cancel"},
           {"--watermark", "draft", "--verbose", "--pages", "1", "-o", Root() + "/job.pxl"}}) {
    const Ran ran = Host(args);
    EXPECT_EQ(ran.exit, 0) << ran.output;
    EXPECT_EQ(Count(ran.output, "drvhost: "), 0u) << ran.output;
    if (args[0] == "--watermark") {
      EXPECT_NE(ran.output.find("\"Draft\""), std::string::npos) << ran.output;
    }
  }
  const Ran made = Host({"properties", "--click", "Effects/Edit...", "--click", "Watermark Details/New", "--set",
                         "Watermark Details/Watermark Message=Entwurf", "--click", "Watermark Details/OK"});
  EXPECT_EQ(made.exit, 0) << made.output;
  EXPECT_EQ(Count(made.output, "drvhost: "), 0u) << made.output;
}

// A damaged watermark list whose mend cannot be written (every write fails as on a full disk): the damaged
// bytes are kept beside the store and the list made anew written in one transaction, so neither is; the
// message says that nothing was kept nor written over the bytes, with the cause, never that the list was
// made anew or its bytes kept, and the store stays as it was.
TEST_F(HostListDamageTest, AWatermarkListMendThatCannotBeWrittenSaysSo) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  ASSERT_FALSE(DamageBefore(Hive(), "366", "Confidential").first.empty());
  const std::string stored = StoreLines(ReadText(Hive()), "366");
  const std::string renames = "rename,renameat,renameat2";
  const Ran ran = Traced({"-e", "trace=" + renames, "-e", "inject=" + renames + ":error=ENOSPC"}, {"caps", "duplex"});
  EXPECT_NE(ran.output.find("drvhost: the printer's watermark list did not read\n"), std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find("its damaged bytes could not be kept aside, and nothing was written over them: the disk of "
                            "the state folder is full (error 112)"),
            std::string::npos)
      << ran.output;
  EXPECT_EQ(ran.output.find("made anew with"), std::string::npos) << ran.output;
  EXPECT_EQ(ran.output.find("are kept as the printer's data"), std::string::npos) << ran.output;
  EXPECT_EQ(StoreLines(ReadText(Hive()), "366"), stored);
}

// A user's watermark that reads whole from a damaged list but holds a field no watermark can have (a size
// far beyond the printer's range) is left out with the damage; the built-in watermarks are made anew.
TEST_F(HostListDamageTest, ASalvagedWatermarkWithAFieldOutOfRangeIsLeftOut) {
  const Ran made = Host({"properties", "--click", "Effects/Edit...", "--click", "Watermark Details/New", "--set",
                         "Watermark Details/Watermark Message=Entwurf", "--click", "Watermark Details/OK"});
  ASSERT_EQ(made.exit, 0) << made.output;
  // The record's size (attribute 390) after its name: its value follows the id, the object's number and
  // three words. The store's chunks are read as one run of bytes and written back in their lengths.
  std::string hive = ReadText(Hive());
  std::vector<std::string> lines;
  std::vector<uint8_t> bytes;
  for (int chunk = 0;; ++chunk) {
    const std::string line = ValueLine(hive, "366:" + std::to_string(chunk));
    if (line.empty()) break;
    lines.push_back(line);
    const std::vector<uint8_t> part = LineBytes(line);
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  const std::string text = "Entwurf";
  const std::vector<uint8_t> sizeId = {0x86, 0x01, 0x00, 0x00};
  const auto name = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
  const auto size = std::search(name, bytes.end(), sizeId.begin(), sizeId.end());
  ASSERT_TRUE(name != bytes.end()) << "no user's watermark";
  ASSERT_GE(std::distance(size, bytes.end()), 22) << "no size after the user's watermark's name";
  size[20] = 0xFF;
  size[21] = 0x7F;
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t length = LineBytes(line).size();
    const std::vector<uint8_t> part(bytes.begin() + static_cast<ptrdiff_t>(at),
                                    bytes.begin() + static_cast<ptrdiff_t>(at + length));
    hive.replace(hive.find(line), line.size(), WithBytes(line, part));
    at += length;
  }
  std::ofstream(Hive(), std::ios::binary | std::ios::trunc) << WrittenBeforeChecks(hive);
  ASSERT_FALSE(DamageBefore(Hive(), "366", "Confidential").first.empty());
  const Ran caps = Host({"caps", "duplex"});
  EXPECT_NE(caps.output.find("drvhost: the printer's watermark list did not read; it was made anew with the built-in "
                             "watermarks; the stored bytes are kept as the printer's data 366.damaged.1\n"),
            std::string::npos)
      << caps.output;
  const Ran listing = Host({"properties", "--cancel"});
  EXPECT_NE(listing.output.find("\" (none)\", \"Confidential\", \"Draft\", \"SAMPLE\"]"), std::string::npos)
      << listing.output;
}

// Installed options that do not read, on a state that cannot be written: the mend says why its write-back
// failed (the read-only disk), not the error a size query left after it.
TEST_F(HostListDamageTest, AMendThatCannotWriteBackNamesItsOwnCause) {
  std::string hive = ReadText(Hive());
  const std::string line = ValueLine(hive, "365:0");
  ASSERT_FALSE(line.empty());
  std::vector<uint8_t> bytes = LineBytes(line);
  bytes[0] ^= 0x04;
  hive.replace(hive.find(line), line.size(), WithBytes(line, bytes));
  std::ofstream(Hive(), std::ios::binary | std::ios::trunc) << WrittenBeforeChecks(hive);
  const std::optional<Ran> ran =
      InPrivateMounts(std::string(kReadOnlyFolder) + "shift\n\"$@\"; echo \"exit $?\"\n",
                      {State(), DRVHOST_FILE, "--state", State(), "caps", "duplex"});
  if (!ran) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
  // The options' bytes are kept before anything is written over them: they cannot be, and nothing is.
  EXPECT_NE(ran->output.find("drvhost: its damaged bytes could not be kept aside, and nothing was written over them: "
                             "the state folder is read-only (error 19)\n"),
            std::string::npos)
      << ran->output;
  EXPECT_EQ(ran->output.find("(error 122)"), std::string::npos) << ran->output;
}

// A device sheet's OK of which one hive write fails as on a full disk (each write in turn, the writes
// before and after it made): the run never says "OK", it says that the settings were not saved and why,
// and the next run finds the installed options as they were before the sheet, with nothing left to mend:
// the OK's writes (the settings, the record of the change, the default DEVMODE) are one.
TEST_F(HostListDamageTest, ADeviceSheetsOkWithOneFailedWriteSaysTheTrueState) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::vector<std::string> ok = {"properties", "--device", "--set", "Configure/Duplexing Unit=0"};
  const std::string renames = "rename,renameat,renameat2";
  const std::string log = Root() + "/renames.log";
  // The state as a device sheet opened once leaves it: the run then writes only what its OK writes.
  Fresh();
  const std::string before = PagePart(Host({"properties", "--device", "--cancel"}).output, "Configure");
  const std::string opened = Root() + "/opened";
  std::filesystem::copy(State(), opened, std::filesystem::copy_options::recursive);
  const auto prepare = [&] {
    std::filesystem::remove_all(State());
    std::filesystem::copy(opened, State(), std::filesystem::copy_options::recursive);
  };
  ASSERT_EQ(Traced({"-e", "trace=" + renames}, ok, log).exit, 0);
  const std::string after = PagePart(Host({"properties", "--device", "--cancel"}).output, "Configure");
  ASSERT_NE(before, after) << "the OK changes the installed options";
  size_t writes = 0;
  {
    std::istringstream in(ReadText(log));
    for (std::string line; std::getline(in, line);) writes += line.find("rename") != std::string::npos ? 1 : 0;
  }
  ASSERT_GT(writes, 0u);
  for (size_t write = writes; write > 0; --write) {
    SCOPED_TRACE("hive write " + std::to_string(write) + " of " + std::to_string(writes) + " fails");
    prepare();
    const Ran ran = Traced({"-e", "trace=" + renames, "-e",
                            "inject=" + renames + ":error=ENOSPC:when=" + std::to_string(write)},
                           ok);
    EXPECT_NE(ran.exit, 0) << ran.output;
    EXPECT_EQ(ran.output.find("device sheet: OK"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("drvhost: the device sheet's OK did not take effect: The printer settings could not be "
                              "saved. "),
              std::string::npos)
        << ran.output;
    EXPECT_NE(ran.output.find("The disk is full. (error 112)"), std::string::npos) << ran.output;
    const Ran next = Host({"properties", "--device", "--cancel"});
    EXPECT_EQ(Count(next.output, "drvhost: "), 0u) << "left to mend: " << next.output;
    EXPECT_EQ(PagePart(next.output, "Configure"), before) << ran.output;
  }
}

// A saved size whose stored record holds a width of 0, a negative or a huge one costs only itself: a
// DEVMODE on it prints as one on a record cut short does, and the other saved size stays.
TEST_F(HostListDamageTest, ASavedSizeWithADamagedWidthCostsOnlyItself) {
  const auto save = [](const std::string& name, const std::string& width, const std::string& height) {
    return std::vector<std::string>{"--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=" + name,
                                    "--set", "Custom Paper Size/Width=" + width, "--set",
                                    "Custom Paper Size/Height=" + height, "--click", "Custom Paper Size/Save",
                                    "--click", "Custom Paper Size/Close"};
  };
  std::vector<std::string> steps = {"properties", "--cancel"};
  for (const auto& size : {save("Short", "4", "6"), save("Tall", "5", "7")}) steps.insert(steps.end(), size.begin(), size.end());
  ASSERT_EQ(Host(steps).exit, 0);
  const std::string dm = Root() + "/tall.dm";
  const Ran made = Host({"properties", "--set", "Paper/Size is=Tall", "--out", dm});
  ASSERT_EQ(made.exit, 0) << made.output;
  const std::string base = Root() + "/sizes";
  std::filesystem::copy(State(), base, std::filesystem::copy_options::recursive);
  const struct {
    const char* what;
    std::vector<uint8_t> (*damage)(std::vector<uint8_t>);
  } cases[] = {
      {"a record cut short", [](std::vector<uint8_t> b) { return std::vector<uint8_t>(b.begin(), b.begin() + 20); }},
      {"a width of 0", [](std::vector<uint8_t> b) { b[0] = b[1] = b[2] = b[3] = 0; return b; }},
      {"a negative width", [](std::vector<uint8_t> b) { b[3] = 0xFF; return b; }},
      {"a huge width", [](std::vector<uint8_t> b) { b[0] = b[1] = b[2] = 0xFF; b[3] = 0x7F; return b; }},
  };
  // The first sheet's BeginPage (its size) of the job on a record cut short.
  std::string cutSheet;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(State());
    std::filesystem::copy(base, State(), std::filesystem::copy_options::recursive);
    std::string hive = ReadText(Hive());
    const std::string line = ValueLine(hive, "Tall");
    ASSERT_EQ(LineBytes(line).size(), 28u) << line;
    hive.replace(hive.find(line), line.size(), WithBytes(line, c.damage(LineBytes(line))));
    std::ofstream(Hive(), std::ios::binary | std::ios::trunc) << WrittenBeforeChecks(hive);
    const std::string job = Root() + "/job.pxl";
    std::filesystem::remove(job);
    const Ran printed = Host({"--devmode", dm, "--pages", "1", "-o", job});
    EXPECT_EQ(printed.exit, 0) << printed.output;
    const std::vector<Sheet> sheets = Sheets(Tokens(ReadBytes(job)));
    ASSERT_FALSE(sheets.empty()) << printed.output;
    if (cutSheet.empty()) cutSheet = sheets[0].begin;
    EXPECT_EQ(sheets[0].begin, cutSheet) << "the sheet differs from the one on a record cut short";
    const std::string names = Host({"caps", "papernames"}).output;
    EXPECT_NE(names.find("\"Short\" (a size the user saved)"), std::string::npos) << names;
    EXPECT_EQ(names.find("\"Tall\""), std::string::npos) << names;
  }
}

// The watermark list damaged in a record of the built-in watermarks: the first command (caps) tells once
// that the list was made anew with the built-in watermarks and that the user's own watermark, which still
// reads, is kept, and keeps the damaged bytes; the sheets then say nothing and the user's watermark prints.
TEST_F(HostListDamageTest, ADamagedWatermarkListKeepsTheUsersWatermarksThatStillRead) {
  const Ran made = Host({"properties", "--click", "Effects/Edit...", "--click", "Watermark Details/New", "--set",
                         "Watermark Details/Watermark Message=Entwurf", "--click", "Watermark Details/OK"});
  ASSERT_EQ(made.exit, 0) << made.output;
  ASSERT_FALSE(DamageBefore(Hive(), "366", "Confidential").first.empty()) << "no chunk holds the built-in record";

  const Ran caps = Host({"caps", "duplex"});
  EXPECT_EQ(caps.exit, 0) << caps.output;
  EXPECT_EQ(Count(caps.output, "drvhost: the printer's watermark list did not read; it was made anew with the built-in "
                               "watermarks, and the user's 1 watermark that still reads is kept; the stored bytes are "
                               "kept as the printer's data 366.damaged.1\n"),
            1u)
      << caps.output;
  EXPECT_FALSE(LineBytes(ValueLine(ReadText(Hive()), "366.damaged.1:0")).empty());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"properties", "--device", "--cancel"}, {"properties", "--cancel"}, {"caps", "duplex"}}) {
    const Ran ran = Host(args);
    EXPECT_EQ(Count(ran.output, "drvhost: "), 0u) << args[0] << ": " << ran.output;
  }
  const Ran job = Host({"--watermark", "entwurf", "--verbose", "--pages", "1", "-o", Root() + "/job.pxl"});
  EXPECT_EQ(job.exit, 0) << job.output;
  EXPECT_NE(job.output.find("page 1: ExtTextOutW "), std::string::npos) << job.output;
  EXPECT_NE(job.output.find("\"Entwurf\""), std::string::npos) << job.output;
  const Ran listing = Host({"properties", "--cancel"});
  EXPECT_NE(listing.output.find("\" (none)\", \"Confidential\", \"Draft\", \"Entwurf\", \"SAMPLE\"]"), std::string::npos)
      << listing.output;
}

// The count line of the Quick Set pool and of the watermark list damaged by one bit: the registry drops
// the line ("dword" made "eword"), or reads a count beyond the largest store (its first digit made 8).
// The chunks are a damaged store, not one never made: the first run keeps their bytes beside the store,
// writes back the sets and the user's watermark they hold and says so once; a document sheet's OK keeps
// them, and every set and the user's watermark are still listed. Before, the pool and the list read as
// never made, nothing was said, and the OK wrote fresh stores over their chunks.
TEST_F(HostListDamageTest, ADamagedCountLineOfAListIsSalvagedAndNeverWrittenOverUnsaid) {
  const struct {
    const char* name;
    size_t at;  // the character of the count line flipped
    char mask;
  } cases[] = {{"the line dropped", 1, 0x01}, {"a count beyond the largest store", 0, 0x08}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const Ran made = Host({"properties", "--click", "Effects/Edit...", "--click", "Watermark Details/New", "--set",
                           "Watermark Details/Watermark Message=Entwurf", "--click", "Watermark Details/OK"});
    ASSERT_EQ(made.exit, 0) << made.output;
    const std::string before = ReadText(Hive());
    for (const std::string store : {"QuicksetPool", "366"}) {
      const std::string line = ValueLine(before, store);
      // The first digit of the count (after "dword:"), or a letter of its name's type.
      FlipInCountLine(Hive(), store, c.at == 0 ? line.find(':') + 1 : line.find("dword") + c.at - 1, c.mask);
    }
    const Ran ok = Host({"properties", "--set", "Finishing/Pages per Sheet=2"});
    EXPECT_EQ(ok.exit, 0) << ok.output;
    EXPECT_EQ(Count(ok.output, "drvhost: the printer's Quick Sets did not read whole (their count was damaged): 4 that "
                               "read are kept; the stored bytes are kept as the printer's data "
                               "QuicksetPool.damaged.1\n"),
              1u)
        << ok.output;
    EXPECT_EQ(Count(ok.output, "drvhost: the printer's watermark list did not read (its count was damaged); it was "
                               "made anew with the built-in watermarks, and the user's 1 watermark that still reads "
                               "is kept; the stored bytes are kept as the printer's data 366.damaged.1\n"),
              1u)
        << ok.output;
    const std::string after = ReadText(Hive());
    for (const std::string store : {"QuicksetPool", "366"}) {
      EXPECT_EQ(StoreBytes(after, store + ".damaged.1"), StoreBytes(before, store)) << store;
    }
    const Ran listed = Host({"properties", "--cancel"});
    EXPECT_EQ(Count(listed.output, "drvhost: "), 0u) << listed.output;
    EXPECT_NE(QuickSets(listed).find(kAllSets), std::string::npos) << QuickSets(listed);
    EXPECT_NE(listed.output.find("\" (none)\", \"Confidential\", \"Draft\", \"Entwurf\", \"SAMPLE\"]"),
              std::string::npos)
        << listed.output;
  }
}

// A list store damaged a second time keeps its bytes beside it under the next free name: the copy of the
// first damage stays as it was, also when the copy's own count line was lost since (its chunks are a copy
// that is there).
TEST_F(HostListDamageTest, AListDamagedASecondTimeKeepsTheFirstCopy) {
  const struct {
    const char* name;
    const char* store;
    const char* first;   // the text the first damage lies before
    const char* second;  // and the second
    bool copyUncounted;  // the first copy's count line is taken out before the second damage
  } cases[] = {
      {"Quick Sets", "QuicksetPool", "Bravo", "Charlie", false},
      {"Quick Sets, the first copy's count lost", "QuicksetPool", "Bravo", "Charlie", true},
      {"watermark list", "366", "Confidential", "SAMPLE", false},
      {"watermark list, the first copy's count lost", "366", "Confidential", "SAMPLE", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const std::string store = c.store;
    ASSERT_FALSE(DamageBefore(Hive(), store, c.first).first.empty());
    ASSERT_EQ(Host({"caps", "duplex"}).exit, 0);
    const std::vector<uint8_t> firstCopy = StoreBytes(ReadText(Hive()), store + ".damaged.1");
    ASSERT_FALSE(firstCopy.empty()) << "the first damage was not kept aside";
    if (c.copyUncounted) RemoveValueLine(Hive(), store + ".damaged.1");
    ASSERT_FALSE(DamageBefore(Hive(), store, c.second).first.empty());
    const std::vector<uint8_t> secondDamage = StoreBytes(ReadText(Hive()), store);
    const Ran second = Host({"caps", "duplex"});
    EXPECT_EQ(second.exit, 0) << second.output;
    EXPECT_NE(second.output.find("the stored bytes are kept as the printer's data " + store + ".damaged.2\n"),
              std::string::npos)
        << second.output;
    const std::string hive = ReadText(Hive());
    EXPECT_EQ(StoreBytes(hive, store + ".damaged.1"), firstCopy);
    EXPECT_EQ(StoreBytes(hive, store + ".damaged.2"), secondDamage);
  }
}

// A damaged list's mend killed at each rename of the run that mends it (each write of the state is one):
// the copy of the damaged bytes and the list written back are one change, so the next run finds the store
// as it was (and mends it) or mended with its copy, and one copy is kept in the end, never a second of the
// same bytes beside a store that stayed damaged.
TEST_F(HostListDamageTest, AMendKilledAtAnyRenameKeepsOneCopy) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::string renames = "rename,renameat,renameat2";
  const struct {
    const char* name;
    const char* store;
    const char* text;  // the damage lies before it
  } cases[] = {{"Quick Sets", "QuicksetPool", "Bravo"}, {"watermark list", "366", "Confidential"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const std::string store = c.store;
    ASSERT_FALSE(DamageBefore(Hive(), store, c.text).first.empty());
    const std::string damagedHive = ReadText(Hive());
    const std::vector<uint8_t> damaged = StoreBytes(damagedHive, store);
    const std::string log = Root() + "/renames.log";
    ASSERT_EQ(Traced({"-e", "trace=" + renames}, {"caps", "duplex"}, log).exit, 0);
    size_t writes = 0;
    {
      std::istringstream in(ReadText(log));
      for (std::string line; std::getline(in, line);) writes += line.find("rename") != std::string::npos ? 1 : 0;
    }
    ASSERT_GT(writes, 0u);
    for (size_t write = 1; write <= writes; ++write) {
      SCOPED_TRACE("killed at rename " + std::to_string(write) + " of " + std::to_string(writes));
      Fresh();
      std::ofstream(Hive(), std::ios::binary | std::ios::trunc) << damagedHive;
      Traced({"-e", "trace=" + renames, "-e", "inject=" + renames + ":signal=KILL:when=" + std::to_string(write)},
             {"caps", "duplex"});
      const Ran next = Host({"caps", "duplex"});
      EXPECT_EQ(next.exit, 0) << next.output;
      const std::string hive = ReadText(Hive());
      EXPECT_EQ(StoreBytes(hive, store + ".damaged.1"), damaged);
      EXPECT_TRUE(StoreBytes(hive, store + ".damaged.2").empty()) << "the damaged bytes were kept twice";
      EXPECT_EQ(Count(Host({"caps", "duplex"}).output, "drvhost: "), 0u) << "left to mend";
    }
  }
}

}  // namespace
}  // namespace drvhost
