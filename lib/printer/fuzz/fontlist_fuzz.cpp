// Reads arbitrary bytes as the font-list file of a storage device: the header, the walk over the entries
// with the font-list builder and with the per-font callback. A list that is built must store and read back
// as an equal list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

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

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// The seed: a font-list file of two entries as a storage device holds it: the header (its length, the
// list's value and the entries' offsets), then each entry's 28-byte record (name and template lengths and
// offsets, weight, italic, flags, technology, symbol sets) with its further symbol-set codes, its name and
// its selection template.
void WriteSeed() {
  if (fuzztemp::SeedFolder().empty()) return;
  struct Entry {
    std::string name;
    std::string selection;
    uint16_t weight;
    uint16_t italic;
    std::vector<uint16_t> codes;
  };
  const Entry entries[] = {{"Courier", "\x1b(s0p#PITCHh#HEIGHTv0s0b4099T", 400, 0, {5}},
                           {"Courier Bold", "\x1b(s0p#PITCHh#HEIGHTv0s3b4099T", 700, 1, {5, 14, 277}}};
  const size_t count = std::size(entries);
  std::vector<uint8_t> b(32 + 4 * count);
  Put32(b, 4, static_cast<uint32_t>(b.size()));
  Put32(b, 8, 2);
  Put32(b, 28, static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const Entry& e = entries[i];
    const size_t at = b.size();
    Put32(b, 32 + 4 * i, static_cast<uint32_t>(at));
    const size_t extra = 2 * (e.codes.size() - 1);
    b.resize(at + 28 + extra);
    const size_t nameAt = 28 + extra;
    Put16(b, at + 4, static_cast<uint32_t>(e.name.size()));
    Put32(b, at + 6, static_cast<uint32_t>(nameAt));
    Put16(b, at + 10, static_cast<uint32_t>(e.selection.size()));
    Put32(b, at + 12, static_cast<uint32_t>(nameAt + e.name.size()));
    Put16(b, at + 16, e.weight);
    Put16(b, at + 18, e.italic);
    b[at + 20] = 0x10;
    b[at + 21] = 3;
    Put16(b, at + 24, static_cast<uint32_t>(e.codes.size()));
    Put16(b, at + 26, e.codes[0]);
    for (size_t c = 1; c < e.codes.size(); ++c) Put16(b, at + 28 + 2 * (c - 1), e.codes[c]);
    b.insert(b.end(), e.name.begin(), e.name.end());
    b.insert(b.end(), e.selection.begin(), e.selection.end());
  }
  fuzztemp::WriteSeed("fontlist", b);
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
  WriteSeed();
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
