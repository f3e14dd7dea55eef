#pragma once
// The printer of the user-interface library's fuzz harnesses: a Trevan 5150 in a fresh platform state
// folder (removed when the process exits) whose driver folder holds the generated model as its data file,
// with the library's OS services and an environment for it. Any failure to set it up aborts.
#include <cstdlib>
#include <memory>
#include <string>

#include "classes.h"
#include "fuzztemp.h"
#include "runtime/drvrsrvr.h"
#include "winnt40/osfactui.h"
#include "winnt40/prnenvui.h"
#include "winplat/control.h"
#include "winplat/spooler.h"
#include "winplat/unicode.h"

namespace fuzzui {

inline constexpr char16_t kPrinter[] = u"Trevan 5150";

struct FuzzPrinter {
  HANDLE printer = nullptr;
  std::unique_ptr<GPrinterEnvironmentUI> env;
  std::string folder;  // the platform's state folder

  // The state folder is `<temporary folder>/<prefix>-XXXXXX`.
  explicit FuzzPrinter(const std::string& prefix) {
    folder = fuzztemp::MakeFolder(prefix);
    winplat::control::SetRoot(folder, winplat::control::StateKeeping::Memory);
    RegisterSharedClasses(DriverLibrary::UserInterface);
    new GOSFactoryUI();  // the process's OS services, for the life of the harness
    winplat::control::PrinterSetup setup;
    setup.name = kPrinter;
    setup.driverName = u"Trevan 5150 PCL XL";
    setup.port = u"LPT1:";
    const std::string model = DRV_MODEL_FILE;
    setup.dataFile = winplat::Utf8ToUtf16(model);
    setup.driverFolder = winplat::Utf8ToUtf16(model.substr(0, model.find_last_of('/')));
    if (!winplat::control::AddPrinter(setup)) std::abort();
    std::u16string name = kPrinter;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &printer, &defaults)) std::abort();
    env = std::make_unique<GPrinterEnvironmentUI>(printer, kPrinter, setup.driverName, setup.port);
    if (GDriverServer::LoadModelData(*env) != 1) std::abort();
  }
};

}  // namespace fuzzui
