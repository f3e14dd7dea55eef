// The document and device property sheets run headlessly through the platform's Common Property Sheet
// UI, with the UI extensions and the driver-extension library of the tests.
#include <cstring>
#include <string>
#include <vector>

#include "cfgxtree.h"
#include "core/assoc.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "runtime/devmode.h"
#include "runtime/osfactry.h"
#include "uitest.h"
#include "winnt40/extuimgr.h"
#include "winnt40/sheethost.h"
#include "winplat/compstui.h"
#include "winplat/sheetcontrol.h"

namespace drvtest {
namespace {

// The sheet callbacks are plain functions with no room for an object, so they reach the
// environment under test through this global. Environment() sets it and TearDown() clears it; a
// test must therefore call Environment() before RunDocument() or RunDevice(), since the callbacks
// dereference it unchecked.
GPrinterEnvironmentUI* g_sheetEnvironment = nullptr;

LONG DocumentSheet(PROPSHEETUI_INFO* info, LPARAM param) { return g_sheetEnvironment->DocumentPropertySheets(info, param); }
LONG DeviceSheet(PROPSHEETUI_INFO* info, LPARAM param) { return g_sheetEnvironment->DevicePropertySheets(info, param); }

// Fixture for whole-sheet runs: Environment() prepares the printer's model, RunDocument() or
// RunDevice() drives one sheet from opening to closing, and LastSheet() then tells what the sheet
// showed.
class SheetsTest : public UITest {
 protected:
  // The borrowed pointer is dropped before the base teardown, so it cannot outlast anything
  // released there.
  void TearDown() override {
    g_sheetEnvironment = nullptr;
    UITest::TearDown();
  }

  // An environment whose model names these UI extensions (setting 63) instead of its own.
  GPrinterEnvironmentUI& Environment(const std::vector<std::string>& extensions) {
    GPrinterEnvironmentUI& env = MakeEnvironment();
    // The model's own list has to go first, or two lists with the same id would stand side by
    // side. RemoveById hands back the detached object, which the caller must drop.
    DropObject(env.GetPrinterSettings()->RemoveById(attrid::kUIExtensionNames));
    auto* names = new GAttributeComposite(attrid::kUIExtensionNames);
    for (const std::string& name : extensions) names->AddChild(new GStringAttribute(name, 0));
    env.GetPrinterSettings()->AddChild(names);
    g_sheetEnvironment = &env;
    return env;
  }

  // Runs the document sheet with the mode; the output DEVMODE goes to `out`.
  LONG RunDocument(DWORD mode, std::vector<uint8_t>* out, const std::vector<uint8_t>* in = nullptr,
                   winplat::control::SheetPlan plan = {}) {
    // The plan has to be queued before the sheet runs, because the call below returns after the
    // sheet has closed. The default plan closes the sheet with OK.
    winplat::control::QueueSheetPlan(plan);
    // The buffer is zeroed on each run, so a valid DEVMODE found in it afterwards was written by
    // this sheet; CancelWritesNothing depends on that.
    out->assign(devmode::kTotalSize, 0);
    // The header takes a pointer to mutable text, hence a local copy, which lives until the sheet
    // has closed.
    std::u16string name = kUIPrinter;
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer_;
    header.pszPrinterName = name.data();
    // The cast just satisfies the header's non-const type. A test that passes `in` also sets
    // DM_IN_BUFFER in the mode, as TheNextSheetOpensOnThePageLeftLast does.
    header.pdmIn = in != nullptr ? reinterpret_cast<DEVMODEW*>(const_cast<uint8_t*>(in->data())) : nullptr;
    header.pdmOut = reinterpret_cast<DEVMODEW*>(out->data());
    header.fMode = mode;
    // The sheet's outcome comes back through this variable and not through the return value of the
    // call. It starts at 0, which is CPSUI_CANCEL, so a run that stores nothing reads as
    // cancelled.
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, &DocumentSheet, reinterpret_cast<LPARAM>(&header), &result);
    return static_cast<LONG>(result);
  }

  // The device counterpart of RunDocument(): the same queue-then-run order, but without a mode or
  // DEVMODE buffers, so its effects are checked in the sheet record and the printer data.
  LONG RunDevice(winplat::control::SheetPlan plan = {}) {
    winplat::control::QueueSheetPlan(plan);
    std::u16string name = kUIPrinter;
    DEVICEPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer_;
    header.pszPrinterName = name.data();
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, &DeviceSheet, reinterpret_cast<LPARAM>(&header), &result);
    return static_cast<LONG>(result);
  }

  // With no sheet recorded this gives an empty record, so a test can check for empty pages without
  // first asking whether a sheet was opened at all.
  static winplat::control::SheetRecord LastSheet() {
    const auto sheets = winplat::control::Sheets();
    return sheets.empty() ? winplat::control::SheetRecord{} : sheets.back();
  }

  // The fallback text keeps a value that is absent apart from one that is stored but empty.
  std::u16string PrinterData(const std::u16string& name) {
    return GetOSFactory()->GetPrinterDataString(env_.get(), name, u"<none>");
  }
};

std::vector<std::u16string> Titles(const winplat::control::SheetRecord& sheet) {
  std::vector<std::u16string> titles;
  for (const auto& page : sheet.pages) titles.push_back(page.title);
  return titles;
}

// The model names the user-interface library itself as its UI extension: the host finds it by that bare
// name in the driver's folder and binds its UI_* interface, as it binds any extension's.
TEST_F(SheetsTest, TheModelNamesTheLibraryItselfAsItsExtension) {
  // MakeEnvironment() is used directly here, as Environment() would replace the very list this
  // test examines.
  GPrinterEnvironmentUI& env = MakeEnvironment();
  auto* names = FindKind<GAttributeComposite>(env.GetPrinterSettings(), attrid::kUIExtensionNames);
  ASSERT_NE(names, nullptr);
  ASSERT_EQ(names->GetCount(), 1u);
  auto* name = dynamic_cast<GStringAttribute*>(names->ChildAt(0));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetString(), "libdrvui.so");

  // Zeroed data carries no page array, so the Initialize call further down can count pages but has
  // nowhere to place them.
  GUIData data{};
  data.size = sizeof(GUIData);
  data.context = &env;
  GCPSOSUI host;
  EXPECT_EQ(host.LoadExtensions(&data), 1);
  // The host above shows that the library is found and bound; this separate binding lets the test
  // call the library's interface itself.
  GUIExtension extension;
  ASSERT_TRUE(extension.Load(u"libdrvui.so"));
  // The count call of a document sheet on this colour printer: Paper, Finishing, Effects, Color, Basics.
  data.pageSet = uiext::kDocumentPages;
  EXPECT_EQ(extension.Initialize(&data, 0), 5);
  EXPECT_EQ(extension.Destroy(&data), 0);
}

TEST_F(SheetsTest, DocumentSheetAddsPagesCommitsOnOkAndCleansUp) {
  Environment({DRVUI_UIEXT_NORMAL});
  std::vector<uint8_t> out;
  EXPECT_EQ(RunDocument(DM_IN_PROMPT | DM_OUT_BUFFER, &out), CPSUI_OK);
  const auto sheet = LastSheet();
  EXPECT_EQ(sheet.headerFlags, 6);
  EXPECT_EQ(sheet.headerTitle, kUIPrinter);
  EXPECT_EQ(Titles(sheet), (std::vector<std::u16string>{u"Alpha", u"Beta"}));
  for (const auto& page : sheet.pages) {
    EXPECT_TRUE(page.created);
    EXPECT_TRUE(page.released);
  }
  EXPECT_TRUE(sheet.destroyed);
  EXPECT_EQ(GDevModeNT::IsValid(out), 1);
  EXPECT_EQ(env_->GetSheetSession(), nullptr);
  EXPECT_EQ(env_->GetSheetHost(), nullptr);
  // The model has the configuration exchange on: OK clears the flag (this program is not the shell, so
  // nothing was exported).
  EXPECT_EQ(GetOSFactory()->GetPrinterDataDword(env_.get(), u"ExportPrinting", 7), 0u);
}

TEST_F(SheetsTest, UserDefaultSheetHasTheDefaultTitleFlag) {
  Environment({DRVUI_UIEXT_NORMAL});
  std::vector<uint8_t> out;
  RunDocument(DM_IN_PROMPT | DM_OUT_BUFFER | DM_USER_DEFAULT, &out);
  // This is the 6 of an ordinary document sheet with bit 0x10 added: 6 | 0x10 = 0x16.
  EXPECT_EQ(LastSheet().headerFlags, 0x16);
}

TEST_F(SheetsTest, CancelWritesNothing) {
  Environment({DRVUI_UIEXT_NORMAL});
  std::vector<uint8_t> out;
  winplat::control::SheetPlan plan;
  plan.ok = false;
  EXPECT_EQ(RunDocument(DM_IN_PROMPT | DM_OUT_BUFFER, &out, nullptr, plan), CPSUI_CANCEL);
  EXPECT_EQ(GDevModeNT::IsValid(out), 0);
}

TEST_F(SheetsTest, WithoutExtensionsTheDocumentSheetDoesNotOpen) {
  // The first name matches no library, and the second puts a folder in front of one that loads by
  // its bare name. Neither may contribute a page, and a sheet without pages ends as cancelled.
  Environment({"libnosuchextension.so", "../" DRVUI_UIEXT_NORMAL});
  std::vector<uint8_t> out;
  EXPECT_EQ(RunDocument(DM_IN_PROMPT | DM_OUT_BUFFER, &out), CPSUI_CANCEL);
  EXPECT_TRUE(LastSheet().pages.empty());
}

TEST_F(SheetsTest, TheNextSheetOpensOnThePageLeftLast) {
  Environment({DRVUI_UIEXT_NORMAL});
  std::vector<uint8_t> first;
  winplat::control::SheetPlan plan;
  plan.leaveOnPage = 1;
  ASSERT_EQ(RunDocument(DM_IN_PROMPT | DM_OUT_BUFFER, &first, nullptr, plan), CPSUI_OK);
  EXPECT_EQ(LastSheet().activePage, 1);
  // No page had been left before the first sheet, so it opens without a start page, recorded as
  // -1.
  EXPECT_EQ(LastSheet().startPage, -1);
  std::vector<uint8_t> second;
  // The second sheet receives the first one's output as its input and runs with the default plan,
  // which turns to no page. Page 1 being active at its end is therefore due to the start page
  // alone.
  ASSERT_EQ(RunDocument(DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER, &second, &first), CPSUI_OK);
  EXPECT_EQ(LastSheet().startPage, 1);
  EXPECT_EQ(LastSheet().activePage, 1);
}

TEST_F(SheetsTest, TheTitleIsExtendedOncePerSheet) {
  Environment({DRVUI_UIEXT_NORMAL});
  std::vector<uint8_t> out;
  winplat::control::SheetPlan plan;
  plan.leaveOnPage = 1;  // both pages are initialised
  const std::u16string extended = kUIPrinter + u" - Trevan 5150";
  // Both pages get their chance to extend the title, yet the model name may appear once. The
  // second run shows that the next sheet starts again from the plain printer name.
  RunDocument(DM_IN_PROMPT | DM_OUT_BUFFER, &out, nullptr, plan);
  EXPECT_EQ(LastSheet().windowTitle, extended);
  RunDocument(DM_IN_PROMPT | DM_OUT_BUFFER, &out, nullptr, plan);
  EXPECT_EQ(LastSheet().windowTitle, extended);
}

TEST_F(SheetsTest, AnExtensionThatGrowsIsLeftOut) {
  Environment({DRVUI_UIEXT_NORMAL, DRVUI_UIEXT_GROWING});
  std::vector<uint8_t> out;
  EXPECT_EQ(RunDocument(DM_IN_PROMPT | DM_OUT_BUFFER, &out), CPSUI_OK);
  // The grower announced 1 of 3 pages and then reported 2 from the third on: its pages are left out,
  // the other's are in.
  EXPECT_EQ(Titles(LastSheet()), (std::vector<std::u16string>{u"Alpha", u"Beta"}));
}

TEST_F(SheetsTest, PageCountsBeyondTheIndexAddNoPages) {
  // 3 x 23333 + 1 = 70000 pages announced.
  Environment({DRVUI_UIEXT_MANY, DRVUI_UIEXT_MANY, DRVUI_UIEXT_MANY, DRVUI_UIEXT_GROWING});
  std::vector<uint8_t> out;
  // Page totals and indexes travel as 16-bit halves of one argument, as the call with (3u << 16) |
  // 2 further down shows. 70000 is above 65535 and would wrap to 4464, so no page is added and the
  // sheet does not open.
  EXPECT_EQ(RunDocument(DM_IN_PROMPT | DM_OUT_BUFFER, &out), CPSUI_CANCEL);
  EXPECT_TRUE(LastSheet().pages.empty());
}

TEST_F(SheetsTest, DocumentSheetAccessCodes) {
  struct Case {
    const char* what;
    DWORD mode;
    DWORD major;
    bool readOnly;
    uint32_t access;
  };
  // Bit 1 follows DM_NOPERMISSION; bit 2 follows DM_ADVANCED or a read-only printer, but not a
  // read-only user default. Bits 4 and 8 join on 5.0 when permission or write access is lacking,
  // so "advanced" on a writable printer stays at 2. Read-only on 5.0 gives 2 + 4 + 8 = 14, and the
  // same as user default 4 + 8 = 12.
  const Case cases[] = {
      {"no permission on 5.0", DM_NOPERMISSION, 5, false, 1 | 4 | 8},
      {"no permission on 4.0", DM_NOPERMISSION, 4, false, 1},
      {"advanced", DM_ADVANCED, 5, false, 2},
      {"writable", 0, 5, false, 0},
      {"read-only on 5.0", 0, 5, true, 2 | 4 | 8},
      {"read-only on 4.0", 0, 4, true, 2},
      {"read-only user default on 5.0", DM_USER_DEFAULT, 5, true, 4 | 8},
  };
  for (const Case& c : cases) {
    winplat::control::OSVersion version;
    version.major = c.major;
    winplat::control::SetOSVersion(version);
    // The denial must be in place before the handle is opened and the environment built. A mask of
    // 0 lifts the denial left by the previous case.
    winplat::control::DenyPrinterAccess(kUIPrinter, c.readOnly ? PRINTER_ACCESS_ADMINISTER : 0);
    // A handle that may only print: printer data is written through a handle of its own, or not at all.
    HANDLE user = nullptr;
    std::u16string name = kUIPrinter;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    ASSERT_TRUE(OpenPrinterW(name.data(), &user, &defaults));
    // The old environment is destroyed first; assigning alone would build the new one while the
    // old one still existed.
    env_.reset();
    env_ = std::make_unique<GPrinterEnvironmentUI>(user, kUIPrinter, kUIDriver, u"LPT1:");
    ASSERT_EQ(GDriverServer::LoadModelData(*env_), 1);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = user;
    header.fMode = c.mode | DM_IN_PROMPT;
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    // The callback is driven by hand instead of through CommonPropertySheetUIW, because the
    // session exists between INIT and DESTROY and its access code has to be read in that interval.
    info.Reason = PROPSHEETUI_REASON_INIT;
    info.lParamInit = reinterpret_cast<LPARAM>(&header);
    env_->DocumentPropertySheets(&info, 0);
    ASSERT_NE(env_->GetSheetSession(), nullptr) << c.what;
    EXPECT_EQ(env_->GetSheetSession()->access, c.access) << c.what;
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(env_->DocumentPropertySheets(&info, 0), 1);
    EXPECT_FALSE(env_->HasWriteHandle()) << c.what;
    // The environment was built on this handle, so it goes before the handle is closed.
    env_.reset();
    ClosePrinter(user);
  }
  // The denial is kept outside the fixture's environment and would otherwise carry over into later
  // tests.
  winplat::control::DenyPrinterAccess(kUIPrinter, 0);
}

TEST_F(SheetsTest, DeviceSheetRecordsTheUpdateDate) {
  Environment({DRVUI_UIEXT_NORMAL});
  winplat::control::SetClock(1089892800000LL);  // 15 July 2004, noon
  // A different value is stored beforehand, so that "User" below shows the sheet replaced it.
  GetOSFactory()->SetPrinterDataString(env_.get(), u"LastUpdateType", u"Admin");
  EXPECT_EQ(RunDevice(), CPSUI_OK);
  const auto sheet = LastSheet();
  EXPECT_EQ(sheet.headerFlags, 6);
  EXPECT_EQ(sheet.iconId, 64082u);
  EXPECT_EQ(Titles(sheet), (std::vector<std::u16string>{u"Alpha", u"Beta"}));
  // The blanks after the slashes are part of the stored format.
  EXPECT_EQ(PrinterData(u"LastUpdated"), u"07/ 15/ 2004");
  EXPECT_EQ(PrinterData(u"LastUpdateType"), u"User");
  // Cleared on OK, as the configuration exchange is on.
  EXPECT_EQ(GetOSFactory()->GetPrinterDataDword(env_.get(), u"ExportConfig", 7), 0u);
  EXPECT_EQ(env_->GetSheetSession(), nullptr);
  // The fixed clock is global to the test platform and has to be released again.
  winplat::control::UseRealClock();
}

TEST_F(SheetsTest, DeviceSheetClosedByTheShellExportsTheFactoryDefaults) {
  Environment({DRVUI_UIEXT_NORMAL});
  ConfigTree tree;
  // The "x" values are placeholders that no check below accepts, so the test passes only if the
  // export overwrites them.
  tree.Write({"factory/physical/DuplexUnit=x", "factory/printing/Orientation=x"});
  // The export depends on which program runs the sheet, so the test poses as the shell for the
  // duration of the run and clears the path afterwards.
  winplat::control::SetProgramPath("/EXPLORER.EXE");
  EXPECT_EQ(RunDevice(), CPSUI_OK);
  winplat::control::SetProgramPath("");
  auto features = tree.Read();
  const std::string duplexUnit = features["factory/physical/duplexunit"];
  // Either state of the unit will do. A leftover "x" fails, and so does a missing key, which reads
  // as an empty string.
  EXPECT_TRUE(duplexUnit == "Installed" || duplexUnit == "NotInstalled") << duplexUnit;
  EXPECT_EQ(features["factory/printing/Orientation"], "Portrait");
  EXPECT_EQ(GetOSFactory()->GetPrinterDataDword(env_.get(), u"ExportConfig", 7), 0u);
}

// A sheet closed by the shell exports at its OK, even where another sheet of the printer committed while it
// was open and cleared the printer's flag of a sheet yet to export: each sheet decides on its own export.
// Before, the sheet read the flag at its OK, exported nothing and said nothing.
TEST_F(SheetsTest, ASheetExportsAtItsOkWhateverAnotherSheetLeftInThePrintersExportFlag) {
  Environment({DRVUI_UIEXT_NORMAL});
  for (const bool device : {true, false}) {
    SCOPED_TRACE(device ? "device sheet" : "document sheet");
    // The tree is seeded afresh in each round, so the document sheet cannot pass on what the
    // device sheet exported.
    ConfigTree tree;
    tree.Write({"factory/physical/DuplexUnit=x", "factory/printing/Orientation=x"});
    winplat::control::SheetPlan plan;
    // Another sheet's commit, made while this one is open.
    plan.actions.push_back(winplat::control::Action::Run([this, device](HWND) {
      GetOSFactory()->SetPrinterDataDword(env_.get(), device ? u"ExportConfig" : u"ExportPrinting", 0);
    }));
    winplat::control::SetProgramPath("/EXPLORER.EXE");
    std::vector<uint8_t> out;
    EXPECT_EQ(device ? RunDevice(plan) : RunDocument(DM_IN_PROMPT | DM_OUT_BUFFER, &out, nullptr, plan), CPSUI_OK);
    winplat::control::SetProgramPath("");
    EXPECT_EQ(tree.Read()["factory/printing/Orientation"], "Portrait");
  }
}

// ---- the built-in manager of driver-extension pages ---------------------------------------------------

// Printer-wide data 368 with one registered driver extension in slot 0, and its settings in 367.
void AddDriverExtension(GObject* settings, const std::string& library, const std::string& bytes) {
  // Settings without printer-wide data get an empty store first, so the helper works on any
  // settings tree.
  auto* wide = FindKind<GAttributeComposite>(settings, attrid::kPrinterWideData);
  if (wide == nullptr) {
    wide = new GAttributeComposite(attrid::kPrinterWideData);
    settings->AddChild(wide);
  }
  auto* list = new GAttributeComposite(attrid::kRegisteredExtensions);
  auto* entry = new GAttributeComposite(0);
  entry->AddChild(new GValueAttribute(0, attrid::kExtensionIndex));
  entry->AddChild(new GStringAttribute("Pages", attrid::kExtensionName));
  entry->AddChild(new GValueAttribute(static_cast<int16_t>(kExtHasPropertyPages), attrid::kExtensionFlags));
  entry->AddChild(new GStringAttribute(library, attrid::kExtensionLibrary));
  list->AddChild(entry);
  // An earlier registration is replaced, not added to. The extension fixture's SetUp() calls this
  // helper once, and LibraryNamesWithAPathAreNotLoaded calls it again with another library name.
  if (GObject* old = wide->RemoveById(attrid::kRegisteredExtensions)) DropObject(old);
  wide->AddChild(list);
  auto* container = new GAttributeComposite(attrid::kExtensionSettings);
  auto* settingsList = new GAttributeComposite(attrid::kExtensionSettingsList);
  auto* stored = new GAttributeComposite(0);
  // The stored bytes carry the same index, 0, as the registration above; that ties them to the
  // extension named "Pages".
  stored->AddChild(new GValueAttribute(0, attrid::kExtensionIndex));
  stored->AddChild(new GStringAttribute(bytes, attrid::kExtensionSettingsBytes));
  settingsList->AddChild(stored);
  container->AddChild(settingsList);
  if (GObject* old = settings->RemoveById(attrid::kExtensionSettings)) DropObject(old);
  settings->AddChild(container);
}

// Fixture that calls the page manager directly, with no sheet around it: SetUp() registers one
// driver extension in fresh job settings, and Data() wraps those settings for a call.
class ExtensionManagerTest : public SheetsTest {
 protected:
  // The result borrows the environment and the settings from the fixture. It has no page array, so
  // a first Initialize with it is a count call; a test that wants pages placed fills in `pages`
  // and `pageCount` itself.
  GUIData Data(uint32_t pageSet) {
    GUIData data{};
    data.size = sizeof data;
    data.context = env_.get();
    data.settings = settings_.As<GAttributeComposite>();
    data.pageSet = pageSet;
    return data;
  }
  void SetUp() override {
    SheetsTest::SetUp();
    MakeEnvironment();
    settings_ = GCountedPtr(env_->CreateJobSettings());
    // The stored settings are 12 bytes long, the size against which the buffer lengths 10, 12 and
    // 16 are tested below.
    AddDriverExtension(settings_.Get(), DRVUI_DRVEXT_PAGES, std::string(12, 'x'));
  }
  // Holds the reference that keeps the settings alive while Data() passes them on as a plain
  // pointer.
  GCountedPtr settings_;
};

TEST_F(ExtensionManagerTest, QueryInterfaceRefusesOtherVersions) {
  GDriverUICallbacks table{};
  // The driver's own entry, cast to the type of the table's slot, so that the filled-in pointer
  // can be compared with it.
  auto* sentinel = reinterpret_cast<int16_t (*)(int16_t, int16_t*, void*)>(&QXDrv_UIGetValue);
  table.GetValue = nullptr;
  // Version 49 is refused with 5 and the table stays untouched; version 50 fills it.
  EXPECT_EQ(GExtensionUIManager::QueryInterface(49, &table), 5);
  EXPECT_EQ(table.GetValue, nullptr);
  EXPECT_EQ(GExtensionUIManager::QueryInterface(50, &table), 0);
  EXPECT_EQ(table.GetValue, sentinel);
}

TEST_F(ExtensionManagerTest, ExtensionSettingsByName) {
  GExtensionUIManager manager;
  GUIData data = Data(uiext::kDocumentPages);
  // Initialize has to come first, since this is how the manager gets the settings that the calls
  // below look up by name.
  EXPECT_EQ(manager.Initialize(&data, 0), 2);
  uint8_t buffer[16];
  std::memset(buffer, 0, sizeof buffer);
  // Asking for 10 of the 12 bytes returns 2 but still copies those 10. The zeroed buffer of 16
  // supplies the terminator for the string comparison.
  EXPECT_EQ(QXDrv_UIGetExtSettings(buffer, 10, "Pages", &manager), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), std::string(10, 'x'));
  EXPECT_EQ(QXDrv_UIGetExtSettings(buffer, 12, "Pages", &manager), 0);
  // A buffer larger than the stored 12 bytes returns 11, and an unknown name returns 10.
  EXPECT_EQ(QXDrv_UIGetExtSettings(buffer, 16, "Pages", &manager), 11);
  EXPECT_EQ(QXDrv_UIGetExtSettings(buffer, 16, "Other", &manager), 10);
  const std::vector<uint8_t> longer(51, 'y');
  EXPECT_EQ(QXDrv_UISetExtSettings(longer.data(), 51, "Pages", &manager), 15);
  // An unknown name gives 1 when setting, unlike the 10 it gives when getting.
  EXPECT_EQ(QXDrv_UISetExtSettings(longer.data(), 5, "Other", &manager), 1);
  EXPECT_EQ(QXDrv_UISetExtSettings(longer.data(), 5, "Pages", &manager), 0);
  // Storing 5 bytes also changed the stored length from 12 to 5, so a request for 5 is now an
  // exact match and returns 0.
  EXPECT_EQ(QXDrv_UIGetExtSettings(buffer, 5, "Pages", &manager), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "yyyyy");
  EXPECT_EQ(QXDrv_UIGetExtSettings(buffer, 5, "Pages", nullptr), 1);
  manager.Destroy(&data);
}

TEST_F(ExtensionManagerTest, DriverExtensionPagesGoOnDocumentSheetsOnly) {
  GExtensionUIManager manager;
  GUIData device = Data(uiext::kDevicePages);
  // The same registered extension yields no pages for a device sheet and two for a document sheet;
  // the page set alone makes the difference.
  EXPECT_EQ(manager.Initialize(&device, 0), 0);
  GUIData document = Data(uiext::kDocumentPages);
  ASSERT_EQ(manager.Initialize(&document, 0), 2);
  // The second pass places them from the index on, never past the array.
  std::vector<PROPSHEETPAGEW> pages(3, PROPSHEETPAGEW{});
  document.pages = pages.data();
  document.pageCount = 3;
  // The high half is the total of 3 pages and the low half the index 2 to start from. Two pages
  // are announced, but the first takes slot 2 and the second would need slot 3, so one is placed.
  // The return value remains the announced 2.
  EXPECT_EQ(manager.Initialize(&document, (3u << 16) | 2), 2);
  EXPECT_EQ(pages[0].pfnDlgProc, nullptr);
  EXPECT_EQ(pages[1].pfnDlgProc, nullptr);
  EXPECT_NE(pages[2].pfnDlgProc, nullptr);
  manager.Destroy(&document);
}

TEST_F(ExtensionManagerTest, LibraryNamesWithAPathAreNotLoaded) {
  // The same library offers two pages under its bare name, so the 0 below comes from the path in
  // front of it.
  AddDriverExtension(settings_.Get(), std::string("..\\") + DRVUI_DRVEXT_PAGES, "");
  GExtensionUIManager manager;
  GUIData document = Data(uiext::kDocumentPages);
  EXPECT_EQ(manager.Initialize(&document, 0), 0);
  manager.Destroy(&document);
}

}  // namespace
}  // namespace drvtest
