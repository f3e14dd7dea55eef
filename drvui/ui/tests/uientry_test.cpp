// The UI plug-in interface of the driver's pages, called as the sheet host calls it: the count and the
// fill of the page records, the manual-duplex instructions, the clean-up, and the device facts copied into
// the physical settings.
#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/attrids.h"
#include "core/valattr.h"
#include "runtime/paperdev.h"
#include "ui/dialog.h"
#include "ui/pages.h"
#include "ui/resmod.h"
#include "ui/tips.h"
#include "ui/uictx.h"
#include "ui/uientry.h"
#include "uitest.h"
#include "winplat/dialogcontrol.h"
#include "winplat/window.h"

namespace drvtest {
namespace {

// Asks for both halves of the sheet in one call. The expected counts add up: 4 document and 2
// device pages make 6 for a monochrome printer, 5 and 2 make 7 for a colour one.
constexpr uint32_t kBothSheets = uiext::kDocumentPages | uiext::kDevicePages;

// The page records of a sheet as the host allocates them: a PROPSHEETPAGEW each, its lParam the host's
// record of the page.
struct HostSheet {
  GUIData data{};
  // Both vectors get their size once, in Sheet, and must not grow afterwards: data.pages points
  // into this one and the lParam of each page points into records, so a reallocation would leave
  // those pointers dangling.
  std::vector<PROPSHEETPAGEW> pages;
  std::vector<GUIPageRecord> records;
  // Holds the job settings as long as the sheet lives; data.settings is only a view obtained from
  // this pointer.
  GCountedPtr settings;
  std::u16string printer = kUIPrinter;
  std::u16string port = u"LPT1:";

  // A dialog template given by number travels in the pointer value itself, so the pointer is cast
  // back to its low 16 bits and never read through: dialog 2000 is the pointer value 2000. A page
  // that was not filled gives 0.
  uint16_t TemplateOf(size_t i) const {
    return static_cast<uint16_t>(reinterpret_cast<ULONG_PTR>(pages[i].pszTemplate));
  }
  // The title counts only while PSP_USETITLE is set. Without the flag, or with a null pointer, the
  // answer is an empty string, which is also what the tests expect of the device pages and of
  // destroyed pages.
  std::u16string TitleOf(size_t i) const {
    return (pages[i].dwFlags & PSP_USETITLE) != 0 && pages[i].pszTitle != nullptr ? pages[i].pszTitle : u"";
  }
};

class UIEntryTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    env = &MakeEnvironment();
  }
  void TearDown() override {
    // Destroy needs the GUIData and its page records, so it runs before the sheets are freed.
    // Sheets that a test has already destroyed pass through here a second time, which Destroy has
    // to accept.
    for (auto& sheet : sheets_) uientry::Destroy(&sheet->data);
    sheets_.clear();
    // Checked after every test: each load of the resource module made through Initialize must have
    // been matched by a release, or the count would carry over into the next test.
    EXPECT_EQ(GetResourceModuleCount(), 0);
    UITest::TearDown();
  }

  // A sheet of the page set over the environment's job settings, with that many page records (none: the
  // count call's GUIData).
  HostSheet& Sheet(GPrinterEnvironmentUI& environment, uint32_t pageSet, size_t records) {
    // Allocated on its own so that its address stays the same when sheets_ grows; the page records
    // and the GUIData keep pointers into it.
    auto sheet = std::make_unique<HostSheet>();
    sheet->settings = GCountedPtr(environment.CreateJobSettings());
    sheet->pages.resize(records);
    sheet->records.resize(records);
    for (size_t i = 0; i < records; ++i) {
      sheet->pages[i].dwSize = sizeof(PROPSHEETPAGEW);
      // The way from a page to its sheet: the lParam of the PROPSHEETPAGEW leads to this record,
      // and the record leads to the GUIData shared by all pages of the sheet. The page pointer
      // starts null and is what the tests look at after a fill.
      sheet->records[i] = GUIPageRecord{sizeof(GUIPageRecord), nullptr, nullptr, &sheet->data, 0, 0, nullptr};
      sheet->pages[i].lParam = reinterpret_cast<LPARAM>(&sheet->records[i]);
    }
    GUIData& data = sheet->data;
    data.size = sizeof(GUIData);
    data.context = &environment;
    data.settings = sheet->settings.As<GAttributeComposite>();
    data.settingsRoot = environment.GetSettingsRoot();
    data.pageSet = pageSet;
    data.pageCount = static_cast<uint32_t>(records);
    // A null page array together with a page count of 0 is the form of the count call; the fill
    // calls pass the array.
    data.pages = records > 0 ? sheet->pages.data() : nullptr;
    data.printerName = sheet->printer.data();
    data.portName = sheet->port.data();
    sheets_.push_back(std::move(sheet));
    // The local pointer is empty after the move, so the sheet is reached through the vector.
    return *sheets_.back();
  }
  HostSheet& Sheet(uint32_t pageSet, size_t records) { return Sheet(*env, pageSet, records); }

  // Returns void because ASSERT_NE needs that; a failed check leaves only this helper and not the
  // calling test. Call it before Initialize, whose page count depends on the colour setting.
  static void SetColour(GPrinterEnvironmentUI& environment, int16_t colour) {
    auto* setting = FindKind<GValueAttribute>(environment.GetPrinterSettings(), attrid::kColorCapability);
    ASSERT_NE(setting, nullptr);
    setting->SetValue(colour);
  }
  static void SetResourceLibrary(GPrinterEnvironmentUI& environment, const std::string& name) {
    auto* setting = FindKind<GStringAttribute>(environment.GetPrinterSettings(), attrid::kResourceLibrary);
    ASSERT_NE(setting, nullptr);
    setting->SetString(name);
  }

  GPrinterEnvironmentUI* env = nullptr;

 private:
  // Owns every sheet of the test until TearDown, so references returned by Sheet stay valid even
  // when further sheets are made.
  std::vector<std::unique_ptr<HostSheet>> sheets_;
};

TEST_F(UIEntryTest, AnswersInterfaceVersionTwo) { EXPECT_EQ(uientry::InterfaceVersion(), 2u); }

TEST_F(UIEntryTest, CountsThePagesOfTheSheetByColourWithoutLoadingAnything) {
  struct Case {
    uint32_t pageSet;
    int16_t colour;
    int16_t pages;
  };
  // Colour adds one page to the document set (4 becomes 5) and none to the device set (2 either
  // way). An empty page set counts 0 even on a colour printer, and the plain value 1 counts like
  // the document pages.
  const Case cases[] = {{uiext::kDocumentPages, 0, 4}, {uiext::kDocumentPages, 1, 5}, {uiext::kDevicePages, 0, 2},
                        {uiext::kDevicePages, 1, 2},   {kBothSheets, 0, 6},          {kBothSheets, 1, 7},
                        {uiext::kNoPages, 1, 0},       {1, 1, 5}};
  for (const Case& c : cases) {
    GPrinterEnvironmentUI& environment = MakeEnvironment();
    SetColour(environment, c.colour);
    HostSheet& sheet = Sheet(environment, c.pageSet, 0);
    // With no page records and a start index of 0, Initialize only returns the number. The two
    // checks after it hold it to that: no module is loaded and no context is left in the GUIData.
    EXPECT_EQ(uientry::Initialize(&sheet.data, 0), c.pages) << "page set " << c.pageSet << ", colour " << c.colour;
    EXPECT_EQ(GetResourceModuleCount(), 0);
    EXPECT_EQ(sheet.data.uiContext, nullptr);
  }
}

TEST_F(UIEntryTest, FillsDocumentPagesThenDevicePagesFromTheStartIndex) {
  struct Expected {
    uint16_t dialog;
    std::u16string title;
  };
  const std::vector<Expected> colour = {{2000, u"Paper"},  {3000, u"Finishing"}, {6000, u"Effects"}, {14000, u"Color"},
                                        {1000, u"Basics"}, {12000, u""},         {7000, u""}};
  for (int16_t colourPrinter : {1, 0}) {
    GPrinterEnvironmentUI& environment = MakeEnvironment();
    SetColour(environment, colourPrinter);
    std::vector<Expected> expected = colour;
    // Index 3 is the Color page, the only one that a monochrome printer lacks; the pages after it
    // move up by one and keep their order.
    if (colourPrinter == 0) expected.erase(expected.begin() + 3);
    // Two records of another extension come first.
    HostSheet& sheet = Sheet(environment, kBothSheets, expected.size() + 2);
    const uint32_t total = static_cast<uint32_t>(expected.size() + 2);
    // The second argument packs two numbers: the total of records in the high word and the index
    // of the first free one in the low word. For colour that is 9 records starting at 2, (9 << 16)
    // | 2, and the result is the 7 pages filled, not the 9 records present.
    ASSERT_EQ(uientry::Initialize(&sheet.data, (total << 16) | 2), static_cast<int16_t>(expected.size()));
    EXPECT_EQ(GetResourceModuleCount(), 1);
    ASSERT_NE(sheet.data.uiContext, nullptr);
    // The records before the start index belong to someone else and must come back exactly as they
    // went in.
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(sheet.pages[i].pszTemplate, nullptr);
      EXPECT_EQ(sheet.records[i].page, nullptr);
    }
    for (size_t i = 0; i < expected.size(); ++i) {
      const size_t at = i + 2;
      EXPECT_EQ(sheet.TemplateOf(at), expected[i].dialog) << i;
      EXPECT_EQ(sheet.TitleOf(at), expected[i].title) << i;
      EXPECT_EQ(sheet.pages[at].hInstance, GetResourceInstance());
      EXPECT_NE(sheet.pages[at].pfnDlgProc, nullptr);
      // The links have to agree in both directions: the record names the page object, and the page
      // object names the very PROPSHEETPAGEW it was built for and the context of the sheet.
      auto* page = static_cast<GPropertyPage*>(sheet.records[at].page);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page->GetPageRecord(), &sheet.pages[at]);
      EXPECT_EQ(page->GetContext(), sheet.data.uiContext);
    }
    // Destroyed here rather than left to TearDown so that the result can be inspected: the
    // context, the page pointers and the titles must all be gone while the host's arrays still
    // exist.
    EXPECT_EQ(uientry::Destroy(&sheet.data), 0);
    EXPECT_EQ(sheet.data.uiContext, nullptr);
    EXPECT_EQ(GetResourceModuleCount(), 0);
    for (size_t i = 0; i < sheet.records.size(); ++i) {
      EXPECT_EQ(sheet.records[i].page, nullptr) << i;
      EXPECT_EQ(sheet.TitleOf(i), u"") << i;
    }
  }
}

// Every document page ends with the Quick Sets' two tips; the pages bind each tip of their table.
TEST_F(UIEntryTest, PagesBindTheTipsOfTheirTables) {
  SetColour(*env, 1);
  HostSheet& sheet = Sheet(kBothSheets, 7);
  ASSERT_EQ(uientry::Initialize(&sheet.data, 7u << 16), 7);
  // One list per page, in sheet order; the last two are the device pages, which bind no tips. The
  // comparison is exact, so the order within a list matters as well as its content.
  const std::vector<std::vector<int>> tips = {
      {2064, 2063, 2024, 2028, 2065, 2067, 2027, 2029, 2025, 1013, 1015},
      {3049, 3013, 3026, 3018, 1013, 1015},
      {2120, 2121, 6025, 6026, 6014, 1013, 1015},
      {14118, 14516, 1013, 1015},
      {2066, 1013, 1015},
      {},
      {}};
  for (size_t i = 0; i < tips.size(); ++i) {
    auto* page = static_cast<GPropertyPage*>(sheet.records[i].page);
    ASSERT_NE(page, nullptr);
    std::vector<int> bound;
    for (size_t w = 0; w < page->GetWrapperCount(); ++w) {
      // A page holds wrappers of several kinds; the cast picks out the tip wrappers and leaves the
      // others out of the list.
      if (dynamic_cast<GFeatureTipWrapper*>(page->GetWrapper(w)) != nullptr)
        bound.push_back(page->GetWrapper(w)->GetControlId(0));
    }
    EXPECT_EQ(bound, tips[i]) << "page " << i;
  }
}

TEST_F(UIEntryTest, Pcl5PrintersGetTheirOwnPaperAndQualityDialogs) {
  EXPECT_EQ(uipages::PaperDialogFor(env->GetOutputDevice()), uipages::kPaperDialog);
  EXPECT_EQ(uipages::QualityDialogFor(env->GetOutputDevice()), uipages::kQualityDialog);

  winplat::control::PrinterSetup setup;
  setup.name = u"Trevan 5150 PCL 5e";
  setup.driverName = u"Trevan 5150 PCL 5e";
  setup.port = u"LPT1:";
  setup.dataFile = Wide(DRV_MODEL_FILE_PCL5);
  setup.driverFolder = Wide(DriverFolder());
  ASSERT_TRUE(winplat::control::AddPrinter(setup));
  HANDLE printer = nullptr;
  // OpenPrinterW takes a pointer to writable characters, so it gets a copy of the name instead of
  // the setup's own string.
  std::u16string name = setup.name;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  {
    // Lives in a block of its own so that the environment is gone before its printer handle is
    // closed.
    GPrinterEnvironmentUI pcl5(printer, setup.name, setup.driverName, u"LPT1:");
    ASSERT_EQ(GDriverServer::LoadModelData(pcl5), 1);
    EXPECT_EQ(uipages::PaperDialogFor(pcl5.GetOutputDevice()), uipages::kPcl5PaperDialog);
    EXPECT_EQ(uipages::QualityDialogFor(pcl5.GetOutputDevice()), uipages::kPcl5QualityDialog);
    HostSheet& sheet = Sheet(pcl5, uiext::kDocumentPages, 5);
    const int16_t filled = uientry::Initialize(&sheet.data, 5u << 16);
    // The colour setting is left as the model file gives it, so either 4 or 5 pages are accepted.
    // The checks below use only the first page, which is there in both cases.
    ASSERT_GE(filled, 4);
    EXPECT_EQ(sheet.TemplateOf(0), uipages::kPcl5PaperDialog);
    EXPECT_EQ(sheet.TitleOf(0), u"Paper");
    // Must happen inside the block: the sheet itself stays in sheets_ until TearDown, but the
    // environment it points to ends here.
    uientry::Destroy(&sheet.data);
  }
  ClosePrinter(printer);
}

// A resource library named outside the driver's folder, or one that is not there: neither the pages nor
// the instructions are made, and nothing stays loaded.
TEST_F(UIEntryTest, WithoutItsResourceModuleNeitherModeMakesAnything) {
  for (const char* library : {"..\\x.dll", "nosuch.dll", ""}) {
    GPrinterEnvironmentUI& environment = MakeEnvironment();
    SetResourceLibrary(environment, library);
    HostSheet& count = Sheet(environment, uiext::kDocumentPages, 0);
    EXPECT_EQ(uientry::Initialize(&count.data, 0), 5) << library;  // the count loads nothing
    HostSheet& sheet = Sheet(environment, uiext::kDocumentPages, 5);
    EXPECT_EQ(uientry::Initialize(&sheet.data, 5u << 16), 0) << library;
    EXPECT_EQ(sheet.data.uiContext, nullptr);
    for (const GUIPageRecord& record : sheet.records) EXPECT_EQ(record.page, nullptr);
    HostSheet& single = Sheet(environment, uiext::kDocumentPages, 1);
    // The instructions index stands in place of the packed total and start index and selects the
    // other mode. That mode needs the resource module too, so it must also return 0 and leave no
    // context.
    EXPECT_EQ(uientry::Initialize(&single.data, uientry::kInstructionsIndex), 0) << library;
    EXPECT_EQ(single.data.uiContext, nullptr);
    EXPECT_EQ(GetResourceModuleCount(), 0);
  }
}

TEST_F(UIEntryTest, RefusesRecordsThatCannotHoldItsPages) {
  HostSheet& sheet = Sheet(uiext::kDocumentPages, 5);
  EXPECT_EQ(uientry::Initialize(&sheet.data, (5u << 16) | 1), 0);  // five pages from the second of five
  // The start index 1 leaves room for four of the five pages. The call is refused as a whole
  // instead of filling four, and the refusal leaves neither a context nor a counted module behind.
  EXPECT_EQ(sheet.data.uiContext, nullptr);
  EXPECT_EQ(GetResourceModuleCount(), 0);
}

// Destroy gives back only what Initialize took for that GUIData: a sheet of this library that never got
// its pages (or a second Destroy) leaves the module of another open sheet loaded and its pages alone.
TEST_F(UIEntryTest, DestroyWithoutAContextTouchesNoOtherSheet) {
  HostSheet& open = Sheet(uiext::kDocumentPages, 5);
  ASSERT_EQ(uientry::Initialize(&open.data, 5u << 16), 5);
  HostSheet& empty = Sheet(uiext::kDocumentPages, 5);
  EXPECT_EQ(uientry::Destroy(&empty.data), 0);
  // The one remaining load belongs to the open sheet. Destroying a sheet without a context must
  // not lower the count, or the open sheet would lose the module its pages come from.
  EXPECT_EQ(GetResourceModuleCount(), 1);
  HostSheet& counted = Sheet(uiext::kDocumentPages, 0);
  EXPECT_EQ(uientry::Initialize(&counted.data, 0), 5);
  EXPECT_EQ(uientry::Destroy(&counted.data), 0);
  EXPECT_EQ(GetResourceModuleCount(), 1);
  EXPECT_NE(open.records[0].page, nullptr);
  EXPECT_NE(open.data.uiContext, nullptr);

  EXPECT_EQ(uientry::Destroy(&open.data), 0);
  // The first call cleared the context, so the second has nothing to give back; the count ends at
  // 0 and does not go below it.
  EXPECT_EQ(uientry::Destroy(&open.data), 0);
  EXPECT_EQ(GetResourceModuleCount(), 0);
}

TEST_F(UIEntryTest, InstructionsModeShowsItsDialogAndBuildsNoPage) {
  // The dialogs are compared with the number recorded so far, so ones shown earlier do not disturb
  // the check.
  const size_t before = winplat::control::Dialogs().size();
  HostSheet& sheet = Sheet(uiext::kDocumentPages, 1);
  EXPECT_EQ(uientry::Initialize(&sheet.data, uientry::kInstructionsIndex), 1);
  const auto dialogs = winplat::control::Dialogs();
  ASSERT_EQ(dialogs.size(), before + 1);
  EXPECT_EQ(dialogs.back().templateId, 7400);
  EXPECT_EQ(dialogs.back().caption, u"Print on Both Sides Instructions");
  // The result 1 reports that the instructions were shown, not that a page was filled: the single
  // record stays blank. The context and the module are nevertheless held until Destroy, as the
  // next checks show.
  EXPECT_EQ(sheet.pages[0].pfnDlgProc, nullptr);
  EXPECT_EQ(sheet.records[0].page, nullptr);
  EXPECT_NE(sheet.data.uiContext, nullptr);
  EXPECT_EQ(GetResourceModuleCount(), 1);
  uientry::Destroy(&sheet.data);
  EXPECT_EQ(GetResourceModuleCount(), 0);
}

// Raised by the window procedure on the sheet's thread and read by the test on its own, hence
// atomic.
std::atomic<int> g_otherThreadMessages{0};

LRESULT OtherThreadSheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Counts only what a window receives when a modal dialog takes it as owner: being disabled or
  // enabled, and losing or regaining the focus.
  if (message == WM_ENABLE || message == WM_KILLFOCUS || message == WM_SETFOCUS) ++g_otherThreadMessages;
  return DefWindowProcW(window, message, wParam, lParam);
}

// A sheet open on another thread holds that thread's focus and is the desktop's top window while a job
// on this thread shows the instructions: they take no window of the other thread as their owner, so the
// sheet is neither disabled nor sent anything from here.
TEST_F(UIEntryTest, TheInstructionsTakeNoWindowOfAnotherThreadAsTheirOwner) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &OtherThreadSheetProc;
  windowClass.lpszClassName = u"OtherThreadSheet";
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND other = nullptr;
  // Two gates: made holds the test until the window exists and has the focus, and also makes the
  // write to other visible here; shown holds the other thread until the test has taken its
  // measurements.
  std::latch made(1), shown(1);
  std::thread thread([&] {
    other = CreateWindowExW(0, u"OtherThreadSheet", u"Document Properties", WS_VISIBLE, 0, 0, 400, 300, nullptr,
                            nullptr, nullptr, nullptr);
    SetFocus(other);
    made.count_down();
    shown.wait();
    DestroyWindow(other);
  });
  made.wait();
  // Taken after the window got its focus, so the messages of its own SetFocus are not charged to
  // the instructions.
  const int before = g_otherThreadMessages.load();
  EXPECT_EQ(GetTopWindow(GetDesktopWindow()), other);
  const size_t dialogsBefore = winplat::control::Dialogs().size();
  HostSheet& sheet = Sheet(uiext::kDocumentPages, 1);
  // A plain EXPECT, like the other checks up to the join: an ASSERT would return while the thread
  // is still joinable, and destroying such a std::thread ends the process.
  EXPECT_EQ(uientry::Initialize(&sheet.data, uientry::kInstructionsIndex), 1);
  const int messages = g_otherThreadMessages.load() - before;
  // Read before shown is released, because the other thread destroys the window right afterwards.
  const bool enabled = IsWindowEnabled(other) != FALSE;
  shown.count_down();
  thread.join();
  EXPECT_EQ(messages, 0);
  EXPECT_TRUE(enabled);
  const auto dialogs = winplat::control::Dialogs();
  ASSERT_EQ(dialogs.size(), dialogsBefore + 1);
  EXPECT_EQ(dialogs.back().templateId, 7400);
  UnregisterClassW(u"OtherThreadSheet", nullptr);
}

// ---- the device facts ---------------------------------------------------------------------------------

class ConfigToSettingsTest : public UIEntryTest {
 protected:
  void SetUp() override {
    UIEntryTest::SetUp();
    facts = FindKind<GAttributeComposite>(env->GetPrinterSettings(), attrid::kInstalledOptions);
    ASSERT_NE(facts, nullptr);
    // An empty page set without records: these tests call ConfigToSettings directly and need only
    // the job settings that Sheet creates. The facts are the source in the printer settings,
    // physical the target in the job settings.
    sheet = &Sheet(uiext::kNoPages, 0);
    physical = FindKind<GAttributeComposite>(sheet->data.settings, attrid::kPhysicalSettings);
    ASSERT_NE(physical, nullptr);
  }
  void SetFact(int32_t id, int16_t value) {
    auto* fact = FindKind<GValueAttribute>(facts, id);
    ASSERT_NE(fact, nullptr) << id;
    fact->SetValue(value);
  }
  // A missing attribute reads as -1, so it cannot pass for a value of 0.
  int16_t Physical(int32_t id) {
    auto* value = FindKind<GValueAttribute>(physical, id);
    return value != nullptr ? value->GetValue() : -1;
  }
  std::string PhysicalText(int32_t id) {
    auto* text = FindKind<GStringAttribute>(physical, id);
    return text != nullptr ? text->GetString() : "(missing)";
  }
  // An accessory with one element set of bins with those ids (named "Bin <id>").
  static GPaperHandlingDevice* Output(const char* name, int32_t optional, int32_t installed, std::vector<int16_t> bins) {
    auto* device = new GPaperHandlingDevice(name, GPaperHandlingDevice::kOutput, optional, installed, 0, 0);
    auto* set = new GAttributeComposite(0);
    for (int16_t id : bins) set->AddChild(new GBin("Bin " + std::to_string(id), id));
    device->AddElement(9, set);
    return device;
  }
  static GPaperHandlingDevice* Input(const char* name, int32_t optional, int32_t installed, int sets) {
    auto* device = new GPaperHandlingDevice(name, GPaperHandlingDevice::kInput, optional, installed, 0, 0);
    // The element sets are numbered from 7 on: two sets are 7 and 8, so Select(8) names the
    // second, while a device with one set has only number 7.
    for (int i = 0; i < sets; ++i) device->AddElement(static_cast<uint16_t>(7 + i), new GAttributeComposite(0));
    device->Select(8);
    return device;
  }
  void SetDevices(std::vector<GPaperHandlingDevice*> devices) {
    GAttributeComposite list(attrid::kPaperHandlingDevices);
    for (GPaperHandlingDevice* device : devices) list.AddChild(device);
    ASSERT_NE(facts->ReplaceById(attrid::kPaperHandlingDevices, &list), 0);
  }
  std::vector<std::string> BinNames() {
    std::vector<std::string> names;
    auto* list = FindKind<GAttributeComposite>(physical, attrid::kOutputBinNames);
    for (uint32_t i = 0; list != nullptr && i < list->GetCount(); ++i) {
      auto* name = dynamic_cast<GStringAttribute*>(list->ChildAt(i));
      // An entry of the wrong kind or with an id other than 0 is listed under a text that matches
      // no bin, so it fails the comparison instead of being skipped.
      names.push_back(name != nullptr && name->GetId() == 0 ? name->GetString() : "(not a name)");
    }
    return names;
  }

  GAttributeComposite* facts = nullptr;
  HostSheet* sheet = nullptr;
  GAttributeComposite* physical = nullptr;
};

TEST_F(ConfigToSettingsTest, AFailedQueryWritesOnlyItsResult) {
  SetFact(attrid::kAgentStatus, 1);
  SetFact(attrid::kInstalledMemory, 288);
  SetFact(attrid::kDuplexUnitInstalled, 1);
  // Facts that differ from the untouched settings are set up on purpose: if the failed query
  // copied them after all, the comparison at the end would show it.
  SetDevices({Output("K4417A", 1, 1, {4, 5})});
  std::unique_ptr<GObject> before(physical->DeepCopy());
  EXPECT_EQ(uientry::ConfigToSettings(&sheet->data), 0);
  EXPECT_EQ(Physical(attrid::kAgentStatus), 1);
  // The status is the one value allowed to change, so it is taken out of both the settings and the
  // copy made beforehand; whatever remains must be equal.
  DropObject(physical->RemoveById(attrid::kAgentStatus));
  DropObject(before->RemoveById(attrid::kAgentStatus));
  EXPECT_TRUE(physical->Equals(before.get()));
}

TEST_F(ConfigToSettingsTest, ASucceededQueryCopiesTheFactsAndTheFirstAccessories) {
  SetFact(attrid::kAgentStatus, 2);
  SetFact(attrid::kInstalledMemory, 288);
  SetFact(attrid::kPrinterMemory, 3100);
  SetFact(attrid::kDuplexUnitInstalled, 1);
  SetFact(attrid::kCollateSupported, 0);
  SetFact(attrid::kHardDiskInstalled, 2);
  // The order decides the outcome. Main Output is not optional and Stacker is not installed, so
  // K4417A is the first output accessory that counts and K4418 comes too late; among the inputs
  // K4710B wins over K4736B in the same way.
  SetDevices({Input("Main Input", 0, 1, 2), Output("Main Output", 0, 1, {1}), Output("Stacker", 1, 0, {6}),
              Output("K4417A", 1, 1, {2, 4, 11, 17, 18}), Output("K4418", 1, 1, {5}), Input("K4710B", 1, 1, 1),
              Input("K4736B", 1, 1, 1)});
  // Set beforehand so that the 0 expected later proves a write and not just an untouched default.
  FindKind<GValueAttribute>(physical, attrid::kEnvelopeFeeder)->SetValue(1);
  EXPECT_EQ(uientry::ConfigToSettings(&sheet->data), 0);
  EXPECT_EQ(Physical(attrid::kAgentStatus), 2);
  EXPECT_EQ(Physical(attrid::kMemorySize), 288);
  EXPECT_EQ(Physical(attrid::kDriverWorkSpace), 3100);
  EXPECT_EQ(Physical(attrid::kDuplexUnit), 1);
  EXPECT_EQ(Physical(attrid::kPrinterCollates), 0);
  // The fact was 2 and arrives as 1: the setting says only whether there is a disk.
  EXPECT_EQ(Physical(attrid::kHardDisk), 1);
  EXPECT_EQ(Physical(attrid::kEnvelopeFeeder), 0);
  EXPECT_EQ(PhysicalText(attrid::kOutputAccessory), "K4417A");
  EXPECT_EQ(Physical(attrid::kSelectedOutputSet), 9);
  // Of the bins 2, 4, 11, 17 and 18 the first and the last are left out, and the others keep their
  // order.
  EXPECT_EQ(BinNames(), (std::vector<std::string>{"Bin 4", "Bin 11", "Bin 17"}));
  EXPECT_EQ(PhysicalText(attrid::kInputAccessory), "K4710B");
  // Comes from the selection of Main Input, the fixed device with sets 7 and 8, and not from the
  // accessory named above it.
  EXPECT_EQ(Physical(attrid::kSelectedFixedInputSet), 8);

  // A later query without accessories clears their names.
  SetDevices({Input("Main Input", 0, 1, 1)});
  EXPECT_EQ(uientry::ConfigToSettings(&sheet->data), 0);
  EXPECT_EQ(PhysicalText(attrid::kOutputAccessory), "");
  EXPECT_EQ(PhysicalText(attrid::kInputAccessory), "");
}

// Update Now of a sheet's context ends with the same copy of the device facts.
TEST_F(ConfigToSettingsTest, UpdateNowOfTheSheetCopiesTheFacts) {
  HostSheet& pages = Sheet(uiext::kDevicePages, 2);
  ASSERT_EQ(uientry::Initialize(&pages.data, 2u << 16), 2);
  auto* context = static_cast<GUIContext*>(pages.data.uiContext);
  SetFact(attrid::kAgentStatus, 2);
  SetFact(attrid::kInstalledMemory, 288);
  // The facts are changed only after the pages were made, and the test never calls
  // ConfigToSettings itself, so the 288 read below can only have come through this call.
  context->UpdateNow();
  auto* memory = FindKind<GValueAttribute>(
      FindKind<GAttributeComposite>(pages.data.settings, attrid::kPhysicalSettings), attrid::kMemorySize);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory->GetValue(), 288);
}

}  // namespace
}  // namespace drvtest
