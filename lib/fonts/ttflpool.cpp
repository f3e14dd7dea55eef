/*
 * Keeps TrueType readers alive and shared by counting their uses: the table's entry is one use and
 * each handle is another. Methods take the pool lock first and a reader's lock second, and those
 * ending in Locked expect the pool lock to be held already. The keyed table calls back into
 * PoolPolicy for purging, inserting, replacing and comparing, and into SaveFilter while saving.
 * The callback has no parameter for an owner, so the owner of a restore or release travels in a
 * process-wide variable that is set just around the table call.
 */
#include "fonts/ttflpool.h"

#include <algorithm>
#include <atomic>

#include "core/objstream.h"
#include "core/vstream.h"
#include "fonts/ttfentry.h"
#include "runtime/drvrsrvr.h"
#include "runtime/osfactry.h"

namespace {

constexpr const char* kSource = "ttflpool";

// The current process-wide pool. A newly constructed pool takes this place and deletes the one
// before it.
std::atomic<GTTFontPool*> gPool{nullptr};
// Written under the pool lock only.
std::atomic<int32_t> gAddingOwner{0};
// 0 means that no owner is being released; a purge then takes no user off any reader.
std::atomic<int32_t> gReleasingOwner{0};

GTTFontReader* AsReader(GObject* object) { return dynamic_cast<GTTFontReader*>(object); }

// Holds a reader's lock for a scope.
class ReaderLock {
 public:
  explicit ReaderLock(GTTFontReader* reader) : reader_(reader) { reader_->AcquireReaderLock(); }
  // A destructor is noexcept by default, so an exception from the unlock would end the process;
  // noexcept(false) lets it reach the caller.
  ~ReaderLock() noexcept(false) { reader_->ReleaseReaderLock(); }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  GTTFontReader* reader_;
};

// The table's policy; it runs inside the pool lock and takes the reader locks it touches.
uint32_t PoolPolicy(GObject* value, GObject* other, int operation) {
  switch (operation) {
    // A reader may go when no user is left and its count is 1, the table's own use. With a count
    // of 2 a handle still points to it, so it stays even without users.
    case GKeyedPool::kPurgeTest: {
      GTTFontReader* reader = AsReader(other);
      if (reader == nullptr) return 0;
      ReaderLock lock(reader);
      if (const int32_t owner = gReleasingOwner.load(); owner != 0) reader->RemoveUser(owner);
      if (reader->CountUsers() == 0 && reader->GetUseCount() == 1) {
        reader->SetUseCount(0);
        return 1;
      }
      return 0;
    }
    case GKeyedPool::kInserted: {
      GTTFontReader* reader = AsReader(value);
      if (reader == nullptr) return 0;
      ReaderLock lock(reader);
      // The 1 is the table's own use and replaces whatever count the reader had.
      reader->SetUseCount(1);
      if (const int32_t owner = gAddingOwner.load(); owner != 0) reader->AddUser(owner);
      return 0;
    }
    // Answers 1 when the restored reader should take the existing one's place, 0 when the existing
    // one stays. An existing reader of the same or a newer generation stays and just gains the
    // owner as a user.
    case GKeyedPool::kReplace: {
      GTTFontReader* restored = AsReader(value);
      GTTFontReader* existing = AsReader(other);
      if (restored == nullptr || existing == nullptr) return 0;
      // The restored reader is nobody else's yet: the order of these two locks cannot matter.
      ReaderLock existingLock(existing);
      ReaderLock restoredLock(restored);
      const int32_t owner = gAddingOwner.load();
      if (existing->GetGeneration() < restored->GetGeneration()) {
        // With at most the table's use, no handle points to the existing reader and it can be
        // swapped out. With a count of 3, say, two handles hold its address, so the newer content
        // is copied into the same object instead.
        if (existing->GetUseCount() <= 1) {
          existing->SetUseCount(static_cast<int16_t>(existing->GetUseCount() - 1));
          restored->SetUseCount(1);
          if (owner != 0) restored->AddUser(owner);
          return 1;
        }
        existing->CopyFrom(*restored);
        existing->SetGeneration(restored->GetGeneration());
      }
      if (owner != 0) existing->AddUser(owner);
      return 0;
    }
    case GKeyedPool::kEqual: {
      GTTFontReader* a = AsReader(value);
      GTTFontReader* b = AsReader(other);
      if (a == nullptr || b == nullptr) return 0;
      // Needed before the locks, since one reader cannot be locked twice; two different readers
      // are locked in the order that GTTFontFile::Equals uses.
      if (a == b) return 1;
      const bool aFirst = ReaderLockOrder(a, b);
      ReaderLock first(aFirst ? a : b);
      ReaderLock second(aFirst ? b : a);
      return a->GetGeneration() == b->GetGeneration() && a->Equals(b) ? 1 : 0;
    }
    default:
      return 1;
  }
}

// The save filter: the readers that the owner (user data) registered.
uint32_t SaveFilter(GObject* value, int phase, void* user) {
  GTTFontReader* reader = AsReader(value);
  // Undoes the cast made in SaveToFile and SaveToStream, where the owner number itself, not an
  // address, is passed as the user pointer.
  const auto owner = static_cast<int32_t>(reinterpret_cast<intptr_t>(user));
  if (reader == nullptr) return 0;
  switch (phase) {
    case 0: {
      ReaderLock lock(reader);
      return reader->HasSaveOwner(owner) ? 1 : 0;
    }
    case 1:
      // The owner is tested again because phase 0 gave up the lock after its test. An answer of 1
      // leaves the reader locked until phase 2.
      reader->AcquireReaderLock();
      if (reader->HasSaveOwner(owner)) return 1;  // the lock is kept while the reader is written
      reader->ReleaseReaderLock();
      return 0;
    case 2:
      // Relies on the lock taken in phase 1. Dropping the save owner means that a later save for
      // this owner skips the reader until it is registered again.
      reader->RemoveSaveOwner(owner);
      reader->ReleaseReaderLock();
      return 0;
    default:
      return 0;
  }
}

// Clears the process-wide pool when the driver server's last device context has gone.
void ClearProcessPool() {
  if (GTTFontPool* pool = gPool.load()) pool->Clear();
}

}  // namespace

// ---- the pool -------------------------------------------------------------------------------------------

GTTFontPool::GTTFontPool() : table_(std::make_unique<GKeyedPool>(&PoolPolicy, GTTFontReader::kClassId)) {
  if (GOSFactory* os = GetOSFactory()) os->CreateLock(lock_);
  // The new pool is published before the old one is deleted, so the old destructor sees that it is
  // no longer current and leaves the device hook alone.
  GTTFontPool* previous = gPool.exchange(this);
  delete previous;
  GDriverServer::SetLastDeviceHook(&ClearProcessPool);
}

GTTFontPool::~GTTFontPool() {
  GTTFontPool* self = this;
  // Only the pool that is still current clears the pointer and the hook. On a mismatch
  // compare_exchange_strong overwrites its first argument, hence the local copy of this.
  if (gPool.compare_exchange_strong(self, nullptr)) GDriverServer::SetLastDeviceHook(nullptr);
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  ClearLocked();
}

GTTFontPool* GTTFontPool::GetTTFontPool() { return gPool.load(); }

void GTTFontPool::DeleteTTFontPool() { delete gPool.load(); }

int32_t GTTFontPool::GetAddingOwner() { return gAddingOwner.load(); }
int32_t GTTFontPool::GetReleasingOwner() { return gReleasingOwner.load(); }

// Removes at most one key, found by the reader's address, and does nothing when there is none.
void GTTFontPool::DropNativeKey(GTTFontReader* reader) {
  auto it = std::find_if(nativeKeys_.begin(), nativeKeys_.end(),
                         [reader](const std::unique_ptr<GTTNativeKey>& key) { return key->GetReader() == reader; });
  if (it != nativeKeys_.end()) nativeKeys_.erase(it);
}

std::unique_ptr<GTTFontFile> GTTFontPool::MakeEntry(GTTFontReader* reader) {
  return std::make_unique<GTTFontFile>(this, reader);
}

bool GTTFontPool::AddEntryLocked(GTTFontReader* reader) {
  // An id already in the table gains no further use, so repeated registering counts once: a reader
  // with one handle goes from 1 to 2 on the first call and stays at 2.
  if (table_->Contains(static_cast<uint32_t>(reader->GetKey()))) return true;
  ReaderLock lock(reader);
  table_->Add(static_cast<uint32_t>(reader->GetKey()), reader);
  reader->SetUseCount(static_cast<int16_t>(reader->GetUseCount() + 1));
  return true;
}

bool GTTFontPool::AddEntry(GTTFontReader* reader) {
  if (reader == nullptr) return false;
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  return AddEntryLocked(reader);
}

// Adds a use for the caller, who must give it back through Release. Looking up and counting under
// the pool lock keeps a concurrent Release from deleting the reader in between.
GTTFontReader* GTTFontPool::Find(uint32_t id, uint32_t minimumGeneration) {
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  GTTFontReader* reader = AsReader(table_->Find(id));
  if (reader == nullptr) return nullptr;
  ReaderLock lock(reader);
  if (reader->GetGeneration() < minimumGeneration) return nullptr;
  reader->SetUseCount(static_cast<int16_t>(reader->GetUseCount() + 1));
  return reader;
}

// Expects both the pool lock and the reader's lock to be held, and gives the reader's lock back on
// every path. Answers true only when the reader was deleted, after which the caller must not touch
// it.
bool GTTFontPool::ReleaseLocked(GTTFontReader* reader) {
  const int16_t uses = reader->GetUseCount();
  if (uses == 2) {
    // The table's use remains: the reader stays for replay, but the next request for its native font
    // makes a new reader.
    if (table_->Find(static_cast<uint32_t>(reader->GetKey())) == reader) DropNativeKey(reader);
    reader->SetUseCount(1);
  } else if (uses == 1) {
    // The key refers to the reader and so goes first; the reader's lock is freed before the object
    // that holds it is deleted.
    DropNativeKey(reader);
    reader->SetUseCount(0);
    reader->ReleaseReaderLock();
    delete reader;
    return true;
  } else {
    reader->SetUseCount(static_cast<int16_t>(uses - 1));
  }
  reader->ReleaseReaderLock();
  return false;
}

bool GTTFontPool::Release(GTTFontReader* reader) {
  if (reader == nullptr) return false;
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  // Not a ReaderLock, because ReleaseLocked unlocks the reader itself and may delete it.
  reader->AcquireReaderLock();
  return ReleaseLocked(reader);
}

bool GTTFontPool::Register(GTTFontReader* reader, int32_t owner) {
  if (reader == nullptr) return false;
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  {
    // The inner scope ends the reader's lock before AddEntryLocked, which takes it again.
    ReaderLock lock(reader);
    reader->AddSaveOwner(owner);
  }
  return AddEntryLocked(reader);
}

void GTTFontPool::ReleaseOwner(int32_t owner) {
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  // PoolPolicy reads this during the purge and removes the owner from the users of each reader it
  // tests. It must return to 0, or a later plain Purge would go on removing this owner. Readers
  // with other users or with handles stay.
  gReleasingOwner.store(owner);
  table_->Purge();
  gReleasingOwner.store(0);
}

bool GTTFontPool::SaveToFile(GValueFile& file, int32_t owner) {
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  return table_->SaveToFile(file, &SaveFilter, reinterpret_cast<void*>(static_cast<intptr_t>(owner)));
}

bool GTTFontPool::SaveToStream(GValueOutStream& s, int32_t owner) {
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  return table_->SaveToStream(s, &SaveFilter, reinterpret_cast<void*>(static_cast<intptr_t>(owner)));
}

bool GTTFontPool::RestoreFromFile(GValueFile& file) {
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  // No adding owner is set here, so restored readers gain no user, unlike in the overload that
  // takes a file name and an owner.
  return table_->RestoreFromFile(file);
}

bool GTTFontPool::RestoreFromStream(GValueInStream& s) {
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  return table_->RestoreFromStream(s);
}

void GTTFontPool::ClearLocked() {
  nativeKeys_.clear();
  std::vector<GTTFontReader*> readers;
  // The addresses are collected first, because the table that lists them is replaced before their
  // uses are given back.
  table_->ForEach([&readers](uint32_t, GObject* value) {
    if (GTTFontReader* reader = AsReader(value)) readers.push_back(reader);
  });
  table_ = std::make_unique<GKeyedPool>(&PoolPolicy, GTTFontReader::kClassId);
  for (GTTFontReader* reader : readers) {
    reader->AcquireReaderLock();
    // Gives back the table's use only. A reader at 1 drops to 0 and is deleted; one at 3 drops to
    // 2 and lives on until its two handles release it.
    const auto uses = static_cast<int16_t>(reader->GetUseCount() - 1);
    reader->SetUseCount(uses);
    reader->ReleaseReaderLock();
    if (uses <= 0) delete reader;
  }
  nextId_ = 0;
}

void GTTFontPool::Clear() {
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  ClearLocked();
}

// Gives back no use itself: the table's use passes to the caller together with the pointer.
GTTFontReader* GTTFontPool::Remove(uint32_t id) {
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  return AsReader(table_->Remove(id));
}

// Answers whether the id was found, not whether the reader was deleted. As the entry is already
// gone, a reader going from 2 uses to 1 keeps its native key, because ReleaseLocked no longer
// finds it in the table.
bool GTTFontPool::RemoveAndReleaseLocked(uint32_t id) {
  GTTFontReader* reader = AsReader(table_->Remove(id));
  if (reader == nullptr) return false;
  reader->AcquireReaderLock();
  ReleaseLocked(reader);
  return true;
}

bool GTTFontPool::RemoveAndRelease(uint32_t id) {
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  return RemoveAndReleaseLocked(id);
}

void GTTFontPool::ReleaseAll() {
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  // Walks a list of keys, since each step removes an entry from the table. Unlike Clear, this
  // leaves nextId_ as it is.
  for (uint32_t id : table_->GetKeys()) RemoveAndReleaseLocked(id);
}

void GTTFontPool::Purge() {
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  // With no releasing owner set, only readers that have no users and no use beyond the table's can
  // go.
  table_->Purge();
}

bool GTTFontPool::SaveToFile(const std::u16string& fileName, int32_t owner) {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr) return false;
  std::unique_ptr<GObjectOutStream> stream = os->CreateFileOutputStream(fileName, kBinaryKind);
  if (stream == nullptr || !stream->GetStream().IsGood()) return false;
  bool ok = SaveToStream(stream->GetStream(), owner);
  // Flushed before the last test, so that an error in writing buffered bytes also makes the answer
  // false.
  stream->GetStream().Flush();
  return ok && stream->GetStream().IsGood();
}

bool GTTFontPool::RestoreFromFile(const std::u16string& fileName, int32_t owner) {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr) return false;
  std::unique_ptr<GObjectInStream> stream = os->CreateFileInputStream(fileName, kBinaryKind);
  if (stream == nullptr || !stream->GetStream().IsGood()) return false;
  // One hold of the pool lock covers setting the owner, restoring and resetting it, so another
  // thread's restore through this pool cannot pick up the owner.
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  gAddingOwner.store(owner);
  const bool ok = table_->RestoreFromStream(stream->GetStream());
  gAddingOwner.store(0);
  return ok;
}

uint32_t GTTFontPool::Count() {
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  return table_->Count();
}

bool GTTFontPool::Contains(uint32_t id) {
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  return table_->Contains(id);
}

// Can differ from Count: a reader whose last handle has gone may stay in the table after its
// native key was dropped.
size_t GTTFontPool::CountNativeKeys() {
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  return nativeKeys_.size();
}
