#pragma once
// Test doubles of the job controller: OS services with a fixed clock and a Latin-1 code page, a small
// device derived from the controller, a recording back-end and a fixture that builds the job settings,
// the printer settings and a chain for them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chaintest.h"
#include "core/assoc.h"
#include "core/modelrec.h"
#include "core/unicode.h"
#include "graphics/bundle.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "graphics/shape.h"
#include "printer/jobctl.h"
#include "printer/periphcomp.h"
#include "runtime/media.h"
#include "runtime/osfactnt.h"
#include "runtime/prnident.h"
#include "support/platform_fixture.h"
#include "winplat/control.h"

namespace jobtest {

inline const std::u16string kPrinter = u"Trevan 5150";

// Latin-1: every character up to 0xFF is its byte, anything else '?'.
class GLatin1CodePages : public GCodePageService {
 public:
  char16_t CharToWide(uint8_t c, int) override { return c; }
  int AnsiToWide(const char* s, char16_t* d, int n) override { return MultiByteToWide(s, d, 4, n); }
  int MultiByteToWide(const char* s, char16_t* d, int, int n) override {
    for (int i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(s[i]);
    return n;
  }
  uint16_t WideToChar(char16_t c, int) override { return c <= 0xFF ? c : 0; }
  int WideToMultiByte(const char16_t* s, char* d, int, int n) override {
    for (int i = 0; i < n; ++i) d[i] = s[i] <= 0xFF ? static_cast<char>(s[i]) : '?';
    return n;
  }
};

// OS services with a settable local time (fails when `clockWorks` is false) and the Latin-1 code pages.
class GJobTestOSFactory : public GOSFactoryNT {
 public:
  int GetDateTime(GDateTime& local, GDateTime& universal, int16_t& bias) override {
    if (!clockWorks) {
      local = universal = GDateTime{};
      return 0;
    }
    local = universal = now;
    bias = 0;
    return 1;
  }
  std::unique_ptr<GCodePageService> CreateCodePageService() override {
    return codePages ? std::make_unique<GLatin1CodePages>() : nullptr;
  }
  GDateTime now{2004, 12, 31, 23, 59, 59, 0, 5};
  bool clockWorks = true;
  bool codePages = true;
};

// The back-end: records its hooks and keeps the states of the job and page commands it sees.
class GRecordingBackEnd : public GRecordingPeripheral {
 public:
  GRecordingBackEnd() { SetName("backend"); }
  ClassId TypeId() const override { return kind; }
  bool IsKindOf(ClassId id) const override {
    return id == classid::kPdlDevice || id == kind || GRecordingPeripheral::IsKindOf(id);
  }
  int16_t OnDocumentStart(GDocumentStart* c) override {
    documentState = c->GetStateRef();
    jobName = c->GetJobName();
    return GRecordingPeripheral::OnDocumentStart(c);
  }
  int16_t OnPageStart(GPageStart* c) override {
    pageStates.push_back(c->GetStateRef());
    return GRecordingPeripheral::OnPageStart(c);
  }
  int16_t OnPageEnd(GPageEnd* c) override {
    pageEndStates.push_back(c->GetStateRef());
    return GRecordingPeripheral::OnPageEnd(c);
  }
  // The hooks it recorded, without the visits.
  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    for (const std::string& call : calls)
      if (call.rfind("Visit", 0) != 0) events.push_back(call);
    return events;
  }
  GCountedPtr Submit(const GCountedPtr& c) override {
    if (answer && c && c->TypeId() == answerFor) return answer;
    return GRecordingPeripheral::Submit(c);
  }

  ClassId kind = classid::kOstrel;
  GCountedPtr documentState;
  std::string jobName;
  std::vector<GCountedPtr> pageStates;
  std::vector<GCountedPtr> pageEndStates;
  // A fixed answer for commands of one class.
  GCountedPtr answer;
  ClassId answerFor = 0;
};

// A device of the tests: a driver context and job controller over a chain and settings of the fixture.
class GTestDevice : public GJobController, public MDeviceView {
 public:
  GTestDevice(std::u16string port, GObject* settingsTemplate) : template_(settingsTemplate) {
    SetNames(kPrinter, u"Trevan 5150 PCL XL", std::move(port));
  }
  void InitAppFlags() override {}
  MDeviceView* GetDeviceInterface() override { return this; }
  MUserInterfaceView* GetUIInterface() override { return nullptr; }
  GAttributeComposite* CreateJobSettings() override {
    return static_cast<GAttributeComposite*>(template_->DeepCopy());
  }
  void Deactivate() override {}
  std::unique_ptr<GPrinterIdentity> GetIdentity() override {
    return std::make_unique<GPrinterIdentity>(nullptr, GetPrinterName(), GetDriverName(), GetPortName(), 0);
  }
  GObject* GetPrinterSettings() override { return printerSettings.Get(); }
  GPeripheral* GetChainRoot() override { return chainRoot.As<GPeripheral>(); }
  uint32_t GetServerCookie() const override { return 7; }
  int GetDeviceCodePage() override { return 4; }
  int16_t CheckJob() override { return jobCheck; }
  void OnEndPath(int flag) override { endedPaths.push_back(flag); }
  bool ShouldClosePath(int flag) override { return flag == 2; }
  void SetFlags(int flags) { SetAppFlags(flags); }

  // What the graphics library's device does around a page.
  int16_t Draw() { return SubmitChecked(new GRectangleGraphic(GShortRect{0, 0, 10, 10}, nullptr, 0)); }
  int16_t EndPage() {
    if (const int16_t r = SubmitPendingPageStart(); r != 0) return r;
    if (const int16_t r = SubmitCommand(MakePageEnd()); r != 0) return r;
    return EmitLetterheadExtraPage();
  }
  int16_t EndDocument() { return SubmitCommand(MakeDocumentEnd()); }

  GCountedPtr chainRoot;
  GCountedPtr printerSettings;
  int16_t jobCheck = 0;
  std::vector<int> endedPaths;

 private:
  GObject* template_;
};

inline GValueAttribute* Value(int32_t id, int16_t v) { return new GValueAttribute(v, id); }
inline GStringAttribute* Text(int32_t id, const char* s) { return new GStringAttribute(s, id); }
inline GAttributeComposite* Group(int32_t id, std::initializer_list<GObject*> children) {
  auto* g = new GAttributeComposite(id);
  for (GObject* c : children) g->AddChild(c);
  return g;
}

// A setting of a tree, for the tests to change.
inline GValueAttribute* Setting(GObject* tree, int32_t id) { return FindKind<GValueAttribute>(tree, id); }

class JobTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    GClassFactory::Register(CoreClassEntries());
    GClassFactory::Register(SettingsClassEntries());
    GClassFactory::Register(GraphicsClassEntries());
    GClassFactory::Register(CommandClassEntries());
    GClassFactory::Register(ChainClassEntries());
    winplat::control::PrinterSetup setup;
    setup.name = kPrinter;
    setup.driverName = u"Trevan 5150 PCL XL";
    setup.port = u"USB001";
    ASSERT_TRUE(winplat::control::AddPrinter(setup));
    os = new GJobTestOSFactory();
    settings.Reset(BuildJobSettings());
  }
  void TearDown() override {
    device.reset();
    ReleaseCodePageService();
    delete os;
    GClassFactory::Unregister(ChainClassEntries());
    GClassFactory::Unregister(CommandClassEntries());
    GClassFactory::Unregister(GraphicsClassEntries());
    GClassFactory::Unregister(SettingsClassEntries());
    drvtest::PlatformFixture::TearDown();
  }

  // The job settings of a one-copy simplex job on Letter, portrait, 600 dpi.
  static GAttributeComposite* BuildJobSettings() {
    return Group(
        700,
        {
            Group(attrid::kPrinting,
                  {Value(attrid::kOrientation, 0), Value(attrid::kPaper, 1),
                   Group(attrid::kResolution, {Value(323, 600), Value(324, 600)}), Value(attrid::kDuplex, 0),
                   Value(attrid::kBooklet, 0), Value(attrid::kPagesPerSheet, 1), Value(attrid::kFitToSize, 0),
                   Value(attrid::kScaleToFit, 0), Value(attrid::kFitTargetPaper, 1), Value(attrid::kScale, 100),
                   Value(attrid::kTrueTypeAsBitmaps, 0), Text(attrid::kJobName, ""), Value(attrid::kUtf8Mode, 0)}),
            Group(attrid::kPrintingPage, {Value(attrid::kDriverCopies, 1)}),
            Group(attrid::kPrintingDocument,
                  {Value(attrid::kCopies, 1), Value(attrid::kCollate, 0), Value(attrid::kPaperSource, 6),
                   Value(attrid::kOtherPaperSource, 1), Text(attrid::kMediaType, "Plain"),
                   Text(attrid::kOtherMediaType, "Plain"), Value(attrid::kDifferentFirstPage, 0),
                   Value(attrid::kScaleFromLarge, 0)}),
            Group(attrid::kPhysicalSettings, {Value(attrid::kPrinterCollates, 0), Value(attrid::kPrinterMakesCopies, 0),
                                              Value(attrid::kLetterhead, 0)}),
            Group(attrid::kSharedUIData, {Group(attrid::kWatermarkList, {})}),
        });
  }

  // Media of the printer: Letter (1), A4 (23) and Legal (5) at 600 dpi, portrait and landscape, with
  // margins of 100 dots (Legal: 50).
  static GMediaPool* BuildMediaPool() {
    auto* pool = new GMediaPool(attrid::kMediaList);
    struct Size {
      const char* name;
      int16_t id, w, h, margin;
    };
    for (const Size& s : {Size{"Letter", 1, 5100, 6600, 100}, Size{"A4", 23, 4960, 7016, 100},
                          Size{"Legal", 5, 5100, 8400, 50}}) {
      pool->AddChild(new GMedia(s.name, {s.w, s.h}, {static_cast<int16_t>(s.w - 2 * s.margin),
                                                     static_cast<int16_t>(s.h - 2 * s.margin)},
                                {s.margin, s.margin}, 0, s.id, 600, 600));
      pool->AddChild(new GMedia(s.name, {s.h, s.w}, {static_cast<int16_t>(s.h - 2 * s.margin),
                                                     static_cast<int16_t>(s.w - 2 * s.margin)},
                                {s.margin, s.margin}, 90, s.id, 600, 600));
    }
    return pool;
  }

  // The printer settings: the media pool, the capability records (not attributes, so in a plain
  // composite) and the margins.
  static GObject* BuildPrinterSettings() {
    auto* settings = new GConfiguration(attrid::kConfiguration);
    settings->AddChild(BuildMediaPool());
    settings->AddChild(new MPersistentComposite(attrid::kCapabilityList));
    settings->AddChild(Value(attrid::kHorizontalMargin, 0));
    settings->AddChild(Value(attrid::kVerticalMargin, 0));
    return settings;
  }

  // Makes the device over a chain root with the recording back-end, and prepares the job.
  void MakeDevice(std::u16string port = u"USB001") {
    device = std::make_unique<GTestDevice>(std::move(port), settings.Get());
    auto* root = new GPeripheralComposite("root", nullptr, new GConfiguration(attrid::kConfiguration), 353, 0, 6, 2);
    backEnd = new GRecordingBackEnd();
    root->AddChild(backEnd);
    device->chainRoot.Reset(root);
    device->printerSettings.Reset(BuildPrinterSettings());
    // Paper mappings: media id -> paper code (Letter 1, A4 9, Legal 5, a category-39 paper 39).
    GCountedPtr model(new MPersistentComposite());
    auto* mappings = new GResourceMappingList(attrid::kPaperMappings);
    for (auto [media, code] : {std::pair<int16_t, int16_t>{1, 1}, {23, 9}, {5, 5}, {39, 39}})
      mappings->AddUniqueKey(new GResourceMapping(0, code, media, 0));
    model->AddChild(mappings);
    ASSERT_EQ(device->InstallModel(*model), 1);
  }

  GObject* JobSettings() { return device->GetOrCreateJobSettings(); }
  GObject* Sub(int32_t id) { return JobSettings()->FindById(id); }

  // Prepares, announces and starts a job.
  int16_t Start(std::u16string document = u"report.txt") {
    device->PrepareJob();
    device->AnnounceDocument(std::move(document), u"USB001");
    return device->StartJob();
  }

  GJobTestOSFactory* os = nullptr;
  GCountedPtr settings;
  std::unique_ptr<GTestDevice> device;
  GRecordingBackEnd* backEnd = nullptr;
};

}  // namespace jobtest
