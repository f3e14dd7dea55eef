// The host's main job: the sample document printed through the driver on the generated model, and the
// job file that the spooler stored, read back.
#include "printjob.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "classes.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "hostrun.h"
#include "printer/printer.h"
#include "sample.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"
#include "winplat/control.h"

namespace drvhost {
namespace {

const std::string kModelFilePrintjob = DRV_MODEL_FILE;
const std::string kUelPrintjob = "\x1b%-12345X";

// Which language nodes the model's printer node has.
struct ModelLanguages {
  bool jobLanguage = false;
  bool pageDescription = false;
};

ModelLanguages LanguagesOfModel() {
  RegisterSharedClasses(DriverLibrary::Graphics);
  ModelLanguages languages;
  GCountedPtr model = RestoreFromBytes(ReadBytes(kModelFilePrintjob), kBinaryKind);
  GObject* root = model ? model->FindById(353) : nullptr;
  if (auto* printer = dynamic_cast<GPrinter*>(root != nullptr ? root->FindById(76) : nullptr)) {
    printer->FindLanguageChildren();
    languages.jobLanguage = printer->GetJobLanguageChild() != nullptr;
    languages.pageDescription = printer->GetPageDescriptionChild() != nullptr;
  }
  model.Reset();
  UnregisterSharedClasses(DriverLibrary::Graphics);
  return languages;
}

// The PCL XL stream of a job: from its stream header (a line that starts with ") ") to the escape that
// ends the language, or to the end.
std::vector<uint8_t> XLPart(const std::vector<uint8_t>& job) {
  const std::string text(job.begin(), job.end());
  const size_t start = text.find(") ");
  if (start == std::string::npos) return {};
  size_t end = text.find(kUelPrintjob, start);
  if (end == std::string::npos || end < start) end = text.size();
  return std::vector<uint8_t>(job.begin() + static_cast<std::ptrdiff_t>(start),
                              job.begin() + static_cast<std::ptrdiff_t>(end));
}

int CountOperator(const drvtest::XLTokens& tokens, const std::string& name) {
  return static_cast<int>(std::count_if(tokens.commands.begin(), tokens.commands.end(),
                                        [&](const drvtest::XLCommand& c) { return drvtest::XLOperatorName(c.op) == name; }));
}

class HostJobTest : public drvtest::PlatformFixture {
 protected:
  // Prints with the options into this test's root folder; the job file's bytes.
  std::vector<uint8_t> Print(Options options) {
    options.output = Root() + "/job.pxl";
    JobReport report;
    std::string error;
    EXPECT_TRUE(PrintSampleJob(options, kModelFilePrintjob, &report, &error)) << error;
    EXPECT_EQ(report.file, options.output);
    EXPECT_EQ(report.pages, static_cast<uint32_t>(kSamplePagesForTest));
    std::vector<uint8_t> bytes = ReadBytes(options.output);
    EXPECT_EQ(report.bytes, bytes.size());
    return bytes;
  }
  static constexpr int kSamplePagesForTest = kSamplePages;
};

TEST_F(HostJobTest, WritesWhatTheSpoolerStoredForTheDefaultPrinter) {
  const std::vector<uint8_t> bytes = Print(Options{});
  const std::vector<winplat::control::Job> jobs = winplat::control::Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].printer, kPrinterName);
  EXPECT_EQ(jobs[0].document, kDocumentName);
  EXPECT_EQ(jobs[0].state, winplat::control::JobState::Completed);
  EXPECT_EQ(std::vector<uint8_t>(jobs[0].bytes.begin(), jobs[0].bytes.end()), bytes);

  const ModelLanguages languages = LanguagesOfModel();
  if (languages.jobLanguage) {
    const std::string head = kUelPrintjob + "@PJL";
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(text.size() - kUelPrintjob.size()), kUelPrintjob);
  }
  if (languages.pageDescription) {
    const drvtest::XLTokens tokens = drvtest::XLTokenize(XLPart(bytes));
    ASSERT_TRUE(tokens.ok) << tokens.error;
    EXPECT_TRUE(tokens.hasHeader);
    EXPECT_EQ(CountOperator(tokens, "BeginSession"), 1);
    EXPECT_EQ(CountOperator(tokens, "BeginPage"), kSamplePagesForTest);
    EXPECT_EQ(CountOperator(tokens, "EndPage"), kSamplePagesForTest);
    EXPECT_EQ(CountOperator(tokens, "EndSession"), 1);
  }
}

// The value text of a named attribute of the command, or "" when it has none.
std::string AttributeText(const drvtest::XLCommand& command, const std::string& name) {
  for (const drvtest::XLAttribute& attribute : command.attributes) {
    if (drvtest::XLAttributeName(attribute.id) == name) return attribute.value.Text();
  }
  return "";
}

TEST_F(HostJobTest, PaperAndOrientationReachEveryPage) {
  if (!LanguagesOfModel().pageDescription) GTEST_SKIP() << "the model has no page-description back-end";
  struct Case {
    const char* paper;
    bool landscape;
    const char* mediaSize;
    const char* orientation;
  };
  const Case cases[] = {
      {"letter", false, "ubyte_array(\"LETTER\")", "ubyte(0)"},
      {"a4", true, "ubyte_array(\"A4\")", "ubyte(1)"},
      {"legal", true, "ubyte_array(\"LEGAL\")", "ubyte(1)"},
  };
  for (const Case& c : cases) {
    Options options;
    options.paper = c.paper;
    options.landscape = c.landscape;
    const drvtest::XLTokens tokens = drvtest::XLTokenize(XLPart(Print(options)));
    ASSERT_TRUE(tokens.ok) << c.paper << ": " << tokens.error;
    int pages = 0;
    for (const drvtest::XLCommand& command : tokens.commands) {
      if (drvtest::XLOperatorName(command.op) != "BeginPage") continue;
      ++pages;
      EXPECT_EQ(AttributeText(command, "MediaSize"), c.mediaSize) << c.paper;
      EXPECT_EQ(AttributeText(command, "Orientation"), c.orientation) << c.paper;
    }
    EXPECT_EQ(pages, kSamplePagesForTest) << c.paper;
  }
}

// The media size names that PCL XL printers know (matched without regard to case); a size outside them
// falls back to the printer's default, so the back-end must send it as custom dimensions instead.
bool IsKnownMediaSizeName(std::string name) {
  static const char* const kKnown[] = {"letter", "legal",  "a4",   "executive", "ledger", "a3",   "com10",
                                       "monarch", "c5",    "dl",   "jisb4",     "jisb5",  "b5",   "b5paper",
                                       "jpost",  "jpostd", "a5",   "a6",        "jisb6",  "jisexec"};
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::find(std::begin(kKnown), std::end(kKnown), name) != std::end(kKnown);
}

// Every paper the host offers reaches every page as a size name the printer knows (or as custom
// dimensions, never as a name it does not know); executive and JIS B5 go by their own names.
TEST_F(HostJobTest, EveryPaperReachesThePageAsASizeThePrinterKnows) {
  if (!LanguagesOfModel().pageDescription) GTEST_SKIP() << "the model has no page-description back-end";
  const std::map<std::string, std::string> expected = {{"executive", "EXECUTIVE"}, {"b5-jis", "JISB5"}};
  for (const PaperName& paper : PaperNames()) {
    Options options;
    options.paper = paper.name;
    const drvtest::XLTokens tokens = drvtest::XLTokenize(XLPart(Print(options)));
    ASSERT_TRUE(tokens.ok) << paper.name << ": " << tokens.error;
    int pages = 0;
    for (const drvtest::XLCommand& command : tokens.commands) {
      if (drvtest::XLOperatorName(command.op) != "BeginPage") continue;
      ++pages;
      const std::string size = AttributeText(command, "MediaSize");
      if (size.empty()) {
        EXPECT_NE(AttributeText(command, "CustomMediaSize"), "") << paper.name;
        continue;
      }
      const std::string prefix = "ubyte_array(\"";
      ASSERT_EQ(size.rfind(prefix, 0), 0u) << paper.name << ": " << size;
      const std::string name = size.substr(prefix.size(), size.size() - prefix.size() - 2);
      EXPECT_TRUE(IsKnownMediaSizeName(name)) << paper.name << " goes as " << name;
      if (auto it = expected.find(paper.name); it != expected.end()) {
        EXPECT_EQ(name, it->second) << paper.name;
      }
    }
    EXPECT_EQ(pages, kSamplePagesForTest) << paper.name;
  }
}

// The PJL job header of a job: from its start to the line that enters the page language.
std::string PjlHeader(const std::vector<uint8_t>& job) {
  const std::string text(job.begin(), job.end());
  return text.substr(0, text.find("@PJL ENTER LANGUAGE="));
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The 5150dtn has its duplex unit installed and makes the copies itself: a two-sided job is asked for in
// the job header with its binding, the copies as the header's quantity. The page set-up starts from the
// document's duplex setting and sends a duplex mode only when a page changes it, and each page goes once.
TEST_F(HostJobTest, DuplexAndCopiesReachTheJobHeader) {
  const ModelLanguages languages = LanguagesOfModel();
  if (!languages.jobLanguage) GTEST_SKIP() << "the model has no job-language node";
  struct Case {
    Duplex duplex;
    int copies;
    const char* lines;  // the header's copies and duplex lines, up to the line that follows them
  };
  const Case cases[] = {
      {Duplex::kNone, 1, "@PJL SET DUPLEX=OFF\r\n@PJL SET PRINTQUALITY=NORMAL\r\n"},
      {Duplex::kLongEdge, 1, "@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=LONGEDGE\r\n@PJL SET PRINTQUALITY=NORMAL\r\n"},
      {Duplex::kShortEdge, 1, "@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=SHORTEDGE\r\n@PJL SET PRINTQUALITY=NORMAL\r\n"},
      {Duplex::kNone, 3, "@PJL SET QTY=3\r\n@PJL SET DUPLEX=OFF\r\n@PJL SET PRINTQUALITY=NORMAL\r\n"},
      {Duplex::kLongEdge, 3,
       "@PJL SET QTY=3\r\n@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=LONGEDGE\r\n@PJL SET PRINTQUALITY=NORMAL\r\n"},
      {Duplex::kShortEdge, 999,
       "@PJL SET QTY=999\r\n@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=SHORTEDGE\r\n@PJL SET PRINTQUALITY=NORMAL\r\n"},
  };
  for (const Case& c : cases) {
    Options options;
    options.duplex = c.duplex;
    options.copies = c.copies;
    const std::vector<uint8_t> job = Print(options);
    const std::string header = PjlHeader(job);
    const std::string what = "duplex " + std::to_string(static_cast<int>(c.duplex)) + ", copies " +
                             std::to_string(c.copies);
    EXPECT_NE(header.find(c.lines), std::string::npos) << what << "\n" << header;
    EXPECT_EQ(CountOf(header, "QTY="), c.copies > 1 ? 1u : 0u) << what;
    EXPECT_EQ(CountOf(header, "DUPLEX="), 1u) << what;
    EXPECT_EQ(CountOf(header, "BINDING="), c.duplex == Duplex::kNone ? 0u : 1u) << what;
    EXPECT_EQ(CountOf(header, "MANUALDUPLEX"), 0u) << what;

    if (!languages.pageDescription) continue;
    const drvtest::XLTokens tokens = drvtest::XLTokenize(XLPart(job));
    ASSERT_TRUE(tokens.ok) << what << ": " << tokens.error;
    int begins = 0;
    int ends = 0;
    for (const drvtest::XLCommand& command : tokens.commands) {
      const std::string name = drvtest::XLOperatorName(command.op);
      if (name == "BeginPage") {
        ++begins;
        EXPECT_EQ(AttributeText(command, "DuplexPageMode"), "") << what << ": " << command.Text();
        EXPECT_EQ(AttributeText(command, "SimplexPageMode"), "") << what << ": " << command.Text();
      } else if (name == "EndPage") {
        ++ends;
        EXPECT_EQ(command.Text(), "EndPage PageCopies=uint16(1)") << what;
      }
    }
    EXPECT_EQ(begins, kSamplePagesForTest) << what;
    EXPECT_EQ(ends, kSamplePagesForTest) << what;
  }
}

// The job carries the name of the user who prints, in the header's comment and job accounting: the name
// the user-interface library's document events send, cut before a character that could break its quoted
// line.
TEST_F(HostJobTest, TheUsersNameReachesTheJobHeader) {
  if (!LanguagesOfModel().jobLanguage) GTEST_SKIP() << "the model has no job-language node";
  const struct {
    std::u16string name;
    const char* comment;
    const char* accounting;
  } cases[] = {
      {u"alice", "@PJL COMMENT \"Username: ALICE\"\r\n", "@PJL SET JOBATTR=\"JobAcct1=ALICE\"\r\n"},
      {u"al\"ice", "@PJL COMMENT \"Username: AL\"\r\n", "@PJL SET JOBATTR=\"JobAcct1=AL\"\r\n"},
  };
  for (const auto& c : cases) {
    winplat::control::SetUserName(c.name);
    const std::string header = PjlHeader(Print(Options{}));
    EXPECT_NE(header.find(c.comment), std::string::npos) << header;
    EXPECT_NE(header.find(c.accounting), std::string::npos) << header;
  }
  winplat::control::SetUserName(u"");
}

// The user-interface library's document events, which the engine runs for the printer's DC, describe the
// system in the job header by the version the machine reports.
TEST_F(HostJobTest, TheJobHeaderDescribesTheSystemByTheMachinesVersion) {
  if (!LanguagesOfModel().jobLanguage) GTEST_SKIP() << "the model has no job-language node";
  const struct {
    winplat::control::OSVersion machine;
    const char* comment;
  } cases[] = {
      {{}, "@PJL COMMENT \"OS Info: 5.0;2195;\"\r\n"},
      {{4, 0, 1381, 2, u"Service Pack 6", 1}, "@PJL COMMENT \"OS Info: WinNT Kernel;4.0;1381;\"\r\n"},
  };
  for (const auto& c : cases) {
    winplat::control::SetOSVersion(c.machine);
    const std::string header = PjlHeader(Print(Options{}));
    EXPECT_NE(header.find(c.comment), std::string::npos)
        << "machine " << c.machine.major << "." << c.machine.minor << ": " << header;
  }
  winplat::control::SetOSVersion({});
}

TEST_F(HostJobTest, AnUnwritableJobFileFailsTheRun) {
  Options options;
  options.output = Root() + "/no-such-folder/job.pxl";
  JobReport report;
  std::string error;
  EXPECT_FALSE(PrintSampleJob(options, kModelFilePrintjob, &report, &error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

// A job the spooler cannot write for a full disk says so; any other failed write keeps the driver's error.
TEST_F(HostJobTest, AFullDiskIsSaidAsSuch) {
  struct Case {
    DWORD error;
    bool full;
  };
  for (const Case c : {Case{ERROR_DISK_FULL, true}, Case{ERROR_WRITE_FAULT, false}}) {
    SCOPED_TRACE(c.error);
    Options options;
    options.output = Root() + "/job.pxl";
    winplat::control::InjectFault(winplat::control::Fault::WritePrinter, c.error, 1000000);
    JobReport report;
    std::string error;
    EXPECT_FALSE(PrintSampleJob(options, kModelFilePrintjob, &report, &error));
    winplat::control::ClearFaults();
    EXPECT_EQ(error.find("temporary folder") != std::string::npos && error.find("is full") != std::string::npos,
              c.full)
        << error;
    EXPECT_FALSE(std::filesystem::exists(options.output));
  }
}

TEST_F(HostJobTest, AMissingDriverDataFileFailsTheRun) {
  Options options;
  options.output = Root() + "/job.pxl";
  JobReport report;
  std::string error;
  EXPECT_FALSE(PrintSampleJob(options, Root() + "/missing.dat", &report, &error));
  EXPECT_NE(error.find("missing.dat"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(options.output));
}

TEST_F(HostJobTest, DamagedDriverDataFilesAreRefusedWithAReason) {
  const std::vector<uint8_t> good = ReadBytes(kModelFilePrintjob);
  ASSERT_GT(good.size(), 100u);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<uint8_t> oneMore = good;
  oneMore.push_back(0);
  std::vector<uint8_t> hundredMore = good;
  hundredMore.insert(hundredMore.end(), 100, 0x41);
  const Case cases[] = {
      {"one byte appended", oneMore, "[TRAILING] 1 bytes after the stored object"},
      {"100 bytes appended", hundredMore, "[TRAILING] 100 bytes after the stored object"},
      {"last byte cut off", std::vector<uint8_t>(good.begin(), good.end() - 1), "[EOF]"},
      {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
       "["},
  };
  const std::string model = Root() + "/damaged.dat";
  Options options;
  options.output = Root() + "/job.pxl";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(model, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    std::ofstream(options.output, std::ios::binary | std::ios::trunc) << "the previous job";
    JobReport report;
    std::string error;
    EXPECT_FALSE(PrintSampleJob(options, model, &report, &error));
    const std::string prefix = "the driver data file " + model + " does not read: ";
    ASSERT_EQ(error.substr(0, prefix.size()), prefix) << error;
    EXPECT_NE(error.find(c.reason, prefix.size()), std::string::npos) << error;
    // A failed job leaves the job file as it was.
    const std::vector<uint8_t> output = ReadBytes(options.output);
    EXPECT_EQ(std::string(output.begin(), output.end()), "the previous job");
  }
}

TEST_F(HostJobTest, AJobFileWriteThatFailsPartWayLeavesTheOldFile) {
  const std::string path = Root() + "/job.pxl";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "the previous job";
  const std::vector<uint8_t> job(256 * 1024, 0x5A);
  // Files may not grow past 64 KB while the job is written: the write stops part-way.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool written = WriteJobFile(path, job);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(written);
  const std::vector<uint8_t> after = ReadBytes(path);
  EXPECT_EQ(std::string(after.begin(), after.end()), "the previous job");
  // Nothing is left beside it, and a write that can finish replaces the file whole.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Root()))
    if (entry.path().filename().string().rfind("job.pxl", 0) == 0) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"job.pxl"});
  ASSERT_TRUE(WriteJobFile(path, job));
  EXPECT_EQ(ReadBytes(path), job);
}

// A job file named through symbolic links: the file they name is replaced and keeps its permissions, the
// links stay links, and nothing is left in either folder.
TEST_F(HostJobTest, AJobFileWriteReplacesTheFileALinkNamesAndKeepsItsMode) {
  namespace fs = std::filesystem;
  const mode_t savedMask = ::umask(022);
  const fs::path root = Root();
  fs::create_directories(root / "jobs");
  fs::create_directories(root / "links");
  struct Link {
    std::string path;  // below the root
    std::string text;  // what it points to
  };
  struct Case {
    const char* what;
    std::vector<Link> links;
    std::string named;  // the path the job is written to, below the root
    std::string file;   // the file that must receive the job, below the root
    int mode;           // the file's mode before the write; -1: the file does not exist yet
  };
  const Case cases[] = {
      {"a plain file", {}, "jobs/a.pxl", "jobs/a.pxl", 0600},
      {"a file open to all, more than the creation mask gives", {}, "jobs/b.pxl", "jobs/b.pxl", 0666},
      {"a link beside its file", {{"jobs/c-link.pxl", "c.pxl"}}, "jobs/c-link.pxl", "jobs/c.pxl", 0600},
      {"a relative link into another folder", {{"links/d.pxl", "../jobs/d.pxl"}}, "links/d.pxl", "jobs/d.pxl", 0640},
      {"an absolute link", {{"links/e.pxl", (root / "jobs/e.pxl").string()}}, "links/e.pxl", "jobs/e.pxl", 0604},
      {"a chain of links", {{"links/f1.pxl", "f2.pxl"}, {"links/f2.pxl", "../jobs/f.pxl"}}, "links/f1.pxl",
       "jobs/f.pxl", 0600},
      {"a link to a file still to be written", {{"links/g.pxl", "../jobs/g.pxl"}}, "links/g.pxl", "jobs/g.pxl", -1},
  };
  const std::vector<uint8_t> job(3000, 0x5A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = (root / c.file).string();
    if (c.mode >= 0) {
      std::ofstream(file, std::ios::binary | std::ios::trunc) << "the previous job";
      ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.mode)), 0);
    }
    for (const Link& link : c.links) fs::create_symlink(link.text, root / link.path);
    ASSERT_TRUE(WriteJobFile((root / c.named).string(), job));
    EXPECT_EQ(ReadBytes(file), job);
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.mode >= 0 ? c.mode : 0644));
    for (const Link& link : c.links) {
      EXPECT_TRUE(fs::is_symlink(root / link.path)) << link.path;
      EXPECT_EQ(fs::read_symlink(root / link.path).string(), link.text);
    }
  }
  // Every name in the two folders is a job file or a link the cases made: no temporary file is left.
  for (const char* folder : {"jobs", "links"}) {
    for (const auto& entry : fs::directory_iterator(root / folder))
      EXPECT_EQ(entry.path().extension(), ".pxl") << entry.path();
  }
  // Links that go round name no file: the write fails and the links stay.
  fs::create_symlink("loop-b.pxl", root / "links/loop-a.pxl");
  fs::create_symlink("loop-a.pxl", root / "links/loop-b.pxl");
  EXPECT_FALSE(WriteJobFile((root / "links/loop-a.pxl").string(), job));
  EXPECT_TRUE(fs::is_symlink(root / "links/loop-a.pxl"));
  EXPECT_TRUE(fs::is_symlink(root / "links/loop-b.pxl"));
  ::umask(savedMask);
}

// Collated copies are the printer's sets of the job (QTY); uncollated ones each page's own (PageCopies),
// the header then asking for one set; a job that chose nothing is collated.
TEST_F(HostJobTest, CopiesReachTheJobAsTheCollationChooses) {
  const struct {
    std::optional<int16_t> collate;
    size_t sets;
    const char* pageEnd;
  } cases[] = {{0, 0, "EndPage PageCopies=uint16(2)"},
               {1, 1, "EndPage PageCopies=uint16(1)"},
               {std::nullopt, 1, "EndPage PageCopies=uint16(1)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.collate ? std::to_string(*c.collate) : "not chosen");
    Options options;
    options.copies = 2;
    options.collate = c.collate;
    const std::vector<uint8_t> job = Print(options);
    const std::string header = PjlHeader(job);
    EXPECT_EQ(CountOf(header, "@PJL SET QTY=2\r\n"), c.sets) << header;
    const drvtest::XLTokens tokens = drvtest::XLTokenize(XLPart(job));
    ASSERT_TRUE(tokens.ok) << tokens.error;
    for (const drvtest::XLCommand& command : tokens.commands) {
      if (drvtest::XLOperatorName(command.op) == "EndPage") {
        EXPECT_EQ(command.Text(), c.pageEnd);
      }
    }
  }
}

// The last sheet's tray and media type reach the last page's BeginPage only; the other pages keep theirs.
TEST_F(HostJobTest, TheLastPageTakesTheLastSheetsSourceAndType) {
  Options options;
  options.source = TrayCode("tray1");
  options.lastPageSource = TrayCode("tray2");
  options.lastPageType = "ThickPlain";
  const std::vector<uint8_t> job = Print(options);
  const drvtest::XLTokens tokens = drvtest::XLTokenize(XLPart(job));
  ASSERT_TRUE(tokens.ok) << tokens.error;
  std::vector<std::string> sources, types;
  for (const drvtest::XLCommand& command : tokens.commands) {
    if (drvtest::XLOperatorName(command.op) != "BeginPage") continue;
    sources.push_back(AttributeText(command, "MediaSource"));
    types.push_back(AttributeText(command, "MediaType"));
  }
  ASSERT_EQ(sources.size(), static_cast<size_t>(kSamplePagesForTest));
  // The first page names the first tray (upper cassette 4), the last the second (lower cassette 5);
  // the pages between keep the tray already selected.
  EXPECT_EQ(sources.front(), "ubyte(4)");
  EXPECT_EQ(sources.back(), "ubyte(5)");
  for (size_t page = 1; page + 1 < sources.size(); ++page) EXPECT_EQ(sources[page], "") << page;
  EXPECT_NE(types.back().find("ThickPlain"), std::string::npos) << types.back();
  for (size_t page = 0; page + 1 < types.size(); ++page) EXPECT_EQ(types[page].find("ThickPlain"), std::string::npos) << page;
}

}  // namespace
}  // namespace drvhost
