// Reads arbitrary bytes as the font-list file of a storage device: the header, the walk over the entries
// with the font-list builder and with the per-font callback. A list that is built must store and read back
// as an equal list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "fuzztemp.h"
#include "core/attrclasses.h"
#include "core/objstream.h"
#include "printer/fontlist.h"
#include "printer/msfonts.h"
#include "runtime/osfactnt.h"
#include "runtime/prnenv.h"
#include "runtime/prnident.h"
#include "winplat/files.h"

namespace {

// Every storage device's printer-data value names the one input file.
class GFuzzOSFactory : public GOSFactoryNT {
 public:
  std::u16string GetPrinterDataString(GDriverContextBase*, const std::u16string&, const std::u16string&) override {
    return path;
  }
  DWORD GetPrinterDataDword(GDriverContextBase*, const std::u16string&, DWORD fallback) override { return fallback; }
  int SetPrinterDataString(GDriverContextBase*, const std::u16string&, const std::u16string&) override { return 1; }
  int SetPrinterDataDword(GDriverContextBase*, const std::u16string&, DWORD) override { return 1; }
  std::u16string path;
};

class GFuzzEnvironment : public GPrinterEnvironment, public MUserInterfaceView, public MDeviceView {
 public:
  GFuzzEnvironment() { SetNames(u"Fuzz printer", u"Trevan 5150 PCL XL", u"LPT1:"); }
  MDeviceView* GetDeviceInterface() override { return this; }
  MUserInterfaceView* GetUIInterface() override { return this; }
  void Deactivate() override {}
  std::unique_ptr<GPrinterIdentity> GetIdentity() override { return nullptr; }
  HANDLE GetPrinterHandle() override { return nullptr; }
};

GFuzzOSFactory* g_os = nullptr;
GFuzzEnvironment* g_env = nullptr;
std::string g_file;

int CountFont(const std::string& name, const std::string& selection, const uint8_t* record, void*) {
  return record != nullptr && name.size() + selection.size() < (size_t{1} << 31) ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GClassFactory::Register(CoreClassEntries());
  GClassFactory::Register(SettingsClassEntries());
  GClassFactory::Register(DeviceFontClassEntries());
  g_file = fuzztemp::FileAtExit("fontlist_fuzz." + std::to_string(getpid()) + ".lst");
  g_os = new GFuzzOSFactory();  // installs itself as the process's OS services
  g_os->path = winplat::WindowsPath(g_file);
  g_env = new GFuzzEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(g_file.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  GMassStorageFontListReader reader(*g_env, 0);
  int32_t id = 0;
  if (!reader.Open(&id) || !reader.ReadHeader(&id)) return 0;
  std::unique_ptr<GDeviceFontList> list = reader.BuildFontList();
  (void)reader.ForEachFont(&CountFont, nullptr);
  if (!list) return 0;
  const auto stored = StoreToBytes(list.get(), kBinaryKind);
  GCountedPtr back = RestoreFromBytes(stored, kBinaryKind);
  if (!back || !back->Equals(list.get())) __builtin_trap();
  return 0;
}
