/*
 * Builds, saves and searches the tree of records that tells which objects a record file holds. A
 * search starts at the root composite, which tests its children in order and descends into those
 * that do not match, while a proxy passes the request on to the file of the handle it holds.
 * Objects are not kept in the tree: on a match the composite asks the open file to read, remove or
 * replace the block under the record's key. The tree then changes only if the file reports
 * success, so records and blocks stay in step.
 */
#include "core/records.h"

#include "core/objstream.h"
#include "core/recstore.h"

namespace {

// Bytes that one nested record takes at least in the file form (class id, then a GRecord part).
constexpr size_t kMinNestedRecord = 2 + 18;

}  // namespace

// ---- GRecord ----------------------------------------------------------------------------------------------

GRecord::GRecord(const GObject& stored, uint32_t key)
    : class_(stored.TypeId()), serial_(stored.GetSerial()), id_(stored.GetId()), key_(key) {}

// The signed id goes out as its 32-bit pattern and Restore casts it back, so an id of -1 travels
// as 0xFFFFFFFF and returns as -1.
void GRecord::Store(GValueOutStream& s) const {
  s.PutULong(kVersion);
  s.PutUShort(class_);
  s.PutULong(serial_);
  s.PutULong(static_cast<uint32_t>(id_));
  s.PutULong(key_);
}

void GRecord::Restore(GValueInStream& s) {
  if (!RestoreVersion(s, kVersion)) {
    // An error is set only on a stream that is still good, so an earlier read error keeps its own
    // text.
    if (s.IsGood()) s.SetError("[RECORD] Unknown index record version");
    return;
  }
  uint32_t id = 0;
  s.GetUShort(class_);
  s.GetULong(serial_);
  s.GetULong(id);
  s.GetULong(key_);
  id_ = static_cast<int32_t>(id);
}

bool GRecord::Equals(const GObject* other) const {
  const auto* o = dynamic_cast<const GRecord*>(other);
  return o != nullptr && o->TypeId() == TypeId() && o->class_ == class_ && o->serial_ == serial_ &&
         o->id_ == id_ && o->key_ == key_;
}

// Tests this record's own fields and nothing below it; the composite that owns the record does the
// descending. Ids are compared as unsigned patterns because the callers cast them the same way: a
// search for id -1 carries the value 0xFFFFFFFF and matches a stored -1.
bool GRecord::Matches(const GRecordMatch& match) const {
  if (key_ == 0) return false;  // the root of the index stands for no object
  switch (match.by) {
    case GRecordMatch::By::kClassId: return class_ == match.value;
    case GRecordMatch::By::kId: return static_cast<uint32_t>(id_) == match.value;
    case GRecordMatch::By::kSerial: return serial_ == match.value;
  }
  return false;
}

// An empty result tells the calling composite to go on with the next sibling. The same holds for
// the other two leaf operations below.
GCountedPtr GRecord::ReadBackMatch(MPersistentCompositeOnDiskImp&, const GRecordMatch&) {
  return GCountedPtr();
}

GCountedPtr GRecord::TakeOutMatch(MPersistentCompositeOnDiskImp&, const GRecordMatch&) {
  return GCountedPtr();
}

int GRecord::ReplaceMatch(MPersistentCompositeOnDiskImp&, const GRecordMatch&, const GObject*) { return 0; }

// ---- GRecordProxy -----------------------------------------------------------------------------------------

GRecordProxy::GRecordProxy(const GObject& stored, uint32_t key)
    : GRecord(stored, key), held_(stored.Copy()) {}

// The sum follows Store: 18 bytes of the base part, 4 for the proxy's own version, then the held
// object. A change to one needs the same change in the other.
uint32_t GRecordProxy::StoreSize() const { return GRecord::StoreSize() + 4 + NestedStoreSize(held_.Get()); }

void GRecordProxy::Store(GValueOutStream& s) const {
  GRecord::Store(s);
  s.PutULong(kVersion);
  WriteObject(s, held_.Get());
}

void GRecordProxy::Restore(GValueInStream& s) {
  GRecord::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  // Reading a held handle attaches it, which can open the file it names while the outer file is
  // still loading its index. A null object is accepted here and leaves a proxy whose searches find
  // nothing.
  GCountedPtr held = ReadObject(s);
  if (held && !held->IsKindOf(classid::kPersistentCompositeOnDisk) &&
      !held->IsKindOf(classid::kCommandCompositeOnDisk)) {
    s.SetError("[TYPE] A proxy record holds no record file");
    return;
  }
  held_ = held;
}

bool GRecordProxy::Equals(const GObject* other) const {
  const auto* o = dynamic_cast<const GRecordProxy*>(other);
  if (o == nullptr || !GRecord::Equals(other)) return false;
  // Two proxies without a held object are equal here; one with and one without are not.
  if (!held_ || !o->held_) return !held_ && !o->held_;
  return held_->Equals(o->held_.Get());
}

// A proxy's own fields were tested by its parent: the search goes on in the file that it holds.
GCountedPtr GRecordProxy::ReadBackMatch(MPersistentCompositeOnDiskImp&, const GRecordMatch& match) {
  if (!held_) return GCountedPtr();
  switch (match.by) {
    case GRecordMatch::By::kClassId: return held_->FindCountedByClassId(static_cast<ClassId>(match.value));
    case GRecordMatch::By::kId: return held_->FindCountedById(static_cast<int32_t>(match.value));
    // The object is passed on rather than match.value, since the other file takes the serial from
    // the object itself.
    case GRecordMatch::By::kSerial: return held_->FindCountedEqual(match.object);
  }
  return GCountedPtr();
}

GCountedPtr GRecordProxy::TakeOutMatch(MPersistentCompositeOnDiskImp&, const GRecordMatch& match) {
  if (!held_) return GCountedPtr();
  switch (match.by) {
    case GRecordMatch::By::kClassId: return held_->RemoveByClassIdOnDisk(static_cast<ClassId>(match.value));
    case GRecordMatch::By::kId: return held_->RemoveByIdOnDisk(static_cast<int32_t>(match.value));
    case GRecordMatch::By::kSerial: return held_->RemoveChildOnDisk(const_cast<GObject*>(match.object));
  }
  return GCountedPtr();
}

int GRecordProxy::ReplaceMatch(MPersistentCompositeOnDiskImp&, const GRecordMatch& match,
                               const GObject* replacement) {
  // Returns 1 for a replacement made in the held file and 0 otherwise, so the composite above
  // knows whether to stop searching. This proxy's record stays as it is in both cases.
  if (!held_) return 0;
  switch (match.by) {
    case GRecordMatch::By::kClassId:
      return held_->ReplaceByClassIdOnDisk(static_cast<ClassId>(match.value), replacement);
    case GRecordMatch::By::kId:
      return held_->ReplaceByIdOnDisk(static_cast<int32_t>(match.value), replacement);
    case GRecordMatch::By::kSerial: {
      // A handle answers itself as its composite, an on-disk command composite its embedded handle.
      auto* handle = dynamic_cast<MPersistentCompositeOnDisk*>(held_->AsComposite());
      return handle != nullptr ? handle->ReplaceOnDisk(match.object, replacement) : 0;
    }
  }
  return 0;
}

// ---- GRecordComposite -------------------------------------------------------------------------------------

GRecordComposite::GRecordComposite(const GObject& stored, uint32_t key) : GRecord(stored, key) {}

uint32_t GRecordComposite::StoreSize() const {
  // The 8 extra bytes are the composite's version and its child count, so a composite without
  // children takes 18 + 8 = 26 bytes before any class id.
  uint32_t size = GRecord::StoreSize() + 8;
  for (uint32_t i = 0; i < children_.Count(); ++i) size += NestedStoreSize(children_.At(i));
  return size;
}

void GRecordComposite::Store(GValueOutStream& s) const {
  GRecord::Store(s);
  s.PutULong(kVersion);
  s.PutULong(children_.Count());
  for (uint32_t i = 0; i < children_.Count(); ++i) WriteObject(s, children_.At(i));
}

void GRecordComposite::Restore(GValueInStream& s) {
  GRecord::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  uint32_t count = 0;
  // The count is checked before the loop against the least size of one record, 20 bytes: a count
  // of 3 needs at least 60 bytes of input.
  if (!s.GetULong(count) || !s.CheckCount(count, kMinNestedRecord)) return;
  children_.Clear(64);
  for (uint32_t i = 0; i < count; ++i) {
    GCountedPtr child = ReadObjectAs<GRecord>(s);
    // A null child is refused, because the searches call every child without testing it. Records
    // read before the error stay in the list, and the file's index loading clears its root in that
    // case.
    if (!child) {
      if (s.IsGood()) s.SetError("[RECORD] Missing index record");
      return;
    }
    children_.Append(child.Get());
  }
}

bool GRecordComposite::Equals(const GObject* other) const {
  const auto* o = dynamic_cast<const GRecordComposite*>(other);
  // The counts are compared before the loop, so that an index valid here is valid in the other
  // list too.
  if (o == nullptr || !GRecord::Equals(other) || o->children_.Count() != children_.Count()) return false;
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    if (!children_.At(i)->Equals(o->children_.At(i))) return false;
  }
  return true;
}

// A composite adds nothing for itself: one with two leaves and an empty composite inside counts 2.
uint32_t GRecordComposite::ObjectCount() const {
  uint32_t count = 0;
  for (uint32_t i = 0; i < children_.Count(); ++i) count += RecordAt(i)->ObjectCount();
  return count;
}

// The list accepts plain objects, but RecordAt casts its entries to GRecord without a check, so
// nothing but records may be added here or through SetRecordAt.
void GRecordComposite::AppendRecord(const GCountedPtr& record) { children_.Append(record.Get()); }

void GRecordComposite::SetRecordAt(uint32_t index, const GCountedPtr& record) {
  children_.Replace(index, record.Get());
}

GCountedPtr GRecordComposite::RemoveRecordAt(uint32_t index) { return children_.RemoveAt(index); }

void GRecordComposite::ClearRecords() { children_.Clear(64); }

// Each child record in order: a match is acted on, else the search descends into the child.
GCountedPtr GRecordComposite::ReadBackMatch(MPersistentCompositeOnDiskImp& file, const GRecordMatch& match) {
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    // The order is depth first. With a composite holding a leaf of class 5, followed by a second
    // leaf of class 5, a search for class 5 returns the nested leaf.
    GRecord* child = RecordAt(i);
    if (child->Matches(match)) return file.RetrieveObject(*child);
    if (GCountedPtr found = child->ReadBackMatch(file, match)) return found;
  }
  return GCountedPtr();
}

GCountedPtr GRecordComposite::TakeOutMatch(MPersistentCompositeOnDiskImp& file, const GRecordMatch& match) {
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    GRecord* child = RecordAt(i);
    if (child->Matches(match)) {
      // The extra reference keeps the record alive until the return, even after the list has let
      // go of it.
      GCountedPtr hold(child);
      GCountedPtr taken = file.RemoveObject(*child);
      // The record goes only when the file gave the object back; otherwise the tree would lose a
      // block that is still stored. A composite whose last child is taken out keeps its own
      // record.
      if (taken) children_.RemoveAt(i);
      return taken;
    }
    if (GCountedPtr found = child->TakeOutMatch(file, match)) return found;
  }
  return GCountedPtr();
}

int GRecordComposite::ReplaceMatch(MPersistentCompositeOnDiskImp& file, const GRecordMatch& match,
                                   const GObject* replacement) {
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    GRecord* child = RecordAt(i);
    if (child->Matches(match)) {
      GCountedPtr hold(child);
      // The result is the record of the new object, not the object itself. It takes the old
      // position, so the order of the children holds even if a leaf gives way to a composite. The
      // replacement is dereferenced here and must not be null.
      GCountedPtr fresh = file.ReplaceObject(*child, *replacement);
      if (!fresh) return 0;
      children_.Replace(i, fresh.Get());
      return 1;
    }
    if (child->ReplaceMatch(file, match, replacement) != 0) return 1;
  }
  return 0;
}
