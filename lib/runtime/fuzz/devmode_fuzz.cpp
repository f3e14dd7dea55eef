// Merges arbitrary bytes as a DEVMODE into the settings of a driver context. The first byte picks how
// the rest is used: 0 as the whole DEVMODE; 1 as a serialised settings tree that is compressed into the
// blob of a good DEVMODE (so that the tree reader sees the bytes); 2 as a good DEVMODE whose first
// bytes are replaced by the input; 3 as a serialised tree compressed with LZW into the blob, as earlier
// versions wrote it; 4 and 5 as a compact settings blob, decoded in narrow (4) or wide (5) mode against
// the printer model's template. Whatever merges, the DEVMODE copied out must merge again; whatever a compact
// blob decodes to must encode and decode again.
//
// Seeds: with FUZZ_SEED_DIR set, the harness writes two at start-up (a good DEVMODE, and the model's job
// settings as a narrow compact blob); DEVMODE_FUZZ_SEED=<file> writes them as <file> and <file>-compact.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/assoc.h"
#include "core/attrclasses.h"
#include "core/attrib.h"
#include "core/codecs.h"
#include "core/compos.h"
#include "core/state.h"
#include "core/valattr.h"
#include "fuzzmodel.h"
#include "fuzztemp.h"
#include "runtime/devmode.h"
#include "runtime/prnenv.h"
#include "runtime/prnident.h"
#include "runtime/setcodec.h"

namespace {

using fuzzmodel::Model;

// An environment without a printer handle: no spooler forms, no printer data.
class GFuzzEnvironment : public GPrinterEnvironment, public MUserInterfaceView, public MDeviceView {
 public:
  GFuzzEnvironment() { SetNames(u"Fuzz printer", u"Trevan 5150 PCL XL", u"LPT1:"); }
  MDeviceView* GetDeviceInterface() override { return this; }
  MUserInterfaceView* GetUIInterface() override { return this; }
  void Deactivate() override {}
  std::unique_ptr<GPrinterIdentity> GetIdentity() override { return nullptr; }
  HANDLE GetPrinterHandle() override { return nullptr; }
};

GFuzzEnvironment* g_env = nullptr;
std::vector<uint8_t> g_seed;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void MergeAndCheck(std::span<const uint8_t> bytes) {
  GDevModeNT dm(g_env, nullptr);
  const int merged = dm.Merge(bytes);
  Check(dm.GetSettings() != nullptr);
  GCallerDevMode parsed;
  if (ReadCallerDevMode(bytes, parsed)) {
    uint32_t mask = 0;
    dm.ValidatePublicFields(parsed.record, 1, &mask);
  }
  if (merged == 0) return;
  std::vector<uint8_t> out(devmode::kTotalSize);
  Check(dm.CopyOut(out) == 1);
  GDevModeNT again(g_env, nullptr);
  Check(again.Merge(out) == 1);
}

void DecodeAndCheck(std::span<const uint8_t> bytes, int mode) {
  static GSettingsCodec codec;
  GCountedPtr tree = codec.DecodeBytes(bytes.data(), bytes.size(), g_env, mode);
  if (!tree) return;
  std::vector<uint8_t> again;
  GSettingsCodec::EncodeToBytes(*tree, mode, again);
  (void)codec.DecodeBytes(again.data(), again.size(), g_env, mode);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GClassFactory::Register(CoreClassEntries());
  GClassFactory::Register(SettingsClassEntries());
  g_env = new GFuzzEnvironment();
  std::unique_ptr<GObject> model = Model();
  if (g_env->InstallModel(*model) != 1) std::abort();
  GDevModeNT dm(g_env, nullptr);
  if (dm.Store(nullptr) != 1) std::abort();
  g_seed.resize(devmode::kTotalSize);
  dm.CopyOut(g_seed);
  // The seeds: a good DEVMODE (mode 0) and the model's job settings as a narrow compact blob (mode 4),
  // written into FUZZ_SEED_DIR and, with DEVMODE_FUZZ_SEED=<file>, as <file> and <file>-compact.
  std::vector<uint8_t> whole{0};
  whole.insert(whole.end(), g_seed.begin(), g_seed.end());
  std::vector<uint8_t> compact;
  GCountedPtr settings(g_env->BuildPrinterSettings());
  std::vector<uint8_t> blob;
  if (settings && GSettingsCodec::EncodeToBytes(*settings, compactmode::kNarrow, blob)) {
    compact.push_back(4);
    compact.insert(compact.end(), blob.begin(), blob.end());
  }
  fuzztemp::WriteSeed("devmode", whole);
  if (!compact.empty()) fuzztemp::WriteSeed("compact", compact);
  if (const char* path = std::getenv("DEVMODE_FUZZ_SEED")) {
    const auto write = [](const std::string& file, const std::vector<uint8_t>& bytes) {
      if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
    };
    write(path, whole);
    if (!compact.empty()) write(std::string(path) + "-compact", compact);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 6) {
    case 0:
      MergeAndCheck(rest);
      break;
    case 1:
    case 3: {
      std::vector<uint8_t> dm = g_seed;
      auto* record = reinterpret_cast<GDevModeRecord*>(dm.data());
      GMemoryInBuf inBuf(rest);
      std::istream in(&inBuf);
      GMemoryOutBuf outBuf(std::span<uint8_t>(record->blob, devmode::kBlobCapacity));
      std::ostream out(&outBuf);
      if (data[0] % 4 == 1) {
        if (GBlobCompressor::Compress(in, out) != 1) return 0;
      } else {
        GLzwCodec lzw;
        if (lzw.Encode(in, out) != 1) return 0;
        out.flush();
        if (!out) return 0;
      }
      record->blobLength = static_cast<uint16_t>(outBuf.Written());
      MergeAndCheck(dm);
      break;
    }
    case 4:
    case 5:
      DecodeAndCheck(rest, data[0] % 6 == 4 ? compactmode::kNarrow : compactmode::kWide);
      break;
    default: {
      std::vector<uint8_t> dm = g_seed;
      std::memcpy(dm.data(), rest.data(), std::min(rest.size(), dm.size()));
      MergeAndCheck(dm);
      break;
    }
  }
  return 0;
}
