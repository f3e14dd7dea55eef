// What a user sees when the disk under a step is full or read-only, or a file is missing: the host fails
// the run and names the cause, the step's files are whole or absent, and nothing reports success that
// was not done. The host runs as a process of its own, in a mount namespace of its own where the test
// mounts small or read-only file systems (as root; skipped elsewhere).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "hivelines.h"
#include "hoststate.h"
#include "winplat/control.h"
#include "winplat/registry.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

class HostFailureCauseTest : public drvtest::PlatformFixture {
 protected:
  // One installed printer for the suite; each test works on a copy of its state folder.
  static void SetUpTestSuite() { installed_.Make("failurecause"); }
  static void TearDownTestSuite() { installed_.Remove(); }

  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    ASSERT_TRUE(installed_.Ok()) << installed_.Failure();
    installed_.CopyTo(State());
  }

  std::string State() const { return Root() + "/state"; }
  std::string Path(const std::string& name) const { return Root() + "/" + name; }

  // Runs the mount lines (their $1 the folder) and then the host with `--state` and the arguments, as root
  // in a mount namespace of its own; the host's output and its exit code on a line "exit N", then what the
  // shell lines `after` print (the folder is $folder there; it is gone once they end). Nothing when this
  // system gives the test no such namespace or mount.
  std::optional<Ran> HostOn(const std::string& mount, const std::string& folder, const std::vector<std::string>& args,
                            const std::string& after = "") {
    std::vector<std::string> command = {folder, DRVHOST_FILE, "--state", State()};
    command.insert(command.end(), args.begin(), args.end());
    return InPrivateMounts(mount + "folder=\"$1\"; shift\n\"$@\"; echo \"exit $?\"\n" + after, command);
  }
  static bool Failed(const Ran& ran) {
    return ran.output.find("exit ") != std::string::npos && ran.output.find("exit 0\n") == std::string::npos;
  }

  static inline InstalledState installed_;
};

struct DiskCase {
  const char* name;
  const char* mount;
  const char* cause;  // as the message box and the host's message say it
};
const DiskCase kDisks[] = {
    {"a full disk", kFillFolder, "The disk is full."},
    {"a read-only disk", kReadOnlyFolder, "The disk is read-only."},
};

// The device sheet's OK on a state that cannot be written: a message box says the settings are lost and
// why, and the run fails with it instead of "device sheet: OK".
TEST_F(HostFailureCauseTest, TheDeviceSheetsOkThatCannotSaveTellsTheUserAndFailsTheRun) {
  for (const DiskCase& disk : kDisks) {
    SCOPED_TRACE(disk.name);
    const std::optional<Ran> ran =
        HostOn(disk.mount, State(), {"properties", "--device", "--set", "Configure/Duplexing Unit=0"});
    if (!ran) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    EXPECT_TRUE(Failed(*ran)) << ran->output;
    EXPECT_EQ(ran->output.find("device sheet: OK"), std::string::npos) << ran->output;
    EXPECT_NE(ran->output.find("drvhost: the device sheet's OK did not take effect: The printer settings could not be "
                               "saved. The changes made on this sheet are lost. " +
                               std::string(disk.cause)),
              std::string::npos)
        << ran->output;
  }
}

// The device sheet's export to a configuration tree that cannot be read or written fails the run with
// the cause; the tree that was there is unchanged.
TEST_F(HostFailureCauseTest, AConfigurationExportThatFailsNamesItsCauseAndKeepsTheTree) {
  const std::string folder = Path("trees");
  std::filesystem::create_directories(folder);
  const std::string tree = folder + "/tree.txt";
  const std::string text = ReadText(DRVHOST_CONFIG_SAMPLE);
  struct Case {
    const char* name;
    const char* mount;
    std::string config;
    const char* cause;
  };
  const Case cases[] = {
      {"a full disk", kFillFolder, tree, "The disk is full."},
      {"a read-only folder", kReadOnlyFolder, tree, "The disk is read-only."},
      {"a missing file", "echo mounted\n", folder + "/missing.txt", "The file was not found."},
      {"a link to nothing", "echo mounted\n", folder + "/dangling.txt", "The file was not found."},
  };
  std::filesystem::create_symlink(folder + "/nowhere.txt", folder + "/dangling.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(tree, std::ios::binary | std::ios::trunc) << text;
    const std::optional<Ran> ran =
        HostOn(c.mount, folder, {"properties", "--device", "--config", c.config},
               std::string("cmp -s \"$folder/tree.txt\" \"") + DRVHOST_CONFIG_SAMPLE + "\" && echo \"tree unchanged\"\n"
               "ls -A \"$folder\" | grep -v -e '^tree.txt$' -e '^dangling.txt$' -e '^.filler$' | sed 's/^/left: /'\n");
    if (!ran) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    EXPECT_TRUE(Failed(*ran)) << ran->output;
    // The settings are saved before the export, so the message says both.
    EXPECT_NE(ran->output.find("drvhost: the device sheet's OK saved the settings, and a write after them failed: "
                               "The printer settings were saved. The printer configuration could "
                               "not be exported to the configuration file. " +
                               std::string(c.cause)),
              std::string::npos)
        << ran->output;
    EXPECT_NE(ran->output.find("tree unchanged\n"), std::string::npos) << ran->output;
    EXPECT_EQ(ran->output.find("left: "), std::string::npos) << ran->output;
  }
}

// A tree whose lines end in CR LF keeps them on the lines the export rewrites and on those it adds.
TEST_F(HostFailureCauseTest, TheExportKeepsTheTreesCrLfLineEnds) {
  const std::string tree = Path("crlf.txt");
  std::ofstream(tree, std::ios::binary)
      << "# defaults\r\nfactory/physical/Bundles=x\r\nfactory/physical/DuplexUnit=x\r\nfactory/printing/Copies=x\r\n";
  std::string output;
  ASSERT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", State(), "properties", "--device", "--config", tree}, &output),
            0)
      << output;
  const std::string written = ReadText(tree);
  EXPECT_NE(written.find("factory/physical/Bundles=QX Trevan 5150dtn\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("factory/printing/Copies=1\r\n"), std::string::npos) << written;
  // The duplex unit's value goes to a line of its own that the export adds.
  EXPECT_NE(written.find("factory/physical/duplexunit=Installed\r\n"), std::string::npos) << written;
  size_t lines = 0;
  for (size_t at = written.find('\n'); at != std::string::npos; at = written.find('\n', at + 1)) {
    ++lines;
    EXPECT_TRUE(at > 0 && written[at - 1] == '\r') << "line " << lines << " of\n" << written;
  }
}

// A job whose spool disk fills fails naming the full disk, wherever it fills (at a page or at the
// document's end), and leaves no spool file behind; the job file is not written.
TEST_F(HostFailureCauseTest, AJobOnAFullSpoolDiskNamesItAndLeavesNoSpoolFile) {
  const std::string spool = State() + "/windows/System32/Spool/Printers";
  std::filesystem::create_directories(spool);
  const std::string job = Path("job.pxl");
  // Room for a few pages of the sample, left on the spool disk by a filler file of the rest.
  for (const int pages : {1, 3}) {
    SCOPED_TRACE(std::to_string(pages) + " pages");
    const std::optional<Ran> ran = HostOn(kFillFolder, spool, {"--pages", std::to_string(pages), "-o", job},
                                          "ls -A \"$folder\" | grep -v '^.filler$' | sed 's/^/left: /'\n");
    if (!ran) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    EXPECT_TRUE(Failed(*ran)) << ran->output;
    EXPECT_NE(ran->output.find(" is full: the job could not be written"), std::string::npos) << ran->output;
    EXPECT_EQ(ran->output.find("did not end the document"), std::string::npos) << ran->output;
    EXPECT_FALSE(std::filesystem::exists(job));
    EXPECT_EQ(ran->output.find("left: "), std::string::npos) << "the spool folder keeps a file: " << ran->output;
  }
}

// Runs the host with `--state` and the arguments in a process whose files may not grow beyond `limit`
// bytes (the signal of a write past it ignored, so that the write fails as on a full disk); its output
// and exit code.
Ran HostWithFileLimit(const std::string& state, std::vector<std::string> args, rlim_t limit, const std::string& log) {
  args.insert(args.begin(), {DRVHOST_FILE, "--state", state});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const rlimit bound{limit, limit};
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::signal(SIGXFSZ, SIG_IGN) == SIG_ERR ||
        ::setrlimit(RLIMIT_FSIZE, &bound) != 0)
      ::_exit(126);
    ::execv(DRVHOST_FILE, argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return Ran{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(log)};
}

// A job whose last bytes cannot go into its spool file (they go at the document's end) names the cause
// instead of "the driver did not end the document", and its cut spool file is removed.
TEST_F(HostFailureCauseTest, AJobThatFailsAtTheDocumentsEndNamesTheCauseAndLeavesNoSpoolFile) {
  const std::string job = Path("job.pxl");
  std::string output;
  ASSERT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", State(), "--pages", "2", "-o", job}, &output), 0) << output;
  const auto size = static_cast<rlim_t>(std::filesystem::file_size(job));
  std::filesystem::remove(job);
  // One byte short of the whole job: the pages fit, the document's end does not.
  const Ran ran = HostWithFileLimit(State(), {"--pages", "2", "-o", job}, size - 1, Path("host.log"));
  EXPECT_EQ(ran.exit, 1) << ran.output;
  EXPECT_NE(ran.output.find("drvhost: the job's spool file in " + State() +
                            "/windows/System32/Spool/Printers could not be written (a write to the disk failed)"),
            std::string::npos)
      << ran.output;
  EXPECT_FALSE(std::filesystem::exists(job));
  for (const auto& entry : std::filesystem::directory_iterator(State() + "/windows/System32/Spool/Printers"))
    ADD_FAILURE() << "left in the spool folder: " << entry.path();
}

// A spool folder that cannot be written, and a registry file that cannot be replaced, are named as such
// instead of by a bare error number.
TEST_F(HostFailureCauseTest, FoldersAndFilesOfTheStateThatCannotBeWrittenAreNamed) {
  const std::string spool = State() + "/windows/System32/Spool/Printers";
  std::filesystem::create_directories(spool);
  const std::optional<Ran> job = HostOn(kReadOnlyFolder, spool, {"--pages", "1", "-o", Path("job.pxl")});
  if (!job) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
  EXPECT_TRUE(Failed(*job)) << job->output;
  EXPECT_NE(job->output.find("drvhost: the spool folder in " + State() +
                             " is on a read-only disk: the job could not be written"),
            std::string::npos)
      << job->output;

  // A folder where the registry file of the machine should be: it cannot be read, and nothing is
  // installed over it.
  const std::string fresh = Path("fresh");
  std::filesystem::create_directories(fresh + "/registry/HKLM.hive");
  std::string output;
  EXPECT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", fresh, "install"}, &output), 1) << output;
  EXPECT_NE(output.find("drvhost: cannot read the registry file " + fresh + "/registry/HKLM.hive: Is a directory"),
            std::string::npos)
      << output;
  EXPECT_TRUE(std::filesystem::is_directory(fresh + "/registry/HKLM.hive"));
}

// A registry file damaged in the middle (one line) is set aside, the user is told once where, and the
// keys after the damaged line are kept: the printer stays installed with its watermark list.
TEST_F(HostFailureCauseTest, ADamagedRegistryLineIsToldOnceAndTheKeysAfterItAreKept) {
  const std::string hive = State() + "/registry/HKLM.hive";
  std::string text = ReadText(hive);
  const size_t second = text.find('\n', text.find('\n') + 1);
  ASSERT_NE(second, std::string::npos);
  text.insert(second + 1, "this line is damaged\n");
  std::ofstream(hive, std::ios::binary | std::ios::trunc) << text;
  std::string first;
  EXPECT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", State(), "--watermark", "Draft", "-o", Path("job.pxl")},
                                &first),
            0)
      << first;
  EXPECT_NE(first.find("drvhost: the registry file " + hive + " was damaged at line 3 and is kept as " + hive +
                       ".damaged.1; 1 line that could not be read was left out"),
            std::string::npos)
      << first;
  std::string again;
  EXPECT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", State(), "caps", "bins"}, &again), 0) << again;
  EXPECT_EQ(again.find("damaged"), std::string::npos) << "told once: " << again;
  EXPECT_EQ(again.find("not installed"), std::string::npos) << again;
}

// A printer record whose "Printer Driver" line was damaged in the registry file: the run says that the
// record was damaged, not a spooler error code, and mends it to name the state's one driver entry, so
// that the next run works on the printer with its data as it was (its watermark list, its options). Where
// the state holds entries of two models, the user is asked to name the model, and the run that does
// mends the record to name it.
TEST_F(HostFailureCauseTest, ADamagedPrinterDriverLineIsToldAndMended) {
  struct Case {
    const char* name;
    std::string line;   // in place of the record's "Printer Driver" line
    std::string said;   // how the message goes on after the line's name
  };
  std::string longName;
  while (longName.size() < 260) longName += "QX Trevan 5150dtn PCL XL";
  const Case cases[] = {
      {"gone", "\"Printer Drive\"=sz:\"QX Trevan 5150dtn PCL XL\"", "is missing or empty"},
      {"empty", "\"Printer Driver\"=sz:\"\"", "is missing or empty"},
      {"too long", "\"Printer Driver\"=sz:\"" + longName + "\"",
       "names a driver the spooler cannot keep (\"QX Trevan 5150dtn PCL XLQX Trevan 5150dt...\", 264 characters)"},
  };
  const std::string hive = State() + "/registry/HKLM.hive";
  const std::string whole = ReadText(hive);
  // The record's line as written (with its check), not a damaged one.
  const std::string record = ValueLine(whole, "Printer Driver");
  ASSERT_FALSE(record.empty()) << whole;
  const size_t at = whole.find("\"Printer Driver\"=");
  ASSERT_NE(at, std::string::npos) << whole;
  const std::string entry = whole.substr(at, whole.find('\n', at) - at);
  const std::string told = "drvhost: the record of the printer installed in " + State() +
                           " was damaged: its \"Printer Driver\" line ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = whole;
    text.replace(text.find(record), record.size(), CheckedLine(c.line));
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << text;
    std::string output;
    EXPECT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", State(), "devmode"}, &output), 1) << output;
    EXPECT_NE(output.find(told + c.said +
                          "; it names the driver entry \"QX Trevan 5150dtn PCL XL\" again, and the printer keeps its "
                          "Quick Sets, watermarks and installed options: run the command again\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("(error "), std::string::npos) << output;
    std::string again;
    EXPECT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", State(), "devmode"}, &again), 0) << again;
    EXPECT_EQ(again.find("damaged"), std::string::npos) << again;
    const std::string mended = ReadText(hive);
    EXPECT_NE(mended.find(entry.substr(0, entry.find(" #"))), std::string::npos) << "the record names its entry";
    for (const char* value : {"366:0", "365:0", "368:0"}) {
      const std::string key = std::string("\n\"") + value + "\"=";
      EXPECT_EQ(mended.substr(mended.find(key), mended.find('\n', mended.find(key) + 1) - mended.find(key)),
                whole.substr(whole.find(key), whole.find('\n', whole.find(key) + 1) - whole.find(key)))
          << value << " is kept";
    }
  }
  // Two models' entries in the state: the model is asked for, and the record mended to name the one given.
  winplat::control::SetRoot(State());
  ASSERT_TRUE(winplat::control::SetRegistryString(
      HKEY_LOCAL_MACHINE,
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\QX Trevan 5150 PCL XL",
      u"Driver", u"libdrvgdi.so"));
  winplat::control::SetRoot(Root());
  std::string text = ReadText(hive);
  const std::string line = ValueLine(text, "Printer Driver");
  ASSERT_FALSE(line.empty()) << text;
  text.replace(text.find(line), line.size(), CheckedLine("\"Printer Driver\"=sz:\"\""));
  std::ofstream(hive, std::ios::binary | std::ios::trunc) << text;
  std::string output;
  EXPECT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", State(), "devmode"}, &output), 1) << output;
  EXPECT_NE(output.find(told + "is missing or empty (name the model it was installed as with --printer, and the "
                               "record is mended keeping the printer's Quick Sets, watermarks and installed options)\n"),
            std::string::npos)
      << output;
  std::string named;
  EXPECT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", State(), "--printer", "5150dtn", "devmode"}, &named), 1)
      << named;
  EXPECT_NE(named.find("it names the driver entry \"QX Trevan 5150dtn PCL XL\" of the model --printer names,"),
            std::string::npos)
      << named;
  std::string after;
  EXPECT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", State(), "devmode"}, &after), 0) << after;
}

// A record whose "Printer Driver" line is empty, run with a --printer of a model whose driver entry the
// state does not hold: refused (exit 2) with the models of the state's entries, and nothing written, so that
// the record is never pointed at another model's entry (whose installed options the printer's data does
// not hold: a 5150 that keeps its duplex unit). Named among the state's entries, the record is mended to it.
TEST_F(HostFailureCauseTest, ADamagedPrinterDriverLineIsNotMendedToAnotherModel) {
  const std::u16string drivers = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
  struct Case {
    const char* name;
    const char16_t* added;  // another model whose driver entry is put in the state, or none
    bool removed;           // the 5150dtn's entry taken out of the state
    std::string said;       // after "--printer 5150: the printer installed in STATE "
  };
  const Case cases[] = {
      {"the state's one entry", nullptr, false, "is a Trevan 5150dtn ("},
      {"two entries", u"5150dt", false,
       "is a Trevan 5150dt or a Trevan 5150dtn, the models whose driver entries the state holds ("},
      {"no entry", nullptr, true, "has no driver entry of this driver in the state ("},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = Root() + "/entries" + std::to_string(n++);
    installed_.CopyTo(state);
    const std::string hive = state + "/registry/HKLM.hive";
    std::string text = ReadText(hive);
    const std::string line = ValueLine(text, "Printer Driver");
    ASSERT_FALSE(line.empty()) << text;
    text.replace(text.find(line), line.size(), CheckedLine("\"Printer Driver\"=sz:\"\""));
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << text;
    winplat::control::SetRoot(state);
    if (c.added != nullptr) {
      ASSERT_TRUE(winplat::control::SetRegistryString(HKEY_LOCAL_MACHINE,
                                                      drivers + u"\\QX Trevan " + c.added + u" PCL XL", u"Driver",
                                                      u"libdrvgdi.so"));
    }
    if (c.removed) {
      HKEY key = nullptr;
      ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, drivers.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
      EXPECT_EQ(RegDeleteKeyW(key, u"QX Trevan 5150dtn PCL XL"), ERROR_SUCCESS);
      RegCloseKey(key);
    }
    winplat::control::SetRoot(Root());
    const std::string before = ReadText(hive);
    ASSERT_NE(before.find("\"Printer Driver\"=sz:\"\"\n"), std::string::npos) << before;
    const Ran ran = RunHostOn(state, {"--printer", "5150", "caps", "bins"});
    EXPECT_EQ(ran.exit, 2) << ran.output;
    EXPECT_EQ(ran.Said().rfind("drvhost: --printer 5150: the printer installed in " + state + " " + c.said, 0), 0u)
        << ran.output;
    EXPECT_EQ(ran.output.find("names the driver entry"), std::string::npos) << ran.output;
    EXPECT_EQ(ReadText(hive), before) << "the record was written";
    if (c.added == nullptr) continue;
    // Named among the state's entries, the record is mended to it, and the printer prints as that model.
    const Ran named = RunHostOn(state, {"--printer", "5150dtn", "caps", "bins"});
    EXPECT_EQ(named.exit, 1) << named.output;
    EXPECT_NE(named.output.find("it names the driver entry \"QX Trevan 5150dtn PCL XL\" of the model --printer names"),
              std::string::npos)
        << named.output;
    const Ran after = RunHostOn(state, {"caps", "bins"});
    EXPECT_EQ(after.exit, 0) << after.output;
    EXPECT_NE(after.output.find("printer: Trevan 5150dtn\nDC_BINS (6): 3\n"), std::string::npos) << after.output;
  }
}

// A damaged registry file on a state that cannot be written (a full disk, a read-only folder): its mend
// is not written, and every read of the hive in the run (again after each change the state refuses)
// meets the same damage; the run tells it once.
TEST_F(HostFailureCauseTest, ARegistryFileWhoseMendCannotBeWrittenIsToldOnceARun) {
  const std::string hive = State() + "/registry/HKLM.hive";
  std::string text = ReadText(hive);
  const std::string line = ValueLine(text, "ProductSuite");
  ASSERT_NE(line.find("):00"), std::string::npos) << line;
  text.replace(text.find(line) + line.find("):00") + 3, 1, "1");  // its check kept: the registry finds it
  for (const DiskCase& disk : kDisks) {
    SCOPED_TRACE(disk.name);
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << text;
    for (const std::string& copy : {hive + ".damaged.1", hive + ".damaged.2"}) std::filesystem::remove(copy);
    const std::optional<Ran> ran =
        HostOn(disk.mount, State() + "/registry",
               {"properties", "--set", "Basics/Print Task Quick Sets=Delta", "--click", "Basics/Save"});
    if (!ran) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    EXPECT_EQ(Count(ran->output, "drvhost: the registry file " + hive + " was damaged"), 1u) << ran->output;
  }
}

// The watermark text each page of a --verbose run draws, one per page ("" for a page without one).
std::vector<std::string> DrawnWatermarks(const std::string& output, int pages) {
  std::vector<std::string> drawn;
  for (int page = 1; page <= pages; ++page) {
    const size_t at = output.find("page " + std::to_string(page) + ": ExtTextOutW ");
    const size_t open = at == std::string::npos ? at : output.find('"', at);
    const size_t close = open == std::string::npos ? open : output.find('"', open + 1);
    drawn.push_back(close == std::string::npos ? "" : output.substr(open + 1, close - open - 1));
  }
  return drawn;
}

// The printer's watermark list damaged by hand in the registry file (its first chunk): the run that meets
// it tells the user once what was lost, the list is made anew with the built-in watermarks as install
// makes them, and the job prints the watermark it names; the next run finds the list whole.
TEST_F(HostFailureCauseTest, ADamagedWatermarkListIsMadeAnewAndTheJobPrintsItsWatermark) {
  struct Damage {
    const char* name;
    std::string (*damage)(const std::string& line);  // the chunk's line, damaged
    const char* told;                                 // what the user is told
  };
  const Damage damages[] = {
      {"a line that does not parse", [](const std::string& line) { return line.substr(0, line.find(':') + 1) + "zz"; },
       "was damaged at line"},
      {"bytes that do not decode",
       [](const std::string& line) {
         std::string damaged = line;
         const size_t bytes = damaged.find("hex(3):") + 7;
         damaged.replace(bytes, 11, "00,00,00,00");
         // In a hive written before the checks (below): the registry reads the bytes, and the store is
         // what finds them wrong.
         return damaged;
       },
       "the printer's watermark list did not read; it was made anew with the built-in watermarks"},
  };
  // A copy of the installed state with the damage, in a folder of that name.
  const auto damaged = [&](const Damage& d, const std::string& folder) {
    const std::string state = Path(folder);
    installed_.CopyTo(state);
    const std::string hive = state + "/registry/HKLM.hive";
    std::string text = ReadText(hive);
    const size_t line = text.find("\"366:0\"=hex(3):");
    EXPECT_NE(line, std::string::npos) << "the watermark list's first chunk";
    if (line == std::string::npos) return state;
    const size_t end = text.find('\n', line);
    text.replace(line, end - line, d.damage(text.substr(line, end - line)));
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << WrittenBeforeChecks(text);
    return state;
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    // The Effects page offers the built-in watermarks, and the job of its DEVMODE draws the one chosen.
    const std::string sheetState = damaged(d, std::string("sheet, ") + d.name);
    const std::string devmode = Path("draft.dm");
    std::string sheet;
    ASSERT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", sheetState, "properties", "--out", devmode, "--set",
                                   "Effects/Watermarks=Draft"},
                                  &sheet),
              0)
        << sheet;
    std::string printed;
    ASSERT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", sheetState, "--devmode", devmode, "--verbose", "--pages",
                                   "1", "-o", Path("sheet.pxl")},
                                  &printed),
              0)
        << printed;
    EXPECT_EQ(DrawnWatermarks(printed, 1), std::vector<std::string>{"Draft"}) << printed;

    // --watermark chooses from the list the job finds.
    const std::string state = damaged(d, std::string("option, ") + d.name);
    const std::vector<std::string> job = {DRVHOST_FILE, "--state", state,   "--watermark", "Draft",
                                          "--verbose",  "--pages", "2",     "-o",          Path("job.pxl")};
    std::string first;
    ASSERT_EQ(drvtest::RunProgram(job, &first), 0) << first;
    EXPECT_EQ(Count(first, d.told), 1u) << first;
    EXPECT_EQ(DrawnWatermarks(first, 2), (std::vector<std::string>{"Draft", "Draft"})) << first;
    std::string again;
    ASSERT_EQ(drvtest::RunProgram(job, &again), 0) << again;
    EXPECT_EQ(Count(again, d.told), 0u) << "told once: " << again;
    EXPECT_EQ(DrawnWatermarks(again, 2), (std::vector<std::string>{"Draft", "Draft"})) << again;
    // The list holds the built-in watermarks, as install lists them.
    std::string listing;
    ASSERT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", state, "properties"}, &listing), 0) << listing;
    EXPECT_NE(listing.find("\" (none)\", \"Confidential\", \"Draft\", \"SAMPLE\"]"), std::string::npos) << listing;
  }
}

// A watermark list that reads is the user's and stays as it is: a watermark the user made is kept and
// printed, and nothing is said about the list.
TEST_F(HostFailureCauseTest, AWatermarkListThatReadsKeepsTheUsersOwnWatermark) {
  std::string made;
  ASSERT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", State(), "properties", "--click", "Effects/Edit...",
                                 "--click", "Watermark Details/New", "--set",
                                 "Watermark Details/Watermark Message=Entwurf", "--click", "Watermark Details/OK"},
                                &made),
            0)
      << made;
  std::string run;
  ASSERT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", State(), "--watermark", "entwurf", "--verbose", "--pages",
                                 "1", "-o", Path("job.pxl")},
                                &run),
            0)
      << run;
  EXPECT_EQ(DrawnWatermarks(run, 1), std::vector<std::string>{"Entwurf"}) << run;
  EXPECT_EQ(run.find("watermark list"), std::string::npos) << run;
  EXPECT_EQ(run.find("damaged"), std::string::npos) << run;
}

// A picture or a reference page on a full disk fails naming it, and leaves no empty or cut file; a
// picture that was there stays as it was.
TEST_F(HostFailureCauseTest, PicturesOnAFullDiskNameItAndLeaveNoCutFile) {
  const std::string folder = Path("pictures");
  std::filesystem::create_directories(folder);
  const std::string png = folder + "/sheet.png";
  std::ofstream(png, std::ios::binary) << "an earlier picture";
  const std::string listing = "ls -AR \"$folder\" | grep -v -e '^.filler$' -e ':$' -e '^$' | sed 's/^/file: /'\n"
                              "cat \"$folder/sheet.png\"; echo\n";
  const std::optional<Ran> sheet =
      HostOn(kFillFolder, folder, {"properties", "--device", "--render", "Configure", "--png", png}, listing);
  if (!sheet) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
  EXPECT_TRUE(Failed(*sheet)) << sheet->output;
  EXPECT_NE(sheet->output.find("drvhost: cannot write the picture of \"Configure\" to " + png +
                               ": No space left on device"),
            std::string::npos)
      << sheet->output;
  EXPECT_NE(sheet->output.find("\nan earlier picture\n"), std::string::npos) << sheet->output;
  EXPECT_EQ(sheet->output.find("file: sheet.png."), std::string::npos) << sheet->output;

  const std::string pages = folder + "/reference";
  std::filesystem::create_directories(pages);
  const std::optional<Ran> reference = HostOn(kFillFolder, folder, {"--pages", "2", "--reference", pages}, listing);
  ASSERT_TRUE(reference);
  EXPECT_TRUE(Failed(*reference)) << reference->output;
  EXPECT_NE(reference->output.find("drvhost: cannot write the reference page " + pages + "/page-1.png: No space left "
                                   "on device"),
            std::string::npos)
      << reference->output;
  EXPECT_EQ(reference->output.find("file: page-"), std::string::npos) << reference->output;
}

}  // namespace
}  // namespace drvhost
