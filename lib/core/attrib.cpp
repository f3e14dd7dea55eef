#include "core/attrib.h"

#include "core/objstream.h"
#include "core/vstream.h"

// ---- GAttribute -----------------------------------------------------------------------------------------

GAttribute& GAttribute::operator=(const GAttribute& other) {
  if (this != &other) {
    GObject::operator=(other);
    changed_ = other.changed_;
  }
  return *this;
}

void GAttribute::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  s.PutInt(changed_);
}

void GAttribute::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  int32_t changed;
  if (s.GetInt(changed)) changed_ = changed;
}

std::unique_ptr<GIterator> GAttribute::CreateIterator() { return std::make_unique<GEmptyIterator>(); }

void GAttribute::AssignFrom(GAttribute* other) {
  if (other == nullptr || !Differs(other)) return;
  GObject::operator=(*other);
  changed_ = other->changed_;
}

void DropObject(GObject* object) {
  if (object != nullptr) GCountedPtr release(object);
}

// ---- GAttributeComposite --------------------------------------------------------------------------------

GAttributeComposite::GAttributeComposite() : children_(10) {}
GAttributeComposite::GAttributeComposite(const int32_t& id) : GAttribute(id), children_(10) {}

GAttributeComposite::GAttributeComposite(const GAttributeComposite& other)
    : GAttribute(other), children_(other.children_.Count()) {
  for (uint32_t i = 0; i < other.children_.Count(); ++i) children_.Append(other.children_.At(i));
}

GAttributeComposite::~GAttributeComposite() = default;

uint32_t GAttributeComposite::StoreSize() const {
  GSizeScope scope;
  uint32_t size = GAttribute::StoreSize() + 8;
  for (uint32_t i = 0; i < children_.Count(); ++i) size += NestedStoreSize(children_.At(i));
  return size;
}

void GAttributeComposite::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(1);
  s.PutUInt(children_.Count());
  for (uint32_t i = 0; i < children_.Count(); ++i) WriteObject(s, children_.At(i));
}

void GAttributeComposite::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  children_.Clear(GOrderedPtrVector::kGrowth);
  uint32_t n;
  if (!s.GetUInt(n)) return;
  for (uint32_t i = 0; i < n && s.IsGood(); ++i) {
    GCountedPtr child = ReadObject(s);
    // Only attributes are kept: anything else read here is released with `child`.
    if (!child || !child->IsKindOf(classid::kAttribute)) continue;
    if (!children_.Append(child.Get())) {
      s.SetError("[LIMIT] Too many children");
      return;
    }
  }
}

bool GAttributeComposite::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || TypeId() != other->TypeId() || GetId() != other->GetId()) return false;
  const auto* o = dynamic_cast<const GAttributeComposite*>(other);
  if (o == nullptr || o->children_.Count() != children_.Count()) return false;
  for (uint32_t i = 0; i < children_.Count(); ++i)
    if (children_.At(i)->Differs(o->children_.At(i))) return false;
  return true;
}

void GAttributeComposite::AddChild(GObject* child) {
  if (child == nullptr) return;
  if (!child->IsKindOf(classid::kAttribute) || !children_.Append(child)) DropObject(child);
}

GObject* GAttributeComposite::RemoveAt(uint32_t index) {
  GCountedPtr hold = children_.RemoveAt(index);
  if (hold->RefCount() == 0) return hold.Detach();  // nobody else holds it: the caller's now
  return hold->Copy();
}

// Depth first: each child is tested, then its own subtree is searched through its virtual operation.
template <typename Match, typename Recurse>
GObject* GAttributeComposite::RemoveFirstMatch(const Match& match, const Recurse& recurse) {
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    GObject* c = children_.At(i);
    if (match(c)) return RemoveAt(i);
    if (GObject* r = recurse(c)) return r;
  }
  return nullptr;
}

GObject* GAttributeComposite::RemoveChild(GObject* child) {
  if (child == nullptr) return nullptr;
  return RemoveFirstMatch([&](GObject* o) { return o == child; },
                          [&](GObject* o) { return o->RemoveChild(child); });
}
GObject* GAttributeComposite::RemoveById(const int32_t& id) {
  return RemoveFirstMatch([&](GObject* o) { return o->GetId() == id; },
                          [&](GObject* o) { return o->RemoveById(id); });
}
GObject* GAttributeComposite::RemoveByClassId(const ClassId& id) {
  return RemoveFirstMatch([&](GObject* o) { return o->TypeId() == id; },
                          [&](GObject* o) { return o->RemoveByClassId(id); });
}

template <typename Match, typename Recurse>
int GAttributeComposite::ReplaceFirstMatch(const Match& match, const Recurse& recurse,
                                           const GObject* replacement) {
  if (replacement == nullptr) return 0;
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    GObject* c = children_.At(i);
    if (match(c)) {
      children_.Replace(i, replacement->DeepCopy());
      return 1;
    }
    if (recurse(c) != 0) return 1;
  }
  return 0;
}

int GAttributeComposite::ReplaceById(const int32_t& id, const GObject* replacement) {
  return ReplaceFirstMatch([&](GObject* o) { return o->GetId() == id; },
                           [&](GObject* o) { return o->ReplaceById(id, replacement); }, replacement);
}
int GAttributeComposite::ReplaceByClassId(const ClassId& id, const GObject* replacement) {
  return ReplaceFirstMatch([&](GObject* o) { return o->TypeId() == id; },
                           [&](GObject* o) { return o->ReplaceByClassId(id, replacement); }, replacement);
}
int GAttributeComposite::Replace(const GObject* old_child, const GObject* replacement) {
  return ReplaceFirstMatch([&](GObject* o) { return o == old_child; },
                           [&](GObject* o) { return o->Replace(old_child, replacement); }, replacement);
}
int GAttributeComposite::ReplaceIsA(const ClassId& id, const GObject* replacement) {
  return ReplaceFirstMatch([&](GObject* o) { return o->IsKindOf(id); },
                           [&](GObject* o) { return o->ReplaceIsA(id, replacement); }, replacement);
}

void GAttributeComposite::RemoveAll() { children_.Clear(GOrderedPtrVector::kGrowth); }

template <typename Match, typename Recurse>
GObject* GAttributeComposite::FindFirstMatch(const Match& match, const Recurse& recurse) {
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    GObject* c = children_.At(i);
    if (match(c)) return c;
    if (GObject* r = recurse(c)) return r;
  }
  return nullptr;
}

GObject* GAttributeComposite::FindById(const int32_t& id) {
  return FindFirstMatch([&](GObject* o) { return o->GetId() == id; },
                        [&](GObject* o) { return o->FindById(id); });
}
GObject* GAttributeComposite::FindByClassId(const ClassId& id) {
  return FindFirstMatch([&](GObject* o) { return o->TypeId() == id; },
                        [&](GObject* o) { return o->FindByClassId(id); });
}
GObject* GAttributeComposite::FindIsA(const ClassId& id) {
  return FindFirstMatch([&](GObject* o) { return o->IsKindOf(id); },
                        [&](GObject* o) { return o->FindIsA(id); });
}

GObject* GAttributeComposite::FindEqual(const GObject* other) {
  // Identity at every level; Equals only where a leaf answers for itself.
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    GObject* c = children_.At(i);
    if (c == other) return c;
    if (GObject* r = c->FindEqual(other)) return r;
  }
  return nullptr;
}

GObject* GAttributeComposite::CollectByClassId(const ClassId& id, GObject* target) {
  for (uint32_t i = 0; i < children_.Count(); ++i) children_.At(i)->CollectByClassId(id, target);
  return target;
}
GObject* GAttributeComposite::CollectById(const int32_t& id, GObject* target) {
  for (uint32_t i = 0; i < children_.Count(); ++i) children_.At(i)->CollectById(id, target);
  return target;
}
GObject* GAttributeComposite::CollectIsA(const ClassId& id, GObject* target) {
  for (uint32_t i = 0; i < children_.Count(); ++i) children_.At(i)->CollectIsA(id, target);
  return target;
}

namespace {
GAttributeComposite* KeepIfAny(GAttributeComposite* c) {
  if (c->GetCount() != 0) return c;
  delete c;
  return nullptr;
}
}  // namespace

GAttributeComposite* GAttributeComposite::SelectAttributesById(const int32_t& id) {
  auto* c = new GAttributeComposite();
  CollectById(id, c);
  return KeepIfAny(c);
}
GAttributeComposite* GAttributeComposite::SelectAttributesByClassId(const ClassId& id) {
  auto* c = new GAttributeComposite();
  CollectByClassId(id, c);
  return KeepIfAny(c);
}
GAttributeComposite* GAttributeComposite::SelectAttributesIsA(const ClassId& id) {
  auto* c = new GAttributeComposite();
  CollectIsA(id, c);
  return KeepIfAny(c);
}

MPersistentComposite* GAttributeComposite::SelectById(const int32_t& id) {
  auto* c = new MPersistentComposite();
  CollectById(id, c);
  return KeepIfAny(c);
}
MPersistentComposite* GAttributeComposite::SelectByClassId(const ClassId& id) {
  auto* c = new MPersistentComposite();
  CollectByClassId(id, c);
  return KeepIfAny(c);
}
MPersistentComposite* GAttributeComposite::SelectIsA(const ClassId& id) {
  auto* c = new MPersistentComposite();
  CollectIsA(id, c);
  return KeepIfAny(c);
}

uint32_t GAttributeComposite::GetTotalCount() const {
  uint32_t n = 1;
  for (uint32_t i = 0; i < children_.Count(); ++i) n += children_.At(i)->GetTotalCount();
  return n;
}

std::unique_ptr<GIterator> GAttributeComposite::CreateIterator() {
  return std::make_unique<GAttributeIterator>(*this);
}

GObject* GAttributeComposite::DeepCopy() const {
  GObject* copy = NewInstance();
  copy->SetId(GetId());
  for (uint32_t i = 0; i < children_.Count(); ++i) copy->AddChild(children_.At(i)->DeepCopy());
  return copy;
}

void GAttributeComposite::AssignFrom(GAttribute* other) {
  if (other == nullptr) return;
  const auto* o = dynamic_cast<const GAttributeComposite*>(other);
  if (o == nullptr || other->GetClassId() != GetClassId() || other->GetId() != GetId()) {
    AddChild(other->Copy());
    return;
  }
  // Copies of the children the other holds now; assigning from itself adds each once.
  const uint32_t n = o->children_.Count();
  for (uint32_t i = 0; i < n && i < o->children_.Count(); ++i) AddChild(o->children_.At(i)->Copy());
}

int16_t GAttributeComposite::Accept(MPeripheralHooks& visitor) {
  int16_t result = 0;
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    GCountedPtr hold(children_.At(i));  // a hook may change the tree under the walk
    auto* a = dynamic_cast<GAttribute*>(hold.Get());
    if (a == nullptr || !a->IsChanged()) continue;
    const int16_t r = a->Accept(visitor);
    if (r != 0) result = r;
  }
  SetChanged(0);
  return result;
}

void GAttributeComposite::MarkAllChanged() {
  for (uint32_t i = 0; i < children_.Count(); ++i)
    if (auto* a = dynamic_cast<GAttribute*>(children_.At(i))) a->SetChanged(1);
  SetChanged(1);
}

void GAttributeComposite::ClearAllChanged() {
  for (uint32_t i = 0; i < children_.Count(); ++i)
    if (auto* a = dynamic_cast<GAttribute*>(children_.At(i))) a->SetChanged(0);
  SetChanged(0);
}

void GAttributeComposite::ForEachChild(void (*fn)(GCountedPtr*, void*), void* user) {
  for (uint32_t i = 0; i < children_.Count(); ++i) fn(children_.Slot(i), user);
}

GObject* GAttributeComposite::FindIf(int (*pred)(GCountedPtr*, void*), void* user) {
  for (uint32_t i = 0; i < children_.Count(); ++i)
    if (pred(children_.Slot(i), user) != 0) return children_.At(i);
  return nullptr;
}

// ---- GAttributeIterator ---------------------------------------------------------------------------------

GObject* GAttributeIterator::Current() {
  GOrderedPtrVector& v = owner_.Children();
  if (index_ < 0 || index_ >= v.Count()) throw GIndexError(static_cast<uint32_t>(index_), v.Count());
  return v.At(static_cast<uint32_t>(index_));
}

void GAttributeIterator::ReplaceCurrent(GObject* object) {
  GOrderedPtrVector& v = owner_.Children();
  if (index_ >= 0 && index_ < v.Count()) {
    const auto at = static_cast<uint32_t>(index_);
    v.RemoveAt(at);
    v.Insert(at, object);
  } else if (v.Count() == 0) {
    v.Append(object);
  } else {
    throw GIndexError(static_cast<uint32_t>(index_), v.Count());
  }
}

bool GAttributeIterator::Next() {
  ++index_;
  if (index_ < owner_.Children().Count()) return true;
  index_ = -1;
  return false;
}
