// The printer-interface exports in this process: argument checks, the contexts they acquire and give
// back, the document-event table, the runtime locale and the application flags.
#include <cstring>

#include "core/crtlocale.h"
#include "uitest.h"
#include "winnt40/uilib.h"
#include "winnt40/vmlprov.h"
#include "winplat/errors.h"

namespace drvtest {
namespace {

// Every test runs attached to the library, with the test resources as its module. Held() is read
// after the calls, so a test sees which contexts an export left behind as well as what it
// answered.
class ExportsTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // A fatal failure here keeps the test body from running, so no test reads Held() through a
    // null server.
    ASSERT_EQ(uilib::Attach(resources_, nullptr), TRUE);
    server_ = GetDriverServer();
    ASSERT_NE(server_, nullptr);
  }
  void TearDown() override {
    // Detaching comes first, while the platform set up by UITest still stands.
    uilib::Detach();
    UITest::TearDown();
  }
  // Contexts the exports hold: in the UI table, and whether one was given back as the spare.
  uint32_t Held() { return server_->Count(GDriverServer::kUITable); }

  GDriverServer* server_ = nullptr;
};

// A null output asks for the number of choices only; the second call also fills the array, which
// must have room for the 5 values that the first call reported.
TEST_F(ExportsTest, CapabilitiesReachTheEnvironmentAndGiveTheContextBack) {
  int32_t choices[5] = {};
  EXPECT_EQ(uilib::DeviceCapabilities(printer_, kUIPrinter.c_str(), DC_NUP, nullptr, nullptr), 5);
  EXPECT_EQ(uilib::DeviceCapabilities(printer_, kUIPrinter.c_str(), DC_NUP, choices, nullptr), 5);
  EXPECT_EQ(std::vector<int32_t>(choices, choices + 5), (std::vector<int32_t>{2, 4, 6, 9, 16}));
  // -1 means that the capability is not answered. It differs from the 0 of a printer without a
  // context.
  EXPECT_EQ(uilib::DeviceCapabilities(printer_, kUIPrinter.c_str(), DC_MANUFACTURER, nullptr, nullptr), -1);
  EXPECT_EQ(Held(), 0u);
  // The context has left the table but is kept as the spare, so a zero count does not mean that it
  // was destroyed.
  EXPECT_TRUE(server_->HasSpare(GDriverServer::kUITable));
}

// The data file named here does not exist. The capability query then answers 0, while
// RegisterExtension still answers 1 without a context.
TEST_F(ExportsTest, APrinterWithoutAModelHasNoContext) {
  winplat::control::PrinterSetup setup;
  setup.name = u"Other";
  setup.driverName = u"Other driver";
  setup.port = u"LPT2:";
  setup.driverFolder = Wide(DriverFolder());
  setup.dataFile = u"missing.dat";
  ASSERT_TRUE(winplat::control::AddPrinter(setup));
  EXPECT_EQ(uilib::DeviceCapabilities(nullptr, u"Other", DC_NUP, nullptr, nullptr), 0);
  EXPECT_EQ(uilib::RegisterExtension("Other", nullptr, "", 1), 1);
  EXPECT_EQ(Held(), 0u);
}

TEST_F(ExportsTest, ArgumentChecksComeFirst) {
  EXPECT_EQ(uilib::DocumentPropertySheets(nullptr, 0), -1);
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.Reason = PROPSHEETUI_REASON_INIT;
  // Size and reason are filled in, so what is left to reject is the zero lParamInit, which points
  // to no property header.
  EXPECT_EQ(uilib::DevicePropertySheets(&info, 0), -1);
  EXPECT_EQ(uilib::DevicePropertySheets(nullptr, 0), -1);
  EXPECT_EQ(uilib::DevQueryPrintEx(nullptr), FALSE);

  std::u16string name = kUIPrinter, folder = u"\\old";
  DRIVER_UPGRADE_INFO_1 upgrade{name.data(), folder.data()};
  // Levels 0 and 2 lie on either side of the accepted level 1. The structure itself is complete,
  // so only the level can cause the refusal.
  for (DWORD level : {DWORD{0}, DWORD{2}}) {
    SetLastError(0);
    EXPECT_EQ(uilib::UpgradePrinter(level, reinterpret_cast<BYTE*>(&upgrade)), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "level " << level;
  }
  DRIVER_UPGRADE_INFO_1 noFolder{name.data(), nullptr};
  SetLastError(0);
  EXPECT_EQ(uilib::UpgradePrinter(1, reinterpret_cast<BYTE*>(&noFolder)), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Held(), 0u);
  // No spare either: a context acquired and given back during a refused call would have shown up
  // here.
  EXPECT_FALSE(server_->HasSpare(GDriverServer::kUITable));
  // The third argument comes back unchanged as the answer.
  EXPECT_EQ(uilib::NonPropPageSheet(nullptr, 7, 12345, 9), 12345);
}

// One PROPSHEETUI_INFO goes through all the calls, because its UserData carries the environment
// from INIT to DESTROY.
TEST_F(ExportsTest, ASheetKeepsItsContextFromInitToDestroy) {
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer_;
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.lParamInit = reinterpret_cast<LPARAM>(&header);

  // A call other than INIT without the environment in UserData acquires nothing.
  info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  EXPECT_EQ(uilib::DocumentPropertySheets(&info, 0), 0);
  EXPECT_EQ(Held(), 0u);
  EXPECT_FALSE(server_->HasSpare(GDriverServer::kUITable));

  info.Reason = PROPSHEETUI_REASON_INIT;
  uilib::DocumentPropertySheets(&info, 0);
  EXPECT_NE(info.UserData, 0u);
  EXPECT_EQ(Held(), 1u);
  info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  uilib::DocumentPropertySheets(&info, 0);
  // Still 1: the call worked with the environment in UserData and did not acquire another.
  EXPECT_EQ(Held(), 1u);
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  uilib::DocumentPropertySheets(&info, 0);
  EXPECT_EQ(Held(), 0u);
}

TEST_F(ExportsTest, DocumentEventsHoldAContextFromCreateToDelete) {
  // No CREATEDCPRE for this handle: nothing to answer with.
  EXPECT_EQ(uilib::DocumentEvent(printer_, nullptr, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(Held(), 0u);

  uilib::DocumentEvent(printer_, nullptr, DOCUMENTEVENT_CREATEDCPRE, 0, nullptr, 0, nullptr);
  // The event table and the UI table are counted separately, so an entry without its context, or a
  // context without its entry, would be noticed.
  EXPECT_EQ(uilib::DocumentEventCount(), 1u);
  EXPECT_EQ(Held(), 1u);
  // A second CREATEDCPRE on the handle gives the first context back instead of leaking it.
  uilib::DocumentEvent(printer_, nullptr, DOCUMENTEVENT_CREATEDCPRE, 0, nullptr, 0, nullptr);
  EXPECT_EQ(uilib::DocumentEventCount(), 1u);
  EXPECT_EQ(Held(), 1u);
  uilib::DocumentEvent(printer_, nullptr, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr);
  EXPECT_EQ(Held(), 1u);
  uilib::DocumentEvent(printer_, nullptr, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
  EXPECT_EQ(uilib::DocumentEventCount(), 0u);
  EXPECT_EQ(Held(), 0u);
  // After DELETEDC the handle is unknown again and gets the same -1 as before its CREATEDCPRE.
  EXPECT_EQ(uilib::DocumentEvent(printer_, nullptr, DOCUMENTEVENT_ENDDOC, 0, nullptr, 0, nullptr), -1);
}

TEST_F(ExportsTest, AppFlagsComeFromTheLibraryBesideTheModule) {
  // The driver folder has no appflg32.DLL.
  EXPECT_EQ(uilib::ReadAppFlags(resources_), 0u);
  EXPECT_EQ(uilib::GetAppFlags(), 0u);
  // The tests' own one sits beside their probe library.
  HMODULE probe = LoadLibraryW(Wide(DRVUI_PROBE_FILE).c_str());
  ASSERT_NE(probe, nullptr);
  // The flags depend on the module passed in: the same process reads 0 for the resources and this
  // value for the probe.
  EXPECT_EQ(uilib::ReadAppFlags(probe), 0x40100u);
  FreeLibrary(probe);
}

// With code page 932 both categories become ".932"; with 1252 the character type becomes ".1252"
// and the monetary category stays "C".
TEST(RuntimeLocaleTest, EastAsianSystemsSetEveryCategory) {
  struct Case {
    LANGID language;
    UINT codePage;
    bool everyCategory;
  };
  ScopedPlatformRoot root;
  for (const Case& c : {Case{0x0411, 932, true}, Case{0x0404, 950, true}, Case{0x0412, 949, true},
                        Case{0x0409, 1252, false}, Case{0x0407, 1252, false}}) {
    // Starting each case from "C" keeps the monetary result of an East Asian case from carrying
    // over into the next one.
    crtlocale::SetLocale(crt::RuntimeLocale::kAll, "C");
    winplat::control::SetLanguage(c.language);
    winplat::control::SetAnsiCodePage(c.codePage);
    uilib::SetRuntimeLocale();
    const std::string ansi = "." + std::to_string(c.codePage);
    EXPECT_EQ(std::string(crtlocale::SetLocale(crt::RuntimeLocale::kCType, nullptr)), ansi) << c.language;
    EXPECT_EQ(std::string(crtlocale::SetLocale(crt::RuntimeLocale::kMonetary, nullptr)),
              c.everyCategory ? ansi : std::string("C"))
        << c.language;
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  crtlocale::SetLocale(crt::RuntimeLocale::kAll, "C");
  winplat::control::Reset();
}

TEST_F(ExportsTest, TheAgentsProviderIsRegisteredWhileAttached) {
  EXPECT_NE(dynamic_cast<GVMLProvider*>(GetProviderRegistry().FindProvider("QXVML 1.0")), nullptr);
  uilib::Detach();
  EXPECT_EQ(GetProviderRegistry().FindProvider("QXVML 1.0"), nullptr);
  // Attached again because TearDown detaches once more.
  ASSERT_EQ(uilib::Attach(resources_, nullptr), TRUE);
}

}  // namespace
}  // namespace drvtest
