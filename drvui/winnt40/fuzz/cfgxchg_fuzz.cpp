// Arbitrary bytes as the configuration tree of the exchange library of this build, taken through a whole
// import (mode 0) and a factory export over the job settings of a Trevan 5150 whose driver data file is
// the generated model. Whatever the tree holds, the exchange answers and the process goes on.
//
// The job settings are made once, when the harness starts (the printer's DEVMODE loaded and its settings
// built from the model take most of an input's time otherwise); each input's exchanges work on a copy of
// them, and afterwards the printer's installed options are applied from them again, undoing what the
// import applied to the printer model (its devices installed and selected), as renewing the settings
// did before every input. Each exchange asks to register the library (a program the platform records
// and does not start): the records are dropped after each input, so that the process does not grow by
// them (which would also send every input through a second run and a leak check). Every input runs the
// same edges of the registry: the harness takes an entropic rare-feature threshold of 16
// (fuzztemp::PutOptionsFirst).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/attrids.h"
#include "fuzzprinter.h"
#include "winnt40/cfgxchg.h"
#include "winplat/control.h"
#include "winplat/modules.h"
#include "winplat/unicode.h"

namespace {

using fuzzui::kPrinter;

struct Harness {
  fuzzui::FuzzPrinter fuzz{"cfgxchg-fuzz"};
  std::unique_ptr<GPrinterEnvironmentUI>& env = fuzz.env;
  std::string tree = fuzz.folder + "/tree.txt";
  const std::u16string libraryPath = winplat::Utf8ToUtf16(CFGXCHG_FILE);

  // The exchange library stays loaded for the life of the harness: each exchange loads and frees it, and
  // the fuzzer's coverage counters of an instrumented library must not be unmapped between inputs.
  HMODULE library = nullptr;
  // The job settings as the printer's DEVMODE and stores make them, and their installed options.
  GAttributeComposite* settings = nullptr;
  GObject* physical = nullptr;

  Harness() {
    setenv("CFGXCHG32_TREE", tree.c_str(), 1);
    library = LoadLibraryW(libraryPath.c_str());
    if (library == nullptr) std::abort();
    if (env->LoadDevMode({}) != 1) std::abort();
    env->RenewJobSettings();
    settings = env->GetOrCreateJobSettings();
    physical = settings != nullptr ? settings->FindById(attrid::kPhysicalSettings) : nullptr;
    if (physical == nullptr) std::abort();
  }
};

Harness& Get() {
  static Harness* harness = new Harness;  // never destroyed: the platform's state goes with the process
  return *harness;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzztemp::PutOptionsFirst(argc, argv, {"-entropic_feature_frequency_threshold=16"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = Get();
  if (FILE* file = std::fopen(h.tree.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  GCountedPtr settings(h.settings->DeepCopy());
  {
    GConfigExchangeUI exchange(settings.Get(), h.env.get(), h.libraryPath);
    exchange.Import(kPrinter, 0);
  }
  {
    GConfigExchangeUI exchange(settings.Get(), h.env.get(), h.libraryPath);
    exchange.ExportFactoryDefaults(kPrinter);
  }
  // The printer model's installed options as the job settings have them, for the next input.
  h.env->ApplyExtensionMaps(h.physical);
  winplat::control::TakeProgramsStarted();
  return 0;
}
