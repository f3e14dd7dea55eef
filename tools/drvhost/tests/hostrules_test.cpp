// The host's rules as a user meets them, each run a process of its own: a state keeps the printer it was
// installed with, a command that finds no printer there leaves the folder as it was, every command has
// its help, check's answer is its exit status, a message is one line, and a message box is answered with
// one of its own buttons.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostrun.h"
#include "sheetlisting.h"
#include "support/ps_support.h"
#include "winplat/spooler.h"

namespace drvhost {
namespace {

// A folder of the suite's own, removed with what is in it.
class SuiteFolder {
 public:
  SuiteFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hostrules-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~SuiteFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One state for the suite, installed once: a plain 5150 for PCL 5e, neither of them the host's default
// (a 5150dtn printing PCL XL).
class HostInstalledStateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new SuiteFolder;
    install_ = new Ran(RunHost({"--state", State(), "install", "--printer", "5150", "--language", "pcl5"}));
  }
  static void TearDownTestSuite() {
    delete install_;
    delete folder_;
  }
  void SetUp() override { ASSERT_EQ(install_->exit, 0) << install_->output; }
  static std::string State() { return folder_->path() + "/state"; }
  static std::string File(const std::string& name) { return folder_->path() + "/" + name; }
  static std::string Hive() { return ReadText(State() + "/registry/HKLM.hive"); }

 private:
  static SuiteFolder* folder_;
  static Ran* install_;
};
SuiteFolder* HostInstalledStateTest::folder_ = nullptr;
Ran* HostInstalledStateTest::install_ = nullptr;

// A run on the installed printer takes the model and the language it was installed with; a --printer or
// --language that names another is refused with one line, exit 2, and writes nothing: the state still
// holds the 5150's two bins, and a DEVMODE for the second tray still does not print on it.
TEST_F(HostInstalledStateTest, ARunTakesTheInstalledPrinterAndRefusesAnother) {
  const std::string before = Hive();
  ASSERT_FALSE(before.empty());
  const std::string out = File("refused.out");
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::string printer = "--printer 5150dtn: the printer installed in " + State() + " is a Trevan 5150 (";
  const std::string language = "--language PCL XL: the printer installed in " + State() + " prints PCL 5e (";
  const std::vector<Case> cases = {
      {{"caps", "bins", "--printer", "5150dtn"}, printer},
      {{"devmode", "--printer", "5150dtn", "--out", out}, printer},
      {{"convert", "--printer", "5150dtn", "--out", out}, printer},
      {{"properties", "--device", "--printer", "5150dtn", "--set", "Configure/Duplexing Unit=1"}, printer},
      {{"--printer", "5150dtn", "-o", out}, printer},
      {{"caps", "--language", "pclxl"}, language},
      {{"--printer", "5150", "--language", "pclxl", "-o", out}, language},
      {{"caps", "--language", "ps"}, "--language PostScript: the printer installed in " + State() + " prints PCL 5e ("},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--state", State()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran ran = RunHost(args);
    SCOPED_TRACE(ran.output);
    EXPECT_EQ(ran.exit, 2);
    const std::string line = LineWith(ran.output, c.said);
    EXPECT_EQ(line.rfind("drvhost: " + c.said, 0), 0u) << "one line says why";
    EXPECT_NE(line.find("install again"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // The same model and language as installed are taken; without them the run takes the installed ones.
  for (const std::vector<std::string>& given :
       {std::vector<std::string>{"--printer", "5150", "--language", "pcl5"}, std::vector<std::string>{}}) {
    std::vector<std::string> args = {"--state", State(), "caps", "bins", "personality"};
    args.insert(args.end(), given.begin(), given.end());
    const Ran caps = RunHost(args);
    EXPECT_EQ(caps.exit, 0) << caps.output;
    EXPECT_NE(caps.output.find("printer: Trevan 5150\nDC_BINS (6): 2\n"), std::string::npos) << caps.output;
    EXPECT_NE(caps.output.find("DC_PERSONALITY (25): 1\n  \"PCL5e\"\n"), std::string::npos) << caps.output;
  }
  EXPECT_EQ(Hive(), before) << "a run that is not install changed the installed printer";
  // A job prints in the installed language, on the installed model.
  const std::string job = File("job.pcl");
  const Ran print = RunHost({"--state", State(), "--pages", "1", "-o", job});
  EXPECT_EQ(print.exit, 0) << print.output;
  EXPECT_NE(print.output.find("printer: Trevan 5150\n"), std::string::npos) << print.output;
  EXPECT_NE(ReadText(job).find("@PJL ENTER LANGUAGE=PCL\r\n"), std::string::npos);
}

// check answers with its exit status: 0 for a DEVMODE that prints, 3 for one that does not (a paper size
// the printer does not have), 1 when it cannot answer.
TEST_F(HostInstalledStateTest, CheckExitsWithItsAnswer) {
  struct Case {
    const char* name;
    int16_t paperSize;  // written into the DEVMODE's public paper size where not 0
    int exit;
    const char* answer;
  };
  const Case cases[] = {{"letter", 0, 0, "prints: yes\n"}, {"unknown-size", 9999, 3, "prints: no: "}};
  for (const Case& c : cases) {
    const std::string dm = File(std::string(c.name) + ".dm");
    // Made for the 5150dtn of a run without the state; the DEVMODE of another model of the driver prints.
    const Ran made = RunHost({"devmode", "--source", "tray1", "--out", dm});
    ASSERT_EQ(made.exit, 0) << made.output;
    if (c.paperSize != 0) {
      // DEVMODEW: dmFields at 72, dmPaperSize at 78 (little-endian).
      std::string bytes = ReadText(dm);
      ASSERT_GT(bytes.size(), 80u);
      bytes[72] = static_cast<char>(static_cast<uint8_t>(bytes[72]) | 0x02);  // DM_PAPERSIZE
      bytes[78] = static_cast<char>(c.paperSize & 0xFF);
      bytes[79] = static_cast<char>((c.paperSize >> 8) & 0xFF);
      std::ofstream(dm, std::ios::binary | std::ios::trunc) << bytes;
    }
    const Ran check = RunHost({"--state", State(), "check", "--devmode", dm});
    EXPECT_EQ(check.exit, c.exit) << check.output;
    EXPECT_NE(check.output.find(c.answer), std::string::npos) << check.output;
  }
  const Ran missing = RunHost({"--state", State(), "check", "--devmode", File("none.dm")});
  EXPECT_EQ(missing.exit, 1) << missing.output;
  EXPECT_EQ(missing.output.find("prints:"), std::string::npos) << missing.output;
}

// A Yes/No box is answered Yes or No, and an answer it does not offer fails the run with one line that
// names the box: the Quick Set replace question, whose Yes replaces the saved Quick Set.
TEST_F(HostInstalledStateTest, AYesNoBoxTakesYesOrNoAndRefusesAnotherAnswer) {
  const Ran saved = RunHost({"--state", State(), "properties", "--set", "Finishing/Pages per Sheet=4", "--set",
                             "Basics/Print Task Quick Sets=Office", "--click", "Basics/Save"});
  ASSERT_EQ(saved.exit, 0) << saved.output;
  // The pages per sheet the saved Quick Set gives.
  const auto pagesPerSheet = [&] {
    const Ran sheet = RunHost({"--state", State(), "properties", "--set", "Basics/Print Task Quick Sets=Office"});
    return LineWith(sheet.output, "(id 3015) value ").substr(0, 12);
  };
  ASSERT_EQ(pagesPerSheet(), "    \"4\" Comb");
  const std::string box = "message box \"Print Task Quick Sets\": \"A Quick Set with that name already exists.  Do "
                          "you want to replace it with the current settings?\" (Yes, No) answered ";
  struct Case {
    const char* answer;
    int exit;
    std::string said;
    const char* pages;
  };
  const std::vector<Case> cases = {
      {"ok", 1,
       "drvhost: --answer ok does not fit the message box \"Print Task Quick Sets\": \"A Quick Set with that name "
       "already exists.  Do you want to replace it with the current settings?\", whose buttons are Yes, No; " +
           File("qs.dm") + " not written",
       "    \"4\" Comb"},
      {"cancel", 1, "drvhost: --answer cancel does not fit the message box \"Print Task Quick Sets\"", "    \"4\" Comb"},
      {"no", 0, box + "No\n", "    \"4\" Comb"},
      {"yes", 0, box + "Yes\n", "    \"2\" Comb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const Ran ran =
        RunHost({"--state", State(), "properties", "--set", "Basics/Print Task Quick Sets=Office", "--set",
                 "Finishing/Pages per Sheet=2", "--answer", c.answer, "--click", "Basics/Save", "--set",
                 "Print Task Quick Sets/11514=Office", "--click", "Print Task Quick Sets/OK", "--out", File("qs.dm")});
    EXPECT_EQ(ran.exit, c.exit) << ran.output;
    EXPECT_NE(ran.output.find(c.said), std::string::npos) << ran.output;
    EXPECT_EQ(std::filesystem::exists(File("qs.dm")), c.exit == 0);
    std::filesystem::remove(File("qs.dm"));
    EXPECT_EQ(pagesPerSheet(), c.pages);
  }
}

// A command that finds no printer in the --state folder works on a state of its own and leaves the folder
// as it was: one that is not there is not made, an empty one stays empty, and a folder of the user's
// keeps only its own file.
TEST(HostStateLeftAsItWasTest, ACommandWithoutAnInstalledPrinterMakesNothingInTheFolder) {
  const SuiteFolder folder;
  ASSERT_FALSE(folder.path().empty());
  enum class Kind { kMissing, kEmpty, kUsers };
  struct Case {
    Kind kind;
    std::vector<std::string> command;
  };
  const std::string dm = folder.path() + "/out.dm";
  const std::vector<Case> cases = {
      {Kind::kMissing, {"caps", "bins"}},
      {Kind::kEmpty, {"devmode", "--out", dm}},
      {Kind::kUsers, {"-o", folder.path() + "/job.pxl", "--pages", "1"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string state = folder.path() + "/state" + std::to_string(n++);
    if (c.kind != Kind::kMissing) std::filesystem::create_directories(state);
    if (c.kind == Kind::kUsers) std::ofstream(state + "/notes.txt") << "mine";
    std::vector<std::string> args = {"--state", state};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const Ran ran = RunHost(args);
    SCOPED_TRACE(ran.output);
    EXPECT_EQ(ran.exit, 0);
    EXPECT_NE(ran.output.find("drvhost: the printer is not installed in " + state + " (run install first); " + state +
                              " is left as it was\n"),
              std::string::npos);
    std::vector<std::string> left;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(state, ec))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(std::filesystem::exists(state), c.kind != Kind::kMissing);
    EXPECT_EQ(left, c.kind == Kind::kUsers ? std::vector<std::string>{"notes.txt"} : std::vector<std::string>{});
  }
}

// A command whose sheets save on the printer (a Quick Set's Save, the device sheet's OK) on a folder that
// holds no printer (none there, an empty folder, a printer removed) is refused with its cause (exit 1), and
// the folder stays as it was: on a printer of the run's own, what it saved was lost as the run ended. A
// print there says on which printer it printed.
TEST(HostStateLeftAsItWasTest, ACommandThatSavesIsRefusedOnAFolderWithoutAPrinter) {
  const SuiteFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string removed = folder.path() + "/removed";
  ASSERT_EQ(RunHost({"--state", removed, "install"}).exit, 0);
  ASSERT_EQ(RunHost({"--state", removed, "remove"}).exit, 0);
  const std::string empty = folder.path() + "/empty";
  std::filesystem::create_directories(empty);
  const std::vector<std::vector<std::string>> saves = {
      {"properties", "--set", "Basics/Print Task Quick Sets=Zulu", "--click", "Basics/Save"},
      {"properties", "--device", "--set", "Configure/Duplexing Unit=0"},
  };
  const auto listing = [](const std::string& state) {
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(state, ec))
      all += entry.path().string() + "\n" + (entry.is_regular_file() ? ReadText(entry.path().string()) : "");
    return all;
  };
  for (const std::string& state : {folder.path() + "/missing", empty, removed}) {
    SCOPED_TRACE(state);
    const std::string before = listing(state);
    for (const std::vector<std::string>& save : saves) {
      std::vector<std::string> args = {"--state", state};
      args.insert(args.end(), save.begin(), save.end());
      const Ran ran = RunHost(args);
      SCOPED_TRACE(ran.output);
      EXPECT_EQ(ran.exit, 1);
      EXPECT_EQ(ran.Said(), "drvhost: the printer is not installed in " + state +
                                " (run install first): properties is refused there, since what its sheets save would "
                                "go to a printer of the run's own and be lost; " + state + " is left as it was");
      EXPECT_EQ(listing(state), before);
    }
    const std::string job = folder.path() + "/job.pxl";
    const Ran print = RunHost({"--state", state, "--pages", "1", "-o", job});
    EXPECT_EQ(print.exit, 0) << print.output;
    EXPECT_NE(print.output.find("printer: Trevan 5150dtn (a printer of the run's own: none is installed in " + state +
                                ")\njob file: " + job),
              std::string::npos)
        << print.output;
    EXPECT_EQ(listing(state), before);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/missing"));
}

// What a state folder holds: each folder's path, and each file's path with its bytes.
std::vector<std::string> StateContents(const std::string& state) {
  std::vector<std::string> contents;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(state, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = std::filesystem::relative(it->path(), state).string();
    contents.push_back(it->is_directory() ? path + "/"
                                          : path + ": " + std::to_string(std::hash<std::string>{}(ReadText(it->path().string()))));
  }
  std::sort(contents.begin(), contents.end());
  return contents;
}

// A print refused for its options or its DEVMODE (exit 2) on an installed printer that has printed
// nothing yet writes nothing into the state folder: not the printer's font list, not a folder.
TEST(HostStateLeftAsItWasTest, ARefusedPrintWritesNothingIntoTheState) {
  const SuiteFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string dm = folder.path() + "/copies.dm";
  const std::string installing = folder.path() + "/installing";
  const Ran install = RunHost({"--state", installing, "install", "--printer", "5150"});
  ASSERT_EQ(install.exit, 0) << install.output;
  // A DEVMODE of more copies than the printer takes, which its check refuses.
  const Ran made = RunHost({"devmode", "--out", dm});
  ASSERT_EQ(made.exit, 0) << made.output;
  std::vector<uint8_t> bytes = ReadBytes(dm);
  ASSERT_GE(bytes.size(), sizeof(DEVMODEW));
  DEVMODEW pub{};
  std::memcpy(&pub, bytes.data(), sizeof pub);
  pub.dmFields |= DM_COPIES;
  pub.dmCopies = 1000;
  std::memcpy(bytes.data(), &pub, sizeof pub);
  std::ofstream(dm, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const std::vector<std::vector<std::string>> refusals = {
      {"--media-type", "Nowhere"}, {"--watermark", "Nowhere"}, {"--devmode", dm}};
  int n = 0;
  for (const std::vector<std::string>& refusal : refusals) {
    SCOPED_TRACE(Joined(refusal));
    const std::string state = folder.path() + "/state" + std::to_string(++n);
    std::filesystem::copy(installing, state, std::filesystem::copy_options::recursive);
    const std::vector<std::string> before = StateContents(state);
    std::vector<std::string> args = {"--state", state, "-o", folder.path() + "/job.pxl", "--pages", "1"};
    args.insert(args.end(), refusal.begin(), refusal.end());
    const Ran ran = RunHost(args);
    EXPECT_EQ(ran.exit, 2) << ran.output;
    EXPECT_EQ(StateContents(state), before) << ran.output;
  }
}

// An --agent file without a MODEL_NAME line reports the model installed, as --help says: the agent writes
// that model's name into the printer's data at installation.
TEST(HostHelpTest, AnAgentFileWithoutItsModelReportsTheModelInstalled) {
  const SuiteFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const Ran help = RunHost({"install", "--help"});
  ASSERT_EQ(help.exit, 0) << help.output;
  // The help's words, its wrapped lines joined.
  std::string words;
  for (const char c : help.output) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!words.empty() && words.back() != ' ')) words.push_back(blank ? ' ' : c);
  }
  EXPECT_NE(words.find("without a MODEL_NAME line it reports the model installed"), std::string::npos) << help.output;
  const std::string agent = folder.path() + "/agent.txt";
  std::ofstream(agent) << "hrMemorySize = number 294912\n";
  for (const char* model : {"5150", "5150dtn"}) {
    SCOPED_TRACE(model);
    const std::string state = folder.path() + "/" + model;
    const Ran install = RunHost({"--state", state, "install", "--printer", model, "--agent", agent});
    ASSERT_EQ(install.exit, 0) << install.output;
    EXPECT_NE(ReadText(state + "/registry/HKLM.hive").find("\"MODEL_NAME\"=sz:\"Trevan " + std::string(model) + "\"\n"),
              std::string::npos);
  }
}

// Every command prints its own help with --help, whatever else it needs, and exits 0; a message that
// echoes a control character stays on one line.
TEST(HostHelpTest, EveryCommandHasItsHelpAndAMessageIsOneLine) {
  for (const char* command : {"", "caps", "devmode", "convert", "check", "properties", "install", "remove"}) {
    std::vector<std::string> args;
    if (*command != '\0') args.push_back(command);
    args.push_back("--help");
    const Ran ran = RunHost(args);
    SCOPED_TRACE(command);
    EXPECT_EQ(ran.exit, 0) << ran.output;
    const std::string usage = *command == '\0' ? "usage: drvhost [COMMAND] " : "usage: drvhost " + std::string(command) + " ";
    EXPECT_EQ(ran.output.rfind(usage, 0), 0u) << ran.output;
    EXPECT_NE(ran.output.find("exit status: 0 done"), std::string::npos);
  }
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{"--paper", "a4\nletter"}, "drvhost: --paper must be letter, legal, executive, a4, a5 or b5-jis, not 'a4\\x0aletter'\n"},
      {{"\r\x1b[2J"}, "drvhost: unknown command '\\x0d\\x1b[2J' (try --help)\n"},
      {{"properties", "--answer", "maybe"}, "drvhost: --answer must be ok, cancel, yes or no, not 'maybe'\n"},
  };
  for (const Case& c : cases) {
    const Ran ran = RunHost(c.args);
    EXPECT_EQ(ran.exit, 2) << ran.output;
    EXPECT_EQ(ran.output, c.said);
  }
}

}  // namespace
}  // namespace drvhost
