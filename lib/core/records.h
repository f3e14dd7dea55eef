#pragma once
// Index records of a record file: which objects the file holds and how stored composites were taken apart.
//
// A GRecord stands for one stored block: the class id, serial and attribute id of the object written
// there, and the record key under which the file's B-tree finds the block. Record keys are unique within
// a file (a counter kept in the file), so two stored objects with one serial never collide; finds still
// match on the class id, attribute id or serial kept here.
#include <cstdint>

#include "core/compos.h"
#include "core/object.h"

class MPersistentCompositeOnDiskImp;

// What a find, take-out or replace in the record tree looks for.
struct GRecordMatch {
  enum class By { kClassId, kId, kSerial };
  By by;
  uint32_t value;
  // For a match by serial: the object whose serial is sought (passed on to other record files).
  const GObject* object = nullptr;
};

class GRecord : public GObject {
  DRV_PERSISTENT_CLASS(GRecord, GObject, classid::kRecord)

 public:
  // Version 2 carries the record key after the fields of version 1.
  static constexpr uint32_t kVersion = 2;

  GRecord() = default;
  // A record for an object stored under the given record key.
  GRecord(const GObject& stored, uint32_t key);

  // The record's persisted part holds only its own fields (no root part): version, class id, serial,
  // attribute id, record key.
  uint32_t StoreSize() const override { return 4 + 2 + 4 + 4 + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  ClassId StoredClass() const { return class_; }
  uint32_t StoredSerial() const { return serial_; }
  int32_t StoredId() const { return id_; }
  uint32_t Key() const { return key_; }
  void SetKey(uint32_t key) { key_ = key; }
  bool Matches(const GRecordMatch& match) const;

  // ---- operations over the record tree below this record, on the open file that holds it ----
  // A leaf record has no child records; a proxy passes the request to the record file it holds.
  virtual GCountedPtr ReadBackMatch(MPersistentCompositeOnDiskImp& file, const GRecordMatch& match);
  virtual GCountedPtr TakeOutMatch(MPersistentCompositeOnDiskImp& file, const GRecordMatch& match);
  virtual int ReplaceMatch(MPersistentCompositeOnDiskImp& file, const GRecordMatch& match,
                           const GObject* replacement);
  // Stored objects that are not composites: 1 for a leaf or a proxy, a composite counts its children.
  virtual uint32_t ObjectCount() const { return 1; }

 private:
  ClassId class_ = 0;
  uint32_t serial_ = 0;
  int32_t id_ = 0;
  uint32_t key_ = 0;
};

// The record of a stored record-file handle or on-disk command composite: holds a copy of it, so that
// finds continue in the file it names.
class GRecordProxy : public GRecord {
  DRV_PERSISTENT_CLASS(GRecordProxy, GRecord, classid::kRecordProxy)

 public:
  static constexpr uint32_t kVersion = 1;

  GRecordProxy() = default;
  GRecordProxy(const GObject& stored, uint32_t key);

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  GCountedPtr ReadBackMatch(MPersistentCompositeOnDiskImp& file, const GRecordMatch& match) override;
  GCountedPtr TakeOutMatch(MPersistentCompositeOnDiskImp& file, const GRecordMatch& match) override;
  int ReplaceMatch(MPersistentCompositeOnDiskImp& file, const GRecordMatch& match,
                   const GObject* replacement) override;

  const GCountedPtr& Held() const { return held_; }

 private:
  GCountedPtr held_;
};

// The record of a stored composite: the records of its children, in order. The root of a file's index
// is one too; it stands for no stored object and never matches.
class GRecordComposite : public GRecord {
  DRV_PERSISTENT_CLASS(GRecordComposite, GRecord, classid::kRecordComposite)

 public:
  static constexpr uint32_t kVersion = 1;

  GRecordComposite() = default;
  GRecordComposite(const GObject& stored, uint32_t key);

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  GCountedPtr ReadBackMatch(MPersistentCompositeOnDiskImp& file, const GRecordMatch& match) override;
  GCountedPtr TakeOutMatch(MPersistentCompositeOnDiskImp& file, const GRecordMatch& match) override;
  int ReplaceMatch(MPersistentCompositeOnDiskImp& file, const GRecordMatch& match,
                   const GObject* replacement) override;
  uint32_t ObjectCount() const override;

  uint32_t RecordCount() const { return children_.Count(); }
  GRecord* RecordAt(uint32_t index) const { return static_cast<GRecord*>(children_.At(index)); }
  void AppendRecord(const GCountedPtr& record);
  // Puts the record at the index in place of the one there.
  void SetRecordAt(uint32_t index, const GCountedPtr& record);
  GCountedPtr RemoveRecordAt(uint32_t index);
  void ClearRecords();

 private:
  GOrderedPtrVector children_;
};
