/*
 * Checks the node that wraps a print job in PJL: a header written at document start and a trailer
 * at document end. Prepare gives the node a configuration and a shared state; RunJob merges the
 * job's settings into that state, so it has to come second, and submits the two commands while the
 * bytes gather in an in-memory channel. Many tests are tables that compare the header with kHead,
 * the lines under test, the resolution and the language line. The clock is fixed so that time
 * stamps can be compared as exact bytes.
 */
#include "printer/pjl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chaintest.h"
#include "core/assoc.h"
#include "core/modelrec.h"
#include "core/objstream.h"
#include "core/valattr.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "graphics/outstrm.h"
#include "printer/printer.h"
#include "runtime/drvctx.h"
#include "runtime/media.h"
#include "runtime/osfactnt.h"
#include "runtime/paperclasses.h"
#include "runtime/paperdev.h"
#include "runtime/prnident.h"
#include "support/platform_fixture.h"
#include "winplat/control.h"

namespace {

// 2026-12-14 08:09:07 UTC; the platform's time zone stays UTC, so this is the local time too.
constexpr int64_t kClock = 1797235747000;

// Collects the job's bytes; `fail` is the answer of every write.
class GMemoryChannelPjl : public GOutputStream {
 public:
  GMemoryChannelPjl() : GOutputStream(u"mem:") {}
  int16_t WriteBytes(const void* data, uint32_t length, uint32_t& written) override {
    // Zeroed first, so a refused write reports no bytes and leaves the collected bytes and the
    // base class's count as they were.
    written = 0;
    if (fail != 0) return fail;
    bytes.append(static_cast<const char*>(data), length);
    written = length;
    AddCount(length);
    return 0;
  }
  int IsUsable() const override { return 1; }
  std::string bytes;
  int16_t fail = 0;
};

// The device that issues a job: a driver context with printer settings of the test's choosing.
class GTestDevice : public GDriverContext, public MJobOriginator {
 public:
  explicit GTestDevice(std::u16string port) { SetNames(u"Trevan 5150", u"Trevan 5150 PCL XL", std::move(port)); }
  void InitAppFlags() override {}
  MDeviceView* GetDeviceInterface() override { return nullptr; }
  MUserInterfaceView* GetUIInterface() override { return nullptr; }
  GAttributeComposite* CreateJobSettings() override { return nullptr; }
  void Deactivate() override {}
  std::unique_ptr<GPrinterIdentity> GetIdentity() override { return nullptr; }
  GObject* GetPrinterSettings() override { return settings.Get(); }
  uint32_t GetServerCookie() const override { return 1; }
  // Tests add children here to describe the printer itself, such as an installed duplex unit; a
  // job's own choices go into the document state instead.
  GCountedPtr settings{new GAttributeComposite(198)};
};

struct Setting {
  int32_t id;
  int16_t value;
  const char* text = nullptr;  // a text setting when given
};
Setting V(int32_t id, int16_t value) { return {id, value, nullptr}; }
Setting S(int32_t id, const char* text) { return {id, 0, text}; }

GAttribute* Make(const Setting& s) {
  // A text that is given but empty still makes a string attribute; only a null text selects the
  // value form.
  if (s.text != nullptr) return new GStringAttribute(std::string(s.text), s.id);
  return new GValueAttribute(s.value, s.id);
}

// PJL's universal exit sequence. It is defined ahead of kHead and kTrailer because these objects
// are initialised in order of definition and both read it.
const std::string kUel = "\x1b%-12345X";
// The opening lines of a job named Report that has no accounting or user settings. The digits of
// JobAcct4 are kClock as year, month, day, hour, minute and second, so the two have to change
// together.
const std::string kHead = kUel +
                          "@PJL JOB NAME=\"Report\"\r\n"
                          "@PJL COMMENT \"OS Info:Win2k;5.0;0.2195;\"\r\n"
                          "@PJL SET JOBATTR=\"JobAcct4=20261214080907\"\r\n";
const std::string kResolution = "@PJL SET RESOLUTION=600\r\n";
const std::string kEnter = "@PJL ENTER LANGUAGE=PCLXL\r\n";
const std::string kTrailer = kUel + "@PJL EOJ NAME=\"Report\"\r\n" + kUel;

class PJLTest : public ChainTest {
 protected:
  void SetUp() override {
    ChainTest::SetUp();
    GClassFactory::Register(PaperClassEntries());
    root_ = std::make_unique<drvtest::ScopedPlatformRoot>();
    winplat::control::SetClock(kClock);
    os_ = new GOSFactoryNT();
    node_ = std::make_unique<GPJL>();
  }
  void TearDown() override {
    // The node goes first, while the OS factory, the fixed clock and the platform root it was
    // built under are still there.
    node_.reset();
    delete os_;
    winplat::control::UseRealClock();
    root_.reset();
    GClassFactory::Unregister(PaperClassEntries());
    ChainTest::TearDown();
  }

  // Builds the node's configuration and states as its parent would share them: the document state of
  // the command, and the language name in the node state.
  void Prepare(const std::vector<Setting>& config = {}, const std::function<void(GConfiguration&)>& more = {}) {
    auto* own = new GConfiguration(attrid::kConfiguration);
    // The list is present but empty; a test that needs an entry looks it up by id and appends to
    // it.
    own->AddChild(new GAttributeComposite(attrid::kResolutionList));
    for (const Setting& s : config) own->AddChild(Make(s));
    if (more) more(*own);
    node_->SetConfiguration(own);
    auto* shared = new GState(attrid::kNodeState);
    // This name ends up in the ENTER LANGUAGE line of the header.
    shared->SetAttribute(new GStringAttribute("PCLXL", attrid::kLanguageName));
    node_->SetCurrentState(shared);
  }

  // Runs document start and end with the settings; answers the bytes of the job.
  std::string RunJob(const std::vector<Setting>& settings, std::u16string name = u"Report",
                     GTestDevice* device = nullptr, const std::function<void(GState&)>& more = {}) {
    auto* state = new GState(attrid::kDocumentState);
    for (const Setting& s : settings) state->SetAttribute(Make(s));
    if (more) more(*state);
    GCountedPtr start(new GDocumentStart(name, "REPORT", u"LPT1:", device, state, 0));
    auto* begin = start.As<GDocumentStart>();
    begin->SetOutputChannel(&channel_);
    // Table tests run several jobs over the one channel, so it is opened only when it is closed.
    if (channel_.GetState() == GOutputStream::kClosed) channel_.Open(name);
    // The parent merges the command's state into the state it shares with the node.
    node_->MergeStateAttribute(begin->GetStateBag());
    // The header is written during this call, so the merge above has to be done by now.
    started_ = node_->Submit(start);
    // Copied between start and end, so it holds the header without the trailer. It is the whole
    // channel, which is why table tests clear channel_.bytes before each job.
    header_ = channel_.bytes;
    GCountedPtr end(new GDocumentEnd(name, u"LPT1:", 0));
    ended_ = node_->Submit(end);
    return channel_.bytes;
  }

  std::unique_ptr<drvtest::ScopedPlatformRoot> root_;
  GOSFactoryNT* os_ = nullptr;
  std::unique_ptr<GPJL> node_;
  // Start commands carry its bare address, so it has to outlive the node. TearDown deletes the
  // node before the members are destroyed.
  GMemoryChannelPjl channel_;
  GCountedPtr started_;
  GCountedPtr ended_;
  std::string header_;
};

TEST_F(PJLTest, MinimalHeaderAndTrailerAreExactBytes) {
  Prepare();
  const std::string job = RunJob({});
  // The bytes are spelled out in hex without the string constants, so a slip in a constant cannot
  // hide itself. One literal breaks off inside a byte: the 3 that ends it joins the 4 that opens
  // the next to make 34.
  EXPECT_EQ(Hex(job),
            // UEL, the JOB NAME line
            "1b252d313233343558"
            "40504a4c204a4f42204e414d453d225265706f7274220d0a"
            // @PJL COMMENT "OS Info:Win2k;5.0;0.2195;"
            "40504a4c20434f4d4d454e5420224f5320496e666f3a57696e326b3b352e303b302e323139353b220d0a"
            // @PJL SET JOBATTR="JobAcct4=20261214080907"
            "40504a4c20534554204a4f42415454523d224a6f62416363743"
            "43d3230323631323134303830393037220d0a"
            // @PJL SET RESOLUTION=600, @PJL ENTER LANGUAGE=PCLXL
            "40504a4c20534554205245534f4c5554494f4e3d3630300d0a"
            "40504a4c20454e544552204c414e47554147453d50434c584c0d0a"
            // trailer: UEL, @PJL EOJ NAME="Report", UEL
            "1b252d313233343558"
            "40504a4c20454f4a204e414d453d225265706f7274220d0a"
            "1b252d313233343558");
  EXPECT_EQ(job, kHead + kResolution + kEnter + kTrailer);
  EXPECT_EQ(started_->TypeId(), GDocumentStart::kClassId);
  EXPECT_EQ(ended_->TypeId(), GDocumentEnd::kClassId);
  EXPECT_EQ(node_->GetJobName(), "Report");
  EXPECT_FALSE(node_->IsInDocument());
}

struct HeaderCase {
  const char* name;
  std::vector<Setting> settings;
  std::string middle;     // lines between the job-accounting line and RESOLUTION
  std::string after = {};  // lines between RESOLUTION and the language line
};

TEST_F(PJLTest, HeaderLinesFollowTheSettings) {
  // An omitted line and an empty value are different results: one copy writes no QTY at all, while
  // RET level 7 writes RET= with nothing behind it. Lines come in the node's order, not that of
  // the settings: turbo is given first but written after CLEANING and PARSIMO. The DMINFO digits
  // are the ASCII codes of the time stamp, so 2026 becomes 32303236.
  const std::vector<HeaderCase> cases = {
      {"copies 1", {V(247, 1)}, ""},
      {"copies 2", {V(247, 2)}, "@PJL SET QTY=2\r\n"},
      {"copies held back for a manual-duplex pass", {V(247, 3), V(1123, 1)}, ""},
      {"RET level 2", {V(250, 2)}, "@PJL SET RET=MEDIUM\r\n"},
      {"RET level 7 leaves the value empty", {V(250, 7)}, "@PJL SET RET=\r\n"},
      {"duplex without an originating device", {V(253, 2)}, "@PJL SET DUPLEX=OFF\r\n"},
      {"print quality -2", {V(901, -2)}, "@PJL SET PRINTQUALITY=DRAFT\r\n"},
      {"page protection 9", {V(251, 9)}, "@PJL SET PAGEPROTECT=AUTO\r\n"},
      {"turbo, cleaning, ink saving",
       {V(1009, 1), V(703, 0), V(252, 1)},
       "@PJL SET CLEANING=OFF\r\n@PJL SET PARSIMO=ON\r\n@PJL SET TURBOMODE=ON\r\n"},
      {"grey scale", {V(296, 1), V(410, 1)}, "@PJL SET GRAYSCALE=BLACKONLY\r\n"},
      {"operator message", {S(800, "Hello"), V(801, 1)}, "@PJL OPMSG DISPLAY = \"Hello\"\r\n"},
      {"ready message that is not printable", {S(800, "a\rb")}, "@PJL RDYMSG DISPLAY = \"\"\r\n"},
      {"bits per pixel for flag 1 at 600 dpi", {V(955, 2)}, "", "@PJL SET BITSPERPIXEL=1\r\n"},
      {"edge to edge", {V(442, 1)}, "", "@PJL SET EDGETOEDGE=YES\r\n"},
      {"dry time level 1", {V(1133, 1)}, "", "@PJL SET TRVEXTRADRYTIME=-15\r\n"},
      {"dry time level 0", {V(1133, 0)}, "", "@PJL SET TRVEXTRADRYTIME=0\r\n"},
      {"content orientation mode 1, 2-up, override 90",
       {V(1233, 1), V(265, 0), V(266, 2), V(279, 0), V(1235, 90)},
       "",
       "@PJL SET CONTENTORIENTATION=LANDSCAPE\r\n"},
      {"content orientation mode 1 without the n-up settings", {V(1233, 1), V(265, 0)}, ""},
      {"DMINFO time stamp", {V(1121, 1)}, "",
       std::string("@PJL DMINFO ASCIIHEX=\"") + GPJL::kDmInfoRequest +
           "3230323631323134303830393037\"\r\n"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh node keeps the settings of one row out of the next. It needs its own Prepare, since
    // the configuration and state live in the node.
    node_ = std::make_unique<GPJL>();
    channel_.bytes.clear();
    Prepare();
    RunJob(c.settings);
    EXPECT_EQ(header_, kHead + c.middle + kResolution + c.after + kEnter);
  }
}

TEST_F(PJLTest, DuplexNeedsTheUnitOfThePrinter) {
  // With a unit, 2 binds on the long edge, 1 on the short edge, and 0 is off with no BINDING line;
  // 5 is none of these and writes nothing. Without a unit the request for 2 becomes OFF.
  const struct {
    int16_t unit;
    int16_t duplex;
    std::string lines;
  } cases[] = {
      {1, 2, "@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=LONGEDGE\r\n"},
      {1, 1, "@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=SHORTEDGE\r\n"},
      {1, 0, "@PJL SET DUPLEX=OFF\r\n"},
      {1, 5, ""},
      {0, 2, "@PJL SET DUPLEX=OFF\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "unit " << c.unit << " duplex " << c.duplex);
    node_ = std::make_unique<GPJL>();
    channel_.bytes.clear();
    Prepare();
    GTestDevice device(u"USB001");
    device.settings->AddChild(new GValueAttribute(c.unit, attrid::kDuplexUnitInstalled));
    RunJob({V(253, c.duplex)}, u"Report", &device);
    EXPECT_EQ(header_, kHead + c.lines + kResolution + kEnter);
  }
}

TEST_F(PJLTest, ResolutionAndBitsPerPixel) {
  // In this table BITSPERPIXEL is written only when the configuration lists an entry, and its
  // value is the job's, not the entry's: 1 bit with a 2-bit entry listed gives 1.
  const struct {
    const char* name;
    int16_t x;         // 0: no resolution setting
    int16_t bits;
    int16_t listed;    // bits of the configuration's resolution entry, 0 for none
    std::string lines;
  } cases[] = {
      {"default", 0, 0, 0, "@PJL SET RESOLUTION=600\r\n"},
      {"1200 dpi", 1200, 1, 0, "@PJL SET RESOLUTION=1200\r\n"},
      {"300 dpi", 300, 1, 0, "@PJL SET RESOLUTION=300\r\n"},
      {"2 bits listed", 600, 2, 2, "@PJL SET RESOLUTION=600\r\n@PJL SET BITSPERPIXEL=2\r\n"},
      {"1 bit, a 2-bit entry listed", 600, 1, 2, "@PJL SET RESOLUTION=600\r\n@PJL SET BITSPERPIXEL=1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    node_ = std::make_unique<GPJL>();
    channel_.bytes.clear();
    Prepare({}, [&](GConfiguration& config) {
      if (c.listed == 0) return;
      auto* list = static_cast<GAttributeComposite*>(config.FindById(attrid::kResolutionList));
      auto* entry = new GAttributeComposite(0);
      entry->AddChild(new GValueAttribute(c.listed, attrid::kResolutionMode));
      list->AddChild(entry);
    });
    RunJob({}, u"Report", nullptr, [&](GState& doc) {
      if (c.x == 0) return;
      auto* res = new GAttributeComposite(attrid::kResolution);
      res->AddChild(new GValueAttribute(c.x, attrid::kResolutionX));
      res->AddChild(new GValueAttribute(c.bits, attrid::kResolutionMode));
      doc.SetAttribute(res);
    });
    EXPECT_EQ(header_, kHead + c.lines + kEnter);
  }
}

TEST_F(PJLTest, JobRetentionModes) {
  // Setting 287 picks the mode, 440 the user, 282 the job name, 284 the PIN and 290 privacy. Modes
  // 1 and 4 both write HOLD=ON and differ in HOLDTYPE. HOLDKEY appears only for a private job, so
  // mode 3 ignores the PIN unless 290 is set. A PIN with a control character or a job name with a
  // quote keeps its line but loses its value; a missing user becomes a question mark. With 1035
  // present the name is REPORT, the short name RunJob gives the start command.
  const std::vector<HeaderCase> cases = {
      {"mode 1, public",
       {V(287, 1), S(440, "ALICE"), S(282, "Q3")},
       "@PJL SET HOLD=ON\r\n@PJL SET HOLDTYPE=PUBLIC\r\n@PJL SET USERNAME=\"ALICE\"\r\n"
       "@PJL SET JOBNAME=\"Q3\"\r\n"},
      {"mode 2, proof, no user name",
       {V(287, 2), S(282, "Q3")},
       "@PJL SET HOLD=PROOF\r\n@PJL SET USERNAME=\"?\"\r\n@PJL SET JOBNAME=\"Q3\"\r\n"},
      {"mode 3 without private",
       {V(287, 3), S(440, "ALICE"), S(282, "Q3"), S(284, "1234")},
       "@PJL SET HOLD=STORE\r\n@PJL SET USERNAME=\"ALICE\"\r\n@PJL SET JOBNAME=\"Q3\"\r\n"},
      {"mode 3, private with a PIN",
       {V(287, 3), V(290, 1), S(440, "ALICE"), S(282, "Q3"), S(284, "1234")},
       "@PJL SET HOLD=STORE\r\n@PJL SET HOLDTYPE=PRIVATE\r\n@PJL SET HOLDKEY=\"1234\"\r\n"
       "@PJL SET USERNAME=\"ALICE\"\r\n@PJL SET JOBNAME=\"Q3\"\r\n"},
      {"mode 4 without a PIN",
       {V(287, 4), S(440, "ALICE"), S(282, "Q3")},
       "@PJL SET HOLD=ON\r\n@PJL SET HOLDTYPE=PRIVATE\r\n@PJL SET HOLDKEY=\"\"\r\n"
       "@PJL SET USERNAME=\"ALICE\"\r\n@PJL SET JOBNAME=\"Q3\"\r\n"},
      {"mode 4, a PIN with a control character",
       {V(287, 4), S(440, "ALICE"), S(282, "Q3"), S(284, "12\r\n@PJL")},
       "@PJL SET HOLD=ON\r\n@PJL SET HOLDTYPE=PRIVATE\r\n@PJL SET HOLDKEY=\"\"\r\n"
       "@PJL SET USERNAME=\"ALICE\"\r\n@PJL SET JOBNAME=\"Q3\"\r\n"},
      {"mode 5", {V(287, 5), S(440, "ALICE"), S(282, "Q3")}, "@PJL SET HOLD=OFF\r\n"},
      {"the job's short name replaces the retention name",
       {V(287, 2), S(440, "ALICE"), S(282, "Q3"), V(1035, 0)},
       "@PJL SET HOLD=PROOF\r\n@PJL SET USERNAME=\"ALICE\"\r\n@PJL SET JOBNAME=\"REPORT\"\r\n"},
      {"a job name with a quote is left out",
       {V(287, 2), S(440, "ALICE"), S(282, "a\"b")},
       "@PJL SET HOLD=PROOF\r\n@PJL SET USERNAME=\"ALICE\"\r\n@PJL SET JOBNAME=\"\"\r\n"},
      {"duplicate job before retention",
       {V(287, 5), V(1232, 1)},
       "@PJL SET DUPLICATEJOB=APPEND\r\n@PJL SET HOLD=OFF\r\n"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    node_ = std::make_unique<GPJL>();
    channel_.bytes.clear();
    Prepare();
    RunJob(c.settings);
    EXPECT_EQ(header_, kHead + c.middle + kResolution + kEnter);
  }
}

TEST_F(PJLTest, RetentionUserNameWithAQuoteBecomesAQuestionMark) {
  Prepare();
  // A quote inside the name would end the quoted PJL value early. The comment and JobAcct1
  // therefore get an empty value, while USERNAME gets a question mark.
  RunJob({V(1119, 1), S(975, "Bob \"B\"")});
  const std::string expected = kUel + "@PJL JOB NAME=\"Report\"\r\n"
                               "@PJL COMMENT \"OS Info:Win2k;5.0;0.2195;\"\r\n"
                               "@PJL COMMENT \"Username: \"\r\n"
                               "@PJL SET JOBATTR=\"JobAcct1=\"\r\n"
                               "@PJL SET JOBATTR=\"JobAcct4=20261214080907\"\r\n"
                               "@PJL SET USERNAME=\"?\"\r\n" +
                               kResolution + kEnter;
  EXPECT_EQ(header_, expected);
}

TEST_F(PJLTest, OutputBinsAndFinishing) {
  // Ends a group of processing lines. Bin 10 writes it with no such lines before it, and bin 15,
  // whose type is NONE, goes without it.
  const auto boundary = std::string("@PJL SET PROCESSINGBOUNDARY=PLRX\r\n");
  // Face up and stapling for bin 11 share one boundary, whereas the stacker-stapler rows and the
  // punch row close each step with its own. Bin 14 staples once with no staple setting given.
  // Staple option 7 is not in its table and keeps the PROCESSINGTYPE line without an option line,
  // while fold value 3 writes neither. The punch row shows the order of steps: fold, face up,
  // punch, front cover, back cover.
  const std::vector<HeaderCase> cases = {
      {"bin 1", {V(248, 1)}, "@PJL SET OUTBIN=UPPER\r\n"},
      {"bin 2", {V(248, 2)}, "@PJL SET OUTBIN=LOWER\r\n"},
      {"bin 3", {V(248, 3)}, "@PJL SET OUTBIN=OPTIONALOUTBIN7\r\n"},
      {"bin 20", {V(248, 20)}, "@PJL SET OUTBIN=OPTIONALOUTBIN6\r\n"},
      {"bin 45 without a bin list", {V(248, 45)}, "@PJL SET OUTBIN=\r\n"},
      {"bin 10", {V(248, 10)}, "@PJL SET OUTBIN=OPTIONALOUTBIN2\r\n" + boundary},
      {"bin 11 face up, stapled twice",
       {V(248, 11), V(278, 1), V(289, 9)},
       "@PJL SET OUTBIN=OPTIONALOUTBIN1\r\n@PJL SET PROCESSINGTYPE=\"FACE_UP\"\r\n"
       "@PJL SET PROCESSINGOPTION=\"FACE_UP\"\r\n@PJL SET PROCESSINGTYPE=\"STAPLING\"\r\n"
       "@PJL SET PROCESSINGOPTION=\"TWO_STAPLES\"\r\n" +
           boundary},
      {"bin 14 staples once",
       {V(248, 14)},
       "@PJL SET OUTBIN=OPTIONALOUTBIN1\r\n@PJL SET PROCESSINGTYPE=\"STAPLING\"\r\n"
       "@PJL SET PROCESSINGOPTION=\"ONE_STAPLE\"\r\n" +
           boundary},
      {"bin 15 without stapling",
       {V(248, 15)},
       "@PJL SET OUTBIN=OPTIONALOUTBIN1\r\n@PJL SET PROCESSINGTYPE=\"NONE\"\r\n"},
      {"bin 3 in the variant",
       {V(248, 3), V(1127, 1)},
       "@PJL SET OUTBIN=OPTIONALOUTBIN2\r\n" + boundary},
      {"stapling with option 2",
       {V(278, 1), V(289, 2)},
       "@PJL SET FINISH=STAPLE\r\n@PJL SET STAPLEOPTION=ONEANGLED\r\n"},
      {"no stapling", {V(278, 0), V(289, 1)}, "@PJL SET FINISH=NONE\r\n@PJL SET STAPLEOPTION=NONE\r\n"},
      {"binder",
       {V(612, 1)},
       "@PJL SET FINISH=ON\r\n@PJL SET FINISHERTYPE=THERMALBINDER\r\n@PJL SET FINISHEROPTION=REGULARBIND\r\n"},
      {"face down delivery",
       {V(1236, 2)},
       "@PJL SET PROCESSINGTYPE=\"FACE_DOWN\"\r\n@PJL SET PROCESSINGOPTION=\"FACE_DOWN\"\r\n" + boundary},
      {"stacker-stapler 8, bin 12, two staples",
       {V(1231, 8), V(248, 12), V(311, 1), V(1200, 3)},
       "@PJL SET OUTBIN=OPTIONALOUTBIN1\r\n@PJL SET PROCESSINGTYPE=\"FACE_DOWN\"\r\n"
       "@PJL SET PROCESSINGOPTION=\"FACE_DOWN\"\r\n" +
           boundary +
           "@PJL SET PROCESSINGTYPE=\"STAPLING\"\r\n@PJL SET PROCESSINGOPTION=\"TWO_STAPLES\"\r\n" + boundary},
      {"stacker-stapler 8, a staple option out of the table",
       {V(1231, 8), V(248, 1), V(311, 1), V(1200, 7)},
       "@PJL SET OUTBIN=UPPER\r\n@PJL SET PROCESSINGTYPE=\"STAPLING\"\r\n" + boundary},
      {"punch left with covers and a fold",
       {V(1201, 1), V(1209, 4), V(1219, 1), V(1216, 31), V(1220, 0)},
       "@PJL SET PROCESSINGACTION=APPEND\r\n@PJL SET PROCESSINGTYPE=\"FOLD\"\r\n"
       "@PJL SET PROCESSINGOPTION=\"CENTERFOLD\"\r\n" +
           boundary +
           "@PJL SET PROCESSINGTYPE=\"FACE_UP\"\r\n@PJL SET PROCESSINGOPTION=\"FACE_UP\"\r\n" + boundary +
           "@PJL SET PROCESSINGTYPE=\"PUNCH\"\r\n@PJL SET PROCESSINGOPTION=\"LEFT\"\r\n" + boundary +
           "@PJL SET PROCESSINGTYPE=\"PI_COVER_FRONT\"\r\n@PJL SET PROCESSINGOPTION=\"LOWER_TRAY\"\r\n" + boundary +
           "@PJL SET PROCESSINGTYPE=\"PI_COVER_BACK\"\r\n@PJL SET PROCESSINGOPTION=\"NONE\"\r\n" + boundary},
      {"a fold value out of the table writes no fold lines",
       {V(1201, 0), V(1209, 3)},
       "@PJL SET PROCESSINGACTION=APPEND\r\n"},
      {"image shift",
       {V(1202, 1)},
       "@PJL SET PROCESSINGTYPE=\"IMAGE_SHIFT\"\r\n@PJL SET PROCESSINGOPTION=\"ON\"\r\n" + boundary},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    node_ = std::make_unique<GPJL>();
    channel_.bytes.clear();
    Prepare();
    RunJob(c.settings);
    EXPECT_EQ(header_, kHead + c.middle + kResolution + kEnter);
  }
}

TEST_F(PJLTest, BinNamesFromTheConfiguration) {
  Prepare({}, [](GConfiguration& config) {
    auto* names = new MAssociationList(attrid::kPjlBinMap);
    // Without this entry bin 45 writes an empty OUTBIN value; the configuration's map supplies the
    // name for a number the node cannot name itself.
    names->SetAssociation(new MPersistentAssociation(new GPersistableLong(45), new GSelectionString("EXTBIN", 0, 0), 0));
    config.AddChild(names);
  });
  RunJob({V(248, 45)});
  EXPECT_EQ(header_, kHead + "@PJL SET OUTBIN=EXTBIN\r\n" + kResolution + kEnter);
}

TEST_F(PJLTest, UsageLineChecksAndFields) {
  // The first CRC is that of setting 1000 and the second that of 1022. An empty text gives ffff
  // and 123456789 gives bb3d, so the first two rows mirror each other. abc gives the CRC of ABC,
  // so the text is put in upper case first. The last field is filled only when a device issued the
  // job.
  const struct {
    const char* identity;  // 1000
    const char* second;    // 1022
    bool device;
    std::string line;
  } cases[] = {
      {"", "123456789", true, "@PJL USAGE=TVDN,ffff,bb3d,00,08,01\r\n"},
      {"123456789", "", false, "@PJL USAGE=TVDN,bb3d,ffff,00,08,\r\n"},
      {"123456789", "abc", false, "@PJL USAGE=TVDN,bb3d,4521,00,08,\r\n"},  // CRC of "ABC"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identity);
    node_ = std::make_unique<GPJL>();
    channel_.bytes.clear();
    Prepare();
    GTestDevice device(u"LPT1:");
    RunJob({V(1021, 0), S(956, "Trevan 5150dtn"), S(1000, c.identity), S(1022, c.second)}, u"Report",
           c.device ? &device : nullptr);
    // kHead does not fit here: the model comment comes before the OS line and JobAcct2 before
    // JobAcct4. JobAcct2 carries the identity as plain text, unlike the usage line, which has only
    // its CRC.
    const std::string expected = kUel + "@PJL JOB NAME=\"Report\"\r\n"
                                 "@PJL COMMENT \"Trevan 5150dtn\"\r\n"
                                 "@PJL COMMENT \"OS Info:Win2k;5.0;0.2195;\"\r\n"
                                 "@PJL SET JOBATTR=\"JobAcct2=" +
                                 std::string(c.identity) + "\"\r\n@PJL SET JOBATTR=\"JobAcct4=20261214080907\"\r\n" +
                                 c.line + kResolution + kEnter;
    EXPECT_EQ(header_, expected);
  }
}

TEST_F(PJLTest, Crc16OfTheUsageLine) {
  // 0xBB3D is the usual check value of CRC-16/ARC for 123456789. That CRC starts from 0 and would
  // give 0 for no bytes, so the 0xFFFF for an empty text is an answer of its own.
  EXPECT_EQ(GPJL::ComputeStringCrc16(""), 0xFFFF);
  EXPECT_EQ(GPJL::ComputeStringCrc16("123456789"), 0xBB3D);
  // Only the first kCrcTextLimit bytes count.
  const std::string longer(GPJL::kCrcTextLimit, 'x');
  // The two texts differ only past the limit, so equal results show that the tail is not read.
  EXPECT_EQ(GPJL::ComputeStringCrc16(longer + "tail"), GPJL::ComputeStringCrc16(longer));
}

TEST_F(PJLTest, DateTemplateAndTimeZoneBias) {
  // The bias is in minutes and is written as sign, hours and minutes: 330 = 5 * 60 + 30 gives
  // +05:30, and -90 gives -01:30. Zero takes the minus sign.
  const struct {
    int16_t bias;
    const char* zone;
  } cases[] = {{0, "-00:00"}, {330, "+05:30"}, {-90, "-01:30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bias);
    node_ = std::make_unique<GPJL>();
    channel_.bytes.clear();
    Prepare();
    os_->SetTimeZoneBias(c.bias);
    // The template is cut at each @ and the pieces are written from the last to the first, so T
    // comes out ahead of B and A. What stands before the first @ is dropped, and the empty piece
    // between the two @ signs still writes a line, SET with nothing after it. MO is the month and
    // MN the minute.
    RunJob({S(596, "lead@A=#Y#MO#D@B=#G@@T=#H:#MN:#S")});
    EXPECT_EQ(header_, kHead + "@PJL SET T=08:09:07\r\n@PJL SET \r\n@PJL SET B=" + c.zone +
                           "\r\n@PJL SET A=20261214\r\n" + kResolution + kEnter);
  }
}

TEST_F(PJLTest, DocumentNameWithAQuoteOrAControlCharacterIsLeftOut) {
  // One name has a quote, the other control characters. Such a name is dropped as a whole, while
  // the JOB and EOJ lines stay with an empty value.
  for (const std::u16string name : {u"Say \"hi\"", u"Tab\tok\x01"}) {
    node_ = std::make_unique<GPJL>();
    channel_.bytes.clear();
    Prepare();
    const std::string job = RunJob({}, name);
    EXPECT_EQ(job, kUel + "@PJL JOB NAME=\"\"\r\n@PJL COMMENT \"OS Info:Win2k;5.0;0.2195;\"\r\n"
                          "@PJL SET JOBATTR=\"JobAcct4=20261214080907\"\r\n" +
                       kResolution + kEnter + kUel + "@PJL EOJ NAME=\"\"\r\n" + kUel);
  }
}

TEST_F(PJLTest, HostileRawLinesAreDropped) {
  Prepare();
  // Lines may end in a line feed with or without a carriage return, and the last has no end at
  // all. Two of the five survive: the others hold an escape or control character or lack the @PJL
  // prefix. An exit sequence let through here would end the header early. Quotes are allowed, as
  // the last line shows.
  const char* raw =
      "@PJL SET A=1\r\n"
      "\x1b%-12345X@PJL ENTER LANGUAGE=POSTSCRIPT\n"
      "@PJL SET B=\x01\r\n"
      "PJL without its prefix\n"
      "@PJL SET C=\"x\"";
  RunJob({S(240, raw)}, u"Report", nullptr, [](GState& doc) {
    auto* extra = new GAttributeComposite(attrid::kPjlExtraLines);
    extra->AddChild(new GStringAttribute("@PJL SET EXT=1\r\n\x1b%-12345X", 0));
    extra->AddChild(new GStringAttribute("@PJL SET EXT=2", 0));
    doc.SetAttribute(extra);
  });
  // Kept lines get a uniform carriage return and line feed. The raw lines appear once, ahead of
  // RESOLUTION; the extra lines appear twice, after RESOLUTION and again in the trailer before
  // EOJ.
  EXPECT_EQ(channel_.bytes, kHead + "@PJL SET A=1\r\n@PJL SET C=\"x\"\r\n" + kResolution +
                                "@PJL SET EXT=1\r\n@PJL SET EXT=2\r\n" + kEnter + kUel +
                                "@PJL SET EXT=1\r\n@PJL SET EXT=2\r\n@PJL EOJ NAME=\"Report\"\r\n" + kUel);
}

TEST_F(PJLTest, HeaderSwitchedOffPassesTheJobUnchanged) {
  Prepare();
  // Setting 579 at 0 drops the trailer as well as the header, and start and end still come back
  // with their own types.
  const std::string job = RunJob({V(579, 0)});
  EXPECT_EQ(job, "");
  EXPECT_EQ(started_->TypeId(), GDocumentStart::kClassId);
  EXPECT_EQ(ended_->TypeId(), GDocumentEnd::kClassId);
}

TEST_F(PJLTest, TrailerWithoutTheFinalUel) {
  // 1006 is given in the configuration, not with the job. The output then ends after the EOJ line,
  // while the exit sequence before that line stays.
  Prepare({V(1006, 1)});
  EXPECT_EQ(RunJob({}), kHead + kResolution + kEnter + kUel + "@PJL EOJ NAME=\"Report\"\r\n");
}

TEST_F(PJLTest, FailuresBecomeErrorCommands) {
  // No channel given and no provider to make one.
  Prepare();
  // The start has no output channel set on it, and the node answers that with an error command of
  // its own code instead of writing.
  GCountedPtr start(new GDocumentStart(u"Report", u"NUL:", nullptr, 0));
  GCountedPtr answer = node_->Submit(start);
  ASSERT_EQ(answer->TypeId(), GErrorCommand::kClassId);
  EXPECT_EQ(answer.As<GErrorCommand>()->GetCode(), GPJL::kNoChannel);
  // The channel refuses the header.
  channel_.fail = 7;
  RunJob({});
  ASSERT_EQ(started_->TypeId(), GErrorCommand::kClassId);
  // The channel's code reaches the caller unchanged, and the failed start does not move the node
  // into the document phase.
  EXPECT_EQ(started_.As<GErrorCommand>()->GetCode(), 7);
  EXPECT_FALSE(node_->IsInDocument());
}

TEST_F(PJLTest, OtherCommandsPassUnlookedAt) {
  Prepare();
  GCountedPtr page(new GPageStart(0));
  EXPECT_EQ(node_->Submit(page).Get(), page.Get());
  EXPECT_EQ(channel_.bytes, "");
}

TEST_F(PJLTest, StoredNodeKeepsItsJobName) {
  Prepare();
  RunJob({});
  std::string error;
  GCountedPtr back = RestoreFromBytes(StoreToBytes(node_.get(), 1), 1, &error);
  ASSERT_TRUE(back) << error;
  auto* pjl = back.As<GPJL>();
  ASSERT_NE(pjl, nullptr);
  EXPECT_EQ(pjl->GetJobName(), "Report");
  EXPECT_TRUE(pjl->IsKindOf(GPeripheralComposite::kClassId));
}

// A Letter sheet at 600 dots per inch: 5100 / 600 = 8.5 in wide and 6600 / 600 = 11 in high. The
// printable 4900 by 6400 starts at (100, 100), which leaves 100 dots on each side.
GMedia* Letter(int16_t id = 1, int32_t rotation = 0) {
  return new GMedia("Letter", GShortSize{5100, 6600}, GShortSize{4900, 6400}, GShortPoint{100, 100}, rotation, id, 600,
                    600, attrid::kMedia);
}

MAssociationList* PaperNames() {
  auto* names = new MAssociationList(attrid::kPaperIds);
  names->SetAssociation(new MPersistentAssociation(new GPersistableLong(1), new GSelectionString("LETTER", 0, 0), 0));
  names->SetAssociation(new MPersistentAssociation(new GPersistableLong(23), new GSelectionString("A4", 0, 0), 0));
  return names;
}

TEST_F(PJLTest, PaperFromTheJobsMedia) {
  // 0x4000 stands for a custom size, and the default paper of the user's country takes its place,
  // here LETTER. Id 7 is an ordinary id that the list does not name, so the line is left out
  // rather than written empty.
  const struct {
    const char* name;
    int16_t id;
    bool device;
    std::string lines;
  } cases[] = {
      {"letter", 1, false, "@PJL SET PAPER=LETTER\r\n"},
      {"a4", 23, true, "@PJL SET PAPER=A4\r\n"},
      {"a custom size takes the default paper of the user's country", 0x4000, true, "@PJL SET PAPER=LETTER\r\n"},
      {"an id without a name", 7, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    node_ = std::make_unique<GPJL>();
    channel_.bytes.clear();
    Prepare({}, [](GConfiguration& config) { config.AddChild(PaperNames()); });
    GTestDevice device(u"LPT1:");
    RunJob({}, u"Report", c.device ? &device : nullptr, [&](GState& doc) { doc.SetAttribute(Letter(c.id)); });
    EXPECT_EQ(header_, kHead + c.lines + kResolution + kEnter);
  }
}

TEST_F(PJLTest, MediaWidthSensorComparesTheExtentAcrossThePath) {
  // The extent is compared in tenths of an inch and has to be greater, not equal: 5100 dots at 600
  // per inch are 85, above 80 but not above 85. Turned by 90 the sheet lies across the path with
  // its height, 6600 dots or 110 tenths, which is above 100.
  const struct {
    const char* name;
    int16_t on;
    int16_t threshold;  // tenths of an inch
    int32_t rotation;   // -1: no media
    std::string lines;
  } cases[] = {
      {"wider than 8.0 in", 1, 80, 0, "@PJL SET MEDIAWIDTHSENSOR=ON\r\n"},
      {"narrower than 9.0 in", 1, 90, 0, "@PJL SET MEDIAWIDTHSENSOR=OFF\r\n"},
      {"exactly 8.5 in is not wider", 1, 85, 0, "@PJL SET MEDIAWIDTHSENSOR=OFF\r\n"},
      {"sensor off", 0, 10, 0, "@PJL SET MEDIAWIDTHSENSOR=OFF\r\n"},
      {"fed sideways the height counts", 1, 100, 90, "@PJL SET MEDIAWIDTHSENSOR=ON\r\n"},
      {"no media, no line", 1, 80, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    node_ = std::make_unique<GPJL>();
    channel_.bytes.clear();
    Prepare();
    RunJob({V(1238, c.on), V(1239, c.threshold)}, u"Report", nullptr, [&](GState& doc) {
      if (c.rotation >= 0) doc.SetAttribute(Letter(1, c.rotation));
    });
    EXPECT_EQ(header_, kHead + kResolution + c.lines + kEnter);
  }
}

TEST_F(PJLTest, ManualDuplexFromThePrinterSettings) {
  // Manual duplex is chosen when the printer has no unit or when its unit does not list the media.
  // In the first case DUPLEX is OFF; in the second it stays ON beside the manual line.
  const struct {
    const char* name;
    int16_t unit;
    bool listed;  // the printer's list 188 holds the media's id
    std::string lines;
  } cases[] = {
      {"no duplex unit", 0, false, "@PJL SET MANUALDUPLEX=ON\r\n@PJL SET DUPLEX=OFF\r\n"},
      {"a unit, the media not listed", 1, false,
       "@PJL SET MANUALDUPLEX=ON\r\n@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=SHORTEDGE\r\n"},
      {"a unit that takes the media", 1, true, "@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=SHORTEDGE\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    node_ = std::make_unique<GPJL>();
    channel_.bytes.clear();
    Prepare();
    GTestDevice device(u"LPT1:");
    device.settings->AddChild(new GValueAttribute(c.unit, attrid::kDuplexUnitInstalled));
    device.settings->AddChild(new GValueAttribute(1, attrid::kManualDuplexLine));
    device.settings->AddChild(new GValueAttribute(1, attrid::kManualDuplex));
    auto* list = new GAttributeComposite(attrid::kDuplexUnitMedia);
    // 1 is the id of the Letter sheet the job uses; 23 is another paper, so the list is not empty
    // but does not match.
    list->AddChild(new GValueAttribute(c.listed ? 1 : 23, 0));
    device.settings->AddChild(list);
    RunJob({V(253, 1)}, u"Report", &device, [](GState& doc) { doc.SetAttribute(Letter(1)); });
    EXPECT_EQ(header_, kHead + c.lines + kResolution + kEnter);
  }
}

TEST_F(PJLTest, OptionalOutputDeviceDecidesTheStandardBins) {
  // The optional device changes a bin only when its element number fits: 2 redirects bin 2 to
  // OPTIONALOUTBIN1 and leaves bin 3 alone, 4 redirects bin 3 to OPTIONALOUTBIN2 and leaves bin 2
  // at LOWER.
  const struct {
    int16_t bin;
    uint16_t selected;  // 0: no optional device
    std::string line;
  } cases[] = {
      {2, 0, "@PJL SET OUTBIN=LOWER\r\n"},
      {2, 2, "@PJL SET OUTBIN=OPTIONALOUTBIN1\r\n"},
      {3, 2, "@PJL SET OUTBIN=OPTIONALOUTBIN7\r\n"},
      {3, 4, "@PJL SET OUTBIN=OPTIONALOUTBIN2\r\n"},
      {2, 4, "@PJL SET OUTBIN=LOWER\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bin " << c.bin << " selected " << c.selected);
    node_ = std::make_unique<GPJL>();
    channel_.bytes.clear();
    Prepare({}, [&](GConfiguration& config) {
      if (c.selected == 0) return;
      auto* devices = new GAttributeComposite(attrid::kPaperHandlingDevices);
      auto* standard = new GPaperHandlingDevice("Output", GPaperHandlingDevice::kOutput, 0, 1, 0, 0);
      standard->AddElement(1, new GAttributeComposite(0));
      auto* stacker = new GPaperHandlingDevice("Stacker", GPaperHandlingDevice::kOutput, 1, 1, 0, 0);
      stacker->AddElement(c.selected, new GAttributeComposite(0));
      devices->AddChild(standard);
      devices->AddChild(stacker);
      config.AddChild(devices);
    });
    RunJob({V(248, c.bin)});
    EXPECT_EQ(header_, kHead + c.line + kResolution + kEnter);
  }
}

TEST_F(PJLTest, JobThroughThePrinterNode) {
  // Runs the job through a whole printer, so Prepare and RunJob are not used: the printer shares
  // its state with the child and merges the command's state by itself.
  GPrinter printer;
  printer.GetOwnCurrentState()->SetAttribute(new GStringAttribute("PCLXL", attrid::kLanguageName));
  auto* own = new GConfiguration(attrid::kConfiguration);
  own->AddChild(new GAttributeComposite(attrid::kResolutionList));
  printer.SetConfiguration(own);
  auto* pjl = new GPJL(attrid::kJobLanguageNode);
  printer.AddChild(pjl);

  auto* state = new GState(attrid::kDocumentState);
  state->SetAttribute(new GValueAttribute(2, attrid::kPrinterCopies));
  // No PAPER line follows from this sheet, because the configuration has no paper names.
  state->SetAttribute(Letter(1));
  GCountedPtr start(new GDocumentStart(u"Report", "REPORT", u"LPT1:", nullptr, state, 0));
  start.As<GDocumentStart>()->SetOutputChannel(&channel_);
  channel_.Open(u"Report");
  GCountedPtr answer = printer.Submit(start);
  EXPECT_EQ(answer.Get(), start.Get());
  EXPECT_EQ(channel_.bytes, kHead + "@PJL SET QTY=2\r\n" + kResolution + kEnter);
  EXPECT_TRUE(pjl->IsInDocument());
  // The media the node saw before its header is forgotten with the header.
  EXPECT_EQ(pjl->GetMediaState()->GetCount(), 0u);

  GCountedPtr page(new GPageStart(0));
  printer.Submit(page);
  GCountedPtr end(new GDocumentEnd(u"Report", u"LPT1:", 0));
  answer = printer.Submit(end);
  EXPECT_EQ(answer.Get(), end.Get());
  EXPECT_EQ(channel_.bytes, kHead + "@PJL SET QTY=2\r\n" + kResolution + kEnter + kTrailer);
  EXPECT_FALSE(pjl->IsInDocument());
  // The channel belongs to the test, so the node must let go of it once the job has ended.
  EXPECT_EQ(pjl->GetOutputStream(), nullptr);
}

TEST_F(PJLTest, VisitedMediaIsKeptAsACopy) {
  GCountedPtr media(Letter(23));
  EXPECT_EQ(media.As<GMedia>()->Accept(*node_), 0);
  auto* kept = FindKind<GMedia>(node_->GetMediaState(), attrid::kMedia);
  ASSERT_NE(kept, nullptr);
  // Keeping a copy means the node does not depend on what the job later does with its own media.
  EXPECT_NE(kept, media.Get());
  EXPECT_EQ(kept->GetId(), 23);
}

}  // namespace
