#pragma once
// GTTFontPool: the process-wide pool of TrueType readers, shared by every job of the process.
//
// The platform's pool finds or makes the reader for a native font and hands out GTTFontFile handles
// on it (GetFontFile, under the pool lock). A reader joins the pool's table, keyed by its id, when a
// recorded page registers it; the table keeps it for replay after its last handle has gone. The table
// is written per owner into font-database files and read back, restored readers merging with those in
// memory by their generation.
//
// Use counts: each handle and the table hold one use of a reader; a reader is deleted when its count
// reaches 0. Lock order, everywhere: the pool lock before any reader lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fonts/keypool.h"
#include "fonts/ttftfile.h"
#include "graphics/intkey.h"
#include "runtime/lock.h"

class GTTFontFile;
class GValueFile;
class GValueInStream;
class GValueOutStream;

// A native-key item: stands for one reader made by the platform pool; its value is the reader's id.
class GTTNativeKey : public GIntKey {
 public:
  explicit GTTNativeKey(GTTFontReader* reader) : GIntKey(reader->GetKey()), reader_(reader) {}
  GTTFontReader* GetReader() const { return reader_; }

 private:
  GTTFontReader* reader_;
};

class GTTFontPool {
 public:
  // Makes the pool lock and an empty table, and becomes the process-wide pool (a pool registered
  // before is deleted).
  GTTFontPool();
  GTTFontPool(const GTTFontPool&) = delete;
  GTTFontPool& operator=(const GTTFontPool&) = delete;

  // ---- the virtual interface ------------------------------------------------------------------------
  // A new handle on the reader that serves the native font; the platform takes the pool lock.
  virtual std::unique_ptr<GTTFontFile> GetFontFile(GNativeFont font) = 0;
  // Deletes the native keys and gives up the table's use of every reader; stops being the
  // process-wide pool. Handles must be gone by then.
  virtual ~GTTFontPool();
  // Removes and deletes the first native key of the reader. Called with the pool lock held.
  virtual void DropNativeKey(GTTFontReader* reader);

  // ---- the process-wide values ------------------------------------------------------------------------
  static GTTFontPool* GetTTFontPool();
  static void DeleteTTFontPool();
  // 0 except while a restore or a release of an owner runs.
  static int32_t GetAddingOwner();
  static int32_t GetReleasingOwner();

  // ---- for the platform's GetFontFile, which holds the pool lock ----------------------------------
  // The next reader id; the counter then grows by one.
  uint32_t NextId() { return nextId_++; }
  // A new handle on the reader for this pool.
  std::unique_ptr<GTTFontFile> MakeEntry(GTTFontReader* reader);

  // ---- operations that take the pool lock ------------------------------------------------------------
  // Enters the reader under its id when the id is not in the table yet; the table then holds one use.
  bool AddEntry(GTTFontReader* reader);
  // The reader under the id when its generation is at least the minimum; it then has one more use,
  // which belongs to the caller. None otherwise.
  GTTFontReader* Find(uint32_t id, uint32_t minimumGeneration);
  // Gives up one use of the reader (taking the pool lock, then the reader's); true when the reader was
  // deleted. A reader that the table still holds survives its last handle but loses its native key.
  bool Release(GTTFontReader* reader);
  // Makes the owner one of the reader's save owners and enters the reader in the table.
  bool Register(GTTFontReader* reader, int32_t owner);
  // Purges the readers that nobody uses any more once this owner lets go of them.
  void ReleaseOwner(int32_t owner);
  // The readers that the owner registered (each then forgets the owner); false when the output failed.
  bool SaveToFile(GValueFile& file, int32_t owner);
  bool SaveToStream(GValueOutStream& s, int32_t owner);
  // Brings readers back, merging them with the readers in memory; false when the input failed.
  bool RestoreFromFile(GValueFile& file);
  bool RestoreFromStream(GValueInStream& s);
  // Deletes the native keys, gives up the table's use of every reader, empties the table and restarts
  // the ids at 0.
  void Clear();

  // Takes the reader under the id out of the table; the table's use of it now belongs to the caller
  // (who gives it up with Release). None when the id is not in the table.
  GTTFontReader* Remove(uint32_t id);
  // Takes the reader under the id out of the table and gives up the table's use, as a handle's release
  // does: a reader that nothing else holds is deleted with its native key. False when the id is absent.
  bool RemoveAndRelease(uint32_t id);
  // RemoveAndRelease for every reader in the table. Native keys and ids stay for the readers that
  // handles still hold.
  void ReleaseAll();
  // Purges the readers that no owner uses and that only the table holds, releasing no owner.
  void Purge();
  // The readers that the owner registered (each then forgets the owner) into a new file of binary
  // object encoding made through the OS services; false when the file cannot be made or written.
  bool SaveToFile(const std::u16string& fileName, int32_t owner);
  // Readers back from such a file, merged with the readers in memory; the owner (when not 0) becomes a
  // user of every reader restored or met. False when the file cannot be opened or is damaged; readers
  // restored before the damage stay.
  bool RestoreFromFile(const std::u16string& fileName, int32_t owner);

  // For inspection.
  uint32_t Count();
  bool Contains(uint32_t id);
  size_t CountNativeKeys();

 protected:
  GLock* PoolLock() const { return lock_.Get(); }
  // Takes the item (called with the pool lock held).
  void AddNativeKey(std::unique_ptr<GTTNativeKey> key) { nativeKeys_.push_back(std::move(key)); }
  const std::vector<std::unique_ptr<GTTNativeKey>>& NativeKeys() const { return nativeKeys_; }

 private:
  friend class GTTFontFile;
  // With the pool lock held.
  bool AddEntryLocked(GTTFontReader* reader);
  // With the pool lock and the reader's lock held; the reader's lock is released in every case.
  bool ReleaseLocked(GTTFontReader* reader);
  bool RemoveAndReleaseLocked(uint32_t id);
  void ClearLocked();

  std::vector<std::unique_ptr<GTTNativeKey>> nativeKeys_;
  GLockSlot lock_{winplat::LockId::kTrueTypePool};
  std::unique_ptr<GKeyedPool> table_;
  uint32_t nextId_ = 0;
};

// Whether a's lock is taken before b's when both are needed: by reader id, then by address.
inline bool ReaderLockOrder(const GTTFontReader* a, const GTTFontReader* b) {
  if (a->GetKey() != b->GetKey()) return a->GetKey() < b->GetKey();
  return std::less<const GTTFontReader*>()(a, b);
}

// The process-wide pool, or none.
inline GTTFontPool* GetTTFontPool() { return GTTFontPool::GetTTFontPool(); }
inline void DeleteTTFontPool() { GTTFontPool::DeleteTTFontPool(); }
