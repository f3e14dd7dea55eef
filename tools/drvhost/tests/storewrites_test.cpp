// What the printer's stores cost and tell when a write fails or a run is killed on its way, as a user meets
// it: the host runs as a process of its own on a state the test damages (a stray line in a hive), under a
// tracer that kills it or fails a chosen write (strace's syscall tampering; skipped where the system has
// no strace or allows no tracing), or with its output on a full device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hoststate.h"
#include "hostrun.h"
#include "install.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"
#include "winplat/errors.h"

namespace drvhost {
namespace {

// The names of a folder's entries that begin with `prefix`.
std::vector<std::string> Entries(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class HostStoreWritesTest : public drvtest::PlatformFixture {
 protected:
  // One installed printer for the suite; each test works on a copy of its state folder.
  static void SetUpTestSuite() {
    installed_.Make("storewrites");
    tracing_ = HostTracing();
  }
  static void TearDownTestSuite() { installed_.Remove(); }

  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    ASSERT_TRUE(installed_.Ok()) << installed_.Failure();
    installed_.CopyTo(State());
  }

  std::string State() const { return Root() + "/state"; }
  std::string Path(const std::string& name) const { return Root() + "/" + name; }
  std::string Hive() const { return State() + "/registry/HKLM.hive"; }
  std::string SpoolFolder() const { return State() + "/windows/System32/Spool/Printers"; }

  Ran Host(const std::vector<std::string>& args) const { return RunHostOn(State(), args); }
  // The host under the tracer with these options (what it traces and tampers with); its own output and
  // exit code (-1 when a signal ended it). What it traced goes to `log`.
  Ran Traced(const std::vector<std::string>& traceOptions, const std::vector<std::string>& args,
             const std::string& log = "/dev/null") const {
    return RunTracedHostOn(State(), traceOptions, args, log);
  }

  // The renames a run of the host makes (one line each, as the tracer writes them), on a copy of the state
  // that is put back after it.
  std::vector<std::string> Renames(const std::vector<std::string>& args) {
    const std::string log = Path("renames.log");
    const Ran ran = Traced({"-e", std::string("trace=") + kRenames}, args, log);
    EXPECT_EQ(ran.exit, 0) << ran.output;
    std::filesystem::remove_all(State());
    installed_.CopyTo(State());
    return SplitLines(ReadText(log));
  }
  static constexpr char kRenames[] = "rename,renameat,renameat2";
  std::string TreeFolder() const { return Path("trees"); }
  std::string Tree() const { return TreeFolder() + "/cfg.txt"; }
  // A device sheet's OK that exports to a tree (the sample), the rename of its export over the tree
  // tampered with (`tamper`: what strace's inject does to it); nothing when the export renames nothing.
  std::optional<Ran> ExportTampered(const std::string& tamper) {
    std::filesystem::create_directories(TreeFolder());
    const auto copyTree = [this] {
      std::filesystem::copy_file(DRVHOST_CONFIG_SAMPLE, Tree(), std::filesystem::copy_options::overwrite_existing);
    };
    copyTree();
    const std::vector<std::string> args = {"properties", "--device", "--config", Tree()};
    const std::vector<std::string> renames = Renames(args);
    size_t rename = 0;
    while (rename < renames.size() && renames[rename].find(", \"" + Tree() + "\")") == std::string::npos) ++rename;
    if (rename == renames.size()) return std::nullopt;
    copyTree();
    return Traced({"-e", std::string("trace=") + kRenames, "-e",
                   std::string("inject=") + kRenames + ":" + tamper + ":when=" + std::to_string(rename + 1)},
                  args);
  }

  static inline InstalledState installed_;
  static inline bool tracing_ = false;
};

// Bytes with a line end inserted into a long value line of the printer's data make a line that begins
// with '[' and is no key line: it is left out, the value line it cut is kept as a damaged value, and every
// other value of the key (the printer's identity, its model, its installed options) is read and kept.
TEST_F(HostStoreWritesTest, AStrayBracketLineInTheHiveCostsOnlyItself) {
  const std::string original = ReadText(Hive());
  std::vector<std::string> lines = SplitLines(original);
  size_t data = 0;
  while (data < lines.size() && lines[data].find("\\PrinterDriverData]") == std::string::npos) ++data;
  ASSERT_LT(data, lines.size()) << original;
  size_t cut = data + 1;
  while (cut < lines.size() && (lines[cut].find("=hex(") == std::string::npos || lines[cut].size() < 200)) ++cut;
  ASSERT_LT(cut, lines.size()) << "no long value line in the printer's data";
  ASSERT_LT(cut + 5, lines.size()) << "the damaged value is the key's last";
  const std::string damaged = lines[cut];
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += i == cut ? damaged.substr(0, 100) + "\n[4e,00," + damaged.substr(100) : lines[i];
    text += "\n";
  }
  std::ofstream(Hive(), std::ios::binary | std::ios::trunc) << text;

  const Ran ran = Host({"caps", "bins"});
  EXPECT_EQ(ran.exit, 0) << ran.output;
  EXPECT_NE(ran.output.find("1 line that could not be read was left out, 1 value whose data could not be read"),
            std::string::npos)
      << ran.output;
  // The hive written back holds every line but the damaged one (the check lines, which check each line's
  // place in the file as well, are written anew).
  const std::vector<std::string> after = SplitLines(ReadText(Hive()));
  const std::multiset<std::string> kept(after.begin(), after.end());
  size_t missing = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == cut || lines[i].rfind(";#", 0) == 0 || lines[i].empty() || kept.count(lines[i]) != 0)
      continue;
    if (++missing <= 5) ADD_FAILURE() << "line " << i + 1 << " lost: " << lines[i].substr(0, 120);
  }
  EXPECT_EQ(missing, 0u);
}

// A device sheet's OK on a disk that fills while it writes (every hive write from a chosen one on fails as
// on a full disk): the OK is one write of the installed options, the record of the change and the default
// DEVMODE together, so wherever the disk fills the run fails with the cause, never says "OK", and the
// printer's data is as it was before the sheet opened: nothing of the OK is kept, and nothing is half
// kept.
TEST_F(HostStoreWritesTest, ADeviceSheetsOkOnADiskThatFillsKeepsNothingOfItAndSaysSo) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::vector<std::string> args = {"properties", "--device", "--set", "Configure/Duplexing Unit=0"};
  // The state as a device sheet opened once leaves it: the run then writes only what its OK writes.
  const auto prepare = [this] {
    std::filesystem::remove_all(State());
    installed_.CopyTo(State());
    ASSERT_EQ(Host({"properties", "--device", "--cancel"}).exit, 0);
  };
  prepare();
  const std::string log = Path("renames.log");
  ASSERT_EQ(Traced({"-e", std::string("trace=") + kRenames}, args, log).exit, 0);
  const std::vector<std::string> renames = SplitLines(ReadText(log));
  ASSERT_FALSE(renames.empty());
  ASSERT_NE(renames.back().find("HKLM.hive"), std::string::npos) << renames.back();
  prepare();
  const std::string before = ReadText(Hive());
  for (size_t first = renames.size(); first > 0; --first) {
    SCOPED_TRACE("hive writes fail from the " + std::to_string(first) + "th of " + std::to_string(renames.size()));
    prepare();
    const Ran ran = Traced({"-e", std::string("trace=") + kRenames, "-e",
                            std::string("inject=") + kRenames + ":error=ENOSPC:when=" + std::to_string(first) + "+"},
                           args);
    EXPECT_NE(ran.exit, 0) << ran.output;
    EXPECT_EQ(ran.output.find("device sheet: OK"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("drvhost: the device sheet's OK did not take effect: The printer settings could not be "
                              "saved. The changes made on this sheet are lost. The disk is full. (error 112)"),
              std::string::npos)
        << ran.output;
    EXPECT_EQ(ReadText(Hive()), before) << ran.output;
  }
}

// A device sheet that opens on a full disk (its set-up's writes of the printer's data fail) and is
// confirmed once the disk has room again: the OK still exports the configuration, and instead of "OK" the
// user is told that the settings were saved and the record of the change was not written, with the cause.
// Each of the set-up's writes alone (the state lacks only that value, so the set-up writes only it) and
// both together.
TEST_F(HostStoreWritesTest, ADeviceSheetWhoseSetUpWritesFailSaysSoAtItsOkAndStillExports) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::vector<std::string> cancel = {"properties", "--device", "--cancel"};
  const std::vector<std::string> ok = {"properties", "--device", "--set", "Configure/Duplexing Unit=0", "--config", Tree()};
  struct Case {
    const char* name;
    std::vector<std::string> missing;  // the printer's data values the state lacks before the sheet opens
  };
  const Case cases[] = {{"the open-sheet flag", {"ExportConfig"}},
                        {"the installed options' snapshot", {"PhySetting"}},
                        {"both", {"ExportConfig", "PhySetting"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state as a cancelled device sheet leaves it, less the values the set-up is to write.
    std::filesystem::remove_all(State());
    installed_.CopyTo(State());
    ASSERT_EQ(Host(cancel).exit, 0);
    std::string hive;
    size_t dropped = 0;
    for (const std::string& line : SplitLines(ReadText(Hive()))) {
      const bool drop = std::any_of(c.missing.begin(), c.missing.end(), [&line](const std::string& name) {
        return line.rfind("\"" + name + "\"", 0) == 0 || line.rfind("\"" + name + ":", 0) == 0;
      });
      dropped += drop ? 1 : 0;
      if (!drop) hive += line + "\n";
    }
    ASSERT_GE(dropped, c.missing.size()) << "the cancelled sheet wrote no such value";
    std::ofstream(Hive(), std::ios::binary | std::ios::trunc) << hive;
    const std::string prepared = Path("prepared");
    std::filesystem::remove_all(prepared);
    std::filesystem::copy(State(), prepared, std::filesystem::copy_options::recursive);
    // The renames the set-ups of the host's sheets try on a full disk: those of a cancelled run whose every
    // rename fails.
    const std::string log = Path("setup.log");
    Traced({"-e", std::string("trace=") + kRenames, "-e", std::string("inject=") + kRenames + ":error=ENOSPC"}, cancel, log);
    const std::vector<std::string> tried = SplitLines(ReadText(log));
    const size_t setUp = static_cast<size_t>(std::count_if(tried.begin(), tried.end(), [](const std::string& line) {
      return line.find("rename") != std::string::npos;
    }));
    ASSERT_GT(setUp, 0u) << "the set-up writes nothing";
    std::filesystem::remove_all(State());
    std::filesystem::rename(prepared, State());
    std::filesystem::create_directories(TreeFolder());
    std::filesystem::copy_file(DRVHOST_CONFIG_SAMPLE, Tree(), std::filesystem::copy_options::overwrite_existing);

    const Ran ran = Traced({"-e", std::string("trace=") + kRenames, "-e",
                            std::string("inject=") + kRenames + ":error=ENOSPC:when=1.." + std::to_string(setUp)},
                           ok);
    EXPECT_NE(ran.exit, 0) << ran.output;
    EXPECT_EQ(ran.output.find("device sheet: OK"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("The printer settings were saved. The printer's record of this change could not be "
                              "written. The disk is full. (error 112)"),
              std::string::npos)
        << ran.output;
    EXPECT_NE(ReadText(Tree()).find("factory/physical/duplexunit=NotInstalled\n"), std::string::npos)
        << "the configuration was not exported";
  }
}

// The configuration export of a device sheet's OK on a disk that is full: the settings were saved before
// it, and the message says so and that the export failed, with the cause; the tree is whole.
TEST_F(HostStoreWritesTest, AFailedExportAfterTheSettingsSavedSaysBoth) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::string folder = TreeFolder(), tree = Tree();
  const std::optional<Ran> ran = ExportTampered("error=ENOSPC");
  ASSERT_TRUE(ran) << "the export renames nothing over the tree";
  EXPECT_NE(ran->exit, 0) << ran->output;
  EXPECT_NE(ran->output.find("drvhost: the device sheet's OK saved the settings, and a write after them failed: The "
                             "printer settings were saved. The printer configuration could not be exported to the "
                             "configuration file. The disk is full. (error 112)"),
            std::string::npos)
      << ran->output;
  EXPECT_EQ(ReadText(tree), ReadText(DRVHOST_CONFIG_SAMPLE));
  EXPECT_EQ(Entries(folder, "cfg.txt."), std::vector<std::string>());
}

// An export killed just before it renames its temporary over the tree leaves that temporary; the next
// export removes it (and keeps a temporary whose process runs).
TEST_F(HostStoreWritesTest, TheNextExportRemovesTheTemporaryOfAKilledOne) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::string folder = TreeFolder(), tree = Tree();
  const std::optional<Ran> killed = ExportTampered("signal=KILL");
  ASSERT_TRUE(killed) << "the export renames nothing over the tree";
  EXPECT_NE(killed->exit, 0) << killed->output;
  EXPECT_EQ(ReadText(tree), ReadText(DRVHOST_CONFIG_SAMPLE)) << "the tree is not whole";
  ASSERT_EQ(Entries(folder, "cfg.txt.").size(), 1u) << "the killed export left no temporary";
  // A temporary of a process that runs (this test's) stays.
  const std::string live = tree + ".cfgxchg32-tmp." + std::to_string(::getpid()) + ".AbCdEf";
  std::ofstream(live) << "half";

  const Ran next = Host({"properties", "--device", "--config", tree});
  EXPECT_EQ(next.exit, 0) << next.output;
  EXPECT_EQ(Entries(folder, "cfg.txt."), std::vector<std::string>{std::filesystem::path(live).filename().string()});
}

// Files of the user's beside the configuration tree, whatever their names, survive a device sheet's OK
// that exports to the tree: a dated backup, and names that only look like a writer's temporary (a process
// id that runs no more, six letters), as earlier exports named theirs.
TEST_F(HostStoreWritesTest, AnExportLeavesTheUsersFilesBesideTheTree) {
  const std::string folder = TreeFolder(), tree = Tree();
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(DRVHOST_CONFIG_SAMPLE, tree);
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::vector<std::string> users = {"cfg.txt.20240315.backup", "cfg.txt.1.before", "cfg.txt.99999999.Zz9Zz9",
                                          "cfg.txt." + std::to_string(ended) + ".AbCdEf"};
  for (const std::string& name : users) std::ofstream(folder + "/" + name) << "the user's own " << name << "\n";

  const Ran ran = Host({"properties", "--device", "--set", "Configure/Duplexing Unit=0", "--config", tree});
  EXPECT_EQ(ran.exit, 0) << ran.output;
  EXPECT_NE(ReadText(tree), ReadText(DRVHOST_CONFIG_SAMPLE)) << "the export did not write the tree";
  std::vector<std::string> expected = users;
  expected.push_back("cfg.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(folder, "cfg.txt"), expected);
  for (const std::string& name : users) EXPECT_EQ(ReadText(folder + "/" + name), "the user's own " + name + "\n");
}

// A FIFO where the spool folder's stale marker names a cut job's file, and one in the place of the next
// job's file: no run waits on them (a run that did would wait for a reader for ever), and a print goes
// through on the next free job id; the FIFOs, which the project did not make, stay.
TEST_F(HostStoreWritesTest, AFifoInTheSpoolFolderDoesNotHangARun) {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  std::filesystem::create_directories(SpoolFolder());
  for (const char* name : {"00001.SPL", "00002.SPL"}) ASSERT_EQ(::mkfifo((SpoolFolder() + "/" + name).c_str(), 0644), 0);
  std::ofstream(SpoolFolder() + "/00001.SPL." + std::to_string(ended) + ".spooling");
  const std::string job = Path("job.pxl");
  // Bounded, so that a run that waits fails the test instead of holding it.
  const auto bounded = [this](const std::vector<std::string>& args) {
    std::vector<std::string> command = {"/usr/bin/timeout", "120", DRVHOST_FILE, "--state", State()};
    command.insert(command.end(), args.begin(), args.end());
    Ran ran;
    ran.exit = drvtest::RunProgram(command, &ran.output);
    return ran;
  };
  const Ran caps = bounded({"caps", "bins"});
  EXPECT_EQ(caps.exit, 0) << caps.output;
  const Ran printed = bounded({"--pages", "1", "-o", job});
  EXPECT_EQ(printed.exit, 0) << printed.output;
  EXPECT_GT(std::filesystem::file_size(job), 0u);
  for (const char* name : {"00001.SPL", "00002.SPL"}) {
    EXPECT_TRUE(std::filesystem::is_fifo(SpoolFolder() + "/" + name)) << name;
  }
}

// A print killed half way leaves its cut spool file; the next run (one that only reads) removes it. A
// finished job's spool file stays.
TEST_F(HostStoreWritesTest, TheNextRunRemovesTheCutSpoolFileOfAKilledPrint) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::string job = Path("job.pxl");
  const std::string spool = SpoolFolder() + "/00001.SPL";
  const Ran killed = Traced({"-P", spool, "-e", "trace=write,pwrite64", "-e", "inject=write,pwrite64:signal=KILL:when=2"},
                            {"--pages", "3", "-o", job});
  EXPECT_NE(killed.exit, 0) << killed.output;
  EXPECT_FALSE(std::filesystem::exists(job));
  ASSERT_TRUE(std::filesystem::exists(spool)) << "the killed print left no spool file";

  const Ran next = Host({"caps", "bins"});
  EXPECT_EQ(next.exit, 0) << next.output;
  EXPECT_EQ(Entries(SpoolFolder(), ""), std::vector<std::string>()) << "the cut job's spool file stays";

  // A finished print's spool file stays for the next run.
  const Ran printed = Host({"--pages", "1", "-o", job});
  ASSERT_EQ(printed.exit, 0) << printed.output;
  const std::vector<std::string> finished = Entries(SpoolFolder(), "");
  const Ran after = Host({"caps", "bins"});
  EXPECT_EQ(after.exit, 0) << after.output;
  EXPECT_EQ(Entries(SpoolFolder(), ""), finished);
}

// A run whose report cannot be written (its output on a full device) after it did its step says on
// standard error that the step was done all the same.
TEST_F(HostStoreWritesTest, AReportThatCannotBeWrittenSaysWhatWasDoneAllTheSame) {
  const std::string job = Path("job.pxl");
  const std::string devMode = Path("devmode.bin");
  struct Case {
    std::vector<std::string> args;
    std::string done;
  };
  const Case cases[] = {
      {{"--pages", "1", "-o", job}, "the job is written to " + job + " all the same"},
      {{"properties", "--device", "--set", "Configure/Duplexing Unit=0"},
       "the device sheet's settings are saved all the same"},
      {{"devmode", "--out", devMode}, "the DEVMODE is written to " + devMode + " all the same"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh", DRVHOST_FILE, "--state", State()};
    command.insert(command.end(), c.args.begin(), c.args.end());
    std::string output;
    EXPECT_NE(drvtest::RunProgram(command, &output), 0) << output;
    EXPECT_NE(output.find("drvhost: cannot write the output: No space left on device; " + c.done +
                          ", only its report is lost"),
              std::string::npos)
        << output;
  }
}

// The spooler's and the disk's causes are said in words, with the number beside them.
TEST(HostCauseWords, SpoolerFailuresNameTheirCause) {
  struct Case {
    unsigned long error;
    const char* words;
  };
  const Case cases[] = {
      {ERROR_PRINTER_ALREADY_EXISTS, "the printer is installed already"},
      {ERROR_WRITE_FAULT, "a write to the disk of the state folder failed"},
      {ERROR_WRITE_PROTECT, "the state folder is read-only"},
      {ERROR_GEN_FAILURE, "is not working"},
      {ERROR_DISK_FULL, "the disk of the state folder is full"},
  };
  for (const Case& c : cases) {
    const std::string text = SpoolerFailure("the spooler did not add the printer", c.error);
    EXPECT_EQ(text.rfind("the spooler did not add the printer: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.words), std::string::npos) << text;
    EXPECT_NE(text.find("(error " + std::to_string(c.error) + ")"), std::string::npos) << text;
  }
}

// The driver folder and the resident font list that cannot be made say why.
TEST_F(HostStoreWritesTest, AFolderOrFontListThatCannotBeWrittenSaysWhy) {
  struct Case {
    const char* name;
    std::string blocker;  // a path made a file (or a folder) so that the host cannot make it
    bool folder;
    std::string message;
  };
  const Case cases[] = {
      {"the driver folder", State() + "/driver", false,
       "drvhost: cannot make the driver folder " + State() + "/driver: "},
      {"the resident font list", State() + "/driver/t5150rom.fls", true,
       "drvhost: cannot write the resident font list " + State() + "/driver/t5150rom.fls: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(State() + "/driver");
    if (c.folder) {
      std::filesystem::create_directories(c.blocker);
    } else {
      std::ofstream(c.blocker) << "a file";
    }
    const Ran ran = Host({"--pages", "1", "-o", Path("job.pxl")});
    EXPECT_NE(ran.exit, 0) << ran.output;
    const size_t at = ran.output.find(c.message);
    ASSERT_NE(at, std::string::npos) << ran.output;
    // A reason follows.
    EXPECT_GT(ran.output.find('\n', at), at + c.message.size()) << ran.output;
  }
}

}  // namespace
}  // namespace drvhost
