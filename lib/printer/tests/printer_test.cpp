// The printer node: the output stream it opens or takes, the order in which its job-language and
// page-description children see a job, the states it shares with them, and its answers when a child or
// the stream is missing.
#include "printer/printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "chaintest.h"
#include "core/provider.h"
#include "core/valattr.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "graphics/outstrm.h"
#include "graphics/shape.h"

namespace {

using Strings = std::vector<std::string>;

// What every test channel and node reports to: the bytes of the job and the hooks in the order called.
struct Record {
  std::string bytes;
  Strings hooks;
  int made = 0;
  int live = 0;
  std::u16string port;
  std::u16string opened_as;
  GJobController* device = nullptr;
  bool usable = true;
  int16_t close_code = 0;
  int16_t abort_code = 0;
};
Record* g_record = nullptr;

// A channel that keeps the job's bytes in memory.
class GMemoryChannelPrinter : public GOutputStream {
 public:
  explicit GMemoryChannelPrinter(std::u16string name) : GOutputStream(std::move(name)) { ++g_record->live; }
  ~GMemoryChannelPrinter() override { --g_record->live; }
  int16_t Open(std::u16string_view document_name) override {
    g_record->opened_as = document_name;
    return GOutputStream::Open(document_name);
  }
  int16_t WriteBytes(const void* data, uint32_t length, uint32_t& written) override {
    g_record->bytes.append(static_cast<const char*>(data), length);
    written = length;
    return 0;
  }
  int16_t Close() override {
    const int16_t r = GOutputStream::Close();
    return r != 0 ? r : g_record->close_code;
  }
  int16_t Abort() override {
    const int16_t r = GOutputStream::Abort();
    return r != 0 ? r : g_record->abort_code;
  }
  int IsUsable() const override { return g_record->usable ? 1 : 0; }
};

class GMemoryProviderPrinter : public GProvider {
 public:
  uint32_t GetCapabilities() const override { return 1; }
  GOutputStream* CreateChannel(GJobController* device, const std::string&, uint32_t,
                               const std::u16string& port) override {
    ++g_record->made;
    g_record->device = device;
    g_record->port = port;
    return new GMemoryChannelPrinter(port);
  }
};

// The originator of the test jobs: it stands for a job controller, which the provider only compares.
char g_controller_marker;
class GTestOriginator : public MJobOriginator {
 public:
  uint32_t GetServerCookie() const override { return 7; }
  GJobController* GetJobController() override { return reinterpret_cast<GJobController*>(&g_controller_marker); }
};

// A leaf child that writes fixed bytes into the channel its document start records, and logs its hooks
// as "<name>:<hook>". A node that clears flags applies the attributes it visits, as back-ends do.
class GStandInNode : public GPeripheral {
 public:
  GStandInNode() = default;
  GStandInNode(const GStandInNode& other) = default;

  uint32_t GetTransformFlags() override { return 0; }
  int16_t OnDocumentStart(GDocumentStart* c) override {
    GPeripheral::OnDocumentStart(c);
    channel_ = c->GetOutputChannel();
    return Emit("OnDocumentStart", at_start);
  }
  int16_t OnDocumentEnd(GDocumentEnd* c) override {
    GPeripheral::OnDocumentEnd(c);
    const int16_t r = Emit("OnDocumentEnd", at_end);
    channel_ = nullptr;
    return r;
  }
  int16_t OnJobAbort(GJobAbort* c) override {
    GPeripheral::OnJobAbort(c);
    channel_ = nullptr;
    return Emit("OnJobAbort", "");
  }
  int16_t OnPageStart(GPageStart* c) override {
    GPeripheral::OnPageStart(c);
    return Emit("OnPageStart", at_page_start);
  }
  int16_t OnPageEnd(GPageEnd* c) override {
    GPeripheral::OnPageEnd(c);
    return Emit("OnPageEnd", at_page_end);
  }
  int16_t DrawRectangle(GRectangleGraphic*) override { return Emit("DrawRectangle", at_draw); }
  int16_t OnError(GErrorCommand*) override { return Emit("OnError", ""); }
  int16_t VisitValueAttribute(GValueAttribute* a) override {
    if (clears_flags) a->SetChanged(0);
    return Emit(("Visit" + std::to_string(a->GetId())).c_str(), "");
  }

  std::string at_start, at_end, at_page_start, at_draw, at_page_end;
  bool clears_flags = false;
  int16_t draw_code = 0;

 private:
  int16_t Emit(const char* hook, const std::string& bytes) {
    g_record->hooks.push_back(GetName() + ":" + hook);
    if (channel_ != nullptr && !bytes.empty()) {
      uint32_t written = 0;
      channel_->Write(bytes, written);
    }
    return std::string(hook) == "DrawRectangle" ? draw_code : 0;
  }
  GOutputStream* channel_ = nullptr;
};

class GStandInLanguage : public GStandInNode {
  DRV_PERSISTENT_CLASS(GStandInLanguage, GStandInNode, 3961)

 public:
  GStandInLanguage() : GStandInLanguage("jl") {}
  explicit GStandInLanguage(std::string name) {
    SetId(attrid::kJobLanguageNode);
    SetName(std::move(name));
    at_start = "\xA1\x01";
    at_end = "\xA1\x02";
  }
  GStandInLanguage(const GStandInLanguage& other) = default;
};

// The output-language device kind that every back-end answers to.
class GStandInDevice : public GStandInNode {
  DRV_ABSTRACT_CLASS(GStandInDevice, GStandInNode, classid::kPdlDevice)

 public:
  GStandInDevice() = default;
  GStandInDevice(const GStandInDevice& other) = default;
};

class GStandInBackEnd : public GStandInDevice {
  DRV_PERSISTENT_CLASS(GStandInBackEnd, GStandInDevice, 3962)

 public:
  GStandInBackEnd() : GStandInBackEnd("pd") {}
  explicit GStandInBackEnd(std::string name) {
    SetId(attrid::kPageDescriptionNode);
    SetName(std::move(name));
    at_start = "\xB1\x01";
    at_end = "\xB1\x02";
    at_page_start = "\xB2";
    at_draw = "\xB3";
    at_page_end = "\xB4";
    clears_flags = true;
  }
  GStandInBackEnd(const GStandInBackEnd& other) = default;
};

class PrinterTest : public ChainTest {
 protected:
  void SetUp() override {
    ChainTest::SetUp();
    g_record = &record;
    GClassFactory::Register(StandIns());
    ASSERT_EQ(GetProviderRegistry().Register(&provider, "Memory"), 0);
  }
  void TearDown() override {
    GetProviderRegistry().Unregister("Memory");
    GClassFactory::Unregister(StandIns());
    ChainTest::TearDown();
    g_record = nullptr;
  }

  // A printer with the children asked for, added back-end first so that the order of the children is
  // not what orders the job.
  struct Printer {
    GPrinter node;
    GStandInLanguage* language = nullptr;
    GStandInBackEnd* back_end = nullptr;
    explicit Printer(bool with_language = true, bool with_back_end = true) {
      if (with_back_end) node.AddChild(back_end = new GStandInBackEnd());
      if (with_language) node.AddChild(language = new GStandInLanguage());
    }
    GCountedPtr Submit(GCommand* command) { return node.Submit(GCountedPtr(command)); }
  };

  static GDocumentStart* Start(GTestOriginator* originator = nullptr, GState* state = nullptr) {
    return new GDocumentStart(u"Quarterly report", "", u"LPT1:", originator, state, 0);
  }
  static GRectangleGraphic* Rectangle() { return new GRectangleGraphic(GShortRect{0, 0, 10, 10}, nullptr, 0); }

  static uint16_t CodeOf(const GCountedPtr& c) {
    auto* e = c.As<GErrorCommand>();
    return e != nullptr ? e->GetCode() : 0;
  }

  static std::span<const GClassEntry> StandIns() {
    static const GClassEntry entries[] = {GStandInLanguage::ClassEntry(), GStandInBackEnd::ClassEntry()};
    return entries;
  }
  Record record;
  GMemoryProviderPrinter provider;
};

TEST_F(PrinterTest, WritesHeaderPageDescriptionPagesAndTrailerInOrder) {
  Printer p;
  GTestOriginator originator;
  std::vector<GCountedPtr> results;
  results.push_back(p.Submit(Start(&originator)));
  for (int page = 0; page < 2; ++page) {
    results.push_back(p.Submit(new GPageStart()));
    results.push_back(p.Submit(Rectangle()));
    results.push_back(p.Submit(new GPageEnd()));
  }
  results.push_back(p.Submit(new GDocumentEnd()));

  for (const GCountedPtr& r : results) EXPECT_NE(r->TypeId(), GErrorCommand::kClassId) << CodeOf(r);
  // Job-language header, page-description start, two pages, page-description end, job-language trailer.
  EXPECT_EQ(Hex(record.bytes), "a101b101b2b3b4b2b3b4b102a102");
  const Strings page = {"pd:OnPageStart", "pd:DrawRectangle", "pd:OnPageEnd", "jl:OnPageEnd"};
  Strings expected = {"jl:OnDocumentStart", "pd:OnDocumentStart"};
  expected.insert(expected.end(), page.begin(), page.end());
  expected.insert(expected.end(), page.begin(), page.end());
  expected.insert(expected.end(), {"pd:OnDocumentEnd", "jl:OnDocumentEnd"});
  EXPECT_EQ(record.hooks, expected);

  // One channel, asked of the providers for the job controller and the port, opened with the document
  // name, closed and deleted at the end.
  EXPECT_EQ(record.made, 1);
  EXPECT_EQ(record.live, 0);
  EXPECT_EQ(record.device, reinterpret_cast<GJobController*>(&g_controller_marker));
  EXPECT_EQ(record.port, u"LPT1:");
  EXPECT_EQ(record.opened_as, u"Quarterly report");
  EXPECT_EQ(p.node.GetOutputStream(), nullptr);
  EXPECT_FALSE(p.node.IsInDocument());
}

TEST_F(PrinterTest, ACommandListIsPlayedElementByElement) {
  Printer p;
  p.Submit(Start());
  auto* list = new GCommandComposite();
  list->AddChild(new GPageStart());
  list->AddChild(Rectangle());
  list->AddChild(new GPageEnd());
  GCountedPtr r = p.Submit(list);
  EXPECT_EQ(r.Get(), static_cast<GObject*>(list));
  p.Submit(new GDocumentEnd());
  EXPECT_EQ(Hex(record.bytes), "a101b101b2b3b4b102a102");
}

TEST_F(PrinterTest, WithoutAUsableChannelTheDocumentStartFailsWith601) {
  const struct {
    const char* what;
    bool registered;
    bool usable;
    int made;
  } cases[] = {{"no provider makes a channel", false, true, 0}, {"the channel is not usable", true, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    record = Record{};
    record.usable = c.usable;
    if (!c.registered) GetProviderRegistry().Unregister("Memory");
    {
      Printer p;
      GCountedPtr r = p.Submit(Start());
      EXPECT_EQ(CodeOf(r), kNoOutputChannel);
      EXPECT_EQ(record.made, c.made);
      EXPECT_EQ(record.live, 0);  // a channel that cannot be used is not kept
      EXPECT_EQ(p.node.GetOutputStream(), nullptr);
      // The children receive the error command, which passes them untouched.
      EXPECT_TRUE(record.hooks.empty());
      // The rest of the job answers the codes of a missing stream instead of reaching for one.
      EXPECT_EQ(CodeOf(p.Submit(new GPageEnd())), 1);
      EXPECT_EQ(CodeOf(p.Submit(new GDocumentEnd())), kNoOutputChannel);
      EXPECT_EQ(record.bytes, "");
    }
    if (!c.registered) {
      ASSERT_EQ(GetProviderRegistry().Register(&provider, "Memory"), 0);
    }
  }
}

TEST_F(PrinterTest, PageOrDocumentEndWithoutAStreamAnswersItsCode) {
  const struct {
    const char* what;
    GCommand* (*make)();
    uint16_t code;
    Strings hooks;
  } cases[] = {
      {"page end", [] { return static_cast<GCommand*>(new GPageEnd()); }, 1, {"pd:OnPageEnd", "jl:OnPageEnd"}},
      {"document end", [] { return static_cast<GCommand*>(new GDocumentEnd()); }, kNoOutputChannel,
       {"pd:OnDocumentEnd", "jl:OnDocumentEnd"}},
      {"job abort", [] { return static_cast<GCommand*>(new GJobAbort()); }, 0, {"pd:OnJobAbort", "jl:OnJobAbort"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    record = Record{};
    Printer p;
    EXPECT_EQ(CodeOf(p.Submit(c.make())), c.code);
    EXPECT_EQ(record.hooks, c.hooks);
    EXPECT_EQ(record.made, 0);
  }
}

TEST_F(PrinterTest, AnAbsentChildIsSkipped) {
  const struct {
    const char* what;
    bool language;
    bool back_end;
    const char* bytes;
  } cases[] = {
      {"no children", false, false, ""},
      {"job language only", true, false, "a101a102"},
      {"page description only", false, true, "b101b2b3b4b102"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    record = Record{};
    Printer p(c.language, c.back_end);
    EXPECT_EQ(CodeOf(p.Submit(Start())), 0);
    EXPECT_EQ(CodeOf(p.Submit(new GPageStart())), 0);
    GRectangleGraphic* rect = Rectangle();
    GCountedPtr drawn = p.Submit(rect);
    EXPECT_EQ(drawn.Get(), static_cast<GObject*>(rect));
    EXPECT_EQ(CodeOf(p.Submit(new GPageEnd())), 0);
    EXPECT_EQ(CodeOf(p.Submit(new GDocumentEnd())), 0);
    EXPECT_EQ(Hex(record.bytes), c.bytes);
    EXPECT_EQ(record.made, 1);
    EXPECT_EQ(record.live, 0);
  }
}

TEST_F(PrinterTest, AChannelRecordedInTheDocumentStartStaysItsOwners) {
  auto channel = std::make_unique<GMemoryChannelPrinter>(u"given");
  ASSERT_EQ(channel->Open(u"by its owner"), 0);
  {
    Printer p;
    GDocumentStart* start = Start();
    start->SetOutputChannel(channel.get());
    p.Submit(start);
    EXPECT_EQ(p.node.GetOutputStream(), channel.get());
    EXPECT_EQ(p.node.OwnsOutputStream(), 0);
    p.Submit(new GPageStart());
    p.Submit(new GPageEnd());
    EXPECT_EQ(CodeOf(p.Submit(new GDocumentEnd())), 0);
    // Neither opened nor closed by the printer, and forgotten after the job.
    EXPECT_EQ(record.opened_as, u"by its owner");
    EXPECT_EQ(channel->IsOpen(), 1);
    EXPECT_EQ(p.node.GetOutputStream(), nullptr);
    p.Submit(Start());  // a second job in the same printer, which goes with its owned channel
  }
  EXPECT_EQ(record.made, 1);
  EXPECT_EQ(record.live, 1);  // only the given channel is alive
  EXPECT_EQ(channel->IsOpen(), 1);
  EXPECT_EQ(Hex(record.bytes), "a101b101b2b4b102a102a101b101");
}

TEST_F(PrinterTest, EachJobGetsAFreshChannel) {
  Printer p;
  GDocumentStart* first = Start();
  GCountedPtr keep(first);
  p.node.Submit(keep);
  GOutputStream* earlier = first->GetOutputChannel();
  ASSERT_NE(earlier, nullptr);
  EXPECT_EQ(p.node.GetOutputStream(), earlier);
  EXPECT_EQ(p.node.OwnsOutputStream(), 1);
  // The same document start once more: the owned channel of the earlier job goes and a new one is made
  // rather than the deleted one taken back.
  p.node.Submit(keep);
  EXPECT_EQ(record.made, 2);
  EXPECT_EQ(record.live, 1);
  EXPECT_EQ(p.node.OwnsOutputStream(), 1);
  EXPECT_EQ(first->GetOutputChannel(), p.node.GetOutputStream());
  p.Submit(new GDocumentEnd());
  p.Submit(Start());
  EXPECT_EQ(record.made, 3);
  EXPECT_EQ(record.live, 1);
}

TEST_F(PrinterTest, FailuresOfTheStreamBecomeErrorCommands) {
  const struct {
    const char* what;
    int16_t close_code;
    int16_t abort_code;
    GCommand* (*end)();
    uint16_t code;
    Strings last_hooks;
  } cases[] = {
      {"close fails", 5, 0, [] { return static_cast<GCommand*>(new GDocumentEnd()); }, 5,
       {"pd:OnDocumentEnd", "jl:OnDocumentEnd"}},
      {"abort fails", 0, 7, [] { return static_cast<GCommand*>(new GJobAbort()); }, 7,
       {"pd:OnJobAbort", "jl:OnJobAbort"}},
      {"abort succeeds", 0, 0, [] { return static_cast<GCommand*>(new GJobAbort()); }, 0,
       {"pd:OnJobAbort", "jl:OnJobAbort"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    record = Record{};
    record.close_code = c.close_code;
    record.abort_code = c.abort_code;
    Printer p;
    p.Submit(Start());
    p.Submit(new GPageStart());
    record.hooks.clear();
    GCountedPtr r = p.Submit(c.end());
    EXPECT_EQ(CodeOf(r), c.code);
    EXPECT_EQ(record.hooks, c.last_hooks);
    EXPECT_EQ(record.live, 0);  // deleted all the same
    EXPECT_EQ(p.node.GetOutputStream(), nullptr);
    EXPECT_FALSE(p.node.IsInDocument());
  }
}

TEST_F(PrinterTest, APageEndOnAClosedStreamFailsWithCode1) {
  auto channel = std::make_unique<GMemoryChannelPrinter>(u"given");
  ASSERT_EQ(channel->Open(u"doc"), 0);
  Printer p;
  GDocumentStart* start = Start();
  start->SetOutputChannel(channel.get());
  p.Submit(start);
  p.Submit(new GPageStart());
  EXPECT_EQ(CodeOf(p.Submit(new GPageEnd())), 0);
  channel->Abort();
  p.Submit(new GPageStart());
  EXPECT_EQ(CodeOf(p.Submit(new GPageEnd())), 1);
}

TEST_F(PrinterTest, DrawingPlaysOnTheBackEndHookEvenWhenItIsInactive) {
  Printer p;
  p.Submit(Start());
  p.back_end->Deactivate();
  p.back_end->draw_code = 9;
  GRectangleGraphic* rect = Rectangle();
  GCountedPtr r = p.Submit(rect);
  ASSERT_EQ(CodeOf(r), 9);
  EXPECT_EQ(r.As<GErrorCommand>()->GetFailedCommand(), rect);
  EXPECT_EQ(record.hooks.back(), "pd:DrawRectangle");
}

TEST_F(PrinterTest, ChildrenShareThePrintersStates) {
  Printer p;
  GState* current = p.node.GetCurrentState();
  EXPECT_EQ(p.language->GetCurrentState(), current);
  EXPECT_EQ(p.back_end->GetCurrentState(), current);
  EXPECT_EQ(p.back_end->GetDefaultState(), p.node.GetDefaultState());
  // The back-end's name is the language the job header enters.
  auto* name = dynamic_cast<GStringAttribute*>(current->FindById(attrid::kLanguageName));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetString(), "pd");
  EXPECT_EQ(p.node.GetPageDescriptionChild(), p.back_end);
  EXPECT_EQ(p.node.GetJobLanguageChild(), p.language);

  // A state merged once by the printer reaches both children. At document start the job-language child
  // looks first and leaves the flags set, so the back-end sees the setting too; at page end the
  // back-end looks first and applies (clears) it, so the job-language child does not see it.
  auto* doc = new GState(0);
  doc->AddChild(new GValueAttribute(3, 500));
  p.Submit(Start(nullptr, doc));
  auto count = [&](const std::string& hook) { return std::count(record.hooks.begin(), record.hooks.end(), hook); };
  EXPECT_GE(count("jl:Visit500"), 1);
  EXPECT_EQ(count("pd:Visit500"), 1);
  auto* page = new GState(0);
  page->AddChild(new GValueAttribute(1, 501));
  p.Submit(new GPageEnd(page, 0));
  EXPECT_EQ(count("pd:Visit501"), 1);
  EXPECT_EQ(count("jl:Visit501"), 0);
}

TEST_F(PrinterTest, AVisitedBackEndReplacesTheOneWithItsId) {
  Printer p;
  GStandInBackEnd other("other");
  EXPECT_EQ(p.node.ReplaceLanguageChild(other, attrid::kPageDescriptionNode), 0);
  ASSERT_EQ(p.node.GetCount(), 2u);
  GPeripheral* now = p.node.GetPageDescriptionChild();
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, &other);
  EXPECT_EQ(now->GetName(), "other");
  EXPECT_EQ(now->GetCurrentState(), p.node.GetCurrentState());
  auto* name = dynamic_cast<GStringAttribute*>(p.node.GetCurrentState()->FindById(attrid::kLanguageName));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetString(), "other");
  // The replacement is the one the job reaches.
  p.back_end = nullptr;
  p.Submit(Start());
  p.Submit(new GPageStart());
  EXPECT_EQ(record.hooks.back(), "other:OnPageStart");
}

TEST_F(PrinterTest, RoundTripsItsModeAndFindsItsChildrenAgain) {
  Printer p;
  p.node.SetPrinterMode(1);
  p.node.SetName("printer");
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    std::vector<uint8_t> bytes = StoreToBytes(&p.node, kind);
    GCountedPtr back = RestoreFromBytes(bytes, kind);
    auto* r = back.As<GPrinter>();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsPrinterModeOne());
    EXPECT_EQ(r->GetName(), "printer");
    ASSERT_NE(r->GetJobLanguageChild(), nullptr);
    ASSERT_NE(r->GetPageDescriptionChild(), nullptr);
    EXPECT_EQ(r->GetJobLanguageChild()->GetName(), "jl");
    EXPECT_EQ(r->GetPageDescriptionChild()->GetName(), "pd");
    EXPECT_TRUE(r->IsKindOf(761) && r->IsKindOf(770) && r->IsKindOf(760));
  }
  GPrinter fresh;
  EXPECT_EQ(fresh.GetPrinterMode(), 2);
  EXPECT_FALSE(fresh.IsPrinterModeOne());
  EXPECT_EQ(fresh.GetAddOnMode(), GPeripheral::kNoAddOns);
}

}  // namespace
