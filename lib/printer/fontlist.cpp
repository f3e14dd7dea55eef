/*
 * Holds printer-resident fonts in lists per storage device and gathers those lists in a composite
 * that is searched and merged by object id. A list keeps its descriptions by value and two
 * optional maps from font ids to strings by counted pointer, so copying a list has to deep-copy
 * the maps. Both classes store a version before their contents, and a list's Restore stops where
 * an older record ends. Lookups in a list go through a temporary key object, while the composite
 * walks its children and compares their ids.
 */
#include "printer/fontlist.h"

#include "core/objstream.h"
#include "core/valattr.h"
#include "core/vstream.h"

// ---- GDeviceFontList ----------------------------------------------------------------------------------------

namespace {

// A copy of a map, or none.
GObject* CopyOf(const GCountedPtr& map) { return map ? map->DeepCopy() : nullptr; }

// Two missing maps count as equal, one missing map does not; the maps themselves are compared only
// when both exist.
bool SameMaps(const GCountedPtr& a, const GCountedPtr& b) {
  if (!a || !b) return !a && !b;
  return a->Equals(b.Get());
}

// The kind is checked before the cast, so a value of another class under the key reads as not
// found. The result belongs to the map and lives no longer than its entry there.
const GStringAttribute* Lookup(const GCountedPtr& map, const GObject& key) {
  auto* list = map.As<MAssociationList>();
  GObject* value = list != nullptr ? list->FindValue(&key) : nullptr;
  return value != nullptr && value->IsKindOf(classid::kStringAttribute) ? dynamic_cast<GStringAttribute*>(value)
                                                                         : nullptr;
}

// The fewest bytes of one stored description: the object part, the fixed fields and two empty strings.
constexpr size_t kMinDescriptionBytes = 12 + 46;

}  // namespace

// Copying the counted pointers themselves would make both lists share one map, and a change
// through one would show in the other.
GDeviceFontList::GDeviceFontList(const GDeviceFontList& other)
    : GObject(other),
      descriptions_(other.descriptions_),
      listValue_(other.listValue_),
      shortIds_(CopyOf(other.shortIds_)),
      intIds_(CopyOf(other.intIds_)) {}

GDeviceFontList& GDeviceFontList::operator=(const GDeviceFontList& other) {
  if (this == &other) return *this;
  GObject::operator=(other);
  descriptions_ = other.descriptions_;
  listValue_ = other.listValue_;
  shortIds_.Reset(CopyOf(other.shortIds_));
  intIds_.Reset(CopyOf(other.intIds_));
  return *this;
}

uint32_t GDeviceFontList::StoreSize() const {
  // The three 4-byte fields are the version, the description count and listValue_. The
  // descriptions count with their own object parts, because Store writes them in place one after
  // the other.
  uint32_t size = GObject::StoreSize() + 4 + 4 + 4;
  for (const GDeviceFontDescription& d : descriptions_) size += d.StoreSize();
  GSizeScope scope;
  return size + NestedStoreSize(shortIds_.Get()) + NestedStoreSize(intIds_.Get());
}

void GDeviceFontList::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  s.PutULong(static_cast<uint32_t>(descriptions_.size()));
  for (const GDeviceFontDescription& d : descriptions_) d.Store(s);
  s.PutLong(listValue_);
  WriteObject(s, shortIds_.Get());
  WriteObject(s, intIds_.Get());
}

void GDeviceFontList::Restore(GValueInStream& s) {
  GObject::Restore(s);
  uint32_t version = 0;
  if (!s.GetULong(version) || version == 0) return;
  // Clearing waits until the version is accepted, so a record without a usable version leaves the
  // present contents alone.
  Clear();
  uint32_t count = 0;
  // The count comes from the stream and is checked before it decides how much memory to reserve.
  if (!s.GetULong(count) || !s.CheckCount(count, kMinDescriptionBytes)) return;
  descriptions_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    GDeviceFontDescription d;
    d.Restore(s);
    // A description that broke off is not added; those read completely before it stay in the list.
    if (!s.IsGood()) return;
    descriptions_.push_back(std::move(d));
  }
  // Version 1 ends after the descriptions, version 2 adds listValue_ and version 3 the two maps,
  // so a version 2 record returns here with listValue_ read and no maps.
  if (version < 2 || !s.GetLong(listValue_) || version < 3) return;
  shortIds_ = ReadObjectAs<MAssociationList>(s);
  if (!s.IsGood()) return;
  intIds_ = ReadObjectAs<MAssociationList>(s);
}

bool GDeviceFontList::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GDeviceFontList*>(other);
  // The sizes must match before the loop below, which indexes both lists with one counter.
  // Descriptions are compared by position, so the same fonts in another order make a different
  // list.
  if (o == nullptr || !SameMaps(shortIds_, o->shortIds_) || !SameMaps(intIds_, o->intIds_) ||
      descriptions_.size() != o->descriptions_.size()) {
    return false;
  }
  for (size_t i = 0; i < descriptions_.size(); ++i) {
    if (!descriptions_[i].Equals(&o->descriptions_[i])) return false;
  }
  return true;
}

void GDeviceFontList::AddDescription(const GDeviceFontDescription& description) {
  descriptions_.push_back(description);
}

int GDeviceFontList::GetAt(uint32_t index, GDeviceFontDescription& out) const {
  // Past the end, out keeps what the caller had in it.
  if (index >= descriptions_.size()) return 0;
  out = descriptions_[index];
  return 1;
}

int GDeviceFontList::FindFirst(Predicate predicate, void* user, GDeviceFontDescription& out) const {
  if (predicate == nullptr) return 0;
  for (const GDeviceFontDescription& d : descriptions_) {
    // The search ends at the first match in list order, and out is written only then.
    if (predicate(d, user) != 0) {
      out = d;
      return 1;
    }
  }
  return 0;
}

const GStringAttribute* GDeviceFontList::FindByShortId(uint16_t id) const {
  // The key holds the id as a signed 16-bit value: 40000 is looked up as -25536. Keys put into the
  // map need the same conversion to be found.
  return Lookup(shortIds_, GValueAttribute(static_cast<int16_t>(id), 0));
}

const GStringAttribute* GDeviceFontList::FindByIntId(uint32_t id) const {
  return Lookup(intIds_, GValue32Attribute(id, 0));
}

// listValue_ is not touched here, so it survives a Clear.
void GDeviceFontList::Clear() {
  descriptions_.clear();
  shortIds_.Reset();
  intIds_.Reset();
}

// ---- GDeviceFontListComposite --------------------------------------------------------------------------------

GDeviceFontListComposite::GDeviceFontListComposite(const GDeviceFontListComposite& other) : GObject(other) {
  // The children are deep-copied because each composite owns its lists; a missing child is
  // skipped.
  for (uint32_t i = 0; i < other.lists_.GetCount(); ++i) {
    if (GObject* list = other.lists_.ChildAt(i)) lists_.AddChild(list->DeepCopy());
  }
}

uint32_t GDeviceFontListComposite::StoreSize() const { return GObject::StoreSize() + 4 + lists_.StoreSize(); }

void GDeviceFontListComposite::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  lists_.Store(s);
}

void GDeviceFontListComposite::Restore(GValueInStream& s) {
  GObject::Restore(s);
  // A version that is not accepted ends the restore before the child lists are read.
  if (!RestoreVersion(s, kVersion)) return;
  lists_.Restore(s);
}

bool GDeviceFontListComposite::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GDeviceFontListComposite*>(other);
  if (o == nullptr || o->lists_.GetCount() != lists_.GetCount()) return false;
  for (uint32_t i = 0; i < lists_.GetCount(); ++i) {
    const GObject* a = lists_.ChildAt(i);
    const GObject* b = o->lists_.ChildAt(i);
    // With either child missing the pointers themselves are compared, so the pair matches only
    // when both are missing.
    if (a == nullptr || b == nullptr ? a != b : !a->Equals(b)) return false;
  }
  return true;
}

void GDeviceFontListComposite::AddChild(GObject* child) {
  if (child == nullptr) return;
  if (!child->IsKindOf(classid::kDeviceFontList)) {
    // AddChild takes ownership even of a child it refuses: the counted pointer releases the object
    // on return, and the caller must not use it afterwards.
    GCountedPtr release(child);
    return;
  }
  lists_.AddChild(child);
}

GObject* GDeviceFontListComposite::RemoveById(const int32_t& id) { return RemoveListById(id); }

GObject* GDeviceFontListComposite::FindById(const int32_t& id) { return FindListById(id); }

GDeviceFontList* GDeviceFontListComposite::ListAt(uint32_t index) const {
  // The index is checked here, so callers may pass one past the end and get none.
  GObject* child = index < lists_.GetCount() ? lists_.ChildAt(index) : nullptr;
  return child != nullptr ? dynamic_cast<GDeviceFontList*>(child) : nullptr;
}

GDeviceFontList* GDeviceFontListComposite::FindListById(int32_t id) {
  for (uint32_t i = 0; i < lists_.GetCount(); ++i) {
    GDeviceFontList* list = ListAt(i);
    if (list != nullptr && list->GetId() == id) return list;
  }
  return nullptr;
}

GDeviceFontList* GDeviceFontListComposite::RemoveListById(int32_t id) {
  for (uint32_t i = 0; i < lists_.GetCount(); ++i) {
    GDeviceFontList* list = ListAt(i);
    // The first list with the id is taken out and returned; further lists with the same id would
    // stay.
    if (list != nullptr && list->GetId() == id) return dynamic_cast<GDeviceFontList*>(lists_.RemoveChild(list));
  }
  return nullptr;
}

// Lists whose id the other composite lacks stay as they are. With lists 1 and 2 here and 2 and 3
// there, the result is 1, the other's 2 and a copy of its 3. The other composite keeps its own
// lists, since only copies are taken.
void GDeviceFontListComposite::MergeFrom(const GDeviceFontListComposite& other) {
  for (uint32_t i = 0; i < other.lists_.GetCount(); ++i) {
    GDeviceFontList* list = other.ListAt(i);
    if (list == nullptr) continue;
    if (GDeviceFontList* mine = FindListById(list->GetId())) {
      *mine = *list;
    } else {
      lists_.AddChild(new GDeviceFontList(*list));
    }
  }
}

namespace {
const GClassEntry kDeviceFontClasses[] = {
    GDeviceFontDescription::ClassEntry(),
    GDeviceFontList::ClassEntry(),
    GDeviceFontListComposite::ClassEntry(),
};
}  // namespace

std::span<const GClassEntry> DeviceFontClassEntries() { return kDeviceFontClasses; }
