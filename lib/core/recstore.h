#pragma once
// The on-disk record store: composites whose objects live in a record file.
//
// MPersistentCompositeOnDisk is a handle to a record file by name; handles of one name share one open
// file (MPersistentCompositeOnDiskImp) through a process-wide list. The open file holds the block file
// with its free list, the B-tree index and the root of the index records. Objects stored in it are
// written in the file form and read back on demand (the in-memory child operations are the root object's); its index is written into the file under the key
// "IndexOfRecords" when the file is closed and read back (and that key removed) when it is opened.
//
// Record files are created exclusively, mode 0600, in a folder that only the current user can write.
// I/O and format errors never end the process: they fail the operation and the file answers HasFailed.
// One process-wide lock guards the open-file list, attach and detach, and every operation of an open file.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/blockfile.h"
#include "core/btree.h"
#include "core/compos.h"
#include "core/records.h"
#include "winplat/lockrank.h"

// The record-store lock (re-entrant: a find through a proxy runs in another record file).
winplat::RankedRecursiveMutex& RecordStoreLock();

// One open record file. Open files live in counted pointers (the handles' list and iterators hold them).
class MPersistentCompositeOnDiskImp : public GObject {
  DRV_PERSISTENT_CLASS(MPersistentCompositeOnDiskImp, GObject, classid::kPersistentCompositeOnDiskImp)

 public:
  static constexpr uint32_t kVersion = 1;
  // The key under which the index of records is kept while the file is closed.
  static constexpr const char* kIndexKey = "IndexOfRecords";
  // Most direct child records of the root before stores are refused (page ends excepted).
  static constexpr uint32_t kMaxRecords = 0x3FFFFFEF;

  MPersistentCompositeOnDiskImp();
  // Opens the file (creating it when missing, unless mayCreate is false).
  explicit MPersistentCompositeOnDiskImp(const std::string& name, bool mayCreate = true);
  // A copy is not an open file (one file is never open twice): it keeps the object id and serial and
  // answers as failed.
  MPersistentCompositeOnDiskImp(const MPersistentCompositeOnDiskImp& other);
  MPersistentCompositeOnDiskImp& operator=(const MPersistentCompositeOnDiskImp&) = delete;
  // Closes the file, writing its index.
  ~MPersistentCompositeOnDiskImp() override;

  // Persisted: the root part and the version (the file's contents are not part of it).
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  // Record-file operations. The object handed to a store or replace stays the caller's; taken-out and
  // found objects are new objects read back from the file.
  void AddChildOnDisk(GObject* child) override;
  void PrependChildOnDisk(GObject* child) override;
  GCountedPtr RemoveChildOnDisk(GObject* child) override;  // matched by serial
  GCountedPtr RemoveByIdOnDisk(const int32_t& id) override;
  GCountedPtr RemoveByClassIdOnDisk(const ClassId& id) override;
  int ReplaceByIdOnDisk(const int32_t& id, const GObject* replacement) override;
  int ReplaceByClassIdOnDisk(const ClassId& id, const GObject* replacement) override;
  // Erases the file: deletes it and creates it again, empty, under the same name.
  void RemoveAll() override;
  GCountedPtr FindCountedById(const int32_t& id) override;
  GCountedPtr FindCountedByClassId(const ClassId& id) override;
  GCountedPtr FindCountedEqual(const GObject* other) override;  // the same serial
  GObject* AsComposite() override { return this; }
  uint32_t GetCount() const override;
  uint32_t GetTotalCount() const override;
  std::unique_ptr<GIterator> CreateIterator() override;
  // Replaces the object with the serial of old_child.
  virtual int ReplaceOnDisk(const GObject* old_child, const GObject* replacement);

  // ---- used by the index records and the iterator ----
  // Writes the object (a composite as its children's records and an empty shell) and answers its record,
  // not yet placed in the index; none when the file has failed or the store is refused.
  GCountedPtr StoreObject(const GObject& object, bool force);
  // Reads the record's object back with its children; none when absent.
  GCountedPtr RetrieveObject(const GRecord& record);
  // Reads the object back and removes it (with its children) from the file.
  GCountedPtr RemoveObject(const GRecord& record);
  // Stores the replacement, then takes the record's object out; answers the new record (for the caller to
  // put in the old one's place), or none when the record is not in the file or the store failed.
  GCountedPtr ReplaceObject(const GRecord& record, const GObject& replacement);

  const std::string& GetName() const { return name_; }
  bool HasFailed() const;
  const std::string& LastError() const { return file_.LastError(); }
  GRecordComposite& Root() { return root_; }

 private:
  void Open(bool mayCreate);
  void Close();
  bool SaveIndex();
  bool LoadIndex();
  GCountedPtr StoreNested(const GObject& object, int depth);
  int32_t WriteNewBlock(std::vector<uint8_t>& bytes);
  int32_t WriteBlock(const GObject& object, uint32_t key);
  GCountedPtr ReadBlock(int32_t offset);
  GCountedPtr Retrieve(const GRecord& record, bool remove, int depth);
  GCountedPtr FindMatch(const GRecordMatch& match);
  GCountedPtr TakeOutMatch(const GRecordMatch& match);
  int ReplaceMatchTop(const GRecordMatch& match, const GObject* replacement);
  bool Fail(const std::string& message);

  std::string name_;
  GBlockFile file_;
  GBTree index_{file_};
  GRecordComposite root_;
  bool failed_ = true;
  bool open_ = false;
  uint32_t nextKey_ = 1;
};

// A handle to a record file by name.
class MPersistentCompositeOnDisk : public GObject {
  DRV_PERSISTENT_CLASS(MPersistentCompositeOnDisk, GObject, classid::kPersistentCompositeOnDisk)

 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr int kAttached = 1;
  static constexpr int kDetached = 2;

  // Detached, with no name (the class factory's object, before a restore).
  MPersistentCompositeOnDisk();
  // A handle on the file, attached at once; deleteFile 1 deletes the file when the handle goes.
  MPersistentCompositeOnDisk(const char16_t* name, int deleteFile, const int32_t& id);
  MPersistentCompositeOnDisk(const std::string& name, int deleteFile, const int32_t& id);
  // Shares the open file of the other handle.
  MPersistentCompositeOnDisk(const MPersistentCompositeOnDisk& other);
  MPersistentCompositeOnDisk& operator=(const MPersistentCompositeOnDisk&) = delete;
  // Detaches; deletes the file when so flagged.
  ~MPersistentCompositeOnDisk() override;

  // Persisted: the root part, version, attach state, file name, delete flag. A restored handle is attached
  // to an existing record file of that name; it never creates one.
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  void Attach(const std::string& name);
  void Detach();
  // The open file, attaching first when detached.
  MPersistentCompositeOnDiskImp* GetImp();
  const std::string& GetName() const { return name_; }
  bool HasFailed();
  int GetState() const { return state_; }
  int GetDeleteFlag() const { return delete_; }
  const GCountedPtr& OpenFile() const { return imp_; }

  // A handle's deep copy is a copy sharing its open file (its objects live in the file, not in memory).
  GObject* DeepCopy() const override;

  void AddChildOnDisk(GObject* child) override;
  void PrependChildOnDisk(GObject* child) override;
  GCountedPtr RemoveChildOnDisk(GObject* child) override;
  GCountedPtr RemoveByIdOnDisk(const int32_t& id) override;
  GCountedPtr RemoveByClassIdOnDisk(const ClassId& id) override;
  int ReplaceByIdOnDisk(const int32_t& id, const GObject* replacement) override;
  int ReplaceByClassIdOnDisk(const ClassId& id, const GObject* replacement) override;
  void RemoveAll() override;
  GCountedPtr FindCountedById(const int32_t& id) override;
  GCountedPtr FindCountedByClassId(const ClassId& id) override;
  GCountedPtr FindCountedEqual(const GObject* other) override;
  GObject* AsComposite() override { return this; }
  uint32_t GetCount() const override;
  uint32_t GetTotalCount() const override;
  std::unique_ptr<GIterator> CreateIterator() override;
  virtual int ReplaceOnDisk(const GObject* old_child, const GObject* replacement);

 private:
  void AttachTo(const std::string& name, bool mayCreate);
  MPersistentCompositeOnDiskImp* Imp() const;

  std::string name_;
  int state_ = kDetached;
  GCountedPtr imp_;
  int delete_ = 0;
  bool lastFailed_ = false;
  // A restored handle never creates a file, and deletes its file only when it opened it as a record file.
  bool mayCreate_ = true;
  bool mayDelete_ = true;
};

// Iterator over the top-level records of an open file, in the order of the index. Current() is always
// none: objects are read back through CurrentCounted(). RemoveCurrent and ReplaceCurrentCounted act on the
// current record; after a removal the next Next() moves to the record that followed it.
class GRecordIterator final : public GIterator {
 public:
  explicit GRecordIterator(MPersistentCompositeOnDiskImp& file);
  ~GRecordIterator() override;
  GObject* Current() override { return nullptr; }
  void ReplaceCurrent(GObject* object) override;
  bool Next() override;
  void Reset() override { index_ = -1; }
  GCountedPtr CurrentCounted() override;
  void RemoveCurrent() override;
  void ReplaceCurrentCounted(const GCountedPtr& object) override;
  int HasNext() override { return Next() ? 1 : 0; }

 private:
  MPersistentCompositeOnDiskImp& File() const;
  GRecord* CurrentRecord() const;
  GCountedPtr file_;  // keeps the file open while the iterator lives
  int64_t index_ = -1;
};

// The classes of the record store, for the library's registration list.
std::span<const GClassEntry> RecordStoreClassEntries();
