/*
 * Keeps a job's fonts in a table by font id and moves them to and from companion files or streams.
 * A save writes the TrueType pool's readers first and the font table second, and a load has to
 * read them in the same order. TablePolicy carries the ownership rules that the table asks for
 * while it purges, inserts and replaces, with use counts deciding what may go. A complete save,
 * and a load before it reads, drop what nothing else uses. The id counter and its lock are shared
 * by the whole process.
 */
#include "fonts/ftdtabse.h"

#include <atomic>

#include "core/cfile.h"
#include "core/lock.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "fonts/fontimp.h"
#include "fonts/ttflpool.h"
#include "fonts/ttftfile.h"
#include "runtime/osfactry.h"

namespace {

constexpr const char* kSource = "ftdtabse";

std::atomic<uint32_t> gNextFontId{0};
GLockSlot gLock(winplat::LockId::kFontDatabase);

// Null for a null pointer as well as for an object of another class, so one null test at the
// caller covers both.
GFontImp* AsImp(GObject* value) { return dynamic_cast<GFontImp*>(value); }

// The policy of the table (GKeyedPool operations).
uint32_t TablePolicy(GObject* value, GObject* other, int operation) {
  switch (operation) {
    case GKeyedPool::kPurgeTest: {
      // Only the table holds the implementation: it may go.
      GFontImp* imp = AsImp(other);
      // A font that one handle also holds counts 2 and stays; at exactly 1 the remaining use is
      // the table's own, given up here.
      if (imp == nullptr || imp->GetUseCount() != 1) return 0;
      imp->DropUse();
      return 1;
    }
    case GKeyedPool::kInserted:
      if (GFontImp* imp = AsImp(value)) imp->AddUse();
      return 1;
    case GKeyedPool::kReplace: {
      GFontImp* restored = AsImp(value);
      GFontImp* existing = AsImp(other);
      if (restored == nullptr || existing == nullptr) return 0;
      // An equal generation keeps the object in memory, so loading the same state twice changes
      // nothing.
      if (existing->GetGeneration() >= restored->GetGeneration()) return 0;
      // Handles point at the existing object, so it must stay in the table. With generation 3 in
      // memory, two uses and generation 5 restored, the existing object merges, becomes generation
      // 5, and the answer 0 keeps it.
      if (existing->GetUseCount() > 1) {
        // In use elsewhere: the implementation in memory takes over what the restored one knows.
        existing->MergeFrom(*restored);
        existing->SetGeneration(restored->GetGeneration());
        return 0;
      }
      // The table's single use moves from the old object to the restored one, which takes its
      // place.
      existing->DropUse();
      restored->AddUse();
      return 1;
    }
    case 2:
      return 1;
    case GKeyedPool::kEqual:
      return value != nullptr && value->Equals(other) ? 1 : 0;
    default:
      return 0;
  }
}

// Writes the implementations marked for saving; each loses its mark once written.
uint32_t SaveFilter(GObject* value, int phase, void*) {
  GFontImp* imp = AsImp(value);
  if (imp == nullptr) return 0;
  // Phase 2 follows the writing of an entry; clearing the mark keeps the next save from writing an
  // unchanged font again.
  if (phase == 2) {
    imp->ClearSaveMark();
    return 0;
  }
  return imp->IsMarkedForSave() ? 1 : 0;
}

std::unique_ptr<MJobFontDatabase> MakeJobFontDatabase(GJobController& owner) {
  return std::make_unique<GFontDatabase>(&owner);
}

// The job controller makes its databases through the fonts library.
const bool gMakerInstalled = (SetFontDatabaseMaker(&MakeJobFontDatabase), true);

}  // namespace

// The font id of every new implementation.
uint32_t NextFontId() { return GFontDatabase::NextFontId(); }

GFontDatabase::GFontDatabase(GJobController* owner)
    : table_(std::make_unique<GKeyedPool>(&TablePolicy, GFontImp::kClassId)),
      owner_(owner),
      ownerId_(owner != nullptr ? owner->GetServerCookie() : 0) {
  (void)gMakerInstalled;
}

GFontDatabase::~GFontDatabase() { Release(); }

bool GFontDatabase::Add(GFontImp* implementation) {
  if (implementation == nullptr) return false;
  // Only a new entry gains a use. Counting a repeated Add would leave a use that Release, dropping
  // one per entry, never gives back.
  if (table_->Add(implementation->GetFontId(), implementation)) implementation->AddUse();
  return true;
}

GFontImp* GFontDatabase::Find(uint32_t fontId, int32_t minimumGeneration) {
  GFontImp* imp = AsImp(table_->Find(fontId));
  if (imp == nullptr || imp->GetGeneration() < minimumGeneration) return nullptr;
  // The added use also protects the font from a purge until the caller drops it.
  imp->AddUse();
  return imp;
}

void GFontDatabase::ReleaseForSaving() {
  table_->Purge();
  if (GTTFontPool* pool = GetTTFontPool()) pool->ReleaseOwner(static_cast<int32_t>(ownerId_));
}

GFontImp* GFontDatabase::Remove(uint32_t fontId) { return AsImp(table_->Remove(fontId)); }

bool GFontDatabase::RemoveAndRelease(uint32_t fontId) {
  GObject* value = table_->Remove(fontId);
  if (value == nullptr) return false;
  GFontImp* imp = AsImp(value);
  if (imp != nullptr && imp->DropUse() <= 0) delete imp;
  return true;
}

bool GFontDatabase::SaveParts(GValueOutStream& s) {
  bool ok = false;
  if (GTTFontPool* pool = GetTTFontPool()) {
    ok = pool->SaveToStream(s, static_cast<int32_t>(ownerId_));
  } else {
    // Without a pool the pool part is empty.
    s.PutULong(0);
    ok = s.IsGood();
  }
  // The font part is not attempted once the pool part has failed.
  return ok && table_->SaveToStream(s, &SaveFilter, nullptr);
}

bool GFontDatabase::LoadParts(GValueInStream& s) {
  ReleaseForSaving();
  bool ok = false;
  if (GTTFontPool* pool = GetTTFontPool()) {
    ok = pool->RestoreFromStream(s);
  } else {
    // Without a pool the readers are read past and dropped.
    GKeyedPool readers(nullptr, GTTFontReader::kClassId);
    // The font part starts right after the readers, so they must be consumed even though nobody
    // keeps them.
    ok = readers.RestoreFromStream(s);
    readers.ForEach([](uint32_t, GObject* reader) { delete reader; });
  }
  return ok && table_->RestoreFromStream(s);
}

bool GFontDatabase::SaveToFile(const std::u16string& name) {
  GValueFile file(name.c_str(), GCFile::Mode::kCreateNew);
  if (!file.IsOpen()) return false;
  // Remembered before writing, so that Release also deletes a file left incomplete.
  savedFiles_.push_back(name);
  const bool ok = SaveParts(file.Out()) && file.Flush() && file.IsGood();
  // Fonts leave memory only after the flush succeeded; until then the table may hold the only
  // copy.
  if (ok) ReleaseForSaving();
  return ok;
}

bool GFontDatabase::SaveStream(GObjectOutStream& s) {
  GValueOutStream& out = s.GetStream();
  if (!out.IsGood()) return false;
  bool ok = SaveParts(out);
  out.Flush();
  ok = ok && out.IsGood();
  if (ok) ReleaseForSaving();
  return ok;
}

bool GFontDatabase::LoadFromFile(const std::u16string& name) {
  if (!lastLoaded_.empty() && name == lastLoaded_) return true;
  GValueFile file(name.c_str(), GCFile::Mode::kRead);
  if (!file.IsOpen()) return false;
  const bool ok = LoadParts(file.In()) && file.IsGood();
  if (ok) {
    lastLoaded_ = name;
  } else {
    // A failed load may have merged some entries, so the name loaded earlier is forgotten too and
    // either file is read afresh.
    lastLoaded_.clear();
  }
  return ok;
}

bool GFontDatabase::LoadStream(GObjectInStream& s) {
  lastLoaded_.clear();
  GValueInStream& in = s.GetStream();
  return in.IsGood() && LoadParts(in);
}

void GFontDatabase::Release() {
  for (uint32_t id : table_->GetKeys()) {
    GFontImp* imp = AsImp(table_->Remove(id));
    // A font that a handle still uses goes from 2 to 1 and outlives the table; its last holder
    // deletes it.
    if (imp != nullptr && imp->DropUse() <= 0) delete imp;
  }
  if (ownerId_ != 0) {
    if (GTTFontPool* pool = GetTTFontPool()) pool->ReleaseOwner(static_cast<int32_t>(ownerId_));
  }
  for (const std::u16string& name : savedFiles_) GCFile::Remove(name.c_str());
  savedFiles_.clear();
  lastLoaded_.clear();
}

uint32_t GFontDatabase::NextFontId() {
  GLockGuard guard(gLock.Get(), kSource, __LINE__);
  // Answers the value before the increment: the first id is 0, the next 1.
  return gNextFontId.fetch_add(1);
}

void GFontDatabase::CreateFontDatabaseLock() {
  // Without an OS factory the slot stays empty, and a later call can still create the lock.
  if (!gLock.IsEmpty()) return;
  if (GOSFactory* os = GetOSFactory()) os->CreateLock(gLock);
}

void GFontDatabase::DeleteFontDatabaseLock() { gLock.Clear(); }
