#include "core/compos.h"

#include <algorithm>
#include <string>

#include "core/objstream.h"
#include "core/vstream.h"

namespace {
std::string IndexText(uint32_t index, uint32_t count) {
  return "[INDEX] Index (" + std::to_string(index) + ") out of range [0->" +
         std::to_string(count == 0 ? 0 : count - 1) + "]";
}
}  // namespace

GIndexError::GIndexError(uint32_t index, uint32_t count) : std::out_of_range(IndexText(index, count)) {}

// ---- GOrderedPtrVector ----------------------------------------------------------------------------------

GOrderedPtrVector::GOrderedPtrVector(uint32_t capacity)
    : capacity_(capacity), slots_(std::make_unique<GCountedPtr[]>(capacity)) {}

GOrderedPtrVector::GOrderedPtrVector(const GOrderedPtrVector& other)
    : capacity_(other.capacity_), slots_(std::make_unique<GCountedPtr[]>(other.capacity_)), count_(other.count_) {
  for (uint32_t i = 0; i < count_; ++i) slots_[i] = other.slots_[i];
}

GOrderedPtrVector& GOrderedPtrVector::operator=(const GOrderedPtrVector& other) {
  if (this != &other) {
    GOrderedPtrVector copy(other);
    std::swap(capacity_, copy.capacity_);
    std::swap(slots_, copy.slots_);
    std::swap(count_, copy.count_);
  }
  return *this;
}

GOrderedPtrVector::~GOrderedPtrVector() = default;

int32_t GOrderedPtrVector::IndexOf(const GObject* object) const {
  for (uint32_t i = 0; i < count_; ++i)
    if (slots_[i].Get() == object) return static_cast<int32_t>(i);
  return -1;
}

bool GOrderedPtrVector::Append(GObject* object) {
  if (count_ >= kMaxCount) return false;
  if (count_ == capacity_) Resize(count_ + kGrowth);
  slots_[count_++].Reset(object);
  return true;
}

bool GOrderedPtrVector::Insert(uint32_t index, GObject* object) {
  if (count_ >= kMaxCount) return false;
  if (index > count_) throw GIndexError(index, count_);
  if (count_ == capacity_) Resize(count_ + kGrowth);
  for (uint32_t i = count_; i > index; --i) slots_[i] = std::move(slots_[i - 1]);
  slots_[index].Reset(object);
  ++count_;
  return true;
}

uint32_t GOrderedPtrVector::Occurrences(const GObject* object) const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < count_; ++i)
    if (slots_[i].Get() == object) ++n;
  return n;
}

int GOrderedPtrVector::Remove(const GObject* object) {
  const int32_t at = IndexOf(object);
  if (at < 0) return 0;
  RemoveAt(static_cast<uint32_t>(at));
  return 1;
}

uint32_t GOrderedPtrVector::RemoveAllOf(const GObject* object) {
  uint32_t n = 0;
  while (Remove(object) != 0) ++n;
  return n;
}

void GOrderedPtrVector::Resize(uint32_t capacity) {
  auto block = std::make_unique<GCountedPtr[]>(capacity);
  const uint32_t keep = std::min(count_, capacity);
  for (uint32_t i = 0; i < keep; ++i) block[i] = std::move(slots_[i]);
  std::swap(slots_, block);
  capacity_ = capacity;
  count_ = keep;
  // The old block (with any slots beyond the new capacity) is released here.
}

GCountedPtr GOrderedPtrVector::RemoveAt(uint32_t index) {
  CheckIndex(index);
  GCountedPtr hold = std::move(slots_[index]);
  for (uint32_t i = index + 1; i < count_; ++i) slots_[i - 1] = std::move(slots_[i]);
  slots_[count_ - 1].Reset();
  --count_;
  return hold;
}

void GOrderedPtrVector::Replace(uint32_t index, GObject* object) {
  CheckIndex(index);
  slots_[index].Reset(object);
}

void GOrderedPtrVector::Clear(uint32_t capacity) {
  auto old = std::move(slots_);
  const uint32_t old_count = count_;
  const uint32_t old_capacity = capacity_;
  count_ = 0;
  capacity_ = capacity;
  slots_ = std::make_unique<GCountedPtr[]>(capacity);
  (void)old_capacity;
  for (uint32_t i = 0; i < old_count; ++i) old[i].Reset();
}

void GOrderedPtrVector::CheckIndex(uint32_t index) const {
  if (index >= count_) throw GIndexError(index, count_);
}

// ---- MPersistentComposite -------------------------------------------------------------------------------

MPersistentComposite::MPersistentComposite() : children_(10) {}
MPersistentComposite::MPersistentComposite(const int32_t& id) : GObject(id), children_(10) {}
MPersistentComposite::MPersistentComposite(const MPersistentComposite& other)
    : GObject(other), children_(other.children_) {}

MPersistentComposite& MPersistentComposite::operator=(const MPersistentComposite& other) {
  if (this != &other && Differs(&other)) {
    GObject::operator=(other);
    children_ = other.children_;
  }
  return *this;
}

MPersistentComposite::~MPersistentComposite() = default;

uint32_t MPersistentComposite::StoreSize() const {
  GSizeScope scope;
  uint32_t size = GObject::StoreSize() + 8;
  for (uint32_t i = 0; i < children_.Count(); ++i) size += NestedStoreSize(children_.At(i));
  return size;
}

void MPersistentComposite::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  s.PutUInt(children_.Count());
  for (uint32_t i = 0; i < children_.Count(); ++i) WriteObject(s, children_.At(i));
}

void MPersistentComposite::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  children_.Clear(GOrderedPtrVector::kGrowth);
  uint32_t n;
  if (!s.GetUInt(n)) return;
  for (uint32_t i = 0; i < n && s.IsGood(); ++i) {
    GCountedPtr child = ReadObject(s);
    // A nil child is not kept: a composite holds no empty slots.
    if (child && !children_.Append(child.Get())) {
      s.SetError("[LIMIT] Too many children");
      return;
    }
  }
}

bool MPersistentComposite::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || TypeId() != other->TypeId() || GetId() != other->GetId()) return false;
  const auto* o = dynamic_cast<const MPersistentComposite*>(other);
  if (o == nullptr || o->children_.Count() != children_.Count()) return false;
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    const GObject* a = children_.At(i);
    const GObject* b = o->children_.At(i);
    if (a == nullptr || b == nullptr ? a != b : a->Differs(b)) return false;
  }
  return true;
}

void MPersistentComposite::AddChild(GObject* child) {
  if (child == nullptr) return;
  if (!children_.Append(child)) GCountedPtr release(child);
}

void MPersistentComposite::PrependChild(GObject* child) {
  if (child == nullptr) return;
  if (!children_.Insert(0, child)) GCountedPtr release(child);
}

template <typename Match>
GObject* MPersistentComposite::RemoveFirst(const Match& match) {
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    GObject* child = children_.At(i);
    if (match(child)) {
      GCountedPtr hold = children_.RemoveAt(i);
      if (hold->RefCount() == 0) return hold.Detach();  // nobody else holds it: the caller's now
      return hold->Copy();
    }
  }
  return nullptr;
}

GObject* MPersistentComposite::RemoveChild(GObject* child) {
  if (child == nullptr) return nullptr;
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    GObject* c = children_.At(i);
    if (c == child) return RemoveFirst([&](GObject* o) { return o == child; });
    if (c->AsComposite() != nullptr)
      if (GObject* r = c->RemoveChild(child)) return r;
  }
  return nullptr;
}

GObject* MPersistentComposite::RemoveById(const int32_t& id) {
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    GObject* c = children_.At(i);
    if (c->GetId() == id) return RemoveFirst([&](GObject* o) { return o == c; });
    if (c->AsComposite() != nullptr)
      if (GObject* r = c->RemoveById(id)) return r;
  }
  return nullptr;
}

GObject* MPersistentComposite::RemoveByClassId(const ClassId& id) {
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    GObject* c = children_.At(i);
    if (c->TypeId() == id) return RemoveFirst([&](GObject* o) { return o == c; });
    if (c->AsComposite() != nullptr)
      if (GObject* r = c->RemoveByClassId(id)) return r;
  }
  return nullptr;
}

template <typename Match, typename Recurse>
int MPersistentComposite::ReplaceFirst(const Match& match, const Recurse& recurse, const GObject* replacement) {
  if (replacement == nullptr) return 0;
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    GObject* c = children_.At(i);
    if (match(c)) {
      children_.Replace(i, replacement->DeepCopy());
      return 1;
    }
    // Any composite below replaces in its own subtree by the same operation.
    if (c->AsComposite() != nullptr && recurse(c) != 0) return 1;
  }
  return 0;
}

int MPersistentComposite::ReplaceById(const int32_t& id, const GObject* replacement) {
  return ReplaceFirst([&](GObject* o) { return o->GetId() == id; },
                      [&](GObject* o) { return o->ReplaceById(id, replacement); }, replacement);
}
int MPersistentComposite::ReplaceByClassId(const ClassId& id, const GObject* replacement) {
  return ReplaceFirst([&](GObject* o) { return o->TypeId() == id; },
                      [&](GObject* o) { return o->ReplaceByClassId(id, replacement); }, replacement);
}
int MPersistentComposite::Replace(const GObject* old_child, const GObject* replacement) {
  return ReplaceFirst([&](GObject* o) { return o == old_child; },
                      [&](GObject* o) { return o->Replace(old_child, replacement); }, replacement);
}
int MPersistentComposite::ReplaceIsA(const ClassId& id, const GObject* replacement) {
  return ReplaceFirst([&](GObject* o) { return o->IsKindOf(id); },
                      [&](GObject* o) { return o->ReplaceIsA(id, replacement); }, replacement);
}

void MPersistentComposite::RemoveAll() { children_.Clear(GOrderedPtrVector::kGrowth); }

namespace {
// Depth first over the children of a composite of another family (an attribute composite), through its
// iterator.
template <typename Match>
GObject* FindInChildren(GObject* node, const Match& match) {
  auto it = node->CreateIterator();
  while (it != nullptr && it->Next()) {
    GObject* c = it->Current();
    if (c == nullptr) continue;
    if (match(c)) return c;
    if (c->AsComposite() != nullptr)
      if (GObject* r = FindInChildren(c, match)) return r;
  }
  return nullptr;
}
}  // namespace

template <typename Match>
GObject* MPersistentComposite::FindFirstMatch(const Match& match) {
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    GObject* c = children_.At(i);
    if (match(c)) return c;
    if (auto* sub = dynamic_cast<MPersistentComposite*>(c)) {
      if (GObject* r = sub->FindFirstMatch(match)) return r;
    } else if (c->AsComposite() != nullptr) {
      if (GObject* r = FindInChildren(c, match)) return r;
    }
  }
  return nullptr;
}

GObject* MPersistentComposite::FindById(const int32_t& id) {
  return FindFirstMatch([&](GObject* o) { return o->GetId() == id; });
}
GObject* MPersistentComposite::FindByClassId(const ClassId& id) {
  return FindFirstMatch([&](GObject* o) { return o->TypeId() == id; });
}
GObject* MPersistentComposite::FindEqual(const GObject* other) {
  return FindFirstMatch([&](GObject* o) { return o->Equals(other); });
}
GObject* MPersistentComposite::FindIsA(const ClassId& id) {
  return FindFirstMatch([&](GObject* o) { return o->IsKindOf(id); });
}

GObject* MPersistentComposite::CollectByClassId(const ClassId& id, GObject* target) {
  for (uint32_t i = 0; i < children_.Count(); ++i) children_.At(i)->CollectByClassId(id, target);
  return target;
}
GObject* MPersistentComposite::CollectById(const int32_t& id, GObject* target) {
  for (uint32_t i = 0; i < children_.Count(); ++i) children_.At(i)->CollectById(id, target);
  return target;
}
GObject* MPersistentComposite::CollectIsA(const ClassId& id, GObject* target) {
  for (uint32_t i = 0; i < children_.Count(); ++i) children_.At(i)->CollectIsA(id, target);
  return target;
}

MPersistentComposite* KeepIfAny(MPersistentComposite* selection) {
  if (selection->GetCount() != 0) return selection;
  delete selection;
  return nullptr;
}

MPersistentComposite* MPersistentComposite::SelectById(const int32_t& id) {
  auto* c = new MPersistentComposite();
  CollectById(id, c);
  return KeepIfAny(c);
}
MPersistentComposite* MPersistentComposite::SelectByClassId(const ClassId& id) {
  auto* c = new MPersistentComposite();
  CollectByClassId(id, c);
  return KeepIfAny(c);
}
MPersistentComposite* MPersistentComposite::SelectIsA(const ClassId& id) {
  auto* c = new MPersistentComposite();
  CollectIsA(id, c);
  return KeepIfAny(c);
}

uint32_t MPersistentComposite::GetTotalCount() const {
  uint32_t n = 1;
  for (uint32_t i = 0; i < children_.Count(); ++i) n += children_.At(i)->GetTotalCount();
  return n;
}

std::unique_ptr<GIterator> MPersistentComposite::CreateIterator() {
  return std::make_unique<GCompositeIterator>(*this);
}

void MPersistentComposite::ForEach(void (*fn)(GCountedPtr*, void*), void* user) {
  for (uint32_t i = 0; i < children_.Count(); ++i) fn(children_.Slot(i), user);
}

GObject* MPersistentComposite::FindFirst(int (*pred)(GCountedPtr*, void*), void* user) {
  for (uint32_t i = 0; i < children_.Count(); ++i)
    if (pred(children_.Slot(i), user) != 0) return children_.At(i);
  return nullptr;
}

// ---- GCompositeIterator ---------------------------------------------------------------------------------

GObject* GCompositeIterator::Current() {
  GOrderedPtrVector& v = owner_.Children();
  if (index_ < 0 || index_ >= v.Count()) throw GIndexError(static_cast<uint32_t>(index_), v.Count());
  return v.At(static_cast<uint32_t>(index_));
}

void GCompositeIterator::ReplaceCurrent(GObject* object) {
  GCountedPtr hold(object);  // released (and so deleted) when it cannot be placed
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

bool GCompositeIterator::Next() {
  ++index_;
  if (index_ < owner_.Children().Count()) return true;
  index_ = -1;
  return false;
}

// ---- core registrations ---------------------------------------------------------------------------------

namespace {
GObject* CreateNothing() { return nullptr; }
const GClassEntry kCoreClasses[] = {
    MPersistentComposite::ClassEntry(),
    {&CreateNothing, classid::kCountedPtr, "GCountedPtr"},
};
}  // namespace

std::span<const GClassEntry> CoreClassEntries() { return kCoreClasses; }
