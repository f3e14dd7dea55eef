#pragma once
// GFontDatabase: the font table of one print job, owned by the job's controller.
//
// Every font implementation that the job's stored commands refer to is in the table under its font id;
// a stored font handle is a reference into it (owner id, font id, generation). When pages are held back
// in spool files the database is written into a companion file beside each page file, and loaded again
// when the pages are replayed, so that the references of the replayed commands resolve.
//
// The companion file has no header: first the pool part, the TrueType readers that this database's
// owner registered with the process-wide pool (the readers' table of the pool, filtered for the owner),
// then the font part, the implementations marked for saving since the previous save; both parts in the
// stored form of GKeyedPool (a 32-bit count, then per entry a 32-bit id and the entry as a nullable
// persisted object), little-endian. A loaded file is outside input: its counts and objects are bounded
// by the file, and a damaged file is a failed load that keeps what was merged before the damage.
//
// Use counts: each table entry holds one use of its implementation, as each font handle does; an
// implementation is deleted when its last use goes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fonts/keypool.h"
#include "printer/jobctl.h"

class GFontImp;
class GObjectInStream;
class GObjectOutStream;
class GValueInStream;
class GValueOutStream;

class GFontDatabase final : public MJobFontDatabase {
 public:
  // An empty table. The owner id is the owner's server cookie (0 without an owner).
  explicit GFontDatabase(GJobController* owner);
  GFontDatabase(const GFontDatabase&) = delete;
  GFontDatabase& operator=(const GFontDatabase&) = delete;
  // Release, then the table goes.
  ~GFontDatabase() override;

  GFontDatabase* GetDatabase() override { return this; }

  // Enters the implementation under its font id when the table has no entry there; it then gains one
  // use. Answers true (also when the id was present).
  bool Add(GFontImp* implementation);
  // The implementation under the id when its generation is at least the minimum; it then gains one use,
  // which belongs to the caller. None otherwise.
  GFontImp* Find(uint32_t fontId, int32_t minimumGeneration);
  // Takes the implementation under the id out of the table; the table's use of it now belongs to the
  // caller. None when the id is absent.
  GFontImp* Remove(uint32_t fontId);
  // Takes the implementation under the id out of the table and gives up the table's use, deleting an
  // implementation that nothing else holds. False when the id is absent.
  bool RemoveAndRelease(uint32_t fontId);
  bool Contains(uint32_t fontId) const { return table_->Contains(fontId); }
  uint32_t Count() const { return table_->Count(); }

  // Creates the file (exclusively: an existing name or a link fails) and writes the pool part and the
  // font part into it; the written implementations lose their save mark. After a complete write the
  // implementations and readers that nothing else uses are dropped. A file that could be created is
  // remembered for deletion by Release, also when the write failed. False on any failure.
  bool SaveToFile(const std::u16string& name) override;
  // Reads a companion file: readers merge into the pool, implementations into the table (a restored
  // one replaces or refreshes the one in memory only when its generation is higher). The file loaded
  // last is not read again. False when the file cannot be opened or is damaged; what was merged before
  // the damage stays.
  bool LoadFromFile(const std::u16string& name) override;
  // The save and the load of the file over object streams, in the file's layout: the stream holds
  // the two parts from its current place. A stream is no file of the database's: a save is not
  // remembered for deletion, and a load forgets the file loaded last, so that it is read again.
  bool SaveStream(GObjectOutStream& s);
  bool LoadStream(GObjectInStream& s);
  // Drops every entry (deleting the implementations that only the table held), releases the owner's
  // readers in the pool (not for owner id 0), and deletes the files this database wrote.
  void Release() override;

  uint32_t GetOwnerId() const { return ownerId_; }
  GJobController* GetOwner() const { return owner_; }
  const std::u16string& GetLastLoadedFile() const { return lastLoaded_; }
  const std::vector<std::u16string>& GetSavedFiles() const { return savedFiles_; }

  // The next process-wide font id; the counter then grows by one. Under the font-database lock when it
  // exists; the counter is atomic, so ids stay unique without it.
  static uint32_t NextFontId();
  // Makes the font-database lock through the OS services (once; a second call does nothing) and
  // deletes it.
  static void CreateFontDatabaseLock();
  static void DeleteFontDatabaseLock();

 private:
  // Purges the implementations that only the table holds and has the pool drop the owner's readers
  // that nobody else uses.
  void ReleaseForSaving();
  // The pool part and the font part, and back; the load releases for saving first.
  bool SaveParts(GValueOutStream& s);
  bool LoadParts(GValueInStream& s);

  std::unique_ptr<GKeyedPool> table_;
  GJobController* owner_;
  uint32_t ownerId_;
  std::u16string lastLoaded_;
  std::vector<std::u16string> savedFiles_;
};

inline void CreateFontDatabaseLock() { GFontDatabase::CreateFontDatabaseLock(); }
inline void DeleteFontDatabaseLock() { GFontDatabase::DeleteFontDatabaseLock(); }
