// Arbitrary bytes as the chunks of a printer's stored Quick Sets pool (and of the user's own store), loaded
// by the pool loader of a per-user sheet and stored back. Whatever the chunks hold, the loader answers a
// pool, which is a composite 0x40000047 of composites, and the process goes on.
//
// Every input meets the same printer data: the printer's identity (which names the user's store) is
// written once, and the copies of damaged stores that a save sets aside (`<store>.damaged.N`) are removed
// after the input. Left there, each input with damage would add one: the printer data would grow by a
// store per input, every registry look-up and write-back with it, and from the thousandth copy on a
// damaged store could no longer be set aside, so that its save would stop there. Every input runs the
// same edges of the registry: the harness takes an entropic rare-feature threshold of 16
// (fuzztemp::PutOptionsFirst).
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/attrib.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "fuzzprinter.h"
#include "runtime/osfactnt.h"
#include "runtime/osfactry.h"
#include "ui/qspool.h"
#include "winplat/registry.h"

namespace {

struct Harness {
  fuzzui::FuzzPrinter fuzz{"qspool-fuzz"};
  std::u16string userStore;  // the user's store, named by the printer's identity
  // The keys that hold the two stores' values: the printer's data and the user's store key.
  HKEY printerData = nullptr;
  HKEY userKey = nullptr;
  std::u16string userValue;

  Harness() {
    GOSFactory* os = GetOSFactory();
    GPrinterEnvironment* env = fuzz.env.get();
    if (os->SetPrinterDataString(env, u"PrinterUUID", u"0a0b0c0d-1122-3344-5566-778899aabbcc") != 1) std::abort();
    userStore = env->GetLocalQuickSetPoolName();
    if (userStore.empty()) std::abort();
    const std::u16string printerKey = GOSFactoryNT::PrinterKeyPath(fuzzui::kPrinter);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, printerKey.c_str(), 0, KEY_ALL_ACCESS, &printerData) != ERROR_SUCCESS)
      std::abort();
    if (static_cast<GOSFactoryNT*>(os)->OpenRegistryTarget(userStore, &userKey, &userValue) != 1) std::abort();
  }
};

Harness& Get() {
  static Harness* harness = new Harness;  // never destroyed: the platform's state goes with the process
  return *harness;
}

// The names of the key's values that begin with `prefix`.
std::vector<std::u16string> ValuesNamed(HKEY key, std::u16string_view prefix) {
  std::vector<std::u16string> found;
  for (DWORD i = 0;; ++i) {
    char16_t name[512];
    DWORD length = std::size(name);
    const LONG status = RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) break;
    if (std::u16string_view(name, length).starts_with(prefix)) found.emplace_back(name, length);
  }
  return found;
}

// Removes the copies of damaged stores that the input's saves set aside, in one change of the registry.
void RemoveSetAsideCopies(Harness& h) {
  const std::u16string damaged = u".damaged.";
  std::vector<std::u16string> shared = ValuesNamed(h.printerData, quickset::kSharedStore + damaged);
  std::vector<std::u16string> user = ValuesNamed(h.userKey, h.userValue + damaged);
  if (shared.empty() && user.empty()) return;
  if (RegBeginTransaction() != ERROR_SUCCESS) std::abort();
  for (const std::u16string& name : shared) RegDeleteValueW(h.printerData, name.c_str());
  for (const std::u16string& name : user) RegDeleteValueW(h.userKey, name.c_str());
  if (RegCommitTransaction() != ERROR_SUCCESS) std::abort();
}

// The seed: a pool of two presets (a shared one and the user's) as the pool's store holds it, given as
// both halves of the input.
void WriteSeed() {
  if (fuzztemp::SeedFolder().empty()) return;
  GPrinterEnvironment* env = Get().fuzz.env.get();  // first: the printer brings the OS services
  GOSFactory* os = GetOSFactory();
  GCountedPtr pool(new GAttributeComposite(attrid::kQuickSetPool));
  for (const auto& [name, copies, mark] : {std::tuple<const char*, int16_t, int16_t>{"Office", 2, 0},
                                           std::tuple<const char*, int16_t, int16_t>{"Mine", 5, 1}}) {
    auto* entry = new GAttributeComposite(0);
    entry->AddChild(new GStringAttribute(name, attrid::kPresetName));
    entry->AddChild(new GValueAttribute(copies, attrid::kCopies));
    entry->AddChild(new GValueAttribute(1, attrid::kPaper));
    entry->AddChild(new GValueAttribute(mark, attrid::kQuickSetUserMark));
    pool->AddChild(entry);
  }
  const std::u16string store = u"QuicksetSeed";
  if (os->SaveObject(env, store, pool.Get()) != 1) return;
  uint32_t length = 0;
  if (os->ReadChunkedBlob(env, store, nullptr, 0, &length) != 1 || length == 0) return;
  std::vector<uint8_t> bytes(length);
  if (os->ReadChunkedBlob(env, store, bytes.data(), length, &length) != 1) return;
  bytes.resize(length);
  std::vector<uint8_t> seed = bytes;
  seed.insert(seed.end(), bytes.begin(), bytes.end());
  fuzztemp::WriteSeed("pool", seed);
  os->WriteChunkedBlob(env, store, {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzztemp::PutOptionsFirst(argc, argv, {"-entropic_feature_frequency_threshold=16"});
  WriteSeed();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = Get();
  GOSFactory* os = GetOSFactory();
  GPrinterEnvironment* env = h.fuzz.env.get();
  // The first half is the shared store, the rest the user's.
  const std::span<const uint8_t> bytes(data, size);
  os->WriteChunkedBlob(env, quickset::kSharedStore, bytes.first(size / 2));
  os->WriteChunkedBlob(env, h.userStore, bytes.subspan(size / 2));
  bool created = false;
  GCountedPtr pool = quickset::LoadPool(env, true, &created);
  auto* composite = pool.As<GAttributeComposite>();
  if (composite == nullptr || composite->GetId() != attrid::kQuickSetPool) std::abort();
  for (uint32_t i = 0; i < composite->GetCount(); ++i) {
    if (!composite->ChildAt(i)->IsKindOf(classid::kAttributeComposite)) std::abort();
  }
  GCountedPtr base(pool->DeepCopy());
  quickset::SaveQuickSetPool(composite, base.As<GAttributeComposite>(), true, env);
  quickset::SaveQuickSetPool(composite, nullptr, false, env);
  RemoveSetAsideCopies(h);
  return 0;
}
