// Printer identities and printer modules loaded on request.
#include <gtest/gtest.h>

#include <cstdlib>

#include "osfixture.h"
#include "runtime/module.h"
#include "runtime/prnident.h"
#include "winplat/control.h"

namespace {

using drvtest::kDriver;
using drvtest::kPrinter;
using drvtest::OSFactoryTest;

// Each char becomes one UTF-16 unit with no decoding, so the result is right only for an ASCII
// path; a multi-byte UTF-8 sequence would turn into several wrong units.
std::u16string WidenModule(const std::string& s) { return std::u16string(s.begin(), s.end()); }

using PrinterIdentityTest = OSFactoryTest;

TEST_F(PrinterIdentityTest, NamesComeFromTheSpooler) {
  GPrinterIdentity byName(nullptr, kPrinter, 0);
  EXPECT_EQ(byName.GetPrinterHandle(), nullptr);
  EXPECT_EQ(byName.GetPrinterName(), kPrinter);
  EXPECT_EQ(byName.GetDriverName(), kDriver);
  EXPECT_EQ(byName.GetPortName(), u"LPT1:");

  // The name passed beside an open handle is "ignored", and the identity must still report
  // kPrinter: with a handle, the spooler's answer wins over the argument.
  HoldPrinter();
  GPrinterIdentity byHandle(os->printer, u"ignored", 0);
  EXPECT_EQ(byHandle.GetPrinterName(), kPrinter);
  EXPECT_EQ(byHandle.GetDriverName(), kDriver);
  // The same printer with and without a handle is not the same identity.
  EXPECT_EQ(byName.Equals(byHandle), 0);
  EXPECT_EQ(byName.Equals(GPrinterIdentity(nullptr, kPrinter, 0)), 1);
  // The last constructor argument takes part in Equals: 0 against 1 differs though the printer is
  // the same. SameDriver below ignores the handle, which Equals does not.
  EXPECT_EQ(byName.Equals(GPrinterIdentity(nullptr, kPrinter, 1)), 0);
  EXPECT_EQ(byName.SameDriver(byHandle), 1);
}

TEST_F(PrinterIdentityTest, AnUnknownPrinterKeepsItsNameAndNoDriver) {
  GPrinterIdentity identity(nullptr, u"Nowhere", 0);
  EXPECT_EQ(identity.GetPrinterName(), u"Nowhere");
  EXPECT_EQ(identity.GetDriverName(), u"");
  EXPECT_EQ(identity.GetPortName(), u"");
}

TEST_F(PrinterIdentityTest, PrintersOfOneDriverShareIt) {
  winplat::control::PrinterSetup second;
  second.name = u"Second";
  second.driverName = kDriver;
  second.port = u"FILE:";
  ASSERT_TRUE(winplat::control::AddPrinter(second));
  // The longer constructor of c takes driver and port as given, so an installed printer's name can
  // carry a driver other than the spooler's.
  GPrinterIdentity a(nullptr, kPrinter, 0), b(nullptr, u"Second", 0), c(nullptr, kPrinter, u"Other", u"LPT1:", 0);
  EXPECT_EQ(a.SameDriver(b), 1);
  EXPECT_EQ(a.Equals(b), 0);
  EXPECT_EQ(a.SameDriver(c), 0);

}

// A printer module of the test library whose Initialize answers what the test chooses.
class GTestModule : public GPrinterModule {
 public:
  // The path is set during construction, so a test may call LoadIfRequested at once and get a real
  // library. The second base argument stays null.
  GTestModule(std::u16string printer, int initAnswer) : GPrinterModule(std::move(printer), nullptr), answer_(initAnswer) {
    SetLibraryPath(WidenModule(RUNTIME_TESTLIB_PATH));
  }
  // The tests below show how the answer is read: 0 and 1 keep the module loaded, 2 makes it give
  // the library up.
  int Initialize() override {
    ++initializes;
    return answer_;
  }
  int Terminate() override { return 0; }
  void UsePath(std::u16string path) { SetLibraryPath(std::move(path)); }
  // Keeps the flags in order of arrival, so a test can tell a load that stayed (1) from one that
  // was taken back (1, 0).
  int NotifyLoading(int flag) override {
    notices.push_back(flag);
    return 1;
  }
  int initializes = 0;
  std::vector<int> notices;

 private:
  int answer_;
};

class PrinterModuleTest : public OSFactoryTest {
 protected:
  // Takes the printer name as the registry spells it; a caller with a connection name must put in
  // the commas itself.
  static std::u16string DataKey(const std::u16string& printer) {
    return u"System\\CurrentControlSet\\Control\\Print\\Printers\\" + printer + u"\\PrinterDriverData";
  }
  // The detach count lives in the process environment and outlasts a test, so it is cleared here
  // for each test to count from zero.
  void SetUp() override {
    OSFactoryTest::SetUp();
    ::unsetenv("RUNTIME_TESTLIB_DETACH");
  }
  // How often the test library was detached (its DllMain counts in the environment).
  static DWORD Detaches() {
    const char* value = std::getenv("RUNTIME_TESTLIB_DETACH");
    return value != nullptr ? static_cast<DWORD>(std::atoi(value)) : 0;
  }
};

TEST_F(PrinterModuleTest, AMissingRequestIsCreatedWithZeroAndLoadsOnce) {
  // An installed printer has driver data.
  ASSERT_EQ(os->SetPrinterDataDword(&context, u"LastUpdateType", 1), 1);
  {
    // The inner block ends the module's life before the count is read: its destruction must detach
    // the library exactly once.
    GTestModule module(kPrinter, 0);
    module.LoadIfRequested();
    EXPECT_EQ(module.IsLoaded(), 1);
    EXPECT_EQ(module.initializes, 1);
    EXPECT_EQ(module.notices, std::vector<int>{1});
  }
  EXPECT_EQ(Detaches(), 1u);
  // The default 9 tells a stored 0 from a missing value, which would read as 9. That stored 0
  // keeps the second module from loading.
  EXPECT_EQ(os->GetMachineDword(DataKey(kPrinter), GPrinterModule::kUpdateRequest, 9), 0u);
  GTestModule again(kPrinter, 0);
  again.LoadIfRequested();
  EXPECT_EQ(again.IsLoaded(), 0);
  EXPECT_EQ(again.initializes, 0);
}

TEST_F(PrinterModuleTest, OnlyARequestOfOneLoadsTheModule) {
  // Request 2 shows that the test is for exactly 1, not for any value other than zero.
  struct Case {
    DWORD request;
    int loaded;
  } cases[] = {{1, 1}, {0, 0}, {2, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(winplat::control::SetRegistryDword(HKEY_LOCAL_MACHINE, DataKey(kPrinter), GPrinterModule::kUpdateRequest,
                                                   c.request));
    GTestModule module(kPrinter, 1);
    module.LoadIfRequested();
    EXPECT_EQ(module.IsLoaded(), c.loaded) << c.request;
  }
}

TEST_F(PrinterModuleTest, AConnectionIsLookedUpWithCommasForBackslashes) {
  // A backslash separates registry keys, so \\server\queue is stored under ",,server,queue", one
  // comma for each backslash.
  ASSERT_TRUE(winplat::control::SetRegistryDword(HKEY_LOCAL_MACHINE, DataKey(u",,server,queue"),
                                                 GPrinterModule::kUpdateRequest, 1));
  GTestModule module(u"\\\\server\\queue", 0);
  module.LoadIfRequested();
  EXPECT_EQ(module.IsLoaded(), 1);
  GTestModule unknown(u"\\\\server\\other", 0);
  unknown.LoadIfRequested();
  EXPECT_EQ(unknown.IsLoaded(), 0);
}

TEST_F(PrinterModuleTest, ARejectedInitializeFreesTheLibrary) {
  GTestModule module(kPrinter, 2);
  module.LoadIfRequested();
  EXPECT_EQ(module.IsLoaded(), 0);
  EXPECT_EQ(module.initializes, 1);
  EXPECT_EQ(module.notices, (std::vector<int>{1, 0}));
  EXPECT_EQ(Detaches(), 1u);
  // The library is already freed by the rejection, so a later Unload must not free it a second
  // time and the count stays 1.
  module.Unload();
  EXPECT_EQ(Detaches(), 1u);
}

TEST_F(PrinterModuleTest, AMissingLibraryStaysUnloaded) {
  GTestModule module(kPrinter, 0);
  // Replaces the path set by the constructor. LoadLibrary is called directly, so the outcome does
  // not depend on a stored request.
  module.UsePath(u"/no/such/library.so");
  EXPECT_EQ(module.LoadLibrary(), 0);
  EXPECT_EQ(module.IsLoaded(), 0);
  EXPECT_EQ(module.initializes, 0);
}

}  // namespace
