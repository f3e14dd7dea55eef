#pragma once
// Associations (a map from key objects to value objects) and resource mappings (resource id, mapped id,
// key id triples unique by key id), both on the persistent composite.
#include <cstdint>

#include "core/compos.h"

class MPersistentAssociation : public GObject {
  DRV_PERSISTENT_CLASS(MPersistentAssociation, GObject, classid::kPersistentAssociation)

 public:
  MPersistentAssociation() = default;
  // Takes ownership of both.
  MPersistentAssociation(GObject* key, GObject* value, const int32_t& id);
  // Object id 0 and a new serial; copies of the source's key and value.
  MPersistentAssociation(const MPersistentAssociation& other);
  // Copies of the other's key and value; object id and serial stay.
  MPersistentAssociation& operator=(const MPersistentAssociation& other);

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  // Still owned by the association.
  GObject* GetKey() const { return key_.Get(); }
  GObject* GetValue() const { return value_.Get(); }
  // Whether the stored key equals the given one (two missing keys are equal).
  bool KeyEquals(const GObject* key) const;

 private:
  GCountedPtr key_;
  GCountedPtr value_;
};

class MAssociationList : public MPersistentComposite {
  DRV_PERSISTENT_CLASS(MAssociationList, MPersistentComposite, classid::kAssociationList)

 public:
  MAssociationList() = default;
  explicit MAssociationList(const int32_t& id) : MPersistentComposite(id) {}
  MAssociationList(const MAssociationList&) = default;

  uint32_t StoreSize() const override { return MPersistentComposite::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Associations are set with SetAssociation; anything else is refused (dropped).
  void AddChild(GObject* child) override;

  // Takes ownership; an association with an equal key is removed and deleted first, the new one is
  // appended.
  void SetAssociation(MPersistentAssociation* association);
  // The first association whose key equals the given association's key (or the key), removed and
  // handed to the caller, or none.
  MPersistentAssociation* RemoveAssociation(const MPersistentAssociation* association);
  MPersistentAssociation* RemoveKey(const GObject* key);
  // Borrowed from the list, or none.
  MPersistentAssociation* FindAssociation(const GObject* key);
  GObject* FindValue(const GObject* key);

 private:
  int32_t IndexOfKey(const GObject* key) const;
};

class GResourceMapping : public GObject {
  DRV_PERSISTENT_CLASS(GResourceMapping, GObject, classid::kResourceMapping)

 public:
  static constexpr int32_t kNoResource = 268435455;

  GResourceMapping() = default;
  GResourceMapping(int32_t resource_id, int16_t mapped_id, int16_t key_id, const int32_t& id)
      : GObject(id), resource_id_(resource_id), mapped_id_(mapped_id), key_id_(key_id) {}
  GResourceMapping(const GResourceMapping&) = default;

  uint32_t StoreSize() const override { return GObject::StoreSize() + 12; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  int32_t GetResourceId() const { return resource_id_; }
  int16_t GetMappedId() const { return mapped_id_; }
  int16_t GetKeyId() const { return key_id_; }

 private:
  int32_t resource_id_ = kNoResource;
  int16_t mapped_id_ = 0;
  int16_t key_id_ = 0;
};

class GResourceMappingList : public MPersistentComposite {
  DRV_PERSISTENT_CLASS(GResourceMappingList, MPersistentComposite, classid::kResourceMappingList)

 public:
  GResourceMappingList() = default;
  explicit GResourceMappingList(const int32_t& id) : MPersistentComposite(id) {}
  GResourceMappingList(const GResourceMappingList&) = default;

  uint32_t StoreSize() const override { return MPersistentComposite::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Mappings are added with Add; anything handed to AddChild is refused (dropped).
  void AddChild(GObject* child) override;

  // 1 and the list owns the mapping; 0 when a mapping with the same key id (or, for Add, the same
  // resource id) is present: the mapping stays the caller's.
  int Add(GResourceMapping* mapping);
  int AddUniqueKey(GResourceMapping* mapping);
  // The first mapping with that field, borrowed, or none.
  GResourceMapping* FindByMappedId(int16_t mapped_id);
  GResourceMapping* FindByKeyId(int16_t key_id);
  GResourceMapping* FindByResourceId(int32_t resource_id);
  // The first mapping with that field, removed and handed to the caller, or none.
  GResourceMapping* RemoveByMappedId(int16_t mapped_id);
  GResourceMapping* RemoveByKeyId(int16_t key_id);
  GResourceMapping* RemoveByResourceId(int32_t resource_id);

 private:
  template <typename Match>
  int32_t IndexOfFirst(const Match& match) const;
  GResourceMapping* RemoveAtIndex(int32_t index);
};
