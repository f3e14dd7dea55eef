#include "runtime/liststore.h"

#include "core/attrib.h"
#include "core/attrids.h"
#include "core/classids.h"
#include "core/valattr.h"
#include "winplat/errors.h"

namespace liststore {

bool IsQuickSetEntry(GObject* entry) {
  return entry != nullptr && entry->IsKindOf(classid::kAttributeComposite) && entry->GetId() == 0;
}

bool IsStoreUnreadable(GDriverContextBase* context, const std::u16string& store) {
  GOSFactory* os = GetOSFactory();
  uint32_t length = 0;
  std::vector<uint8_t> bytes;
  return os != nullptr && os->ReadChunkedBlob(context, store, nullptr, 0, &length) != 0 &&
         !os->ReadStoreBytes(context, store, &bytes);
}

GCountedPtr LoadQuickSetPool(GDriverContextBase* context, const std::u16string& store, GOSFactory::ListDamage* damage) {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr) {
    *damage = GOSFactory::ListDamage{};
    return GCountedPtr();
  }
  return os->LoadListObject(context, store, classid::kAttributeComposite, attrid::kQuickSetPool, &IsQuickSetEntry,
                            damage);
}

Mended MendQuickSetPool(GDriverContextBase* context, const std::u16string& store) {
  Mended mended;
  GOSFactory* os = GetOSFactory();
  GOSFactory::ListDamage damage;
  GCountedPtr pool = LoadQuickSetPool(context, store, &damage);
  if (!pool && IsStoreUnreadable(context, store)) {
    mended.unreadable = true;
    mended.cause = ERROR_CANTREAD;
    return mended;
  }
  if (os == nullptr || !pool || !damage.damaged) return mended;
  mended.damaged = true;
  mended.lost = damage.lost;
  mended.kept = damage.kept;
  SetLastError(ERROR_SUCCESS);
  mended.keptAs = os->SetAsideStore(context, store, damage.bytes);
  if (mended.keptAs.empty()) {
    mended.cause = GetLastError();
    return mended;
  }
  SetLastError(ERROR_SUCCESS);
  mended.written = os->SaveObject(context, store, pool.Get()) != 0;
  if (!mended.written) mended.cause = GetLastError();
  return mended;
}

bool IsWatermarkRecord(GObject* record) {
  return record != nullptr && record->IsKindOf(classid::kAttributeComposite) &&
         record->GetId() == attrid::kWatermarkRecord && FindKind<GStringAttribute>(record, attrid::kWatermarkEntryName) != nullptr;
}

std::vector<GCountedPtr> WatermarksIn(std::span<const uint8_t> bytes) {
  GOSFactory* os = GetOSFactory();
  uint32_t stretches = 0;
  return os != nullptr ? os->WholeObjectsIn(bytes, 0, &IsWatermarkRecord, &stretches) : std::vector<GCountedPtr>();
}

}  // namespace liststore
