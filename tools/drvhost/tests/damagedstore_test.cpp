// A damaged piece of an installed printer's own data, as a user meets it on a state folder: the host runs
// as a process of its own on a copy of an installed state whose machine hive the test damaged (a changed
// byte of the default DEVMODE, a line that does not parse, a changed or dropped line of the installed
// options). What does not read is made anew, written back and told once; everything else stays as the
// user left it, and every command answers for the same printer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hivelines.h"
#include "hoststate.h"
#include "sheetlisting.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

constexpr char kDevModeRemade[] =
    "the printer's default settings (its DEVMODE) did not read and were made anew from the model and the "
    "installed options";

// A damage of the machine hive's text: the line of one value changed or dropped.
struct Damage {
  const char* name;
  const char* value;                    // the value whose line is damaged
  std::string (*change)(std::string);   // the line, damaged; empty drops it
  const char* how = "";                 // how the message says the store was damaged where it says so
};

// The line with one byte of its value changed: `bit` flipped in byte `index`. Written without the line's
// check (WithBytes) into a hive as the version before the checks wrote it (WrittenBeforeChecks), so that
// the registry reads the bytes and the store is what finds them changed.
std::string FlipByte(std::string line, size_t index, int bit) {
  std::vector<uint8_t> bytes = LineBytes(line);
  if (index >= bytes.size()) return line;
  bytes[index] = static_cast<uint8_t>(bytes[index] ^ (1u << bit));
  return WithBytes(line, bytes);
}

class DamagedStoreTest : public drvtest::PlatformFixture {
 protected:
  // One installed printer for the suite, whose user took the duplex unit out and set the memory; each
  // test works on copies of its state folder.
  static void SetUpTestSuite() {
    installed_.Make("damagedstore", "", {},
                    {{"properties", "--device", "--set", "Configure/Duplexing Unit=off", "--set",
                      "Configure/Total Memory=224"}});
  }
  static void TearDownTestSuite() { installed_.Remove(); }

  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    ASSERT_TRUE(installed_.Ok()) << installed_.Failure();
  }

  std::string Path(const std::string& name) const { return Root() + "/" + name; }

  // A copy of the installed state in a folder of that name, its machine hive damaged as `damage` says.
  std::string Damaged(const Damage& damage, const std::string& folder) {
    const std::string state = Path(folder);
    installed_.CopyTo(state);
    const std::string hive = state + "/registry/HKLM.hive";
    std::string text = ReadText(hive);
    const size_t line = text.find("\n\"" + std::string(damage.value) + "\"=");
    EXPECT_NE(line, std::string::npos) << damage.value;
    if (line == std::string::npos) return state;
    const size_t end = text.find('\n', line + 1);
    const std::string changed = damage.change(text.substr(line + 1, end - line - 1));
    EXPECT_NE(changed, text.substr(line + 1, end - line - 1)) << "the damage changes the line";
    text.replace(line + 1, end - line - (changed.empty() ? 0 : 1), changed);
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << WrittenBeforeChecks(text);
    return state;
  }

  static Ran Host(const std::string& state, std::vector<std::string> args) { return RunHostOn(state, std::move(args)); }
  // The installed options as the device sheet shows them (closed with Cancel).
  static std::string ShownOptions(const std::string& state) {
    return PagePart(Host(state, {"properties", "--device", "--cancel"}).output, "Configure");
  }
  // What caps answers for the installed options.
  static std::string AnsweredOptions(const std::string& state) {
    return Host(state, {"caps", "duplex", "bins", "binnames"}).output;
  }

  static inline InstalledState installed_;
};

// One changed byte in the settings of the stored default DEVMODE: the first run prints all the same, with
// the DEVMODE made anew from the model and the installed options and the user told; the next runs print
// without a word, and the installed options and the watermark list stay the user's.
TEST_F(DamagedStoreTest, AChangedByteOfTheDefaultDevModeIsMadeAnewTellingTheUserOnce) {
  const std::string shown = ShownOptions(installed_.Folder());
  const std::string answered = AnsweredOptions(installed_.Folder());
  ASSERT_NE(shown.find("Duplexing Unit"), std::string::npos) << shown;
  const Damage damages[] = {
      {"byte 300", "Default DevMode", [](std::string line) { return FlipByte(line, 300, 0); }},
      {"byte 400", "Default DevMode", [](std::string line) { return FlipByte(line, 400, 3); }},
      {"byte 527", "Default DevMode", [](std::string line) { return FlipByte(line, 527, 5); }},
      {"byte 600", "Default DevMode", [](std::string line) { return FlipByte(line, 600, 1); }},
      {"byte 700", "Default DevMode", [](std::string line) { return FlipByte(line, 700, 6); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    const std::string state = Damaged(damage, damage.name);
    const std::vector<std::string> job = {"--watermark", "Draft", "-o", Path("job.pxl")};
    const Ran first = Host(state, job);
    EXPECT_EQ(first.exit, 0) << first.output;
    EXPECT_EQ(Count(first.output, kDevModeRemade), 1u) << first.output;
    EXPECT_EQ(Count(first.output, "drvhost: "), 1u) << "nothing else is told: " << first.output;
    const Ran again = Host(state, job);
    EXPECT_EQ(again.exit, 0) << again.output;
    EXPECT_EQ(Count(again.output, "drvhost: "), 0u) << "told once: " << again.output;
    EXPECT_EQ(ShownOptions(state), shown);
    EXPECT_EQ(AnsweredOptions(state), answered);
  }
}

// A line of the default DEVMODE that does not parse costs that line only: the DEVMODE is made anew, and a
// device sheet closed with Cancel and a --watermark job leave the installed options and the watermark
// list as they were.
TEST_F(DamagedStoreTest, AnUnreadableDefaultDevModeLineCostsOnlyTheDevMode) {
  const std::string shown = ShownOptions(installed_.Folder());
  const std::string answered = AnsweredOptions(installed_.Folder());
  const Damage damage = {"zz", "Default DevMode", [](std::string line) {
                           line.replace(line.find("):") + 2, 2, "zz");
                           return line;
                         }};
  const std::string state = Damaged(damage, "zz");
  const Ran cancelled = Host(state, {"properties", "--device", "--cancel"});
  EXPECT_EQ(cancelled.exit, 0) << cancelled.output;
  EXPECT_EQ(Count(cancelled.output, kDevModeRemade), 1u) << cancelled.output;
  // The registry keeps the value by its name, as damaged.
  EXPECT_EQ(Count(cancelled.output, "1 value whose data could not be read reads as damaged until written again"), 1u)
      << cancelled.output;
  EXPECT_EQ(PagePart(cancelled.output, "Configure"), shown);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const Ran job = Host(state, {"--watermark", "Draft", "--verbose", "--pages", "1", "-o", Path("job.pxl")});
    EXPECT_EQ(job.exit, 0) << job.output;
    EXPECT_NE(job.output.find("ExtTextOutW "), std::string::npos) << "the watermark is drawn: " << job.output;
    EXPECT_EQ(Count(job.output, "drvhost: "), 0u) << job.output;
  }
  EXPECT_EQ(ShownOptions(state), shown);
  EXPECT_EQ(AnsweredOptions(state), answered);
}

// Installed options that do not read whole (a changed byte, a dropped line) are reset to what install
// sets up, written back and told once; caps, check, the device sheet and jobs then all answer that one set.
TEST_F(DamagedStoreTest, InstalledOptionsThatDoNotReadAreResetToOneSetAndToldOnce) {
  // What a printer installed afresh answers.
  const std::string fresh = Path("fresh");
  ASSERT_EQ(Host(fresh, {"install"}).exit, 0);
  const std::string freshShown = ShownOptions(fresh);
  const std::string freshAnswered = AnsweredOptions(fresh);
  ASSERT_NE(freshShown, ShownOptions(installed_.Folder())) << "the user's options differ from install's";
  // A DEVMODE of the tray 2, which the reset options have.
  const std::string tray2 = Path("tray2.dm");
  ASSERT_EQ(Host(fresh, {"devmode", "--source", "tray2", "--out", tray2}).exit, 0);
  const Damage damages[] = {
      {"the first byte", "365:0", [](std::string line) { return FlipByte(line, 0, 2); }},
      {"a byte inside", "365:0", [](std::string line) { return FlipByte(line, 100, 1); }},
      // Bytes that still decode, to other options: only a store that writes the same bytes again is taken.
      {"a byte that still decodes", "365:0", [](std::string line) { return FlipByte(line, 6, 0); }},
      {"a dropped line", "365:1", [](std::string) { return std::string(); }, " (1 chunk of it missing or damaged)"},
      // The store's id changed: it reads whole, as another object.
      {"a bit of its id", "365:0", [](std::string line) { return FlipByte(line, 8, 2); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    const std::string state = Damaged(damage, damage.name);
    const Ran caps = Host(state, {"caps", "duplex", "bins", "binnames"});
    EXPECT_EQ(caps.exit, 0) << caps.output;
    const std::string told = std::string("drvhost: the printer's installed options did not read") + damage.how +
                             " and were reset to the model's: check them on the Configure page of the device sheet; "
                             "the stored bytes are kept as the printer's data 365.damaged.1\n";
    EXPECT_EQ(caps.output, told + freshAnswered) << caps.output;
    EXPECT_FALSE(ValueLine(ReadText(state + "/registry/HKLM.hive"), "365.damaged.1:0").empty());
    const Ran check = Host(state, {"check", "--devmode", tray2});
    EXPECT_EQ(check.exit, 0) << check.output;
    EXPECT_EQ(Count(check.output, "drvhost: "), 0u) << "told once: " << check.output;
    EXPECT_EQ(ShownOptions(state), freshShown);
    EXPECT_EQ(AnsweredOptions(state), freshAnswered);
    const Ran job = Host(state, {"--devmode", tray2, "-o", Path("job.pxl")});
    EXPECT_EQ(job.exit, 0) << job.output;
    EXPECT_EQ(Count(job.output, "drvhost: "), 0u) << job.output;
  }
}

// The printer-wide stores damaged so that a reader that looks only at what it parses takes them (the
// watermark list's id changed, which reads as another object) or makes them anew without a word (the
// printer-wide data's count changed or lost): the first run keeps their bytes beside them, mends them and
// says so once, a document sheet's OK keeps the user's list, and the next run says nothing.
TEST_F(DamagedStoreTest, APrinterWideStoreThatDoesNotReadAsWhatItIsIsKeptMendedAndToldOnce) {
  const struct {
    Damage damage;
    std::string told;
    const char* copy;
  } cases[] = {
      {{"the list's id", "366:0", [](std::string line) { return FlipByte(line, 8, 2); }},
       "drvhost: the printer's watermark list did not read; it was made anew with the built-in watermarks; the stored "
       "bytes are kept as the printer's data 366.damaged.1\n",
       "366.damaged.1:0"},
      // A count of 3 written without the line's check, as before the registry checked its lines.
      {{"the printer-wide data's count", "368",
        [](std::string line) { return line.substr(0, line.find("dword:") + 6) + "00000003"; }},
       "drvhost: the printer's printer-wide data (its registered extensions) did not read (its count was damaged) and "
       "was written back whole as it read; the stored bytes are kept as the printer's data 368.damaged.1\n",
       "368.damaged.1:0"},
      {{"the printer-wide data's count line", "368", [](std::string) { return std::string(); }},
       "drvhost: the printer's printer-wide data (its registered extensions) did not read (its count was damaged) and "
       "was written back whole as it read; the stored bytes are kept as the printer's data 368.damaged.1\n",
       "368.damaged.1:0"},
  };
  const std::string hive = ReadText(installed_.Folder() + "/registry/HKLM.hive");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage.name);
    const std::string state = Damaged(c.damage, c.damage.name);
    const Ran ok = Host(state, {"properties", "--set", "Finishing/Pages per Sheet=2"});
    EXPECT_EQ(ok.exit, 0) << ok.output;
    EXPECT_EQ(Count(ok.output, "drvhost: "), 1u) << ok.output;
    EXPECT_EQ(Count(ok.output, c.told), 1u) << ok.output;
    const std::string mended = ReadText(state + "/registry/HKLM.hive");
    EXPECT_FALSE(ValueLine(mended, c.copy).empty()) << "the damaged bytes are kept";
    const std::string store = std::string(c.damage.value).substr(0, 3);
    // The count's line as written (its check line checks its place in the file as well).
    const auto line = [](const std::string& record) { return record.substr(0, record.find('\n')); };
    EXPECT_EQ(line(ValueLine(mended, store)), line(ValueLine(hive, store))) << "the store is whole again, all its chunks counted";
    const Ran next = Host(state, {"properties", "--cancel"});
    EXPECT_EQ(next.exit, 0) << next.output;
    EXPECT_EQ(Count(next.output, "drvhost: "), 0u) << next.output;
  }
}

// A printer's record whose name does not read (the "Name" line lost, a bit of its key's header line
// changed, the machine's hive emptied) is a damaged record, told with the advice to install again and
// failing the run, never a printer that was not installed, which a run would pass over with exit 0 (and a
// Quick Set saved in it would be lost).
TEST_F(DamagedStoreTest, APrinterRecordWithoutAReadableNameIsToldAsDamaged) {
  const struct {
    const char* name;
    std::string (*change)(std::string hive);
  } cases[] = {
      {"its name line lost",
       [](std::string hive) {
         const std::string line = ValueLine(hive, "Name");
         return hive.erase(hive.find(line), line.size() + 1);
       }},
      // A bit of its key's header line is set right by the line's check: the printer reads whole
      // (HostDamageSweepTest.EveryByteOfTheRegistryFileReadsTheSameOrIsToldAndKept).
      {"the hive emptied", [](std::string) { return std::string(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = Path(c.name);
    installed_.CopyTo(state);
    const std::string hive = state + "/registry/HKLM.hive";
    std::ofstream(hive + ".new", std::ios::binary) << c.change(ReadText(hive));
    std::filesystem::rename(hive + ".new", hive);
    const Ran ran = Host(state, {"properties", "--set", "Basics/Print Task Quick Sets=Delta", "--click", "Basics/Save"});
    EXPECT_EQ(ran.exit, 1) << ran.output;
    EXPECT_NE(ran.output.find("drvhost: the record of the printer installed in " + state + " was damaged"),
              std::string::npos)
        << ran.output;
    EXPECT_EQ(ran.output.find("not installed"), std::string::npos) << ran.output;
  }
}

constexpr size_t kDmSize = 68, kDmDriverExtra = 70, kDmFields = 72, kDmPaperSize = 78;

void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t Get16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// A default DEVMODE that another program stored for the printer: its public fields only, or with a
// private part that is not the driver's, of an even or an odd size (the spooler's strings after an odd
// one lie at odd addresses). The driver takes its public fields (the paper, A4) and makes its own
// private part, without a word; the printer's own DEVMODE with a byte too many is no DEVMODE of another
// form but a damaged one, made anew and told once.
TEST_F(DamagedStoreTest, ADefaultDevModeOfAnotherFormKeepsItsPublicFields) {
  struct Case {
    const char* name;
    uint16_t driverExtra;  // private bytes after the public part
    bool own;              // the printer's own DEVMODE with its sizes changed
    bool kept;             // its paper (A4) is kept
  };
  const Case cases[] = {
      {"public fields only", 0, false, true},
      {"public fields and one byte of another driver's", 1, false, true},
      {"public fields and 101 bytes of another driver's", 101, false, true},
      {"the driver's own with a byte too many", 953, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = Path(std::string("other-") + std::to_string(&c - cases));
    installed_.CopyTo(state);
    const std::string hive = state + "/registry/HKLM.hive";
    std::string text = ReadText(hive);
    const size_t line = text.find("\n\"Default DevMode\"=");
    ASSERT_NE(line, std::string::npos);
    const size_t end = text.find('\n', line + 1);
    const std::string old = text.substr(line + 1, end - line - 1);
    std::vector<uint8_t> dm = LineBytes(old);
    ASSERT_EQ(dm.size(), 1172u);
    ASSERT_NE(Get16(dm, kDmPaperSize), 9u) << "the stored paper is A4 already";
    Put16(dm, kDmPaperSize, 9);
    dm[kDmFields + 0] |= 0x02;  // DM_PAPERSIZE
    if (!c.own) {
      dm.resize(220);
      for (size_t i = 0; i < c.driverExtra; ++i) dm.push_back(static_cast<uint8_t>(0x41 + i % 26));
    } else {
      dm.push_back(0);
    }
    Put16(dm, kDmSize, 220);
    Put16(dm, kDmDriverExtra, c.driverExtra);
    ASSERT_EQ(dm.size(), 220u + c.driverExtra);
    text.replace(line + 1, end - line - 1, WithBytes(old, dm));
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << WrittenBeforeChecks(text);

    const std::string out = Path(std::string("made-") + std::to_string(&c - cases) + ".dm");
    const Ran first = Host(state, {"devmode", "--out", out});
    ASSERT_EQ(first.exit, 0) << first.output;
    EXPECT_EQ(Count(first.output, kDevModeRemade), c.own ? 1u : 0u) << first.output;
    const std::vector<uint8_t> made = ReadBytes(out);
    ASSERT_EQ(made.size(), 1172u);
    EXPECT_EQ(Get16(made, kDmPaperSize) == 9, c.kept) << Get16(made, kDmPaperSize);
    // The next runs take the same, and tell nothing.
    const Ran again = Host(state, {"devmode", "--out", out});
    EXPECT_EQ(again.exit, 0) << again.output;
    EXPECT_EQ(Count(again.output, "drvhost: "), 0u) << again.output;
    const Ran printed = Host(state, {"-o", Path("job.pxl")});
    EXPECT_EQ(printed.exit, 0) << printed.output;
    EXPECT_EQ(Count(printed.output, "drvhost: "), 0u) << printed.output;
  }
}

}  // namespace
}  // namespace drvhost
