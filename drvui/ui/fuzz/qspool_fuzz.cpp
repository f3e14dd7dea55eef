// Arbitrary bytes as the chunks of a printer's stored Quick Sets pool (and of the user's own store), loaded
// by the pool loader of a per-user sheet and stored back. Whatever the chunks hold, the loader answers a
// pool, which is a composite 0x40000047 of composites, and the process goes on.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/attrids.h"
#include "fuzzprinter.h"
#include "runtime/osfactry.h"
#include "ui/qspool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzui::FuzzPrinter fuzz{"qspool-fuzz"};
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
