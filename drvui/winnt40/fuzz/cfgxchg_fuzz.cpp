// Arbitrary bytes as the configuration tree of the exchange library of this build, taken through a whole
// import (mode 0) and a factory export over the job settings of a Trevan 5150 whose driver data file is
// the generated model. Whatever the tree holds, the exchange answers and the process goes on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzzprinter.h"
#include "winnt40/cfgxchg.h"
#include "winplat/modules.h"
#include "winplat/unicode.h"

namespace {

using fuzzui::kPrinter;

struct Harness {
  fuzzui::FuzzPrinter fuzz{"cfgxchg-fuzz"};
  std::unique_ptr<GPrinterEnvironmentUI>& env = fuzz.env;
  std::string tree = fuzz.folder + "/tree.txt";

  // The exchange library stays loaded for the life of the harness: each exchange loads and frees it, and
  // the fuzzer's coverage counters of an instrumented library must not be unmapped between inputs.
  HMODULE library = nullptr;

  Harness() {
    setenv("CFGXCHG32_TREE", tree.c_str(), 1);
    const std::u16string file = winplat::Utf8ToUtf16(CFGXCHG_FILE);
    library = LoadLibraryW(file.c_str());
    if (library == nullptr) std::abort();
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
