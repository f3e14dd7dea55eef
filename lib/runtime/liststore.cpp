#include "runtime/liststore.h"

#include <algorithm>
#include <memory>

#include "core/attrib.h"
#include "core/attrids.h"
#include "core/classids.h"
#include "core/dataprox.h"
#include "core/valattr.h"
#include "core/wmrecord.h"
#include "runtime/prnenv.h"
#include "winplat/errors.h"

namespace liststore {

bool IsQuickSetEntry(GObject* entry) {
  return entry != nullptr && entry->IsKindOf(classid::kAttributeComposite) && entry->GetId() == 0;
}

bool IsStoreUnreadable(GDriverContextBase* context, const std::u16string& store) {
  GOSFactory* os = GetOSFactory();
  uint32_t length = 0;
  std::vector<uint8_t> bytes;
  GOSFactory::StoreSalvage salvage;
  return os != nullptr && os->ReadChunkedBlob(context, store, nullptr, 0, &length) != 0 &&
         !os->ReadStoreBytes(context, store, &bytes) && !os->ReadDamagedStore(context, store, &salvage);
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
  if (os == nullptr) return mended;
  // Read, kept aside and written back under the lock that keeps other processes' writes apart: a Save
  // or a mend of another process between the read and the write would be written over.
  GStoreTransaction transaction(os);
  const DWORD refused = transaction.Begun() ? ERROR_SUCCESS : GetLastError();
  GOSFactory::ListDamage damage;
  GCountedPtr pool = LoadQuickSetPool(context, store, &damage);
  if (!pool && IsStoreUnreadable(context, store)) {
    mended.unreadable = true;
    mended.cause = ERROR_CANTREAD;
    return mended;
  }
  if (!pool || !damage.damaged) return mended;
  mended.damaged = true;
  mended.uncounted = damage.uncounted;
  mended.chunksLost = damage.chunksLost;
  mended.lost = damage.lost;
  mended.listed = damage.listed;
  mended.kept = damage.kept;
  if (refused != ERROR_SUCCESS) {
    mended.cause = refused;
    return mended;
  }
  SetLastError(ERROR_SUCCESS);
  mended.keptAs = os->SetAsideStore(context, store, damage.bytes, &mended.letGo);
  if (mended.keptAs.empty()) {
    mended.cause = GetLastError();
    return mended;
  }
  SetLastError(ERROR_SUCCESS);
  mended.written = os->SaveObject(context, store, pool.Get()) != 0 && transaction.Commit() != 0;
  if (!mended.written) {
    // Nothing of the transaction is kept: the copy neither.
    mended.cause = GetLastError();
    mended.keptAs.clear();
    mended.letGo.clear();
  }
  return mended;
}

namespace {

// The name of a watermark record; empty without one.
std::string RecordName(GObject* record) {
  auto* name = FindKind<GStringAttribute>(record, attrid::kWatermarkEntryName);
  return name != nullptr ? name->GetString() : std::string();
}

}  // namespace

MendedWatermarks MendWatermarkList(GPrinterEnvironment* environment, GCountedPtr made) {
  MendedWatermarks mended;
  mended.store = made;
  GOSFactory* os = GetOSFactory();
  if (os == nullptr || environment == nullptr || !made) return mended;
  const std::u16string store = GDataStoreProxy::NumberedName(attrid::kSharedUIData);
  // Read again, kept aside and written under the lock: another process may have mended or written the
  // store since the caller found it wanting, and a write between would be written over.
  GStoreTransaction transaction(os);
  const DWORD refused = transaction.Begun() ? ERROR_SUCCESS : GetLastError();
  if (GCountedPtr stored = environment->LoadNumberedStore(attrid::kSharedUIData)) {
    mended.store = stored;
    return mended;
  }
  uint32_t length = 0;
  std::vector<uint8_t> bytes;
  const bool stored = os->ReadChunkedBlob(environment, store, nullptr, 0, &length) != 0;
  if (stored && !os->ReadStoreBytes(environment, store, &bytes)) {
    // Chunks that stand without their count, or a count whose chunks do not all read, are salvaged as
    // damaged bytes are; a store of which nothing can be read is no list to make anew.
    GOSFactory::StoreSalvage salvage;
    if (!os->ReadDamagedStore(environment, store, &salvage)) {
      mended.unreadable = true;
      mended.cause = ERROR_CANTREAD;
      return mended;
    }
    bytes = std::move(salvage.bytes);
    mended.uncounted = salvage.countLost;
    mended.chunksLost = salvage.chunksLost;
  }
  mended.damaged = stored;
  if (refused != ERROR_SUCCESS) {
    mended.cause = refused;
    return mended;
  }
  if (stored) {
    SetLastError(ERROR_SUCCESS);
    mended.keptAs = os->SetAsideStore(environment, store, bytes, &mended.letGo);
    if (mended.keptAs.empty()) {
      mended.cause = GetLastError();
      return mended;
    }
    // The user's own records that still read whole and whose every field is one a watermark can have,
    // after the built-in ones of the list made.
    GObject* list = made->FindById(attrid::kWatermarkList);
    const auto* sizes = FindKind<GRangeAttribute>(environment->GetPrinterSettings(), attrid::kWatermarkSizeRange);
    if (list != nullptr) {
      std::vector<std::string> names;
      std::unique_ptr<GIterator> it = list->CreateIterator();
      while (it && it->Next()) names.push_back(RecordName(it->Current()));
      for (const GCountedPtr& record : WatermarksIn(bytes)) {
        const std::string name = RecordName(record.Get());
        if (std::find(names.begin(), names.end(), name) != names.end() || !wmrecord::IsWithinBounds(record.Get(), sizes))
          continue;
        names.push_back(name);
        list->AddChild(record->DeepCopy());
        ++mended.kept;
      }
    }
  }
  SetLastError(ERROR_SUCCESS);
  mended.written = environment->SaveNumberedStore(made.Get()) != 0 && transaction.Commit() != 0;
  if (!mended.written) {
    // Nothing of the transaction is kept: the copy neither.
    mended.cause = GetLastError();
    mended.keptAs.clear();
    mended.letGo.clear();
  }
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
