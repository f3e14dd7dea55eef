// Document events: the DEVMODE stamp, the job-information escapes of a document, the user name as the
// job sends it, the job accounting and the manual-duplex instructions.
#include <cstring>

#include "core/attrids.h"
#include "core/valattr.h"
#include "dcrecorder.h"
#include "evtenv.h"
#include "runtime/jobescape.h"
#include "winplat/registry.h"
#include "winplat/sysinfo.h"

using namespace drvtest;

namespace {

// Drives an environment through document events in the order a spooled job raises them and checks
// what comes out. Events go in through the fixture's helpers. Escapes are read back from a
// recorder that stands in for the device context, while the accounting and UI extension tests read
// state kept inside loaded test libraries. That library state grows over the whole run, so those
// tests note a starting value and look only at the difference. User name, time zone, OS version
// and UUID come from platform controls, which have to be set before the event that reads them.
const GUID kUuid{0x0a0b0c0d, 0x1122, 0x3344, {0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc}};

// Built from the whole byte range, so the closing NUL of the payload stays in the string. Expected
// texts therefore need an explicit '\0' at their end.
std::string PayloadText(const DCCall& call) {
  return std::string(call.payload.begin(), call.payload.end());
}

// The ASSERT needs a void function and leaves only this helper when it fails; the calling test
// carries on.
void SetMachineString(const char16_t* key, const char16_t* value, const std::u16string& text) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  // The length is in bytes and counts the terminator: DESK-7 is (6 + 1) * 2 = 14 bytes.
  RegSetValueExW(handle, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * 2));
  RegCloseKey(handle);
}

class DocumentEventTest : public EventTest {
 protected:
  // Sends one event with the fixture's printer and DC, so that environments given to it differ
  // only in their own state. The defaults suit events that carry no data.
  int Event(GPrinterEnvironmentUI& env, int event, ULONG inSize = 0, void* in = nullptr, ULONG outSize = 0,
            void* out = nullptr) {
    return env.DocumentEvent(printer_, EventDc(), event, inSize, in, outSize, out);
  }
  // The DOCINFOW lives only for the duration of this call. The default name turns up again in the
  // accounting log as the document's name.
  int StartDoc(GPrinterEnvironmentUI& env, const char16_t* name = u"Report") {
    DOCINFOW info{sizeof(DOCINFOW), name, nullptr, nullptr, 0};
    return Event(env, DOCUMENTEVENT_STARTDOC, sizeof(DOCINFOW*), &info);
  }
  // A job of `pages` pages from STARTDOC to ENDDOCPOST.
  void Job(GPrinterEnvironmentUI& env, int pages) {
    StartDoc(env);
    Event(env, DOCUMENTEVENT_STARTDOCPOST);
    for (int i = 0; i < pages; ++i) {
      Event(env, DOCUMENTEVENT_STARTPAGE);
      Event(env, DOCUMENTEVENT_ENDPAGE);
    }
    Event(env, DOCUMENTEVENT_ENDDOC);
    Event(env, DOCUMENTEVENT_ENDDOCPOST);
  }
  // Takes the first user name escape and reads it up to its NUL, so expected names are written
  // without a terminator, unlike those compared with PayloadText. The fallback text keeps a
  // missing escape apart from an empty name.
  std::string SentUserName(DCRecorder& recorder) {
    for (const DCCall& call : recorder.Escapes())
      if (call.code == jobescape::kUserName) return std::string(reinterpret_cast<const char*>(call.payload.data()));
    return "<none>";
  }
};

// ---- the DEVMODE stamp ------------------------------------------------------------------------------------

TEST_F(DocumentEventTest, APublicDevModeComesBackWithTheJobValueAndTheBias) {
  TIME_ZONE_INFORMATION zone{};
  // Minutes to add to local time to get UTC, so -60 is a zone one hour ahead. A negative value
  // also shows that the sign survives the 16-bit field.
  zone.Bias = -60;
  winplat::control::SetTimeZone(zone);
  EventEnvironment& env = Environment();
  std::vector<uint8_t> bytes(220, 0);
  auto* in = reinterpret_cast<DEVMODEW*>(bytes.data());
  // dmDriverExtra stays 0, so the input is a bare public record of 220 bytes with no private part
  // behind it.
  in->dmSize = 220;
  in->dmCopies = 3;
  for (const bool ic : {false, true}) {
    DOCEVENT_CREATEDC create{nullptr, kUIPrinter.c_str(), in, ic ? TRUE : FALSE};
    DEVMODEW* out = nullptr;
    ASSERT_EQ(Event(env, DOCUMENTEVENT_CREATEDCPRE, sizeof create, &create, sizeof out, &out), 1);
    ASSERT_NE(out, nullptr);
    // The event has to answer with a DEVMODE of its own; the application's record is not stamped
    // in place.
    ASSERT_NE(out, in);
    EXPECT_EQ(out->dmSize, 220);
    EXPECT_EQ(out->dmCopies, 3);
    const auto* stamped = reinterpret_cast<const uint8_t*>(out);
    uint32_t jobValue = 0;
    int16_t bias = 0;
    // The two stamp fields lie at byte offsets that DEVMODEW does not name, so they are copied out
    // instead of being read through a member.
    std::memcpy(&jobValue, stamped + docevent::kJobValueOffset, 4);
    std::memcpy(&bias, stamped + docevent::kBiasOffset, 2);
    // An information context gets a copy with both fields 0; only a real device context carries
    // the flags and the bias.
    EXPECT_EQ(jobValue, ic ? 0u : static_cast<uint32_t>(env.GetAppFlags()));
    EXPECT_EQ(bias, ic ? 0 : -60);
    // The POST event is given the address of the pointer that the PRE event filled in, which
    // closes the pair before the next round.
    EXPECT_EQ(Event(env, DOCUMENTEVENT_CREATEDCPOST, sizeof out, &out), 1);
  }
  winplat::control::SetTimeZone(TIME_ZONE_INFORMATION{});
}

TEST_F(DocumentEventTest, DevModesWithImpossibleSizesAreRefused) {
  EventEnvironment& env = Environment();
  std::vector<uint8_t> bytes(220, 0);
  auto* in = reinterpret_cast<DEVMODEW*>(bytes.data());
  // The first public part is too short. In the second, each size fits its WORD but the sum does
  // not: 220 + 65400 = 65620, past 65535.
  const struct {
    WORD size;
    WORD extra;
  } cases[] = {{100, 0}, {220, 65400}};
  for (const auto& c : cases) {
    in->dmSize = c.size;
    in->dmDriverExtra = c.extra;
    DEVMODEW* out = nullptr;
    // The buffer really holds 220 bytes in both cases, so the refusal has to come from the
    // header's own sizes, before anything behind them is read.
    EXPECT_EQ(Event(env, DOCUMENTEVENT_RESETDCPRE, 220, in, sizeof out, &out), -1) << c.size;
    EXPECT_EQ(out, nullptr);
  }
  // Without a DEVMODE there is nothing to stamp, and the POST event loads the printer's.
  DOCEVENT_CREATEDC create{nullptr, kUIPrinter.c_str(), nullptr, FALSE};
  // Starts as a non-null value, so the null checked below proves that the event wrote the result.
  // A missing DEVMODE is answered with 1, not with the -1 of a bad one.
  DEVMODEW* out = reinterpret_cast<DEVMODEW*>(1);
  EXPECT_EQ(Event(env, DOCUMENTEVENT_CREATEDCPRE, sizeof create, &create, sizeof out, &out), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Event(env, DOCUMENTEVENT_CREATEDCPOST, sizeof out, &out), 1);
}

// ---- STARTDOC -----------------------------------------------------------------------------------------------

TEST_F(DocumentEventTest, StartDocSendsTheJobInformationInOrder) {
  ScopedRecorder scope;
  winplat::control::SetUserName(u"jsmith");
  // Queued before STARTDOC, which takes the job's UUID; otherwise the text expected below could
  // not be known beforehand.
  winplat::control::QueueUuid(kUuid);
  SetMachineString(u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName", u"DESK-7");
  SetMachineString(u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", u"DefaultDomainName", u"OFFICE");
  EventEnvironment& env = Environment();
  ASSERT_EQ(StartDoc(env), 1);
  const std::vector<DCCall> escapes = scope.recorder.Escapes();
  const std::vector<std::pair<int, std::string>> expected = {
      {jobescape::kUserName, "JSMITH"},
      {jobescape::kComputerName, "DESK-7"},
      {jobescape::kDomain, "OFFICE"},
      {jobescape::kJobUuid, "0a0b0c0d-1122-3344-5566-778899aabbcc"},
      {jobescape::kOSInfo, "OS Info: 5.0;2195;"},
      {jobescape::kApplicationInfo, "Application Context not Available"},
  };
  // The six fixed escapes come first and two more close the list. Others may stand between them,
  // so the last two are addressed from the end.
  ASSERT_GE(escapes.size(), expected.size() + 2);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(escapes[i].code, expected[i].first) << i;
    EXPECT_EQ(PayloadText(escapes[i]), expected[i].second + std::string(1, '\0')) << i;
  }
  // A UUID text has 36 characters, and the NUL makes 37.
  EXPECT_EQ(escapes[3].payload.size(), 37u);
  // Only the code is checked here, not the program path that is sent.
  EXPECT_EQ(escapes[escapes.size() - 2].code, jobescape::kProgramFile);
  EXPECT_EQ(escapes.back().code, jobescape::kPortName);
  EXPECT_EQ(PayloadText(escapes.back()), std::string("LPT1:") + '\0');
}

TEST_F(DocumentEventTest, TheOSTextNamesTheKernelUpToVersion4) {
  // The last case has bits above the low word of the build number: 0x10893 loses its 0x10000 and
  // leaves 0x893, which is 2195. Version 4 gets the additional kernel text, version 5 does not.
  const struct {
    DWORD major, minor, build;
    const char* text;
  } cases[] = {{4, 0, 1381, "OS Info: WinNT Kernel;4.0;1381;"}, {5, 1, 2600, "OS Info: 5.1;2600;"},
               {5, 0, 0x10893, "OS Info: 5.0;2195;"}};
  for (const auto& c : cases) {
    ScopedRecorder scope;
    winplat::control::OSVersion version;
    version.major = c.major;
    version.minor = c.minor;
    version.build = c.build;
    winplat::control::SetOSVersion(version);
    EventEnvironment& env = Environment();
    StartDoc(env);
    const auto escapes = scope.recorder.Escapes();
    // Found by its code, so this test does not depend on the order that the STARTDOC test checks.
    const auto os = std::find_if(escapes.begin(), escapes.end(), [](const DCCall& e) { return e.code == jobescape::kOSInfo; });
    ASSERT_NE(os, escapes.end());
    EXPECT_EQ(PayloadText(*os), std::string(c.text) + '\0');
  }
  // The version outlives the environment, so the default goes back for the tests that follow.
  winplat::control::SetOSVersion(winplat::control::OSVersion{});
}

TEST_F(DocumentEventTest, UserNamesAreCleanedAsTheSettingsSay) {
  // The character table allows a to z only (two segments: 'a'..'z' and the closing 0xFFFF).
  const uint16_t table[] = {0, 4, 4, 1, 0, 'z', 0xFFFF, 0, 'a', 0xFFFF};
  // The table contains zero bytes, so its length is passed explicitly; a string built from the
  // pointer alone would end at the first of them.
  const std::string tableBytes(reinterpret_cast<const char*>(table), sizeof table);
  // Both modes keep at most 16 characters: 20 letters go in and a to p come out. Without UTF-8 the
  // name is put in capitals and ends at a quote or a tab. With UTF-8 the case stays and a
  // character outside the table becomes one ~, even where it takes two bytes as é does. A name
  // with nothing usable left is sent as UNTITLED.
  const struct {
    bool utf8;
    std::u16string name;
    std::string sent;
  } cases[] = {
      {false, u"abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOP"},
      {false, u"ab\"cd", "AB"},
      {false, u"\"quoted", "UNTITLED"},
      {false, u"x\ty", "X"},
      {true, u"ab\u00e9cd", "ab~cd"},
      {true, u"\u00e9\u00e8", "UNTITLED"},
      {true, u"abcdefghijklmnopqrst", "abcdefghijklmnop"},
  };
  for (const auto& c : cases) {
    ScopedRecorder scope;
    winplat::control::SetUserName(c.name);
    EventEnvironment& env = Environment();
    if (c.utf8) {
      // Only the UTF-8 cases get the table and the mode; the others run on the settings as the
      // model loads them.
      env.GetPrinterSettings()->AddChild(new GStringAttribute(tableBytes, attrid::kUtf8NameCharacters));
      SetValue(env.GetOrCreateJobSettings()->FindById(attrid::kPrinting), attrid::kUtf8Mode, 1);
    }
    StartDoc(env);
    EXPECT_EQ(SentUserName(scope.recorder), c.sent) << c.sent;
  }
}

// ---- the end of the document ------------------------------------------------------------------------------

class ManualDuplexTest : public DocumentEventTest {
 protected:
  // An environment of a manually duplexed job whose model names the test UI extension (instead of its own).
  EventEnvironment& DuplexEnvironment(bool withLine) {
    EventEnvironment& env = Environment();
    // The model's list has to go before the new one is added under the same id, or the tree would
    // hold two of them.
    DropObject(env.GetPrinterSettings()->RemoveById(attrid::kUIExtensionNames));
    auto* names = new GAttributeComposite(attrid::kUIExtensionNames);
    names->AddChild(new GStringAttribute(DRVUI_UIEXT_NORMAL, 0));
    env.GetPrinterSettings()->AddChild(names);
    GAttributeComposite* job = env.GetOrCreateJobSettings();
    SetValue(job, attrid::kDuplex, 1);
    SetValue(job, attrid::kManualDuplex, 1);
    // Left alone when false, so the job then runs without the line setting and the decision falls
    // at ENDDOC.
    if (withLine) SetValue(job, attrid::kManualDuplexLine, 1);
    return env;
  }
  // UI_INITIALIZE calls of the test extension so far.
  int ExtensionCalls() {
    // Held for the whole run, so that its counts outlive the host's loads.
    static HMODULE library = LoadLibraryW((Wide(DriverFolder()) + u"/" + Wide(DRVUI_UIEXT_NORMAL)).c_str());
    EXPECT_NE(library, nullptr);
    int initialized = 0, destroyed = 0;
    using CallsProc = void (*)(int*, int*);
    // The counter runs on through all tests, so callers compare a value taken before the event
    // with one taken after it. The destroyed count is fetched because the export fills both, but
    // it is not used.
    if (auto calls = reinterpret_cast<CallsProc>(GetProcAddress(library, "UIExtTest_Calls"))) calls(&initialized, &destroyed);
    return initialized;
  }
};

TEST_F(ManualDuplexTest, TheInstructionsShowAtEndDocWhenTheGraphicsLibraryHeldTheSecondHalf) {
  ScopedRecorder scope;
  // The recorder's reply to the manual duplex escape. 1 means that a second half was held back,
  // and it is what makes the instructions appear.
  scope.recorder.answers[jobescape::kManualDuplex] = 1;
  EventEnvironment& env = DuplexEnvironment(false);
  const int before = ExtensionCalls();
  Event(env, DOCUMENTEVENT_ENDDOC);
  EXPECT_GT(ExtensionCalls(), before);
  const auto escapes = scope.recorder.Escapes();
  // ENDDOC is sent without a STARTDOC, so the manual duplex query is the only escape there is.
  ASSERT_EQ(escapes.size(), 1u);
  const jobescape::Block block{jobescape::kManualDuplexSignature, 1, 0};
  ASSERT_EQ(escapes[0].payload.size(), sizeof block);
  // Compares raw bytes, so the payload has to match the block in layout as well as in values.
  EXPECT_EQ(std::memcmp(escapes[0].payload.data(), &block, sizeof block), 0);

  // Answer 0: the graphics library did not hold anything back.
  scope.recorder.answers[jobescape::kManualDuplex] = 0;
  // A fresh baseline, because the first ENDDOC has already raised the counter.
  const int after = ExtensionCalls();
  Event(env, DOCUMENTEVENT_ENDDOC);
  EXPECT_EQ(ExtensionCalls(), after);
}

// The instructions ask the user to put the sheets back only where their backs print something: pages that
// one side does not hold (n-up pages to a side, a booklet's first page alone on its sheet's front). A
// cover is a blank sheet and a one-page booklet's back is blank: no second half.
TEST_F(ManualDuplexTest, WithTheManualDuplexLineTheyAreDecidedAtEndDocPost) {
  // Pages divided by perSheet and rounded up give the printed sides, and a second side is what
  // brings up the instructions. Three pages two to a side fill 2 sides and show them; two pages
  // two to a side fill 1 and do not. Covers do not add to that number. Rows that stop early take
  // the defaults: one page to a side, no booklet, no covers.
  const struct {
    const char* name;
    int pages;
    bool shown;
    int16_t perSheet = 1;
    int16_t booklet = 0;
    int16_t frontCover = 0, backCover = 0;
  } cases[] = {
      {"one page", 1, false},
      {"two pages", 2, true},
      {"three pages", 3, true},
      {"two pages two to a side", 2, false, 2},
      {"three pages two to a side", 3, true, 2},
      {"one page with a front cover", 1, false, 1, 0, 1},
      {"one page with a back cover", 1, false, 1, 0, 0, 1},
      {"two pages with a front cover", 2, true, 1, 0, 1},
      {"a one-page booklet", 1, false, 1, 1},
      {"a two-page booklet", 2, true, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedRecorder scope;
    // The answer is 1 in every case, so a case without instructions can only come from the page
    // count and the layout.
    scope.recorder.answers[jobescape::kManualDuplex] = 1;
    EventEnvironment& env = DuplexEnvironment(true);
    GAttributeComposite* job = env.GetOrCreateJobSettings();
    SetValue(job->FindById(attrid::kPageLayout), attrid::kPagesPerSheet, c.perSheet);
    SetValue(job, attrid::kBooklet, c.booklet);
    SetValue(job, attrid::kFrontCoverChoice, c.frontCover);
    SetValue(job, attrid::kBackCoverChoice, c.backCover);
    const int before = ExtensionCalls();
    // The whole job has to run, because the pages are counted on the way and the decision falls at
    // its last event.
    Job(env, c.pages);
    EXPECT_EQ(ExtensionCalls() > before, c.shown);
  }
}

// ---- job accounting -------------------------------------------------------------------------------------

std::vector<std::string> AccountingLog() {
  // The handle is kept for the rest of the run, so the library stays loaded between jobs and its
  // log with it.
  static HMODULE library = LoadLibraryW((Wide(DriverFolder()) + u"/jobtally32.dll").c_str());
  using LogProc = std::vector<std::string>* (*)();
  auto log = reinterpret_cast<LogProc>(GetProcAddress(library, "JobTallyLog"));
  // Returns a copy, so a log taken earlier does not change when later jobs add lines. Without the
  // export the log is empty and the size checks of the tests fail.
  return log != nullptr ? *log() : std::vector<std::string>{};
}

TEST_F(DocumentEventTest, AccountingSeesTheJobAndItsPages) {
  ScopedRecorder scope;
  EventEnvironment& env = Environment();
  const size_t start = AccountingLog().size();
  Job(env, 2);
  std::vector<std::string> log = AccountingLog();
  // Drops the lines of earlier tests, which leaves this job's four: begin, two pages, end.
  log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(start));
  ASSERT_EQ(log.size(), 4u);
  // The job number differs from run to run, so it is cut from the first line: "begin " takes 6
  // characters, and in "begin 17 App" the next space is at 8, giving the 2 characters "17". The
  // later lines must repeat it.
  const std::string job = log[0].substr(6, log[0].find(' ', 6) - 6);
  EXPECT_EQ(log[0], "begin " + job + " Application Report Trevan 5150 LPT1: kind=4 version=4 copies=1 word=2");
  EXPECT_EQ(log[1], "page " + job + " size=16");
  EXPECT_EQ(log[2], "page " + job + " size=16");
  EXPECT_EQ(log[3], "end " + job + " 0");
}

TEST_F(DocumentEventTest, AnAbortedJobTellsTheAccounting) {
  ScopedRecorder scope;
  EventEnvironment& env = Environment();
  const size_t start = AccountingLog().size();
  StartDoc(env);
  Event(env, DOCUMENTEVENT_STARTDOCPOST);
  Event(env, DOCUMENTEVENT_ABORTDOC);
  Event(env, DOCUMENTEVENT_ENDDOCPOST);
  const std::vector<std::string> log = AccountingLog();
  // One begin line and one end line: the ENDDOCPOST after the abort does not end the job a second
  // time.
  ASSERT_EQ(log.size(), start + 2);
  // The last field of the end line is 1 for an aborted job, where a completed one has 0.
  EXPECT_EQ(log.back().substr(log.back().size() - 2), " 1");
}

TEST_F(DocumentEventTest, TwoJobsAtOnceKeepTheirOwnCounts) {
  ScopedRecorder scope;
  EventEnvironment& first = Environment();
  // Made by hand, because Environment() destroys the fixture's current environment before it
  // builds another, and the first job has to stay alive.
  auto second = std::make_unique<EventEnvironment>(printer_, kUIPrinter, kUIDriver, u"LPT1:");
  ASSERT_EQ(GDriverServer::LoadModelData(*second), 1);
  StartDoc(first);
  Event(first, DOCUMENTEVENT_STARTDOCPOST);
  // This job starts without a DOCINFOW; its counts must work without a document name.
  second->DocumentEvent(printer_, EventDc(), DOCUMENTEVENT_STARTDOC, sizeof(DOCINFOW*), nullptr, 0, nullptr);
  second->DocumentEvent(printer_, EventDc(), DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr);
  for (int i = 0; i < 3; ++i) {
    Event(first, DOCUMENTEVENT_STARTPAGE);
    Event(first, DOCUMENTEVENT_ENDPAGE);
  }
  second->DocumentEvent(printer_, EventDc(), DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr);
  second->DocumentEvent(printer_, EventDc(), DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr);
  // Both jobs use the same printer and DC and overlap in time. Counts shared between them would
  // reach 4; kept in each environment they are 3 and 1.
  EXPECT_EQ(first.GetEndPageCount(), 3);
  EXPECT_EQ(first.GetPageCounter(), 3);
  EXPECT_EQ(second->GetEndPageCount(), 1);
  EXPECT_EQ(second->GetPageCounter(), 1);
  second->DocumentEvent(printer_, EventDc(), DOCUMENTEVENT_ENDDOCPOST, 0, nullptr, 0, nullptr);
  Event(first, DOCUMENTEVENT_ENDDOCPOST);
}

// ---- the stored-job notice ----------------------------------------------------------------------------------

class NoticeRecorder final : public MJobStorageNotice {
 public:
  // Stores the texts and the number of calls, then gives the prepared answer in place of a user.
  int Show(const GJobStorageNoticeTexts& texts) override {
    shown = texts;
    ++calls;
    return answer;
  }
  GJobStorageNoticeTexts shown;
  int calls = 0;
  // 0 is the answer of a user who wants no further notices.
  int answer = 0;
};

TEST_F(DocumentEventTest, AStoredJobShowsTheNoticeUntilTheUserDeclinesIt) {
  ScopedRecorder scope;
  scope.recorder.storedJobName = "QUARTER";
  NoticeRecorder notice;
  // The pointer refers to a local object, so it is taken back at the end of the test, before the
  // object goes out of scope.
  GPrinterEnvironmentUI::SetJobStorageNotice(&notice);
  winplat::control::QueueUuid(kUuid);
  EventEnvironment& env = Environment();
  GetOSFactory()->SetPrinterDataString(&env, u"PrinterUUID", u"0a0b0c0d-1122-3344-5566-778899aabbcc");
  GObject* printing = env.GetOrCreateJobSettings()->FindById(attrid::kPrinting);
  SetValue(printing, attrid::kRetentionMode, 1);
  SetValue(printing, attrid::kRetentionUseJobName, 0);
  SetValue(printing, attrid::kDuplicateJob, 1);
  // Stored as the job's own user name; the notice has to show this one.
  printing->AddChild(new GStringAttribute("pat", attrid::kJobUserName));
  Job(env, 1);
  EXPECT_EQ(notice.calls, 1);
  // The name comes from the recorder's stored job with a number range behind it, not from the
  // document name Report.
  EXPECT_EQ(notice.shown.jobName, u"QUARTER(01-99)");
  EXPECT_EQ(notice.shown.user, u"pat");
  EXPECT_EQ(notice.shown.printer, kUIPrinter);
  // Declined: the next job of this user and printer shows none.
  Job(env, 1);
  EXPECT_EQ(notice.calls, 1);
  GPrinterEnvironmentUI::SetJobStorageNotice(nullptr);
}

}  // namespace
