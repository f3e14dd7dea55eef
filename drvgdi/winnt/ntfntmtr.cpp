/*
 * Keeps a job's fonts in hash tables and drops them when the engine ends the font realisation they
 * were made for. A GFontDictionaryNT stores a font under key + kind, then marks the pair for its
 * owner in a process-wide cache; a look-up asks the cache first and the table second. When a
 * realisation ends, ForgetFontRealisation takes its key out of the cache, which calls back each
 * owner that marked it. Table and cache have separate locks, so the dictionary works on one after
 * the other, and objects it drops are released after its own lock.
 */
#include "winnt/ntfntmtr.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#include "fonts/font.h"
#include "runtime/osfactry.h"

namespace {

constexpr const char* kSource = "ntfntmtr";

// A kind is an index into the arrays of the owner records and is added to keys, so one out of
// range would reach past an array or name a font of another realisation.
bool ValidKind(int kind) { return kind >= 0 && kind < GFontDictionary::kKindCount; }

// Without the OS services the slot stays empty. The cache's methods therefore call this again
// before they lock, and a cache made before the services existed gets its lock then.
void FillLock(GLockSlot& slot) {
  if (!slot.IsEmpty()) return;
  if (GOSFactory* os = GetOSFactory()) os->CreateLock(slot);
}

std::atomic<GFontMetricsCacheNT*> g_cache{nullptr};
// Guards making and deleting the process-wide cache.
std::mutex g_cacheMutex;

}  // namespace

// ---- GFontMetricsCacheNT -------------------------------------------------------------------------------------

GFontMetricsCacheNT::GFontMetricsCacheNT() { FillLock(lock_); }

GFontMetricsCacheNT::~GFontMetricsCacheNT() = default;

GFontMetricsCacheNT& GFontMetricsCacheNT::Instance() {
  // This check takes no mutex. Its acquire pairs with the release store below, so a thread that
  // sees the pointer also sees the finished cache; the second check stops two threads from each
  // making one.
  if (GFontMetricsCacheNT* cache = g_cache.load(std::memory_order_acquire)) return *cache;
  std::lock_guard lock(g_cacheMutex);
  GFontMetricsCacheNT* cache = g_cache.load(std::memory_order_acquire);
  if (cache == nullptr) {
    cache = new GFontMetricsCacheNT();
    g_cache.store(cache, std::memory_order_release);
  }
  return *cache;
}

void GFontMetricsCacheNT::DeleteInstance() {
  std::lock_guard lock(g_cacheMutex);
  delete g_cache.exchange(nullptr, std::memory_order_acq_rel);
}

GFontMetricsCacheNT* GFontMetricsCacheNT::Existing() { return g_cache.load(std::memory_order_acquire); }

GFontMetricsCacheNT::KeyEntry* GFontMetricsCacheNT::FindKey(uint32_t key) {
  for (KeyEntry& entry : buckets_[BucketOf(key)]) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

GFontMetricsCacheNT::OwnerRecord* GFontMetricsCacheNT::FindOwner(KeyEntry& entry, MFontDictionaryOwner* owner) {
  for (OwnerRecord& record : entry.owners) {
    if (record.owner == owner) return &record;
  }
  return nullptr;
}

void GFontMetricsCacheNT::Mark(uint32_t key, int kind, MFontDictionaryOwner* owner) {
  if (!ValidKind(kind)) return;
  FillLock(lock_);
  GLockGuard guard(lock_.Get(), kSource, __LINE__);
  KeyEntry* entry = FindKey(key);
  if (entry == nullptr) {
    buckets_[BucketOf(key)].push_front(KeyEntry{key, {}});
    entry = &buckets_[BucketOf(key)].front();
    ++keyCount_;
  }
  OwnerRecord* record = FindOwner(*entry, owner);
  if (record == nullptr) {
    entry->owners.push_back(OwnerRecord{owner, {}});
    record = &entry->owners.back();
  }
  record->kinds[kind] = 1;
}

// True means that the owner has a record under the key, not that the kind was marked. The record
// stays even when all its kinds are 0.
bool GFontMetricsCacheNT::Unmark(uint32_t key, int kind, MFontDictionaryOwner* owner) {
  FillLock(lock_);
  GLockGuard guard(lock_.Get(), kSource, __LINE__);
  KeyEntry* entry = FindKey(key);
  OwnerRecord* record = entry != nullptr ? FindOwner(*entry, owner) : nullptr;
  if (record == nullptr) return false;
  if (ValidKind(kind)) record->kinds[kind] = 0;
  return true;
}

bool GFontMetricsCacheNT::IsMarked(uint32_t key, int kind, MFontDictionaryOwner* owner) {
  if (!ValidKind(kind)) return false;
  FillLock(lock_);
  GLockGuard guard(lock_.Get(), kSource, __LINE__);
  KeyEntry* entry = FindKey(key);
  OwnerRecord* record = entry != nullptr ? FindOwner(*entry, owner) : nullptr;
  return record != nullptr && record->kinds[kind] == 1;
}

bool GFontMetricsCacheNT::RemoveKey(uint32_t key) {
  FillLock(lock_);
  GLockGuard guard(lock_.Get(), kSource, __LINE__);
  auto& bucket = buckets_[BucketOf(key)];
  auto before = bucket.before_begin();
  for (auto it = bucket.begin(); it != bucket.end(); before = it, ++it) {
    if (it->key != key) continue;
    // The records are moved out and the entry erased before the first callback, so no callback
    // meets a half-removed entry. The loop must end with this match, because erasing makes its
    // iterator invalid.
    std::vector<OwnerRecord> owners = std::move(it->owners);
    bucket.erase_after(before);
    --keyCount_;
    // The owners are called back under this lock: a dictionary takes its own lock inside, never the reverse.
    for (OwnerRecord& record : owners) {
      for (int kind = 0; kind < kKindCount; ++kind) {
        if (record.kinds[kind] != 1) continue;
        record.owner->RemoveJobFont(key, kind);
        record.kinds[kind] = 0;
      }
    }
    return true;
  }
  return false;
}

void GFontMetricsCacheNT::RemoveOwner(MFontDictionaryOwner* owner) {
  FillLock(lock_);
  GLockGuard guard(lock_.Get(), kSource, __LINE__);
  for (auto& bucket : buckets_) {
    for (KeyEntry& entry : bucket) {
      std::erase_if(entry.owners, [owner](const OwnerRecord& r) { return r.owner == owner; });
    }
  }
}

void GFontMetricsCacheNT::CollectMissing(MFontDictionaryOwner* a, MFontDictionaryOwner* b,
                                         std::vector<std::pair<uint32_t, int>>& list) {
  FillLock(lock_);
  GLockGuard guard(lock_.Get(), kSource, __LINE__);
  for (auto& bucket : buckets_) {
    for (KeyEntry& entry : bucket) {
      const OwnerRecord* ra = FindOwner(entry, a);
      if (ra == nullptr) continue;
      const OwnerRecord* rb = FindOwner(entry, b);
      for (int kind = 0; kind < kKindCount; ++kind) {
        // If a marked kinds 0 and 2 and b only kind 2, (key, 0) is added; no record for b counts
        // as nothing marked. The caller moves the fonts later, once this lock is free.
        if (ra->kinds[kind] == 1 && (rb == nullptr || rb->kinds[kind] != 1)) list.emplace_back(entry.key, kind);
      }
    }
  }
}

uint32_t GFontMetricsCacheNT::GetKeyCount() {
  FillLock(lock_);
  GLockGuard guard(lock_.Get(), kSource, __LINE__);
  return keyCount_;
}

// Uses Existing, not Instance, so that a realisation ending when no cache was made does not create
// one just to find it empty.
void ForgetFontRealisation(FONTOBJ* font) {
  if (font == nullptr) return;
  if (GFontMetricsCacheNT* cache = GFontMetricsCacheNT::Existing()) cache->RemoveKey(FontRealisationKey(*font));
}

// ---- GCountedPtrDictionaryNT ---------------------------------------------------------------------------------

GCountedPtrDictionaryNT::GCountedPtrDictionaryNT(MFontDictionaryOwner* owner) : owner_(owner) { FillLock(lock_); }

GCountedPtrDictionaryNT::~GCountedPtrDictionaryNT() {
  try {
    ClearTables();
  } catch (...) {
  }
}

GCountedPtrDictionaryNT::Entry* GCountedPtrDictionaryNT::FindEntry(Table table, uint32_t key) {
  for (Entry& entry : tables_[table].buckets[BucketOf(key)]) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

void GCountedPtrDictionaryNT::InsertLocked(Table table, uint32_t key, GCountedPtr object, GCountedPtr& replaced) {
  if (Entry* entry = FindEntry(table, key)) {
    replaced = std::move(entry->object);
    entry->object = std::move(object);
    return;
  }
  tables_[table].buckets[BucketOf(key)].push_front(Entry{key, std::move(object)});
  ++tables_[table].count;
}

// Cuts the font's link to the engine's realisation, since others may still hold references to the
// font after it leaves the table. Objects that are not a GFont are left as they are.
void GCountedPtrDictionaryNT::ForgetNativeFont(const GCountedPtr& object) {
  if (auto* font = dynamic_cast<GFont*>(object.Get())) font->SetNativeFont(nullptr);
}

void GCountedPtrDictionaryNT::Insert(Table table, uint32_t key, GObject* object) {
  GCountedPtr held(object);
  // Locals are destroyed in reverse order: the guard, declared last, unlocks first, and only then
  // does the replaced object go. Declared after the guard, it would be released under the lock.
  GCountedPtr replaced;  // released after the lock
  GLockGuard guard(lock_.Get(), kSource, __LINE__);
  InsertLocked(table, key, std::move(held), replaced);
}

// Leaves the native font alone, so a font taken out to be used or moved keeps its link; Remove
// clears the link itself afterwards.
GCountedPtr GCountedPtrDictionaryNT::TakeStored(Table table, uint32_t key) {
  GLockGuard guard(lock_.Get(), kSource, __LINE__);
  auto& bucket = tables_[table].buckets[BucketOf(key)];
  auto before = bucket.before_begin();
  for (auto it = bucket.begin(); it != bucket.end(); before = it, ++it) {
    if (it->key != key) continue;
    GCountedPtr object = std::move(it->object);
    bucket.erase_after(before);
    --tables_[table].count;
    return object;
  }
  return GCountedPtr();
}

bool GCountedPtrDictionaryNT::Remove(Table table, uint32_t key) {
  GCountedPtr removed = TakeStored(table, key);
  if (!removed) return false;
  ForgetNativeFont(removed);
  return true;
}

GCountedPtr GCountedPtrDictionaryNT::Take(Table table, uint32_t key) { return TakeStored(table, key); }

GCountedPtr GCountedPtrDictionaryNT::Find(Table table, uint32_t key) {
  GLockGuard guard(lock_.Get(), kSource, __LINE__);
  const Entry* entry = FindEntry(table, key);
  return entry != nullptr ? entry->object : GCountedPtr();
}

// The copy is made with the lock released; the counted reference keeps the original alive even if
// its entry is removed meanwhile.
GCountedPtr GCountedPtrDictionaryNT::FindCopy(Table table, uint32_t key) {
  GCountedPtr found = Find(table, key);
  if (!found) return found;
  return GCountedPtr(found->Copy());
}

bool GCountedPtrDictionaryNT::Contains(Table table, uint32_t key) {
  GLockGuard guard(lock_.Get(), kSource, __LINE__);
  return FindEntry(table, key) != nullptr;
}

uint32_t GCountedPtrDictionaryNT::GetCount(Table table) {
  GLockGuard guard(lock_.Get(), kSource, __LINE__);
  return tables_[table].count;
}

// Holds one lock at a time, so two dictionaries moving to each other cannot block each other for
// good. Between the two steps the objects are in neither table. An object already in the other
// under the same key is replaced.
void GCountedPtrDictionaryNT::MoveTableTo(Table table, GCountedPtrDictionaryNT& other) {
  if (&other == this) return;
  std::vector<Entry> moved;
  {
    GLockGuard guard(lock_.Get(), kSource, __LINE__);
    for (auto& bucket : tables_[table].buckets) {
      for (Entry& entry : bucket) moved.push_back(std::move(entry));
      bucket.clear();
    }
    tables_[table].count = 0;
  }
  for (Entry& entry : moved) {
    GCountedPtr replaced;
    {
      GLockGuard guard(other.lock_.Get(), kSource, __LINE__);
      other.InsertLocked(table, entry.key, std::move(entry.object), replaced);
    }
  }
}

// The fonts must go last: MoveFontsTo is virtual, and the version in GFontDictionaryNT ends with
// ClearTables, which empties all three tables and would drop first and third table objects not yet
// moved.
void GCountedPtrDictionaryNT::MoveAllTo(GCountedPtrDictionaryNT& other) {
  MoveTableTo(kThirdTable, other);
  MoveTableTo(kFirstTable, other);
  MoveFontsTo(other);
  Clear();
}

void GCountedPtrDictionaryNT::StoreFont(uint32_t storedKey, GFont* font) {
  if (font == nullptr) return;
  font->SetDownloadNumber(0);
  Insert(kFontTable, storedKey, font);
}

// A realisation with iUniq 5 has key 160, so its kind 2 is stored under 162. The next realisation
// starts at 192, which kinds below 32 cannot reach.
void GCountedPtrDictionaryNT::InsertFont(uint32_t key, GFont* font, int kind) {
  StoreFont(key + static_cast<uint32_t>(kind), font);
}

bool GCountedPtrDictionaryNT::RemoveFont(uint32_t key, int kind) {
  return Remove(kFontTable, key + static_cast<uint32_t>(kind));
}

GCountedPtr GCountedPtrDictionaryNT::TakeFont(uint32_t key, int kind) {
  return TakeStored(kFontTable, key + static_cast<uint32_t>(kind));
}

GCountedPtr GCountedPtrDictionaryNT::FindFont(uint32_t key, int kind) {
  return FindCopy(kFontTable, key + static_cast<uint32_t>(kind));
}

bool GCountedPtrDictionaryNT::ContainsFont(uint32_t key, int kind) {
  return Contains(kFontTable, key + static_cast<uint32_t>(kind));
}

// Not virtual, so the destructor and MoveFontsTo can empty the tables without running an override
// of Clear that also calls the cache.
void GCountedPtrDictionaryNT::ClearTables() {
  std::vector<GCountedPtr> released;  // released after the lock
  {
    GLockGuard guard(lock_.Get(), kSource, __LINE__);
    for (HashTable& table : tables_) {
      for (auto& bucket : table.buckets) {
        for (Entry& entry : bucket) released.push_back(std::move(entry.object));
        bucket.clear();
      }
      table.count = 0;
    }
  }
  for (const GCountedPtr& object : released) ForgetNativeFont(object);
}

void GCountedPtrDictionaryNT::Clear() { ClearTables(); }

void GCountedPtrDictionaryNT::MoveFontsTo(GFontDictionary& other) {
  if (auto* dictionary = dynamic_cast<GCountedPtrDictionaryNT*>(&other)) MoveTableTo(kFontTable, *dictionary);
}

// ---- GFontDictionaryNT -----------------------------------------------------------------------------------

GFontDictionaryNT::GFontDictionaryNT(MFontDictionaryOwner* owner)
    : GCountedPtrDictionaryNT(owner), cache_(GFontMetricsCacheNT::Instance()) {}

GFontDictionaryNT::~GFontDictionaryNT() {
  try {
    // RemoveKey keeps the cache's lock through its callbacks, so this waits for one under way.
    // Afterwards the cache has no record by which to call the owner while the base destructor
    // empties the tables.
    cache_.RemoveOwner(GetOwner());
  } catch (...) {
  }
}

// Stored first, marked second: with the mark first, a look-up could see it before the font is
// there. A bad kind is refused up front, since Mark would ignore it and the stored font could not
// be found.
void GFontDictionaryNT::InsertFont(uint32_t key, GFont* font, int kind) {
  if (font == nullptr || !ValidKind(kind)) return;
  StoreFont(key + static_cast<uint32_t>(kind), font);
  cache_.Mark(key, kind, GetOwner());
}

bool GFontDictionaryNT::RemoveFont(uint32_t key, int kind) {
  const bool removed = GCountedPtrDictionaryNT::RemoveFont(key, kind);
  cache_.Unmark(key, kind, GetOwner());
  return removed;
}

GCountedPtr GFontDictionaryNT::TakeFont(uint32_t key, int kind) {
  GCountedPtr font = GCountedPtrDictionaryNT::TakeFont(key, kind);
  cache_.Unmark(key, kind, GetOwner());
  return font;
}

GCountedPtr GFontDictionaryNT::FindFont(uint32_t key, int kind) {
  if (!cache_.IsMarked(key, kind, GetOwner())) return GCountedPtr();
  return GCountedPtrDictionaryNT::FindFont(key, kind);
}

bool GFontDictionaryNT::ContainsFont(uint32_t key, int kind) {
  return cache_.IsMarked(key, kind, GetOwner()) && GCountedPtrDictionaryNT::ContainsFont(key, kind);
}

void GFontDictionaryNT::Clear() {
  GCountedPtrDictionaryNT::Clear();
  cache_.RemoveOwner(GetOwner());
}

void GFontDictionaryNT::MoveFontsTo(GFontDictionary& other) {
  auto* target = dynamic_cast<GFontDictionaryNT*>(&other);
  // With a dictionary of another class nothing is moved or cleared here, and the fonts stay
  // marked.
  if (target == nullptr || target == this) return;
  std::vector<std::pair<uint32_t, int>> missing;
  cache_.CollectMissing(GetOwner(), target->GetOwner(), missing);
  for (const auto& [key, kind] : missing) {
    // TakeFont clears this owner's mark and InsertFont sets the target's. The local reference
    // keeps the font alive in between; a mark with no stored font gives an empty pointer and is
    // skipped.
    GCountedPtr font = TakeFont(key, kind);
    if (auto* f = dynamic_cast<GFont*>(font.Get())) target->InsertFont(key, f, kind);
  }
  ClearTables();
  cache_.RemoveOwner(GetOwner());
}

// For use while RemoveKey holds the cache's lock: the entry is already out of the cache, so there
// is no mark to clear, and asking the cache would mean taking its lock a second time.
bool GFontDictionaryNT::RemoveUnrecorded(uint32_t key, int kind) { return GCountedPtrDictionaryNT::RemoveFont(key, kind); }
