#pragma once
// Fixture of the engine tests: a fresh platform root with the printer "Test Printer", whose graphics
// and configuration library is the recording test driver, and the engine's control state reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/platform_fixture.h"
#include "testdrv/testdrv.h"
#include "winplat/gdicontrol.h"
#include "winplat/modules.h"
#include "winplat/wingdi.h"

namespace gditest {

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class GdiFixture : public drvtest::PlatformFixture {
 protected:
  static constexpr const char16_t* kPrinter = u"Test Printer";

  void SetUp() override;
  void TearDown() override;

  TestDriverSettings& Settings() { return *settings_; }
  // The driver's log since the last TakeLog.
  std::vector<std::string> TakeLog();
  // The surface of the device the driver enabled last.
  HSURF DriverSurface() const { return surface_(); }
  HDC CreatePrinterDC(const DEVMODEW* devMode = nullptr) { return CreateDCW(nullptr, kPrinter, nullptr, devMode); }

 private:
  HMODULE driver_ = nullptr;
  TestDriverSettings* settings_ = nullptr;
  std::vector<std::string>* log_ = nullptr;
  TestDriverSurfaceProc surface_ = nullptr;
};

}  // namespace gditest
