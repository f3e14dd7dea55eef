#pragma once
// Fixture of the user-interface library's tests: a Trevan 5150 in the platform's spooler whose driver
// data file is the generated model, the library's OS services with the resource file as their module
// (so that texts come from it), and the classes of the library registered.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "classes.h"
#include "winnt40/osfactui.h"
#include "winnt40/prnenvui.h"
#include "runtime/drvrsrvr.h"
#include "runtime/tests/runtime_fixture.h"
#include "winplat/control.h"
#include "winplat/modules.h"
#include "winplat/spooler.h"
#include "winplat/unicode.h"

namespace drvtest {

inline const std::u16string kUIPrinter = u"Trevan 5150";
inline const std::u16string kUIDriver = u"Trevan 5150 PCL XL";

inline std::u16string Wide(const std::string& text) { return winplat::Utf8ToUtf16(text); }

// The folder of the built user-interface library (with its resource file): the driver folder.
inline std::string DriverFolder() {
  const std::string library = DRVUI_LIBRARY_FILE;
  return library.substr(0, library.find_last_of('/'));
}

// Adds the Trevan 5150 to the platform's spooler with the generated model as its data file and the built
// library's folder as its driver folder.
inline bool AddUIPrinter() {
  winplat::control::PrinterSetup setup;
  setup.name = kUIPrinter;
  setup.driverName = kUIDriver;
  setup.port = u"LPT1:";
  setup.dataFile = Wide(DRV_MODEL_FILE);
  setup.driverFolder = Wide(DriverFolder());
  return winplat::control::AddPrinter(setup);
}

// Whether a library of that file name is loaded in the process.
inline bool IsLoaded(const std::u16string& fileName) {
  HMODULE module = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, fileName.c_str(), &module) != FALSE;
}

// Waits up to `seconds` for the condition, checking every few milliseconds.
inline bool WaitUntil(const std::function<bool()>& condition, double seconds = 5.0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

class UITest : public CriticalErrorTest {
 protected:
  void SetUp() override {
    CriticalErrorTest::SetUp();
    RegisterSharedClasses(DriverLibrary::UserInterface);
    os_ = new GOSFactoryUI();
    resources_ = LoadLibraryW(Wide(DRVUI_RESOURCE_FILE).c_str());
    ASSERT_NE(resources_, nullptr);
    os_->SetModuleHandle(resources_);
    ASSERT_TRUE(AddUIPrinter());
    std::u16string name = kUIPrinter;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &defaults));
  }
  void TearDown() override {
    env_.reset();
    if (printer_ != nullptr) ClosePrinter(printer_);
    if (resources_ != nullptr) FreeLibrary(resources_);
    GPrinterEnvironment::SetProcessAppFlags(0);
    delete os_;
    UnregisterSharedClasses(DriverLibrary::UserInterface);
    CriticalErrorTest::TearDown();
  }

  // A new environment of the printer with the model loaded.
  GPrinterEnvironmentUI& MakeEnvironment() {
    env_.reset();
    env_ = std::make_unique<GPrinterEnvironmentUI>(printer_, kUIPrinter, kUIDriver, u"LPT1:");
    EXPECT_EQ(GDriverServer::LoadModelData(*env_), 1);
    env_->InitAppFlags();
    return *env_;
  }

  GOSFactoryUI* os_ = nullptr;
  HMODULE resources_ = nullptr;
  HANDLE printer_ = nullptr;
  std::unique_ptr<GPrinterEnvironmentUI> env_;
};

}  // namespace drvtest
