// Arbitrary bytes as the chunks of a printer's stored Quick Sets pool (and of the user's own store), loaded
// by the pool loader of a per-user sheet and stored back. Whatever the chunks hold, the loader answers a
// pool, which is a composite 0x40000047 of composites, and the process goes on.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <tuple>
#include <vector>

#include "core/attrib.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "fuzzprinter.h"
#include "runtime/osfactry.h"
#include "ui/qspool.h"

namespace {

fuzzui::FuzzPrinter& Printer() {
  static fuzzui::FuzzPrinter fuzz{"qspool-fuzz"};
  return fuzz;
}

// The seed: a pool of two presets (a shared one and the user's) as the pool's store holds it, given as
// both halves of the input.
void WriteSeed() {
  if (fuzztemp::SeedFolder().empty()) return;
  GPrinterEnvironment* env = Printer().env.get();  // first: the printer brings the OS services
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeed();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzui::FuzzPrinter& fuzz = Printer();
  GOSFactory* os = GetOSFactory();
  GPrinterEnvironment* env = fuzz.env.get();
  os->SetPrinterDataString(env, u"PrinterUUID", u"0a0b0c0d-1122-3344-5566-778899aabbcc");
  // The first half is the shared store, the rest the user's.
  const std::span<const uint8_t> bytes(data, size);
  os->WriteChunkedBlob(env, quickset::kSharedStore, bytes.first(size / 2));
  os->WriteChunkedBlob(env, env->GetLocalQuickSetPoolName(), bytes.subspan(size / 2));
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
  return 0;
}
