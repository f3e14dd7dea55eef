/*
 * Implements searchable lists on top of the persistent composite, where child order decides which
 * of several matches is found. Lookups run through a linear index search that yields -1 for no
 * match; the find calls turn the index into a borrowed pointer, the remove calls into an object
 * the caller owns. Both lists override AddChild to restrict what can enter, so their own add calls
 * reach the composite's version by qualified name. Each class stores its base part first and its
 * version number after it, and restoring has to read in that same order.
 */
#include "core/assoc.h"

#include "core/attrib.h"
#include "core/objstream.h"
#include "core/vstream.h"

namespace {
// Removes the child at the index from a composite: the object itself when nobody else holds it (the
// caller's now), else a copy of it.
GObject* TakeChild(GOrderedPtrVector& children, uint32_t index) {
  GCountedPtr hold = children.RemoveAt(index);
  // A count of 0 means hold is the last owner, so Detach hands the object over without deleting
  // it. If others still hold it, the caller gets a separate copy and hold drops its reference on
  // return.
  if (hold->RefCount() == 0) return hold.Detach();
  return hold->Copy();
}
}  // namespace

// ---- MPersistentAssociation -----------------------------------------------------------------------------

MPersistentAssociation::MPersistentAssociation(GObject* key, GObject* value, const int32_t& id)
    : GObject(id), key_(key), value_(value) {}

MPersistentAssociation::MPersistentAssociation(const MPersistentAssociation& other)
    : GObject(),
      key_(other.key_ ? other.key_->Copy() : nullptr),
      value_(other.value_ ? other.value_->Copy() : nullptr) {}

MPersistentAssociation& MPersistentAssociation::operator=(const MPersistentAssociation& other) {
  // Self-assignment is skipped because replacing the key and value with copies of themselves would
  // only invalidate pointers borrowed from GetKey and GetValue.
  if (this != &other) {
    key_ = GCountedPtr(other.key_ ? other.key_->Copy() : nullptr);
    value_ = GCountedPtr(other.value_ ? other.value_->Copy() : nullptr);
  }
  return *this;
}

uint32_t MPersistentAssociation::StoreSize() const {
  GSizeScope scope;
  // The 4 bytes are the version number that Store writes between the base part and the key.
  return GObject::StoreSize() + 4 + NestedStoreSize(key_.Get()) + NestedStoreSize(value_.Get());
}

void MPersistentAssociation::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  WriteObject(s, key_.Get());
  WriteObject(s, value_.Get());
}

void MPersistentAssociation::Restore(GValueInStream& s) {
  GObject::Restore(s);
  // A refused version leaves the present key and value untouched.
  if (!RestoreVersion(s, 1)) return;
  key_.Reset();
  key_ = ReadObject(s);
  value_.Reset();
  // Once reading the key has failed the stream is not read further, and the value stays empty
  // instead of keeping the one from before the restore.
  if (s.IsGood()) value_ = ReadObject(s);
}

bool MPersistentAssociation::KeyEquals(const GObject* key) const {
  // Reached when either key is missing: two missing keys match, one missing key does not, and
  // Equals is never called on a null pointer.
  if (!key_ || key == nullptr) return !key_ && key == nullptr;
  return key_->Equals(key);
}

bool MPersistentAssociation::Equals(const GObject* other) const {
  if (other == this) return true;
  // The object id counts too. A copy starts with id 0, so a copy of an association with id 5 is
  // not equal to its source although key and value match.
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const MPersistentAssociation*>(other);
  if (o == nullptr || !KeyEquals(o->key_.Get())) return false;
  if (!value_ || !o->value_) return !value_ && !o->value_;
  return !value_->Differs(o->value_.Get());
}

// ---- MAssociationList -----------------------------------------------------------------------------------

void MAssociationList::Store(GValueOutStream& s) const {
  MPersistentComposite::Store(s);
  // The version trails the children here, whereas a single association writes it ahead of its key.
  s.PutULong(1);
}

void MAssociationList::Restore(GValueInStream& s) {
  MPersistentComposite::Restore(s);
  uint32_t version;
  s.GetULong(version);  // nothing follows it
}

void MAssociationList::AddChild(GObject* child) {
  if (child == nullptr) return;
  if (auto* a = dynamic_cast<MPersistentAssociation*>(child); a != nullptr && child->IsKindOf(classid::kPersistentAssociation))
    SetAssociation(a);
  else
    DropObject(child);
}

// Children that are not associations are skipped. A null key finds the first association that has
// no key.
int32_t MAssociationList::IndexOfKey(const GObject* key) const {
  const GOrderedPtrVector& v = Children();
  for (uint32_t i = 0; i < v.Count(); ++i)
    if (auto* a = dynamic_cast<const MPersistentAssociation*>(v.At(i)); a != nullptr && a->KeyEquals(key))
      return static_cast<int32_t>(i);
  return -1;
}

void MAssociationList::SetAssociation(MPersistentAssociation* association) {
  if (association == nullptr) return;
  // Keeps the association alive if it is itself the entry removed below; without this, setting one
  // that is already in the list could delete it before it is appended again.
  GCountedPtr hold(association);
  const int32_t at = IndexOfKey(association->GetKey());
  if (at >= 0) Children().RemoveAt(static_cast<uint32_t>(at));  // released: deleted unless held elsewhere
  // The qualified call is required: the overridden AddChild would come straight back here and
  // recurse without end. Replacing moves the entry to the end, so setting A again in A, B, C gives
  // B, C, A.
  MPersistentComposite::AddChild(association);
}

MPersistentAssociation* MAssociationList::RemoveAssociation(const MPersistentAssociation* association) {
  // The argument serves only as a carrier of the key, so the association returned may be a
  // different object with another value.
  return association != nullptr ? RemoveKey(association->GetKey()) : nullptr;
}

MPersistentAssociation* MAssociationList::RemoveKey(const GObject* key) {
  const int32_t at = IndexOfKey(key);
  if (at < 0) return nullptr;
  // The cast holds because IndexOfKey reports only children that are associations. The result can
  // be a copy, so it need not be the pointer FindAssociation gave earlier.
  return static_cast<MPersistentAssociation*>(TakeChild(Children(), static_cast<uint32_t>(at)));
}

MPersistentAssociation* MAssociationList::FindAssociation(const GObject* key) {
  const int32_t at = IndexOfKey(key);
  return at < 0 ? nullptr : static_cast<MPersistentAssociation*>(ChildAt(static_cast<uint32_t>(at)));
}

GObject* MAssociationList::FindValue(const GObject* key) {
  MPersistentAssociation* a = FindAssociation(key);
  // Null means either that no key matched or that the matching association has no value; use
  // FindAssociation to tell these apart.
  return a != nullptr ? a->GetValue() : nullptr;
}

// ---- GResourceMapping -----------------------------------------------------------------------------------

void GResourceMapping::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  s.PutULong(static_cast<uint32_t>(resource_id_));
  // The version, resource id, mapped id and key id take 4 + 4 + 2 + 2 bytes, the 12 that StoreSize
  // adds. A change to these fields must change both.
  s.PutUShort(static_cast<uint16_t>(mapped_id_));
  s.PutShort(key_id_);
}

void GResourceMapping::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  uint32_t resource;
  uint16_t mapped;
  int16_t key;
  // Values are read into locals first, so a stream that ends midway leaves all three fields as
  // they were.
  if (!s.GetULong(resource) || !s.GetUShort(mapped) || !s.GetShort(key)) return;
  resource_id_ = static_cast<int32_t>(resource);
  // Undoes the unsigned cast in Store: a mapped id of -1 is written as 65535 and becomes -1 again
  // here.
  mapped_id_ = static_cast<int16_t>(mapped);
  key_id_ = key;
}

bool GResourceMapping::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GResourceMapping*>(other);
  return o != nullptr && o->resource_id_ == resource_id_ && o->mapped_id_ == mapped_id_ && o->key_id_ == key_id_;
}

// ---- GResourceMappingList -------------------------------------------------------------------------------

void GResourceMappingList::Store(GValueOutStream& s) const {
  MPersistentComposite::Store(s);
  s.PutULong(1);
}

void GResourceMappingList::Restore(GValueInStream& s) {
  MPersistentComposite::Restore(s);
  uint32_t version;
  s.GetULong(version);
}

void GResourceMappingList::AddChild(GObject* child) { DropObject(child); }

template <typename Match>
int32_t GResourceMappingList::IndexOfFirst(const Match& match) const {
  const GOrderedPtrVector& v = Children();
  for (uint32_t i = 0; i < v.Count(); ++i)
    if (auto* m = dynamic_cast<const GResourceMapping*>(v.At(i)); m != nullptr && match(*m))
      return static_cast<int32_t>(i);
  return -1;
}

int GResourceMappingList::Add(GResourceMapping* mapping) {
  if (mapping == nullptr) return 0;
  // A clash on either id refuses the mapping. With resource 100 and key 1 present, resource 100
  // with key 2 returns 0 here, while AddUniqueKey accepts it. Two mappings that both carry
  // kNoResource clash as well.
  if (IndexOfFirst([&](const GResourceMapping& m) {
        return m.GetKeyId() == mapping->GetKeyId() || m.GetResourceId() == mapping->GetResourceId();
      }) >= 0)
    return 0;
  MPersistentComposite::AddChild(mapping);
  return 1;
}

int GResourceMappingList::AddUniqueKey(GResourceMapping* mapping) {
  if (mapping == nullptr) return 0;
  // Resource ids may repeat through this path, so a search by resource id then finds the mapping
  // added first. Neither add call checks the mapped id.
  if (IndexOfFirst([&](const GResourceMapping& m) { return m.GetKeyId() == mapping->GetKeyId(); }) >= 0) return 0;
  MPersistentComposite::AddChild(mapping);
  return 1;
}

GResourceMapping* GResourceMappingList::FindByMappedId(int16_t mapped_id) {
  const int32_t at = IndexOfFirst([&](const GResourceMapping& m) { return m.GetMappedId() == mapped_id; });
  return at < 0 ? nullptr : static_cast<GResourceMapping*>(ChildAt(static_cast<uint32_t>(at)));
}
GResourceMapping* GResourceMappingList::FindByKeyId(int16_t key_id) {
  const int32_t at = IndexOfFirst([&](const GResourceMapping& m) { return m.GetKeyId() == key_id; });
  return at < 0 ? nullptr : static_cast<GResourceMapping*>(ChildAt(static_cast<uint32_t>(at)));
}
GResourceMapping* GResourceMappingList::FindByResourceId(int32_t resource_id) {
  const int32_t at = IndexOfFirst([&](const GResourceMapping& m) { return m.GetResourceId() == resource_id; });
  return at < 0 ? nullptr : static_cast<GResourceMapping*>(ChildAt(static_cast<uint32_t>(at)));
}

GResourceMapping* GResourceMappingList::RemoveAtIndex(int32_t index) {
  // Catches the -1 of a failed search, which the cast below would turn into index 4294967295.
  if (index < 0) return nullptr;
  return static_cast<GResourceMapping*>(TakeChild(Children(), static_cast<uint32_t>(index)));
}

GResourceMapping* GResourceMappingList::RemoveByMappedId(int16_t mapped_id) {
  return RemoveAtIndex(IndexOfFirst([&](const GResourceMapping& m) { return m.GetMappedId() == mapped_id; }));
}
GResourceMapping* GResourceMappingList::RemoveByKeyId(int16_t key_id) {
  return RemoveAtIndex(IndexOfFirst([&](const GResourceMapping& m) { return m.GetKeyId() == key_id; }));
}
GResourceMapping* GResourceMappingList::RemoveByResourceId(int32_t resource_id) {
  return RemoveAtIndex(IndexOfFirst([&](const GResourceMapping& m) { return m.GetResourceId() == resource_id; }));
}
