/*
 * Gives each engine test a known starting state: reset engine control state, default driver
 * settings, an empty log and a registered printer. The test driver is loaded here by path and also
 * named in the printer's setup, so a test can steer and observe the library that the printer uses.
 * The settings and log pointers come from that library and are used only while it is loaded.
 */
#include "gdi_fixture.h"

#include "winplat/control.h"

namespace gditest {

void GdiFixture::SetUp() {
  PlatformFixture::SetUp();
  winplat::gdi::control::Reset();
  const std::u16string path = Wide(std::string(WINGDI_TESTDRV_FOLDER) + "/" + WINGDI_TESTDRV_FILE);
  driver_ = LoadLibraryW(path.c_str());
  ASSERT_NE(driver_, nullptr);
  settings_ = reinterpret_cast<TestDriverSettingsProc>(GetProcAddress(driver_, "TestDriverGetSettings"))();
  log_ = reinterpret_cast<TestDriverLogProc>(GetProcAddress(driver_, "TestDriverGetLog"))();
  surface_ = reinterpret_cast<TestDriverSurfaceProc>(GetProcAddress(driver_, "TestDriverGetSurface"));
  *settings_ = TestDriverSettings{};
  log_->clear();

  winplat::control::PrinterSetup printer;
  printer.name = kPrinter;
  printer.driverName = u"Test Driver";
  printer.port = u"LPT1:";
  printer.driverFolder = Wide(WINGDI_TESTDRV_FOLDER);
  printer.driverFile = Wide(WINGDI_TESTDRV_FILE);
  printer.configFile = Wide(WINGDI_TESTDRV_FILE);
  ASSERT_TRUE(winplat::control::AddPrinter(printer));
}

void GdiFixture::TearDown() {
  if (driver_ != nullptr) FreeLibrary(driver_);
  winplat::gdi::control::Reset();
  PlatformFixture::TearDown();
}

std::vector<std::string> GdiFixture::TakeLog() {
  std::vector<std::string> log;
  // Swapping with an empty vector hands over the lines and clears the driver's log in one step.
  log.swap(*log_);
  return log;
}

}  // namespace gditest
