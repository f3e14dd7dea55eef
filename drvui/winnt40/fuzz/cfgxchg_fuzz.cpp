// Arbitrary bytes as the configuration tree of the exchange library of this build, taken through a whole
// import (mode 0) and a factory export over the job settings of a Trevan 5150 whose driver data file is
// the generated model. Whatever the tree holds, the exchange answers and the process goes on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "classes.h"
#include "runtime/drvrsrvr.h"
#include "winnt40/cfgxchg.h"
#include "winnt40/osfactui.h"
#include "winnt40/prnenvui.h"
#include "winplat/control.h"
#include "winplat/spooler.h"
#include "winplat/unicode.h"

namespace {

constexpr char16_t kPrinter[] = u"Trevan 5150";

struct Harness {
  HANDLE printer = nullptr;
  std::unique_ptr<GPrinterEnvironmentUI> env;
  std::string tree;

  Harness() {
    char folder[] = "/tmp/cfgxchg-fuzz-XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    winplat::control::SetRoot(folder);
    tree = std::string(folder) + "/tree.txt";
    setenv("CFGXCHG32_TREE", tree.c_str(), 1);
    RegisterSharedClasses(DriverLibrary::UserInterface);
    new GOSFactoryUI();  // the process's OS services, for the life of the harness
    winplat::control::PrinterSetup setup;
    setup.name = kPrinter;
    setup.driverName = u"Trevan 5150 PCL XL";
    setup.port = u"LPT1:";
    setup.dataFile = winplat::Utf8ToUtf16(DRV_MODEL_FILE);
    if (!winplat::control::AddPrinter(setup)) std::abort();
    std::u16string name = kPrinter;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &printer, &defaults)) std::abort();
    env = std::make_unique<GPrinterEnvironmentUI>(printer, kPrinter, setup.driverName, setup.port);
    if (GDriverServer::LoadModelData(*env) != 1) std::abort();
  }
};

Harness& Get() {
  static Harness harness;
  return harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = Get();
  if (FILE* file = std::fopen(h.tree.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  h.env->LoadDevMode({});
  h.env->RenewJobSettings();
  GAttributeComposite* settings = h.env->GetOrCreateJobSettings();
  if (settings == nullptr) std::abort();
  const std::u16string library = winplat::Utf8ToUtf16(CFGXCHG_FILE);
  {
    GConfigExchangeUI exchange(settings, h.env.get(), library);
    exchange.Import(kPrinter, 0);
  }
  {
    GConfigExchangeUI exchange(settings, h.env.get(), library);
    exchange.ExportFactoryDefaults(kPrinter);
  }
  return 0;
}
