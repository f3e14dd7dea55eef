/*
 * Keeps a tree of objects: a composite holds an ordered list of counted pointers, and a child may
 * itself be a composite. Tree operations take the first match in depth-first order, testing a
 * child before going below it; the list runs the loop, and the composite supplies the test and the
 * way down. Storing writes the base object, a version and the children, and restoring reads them
 * back in that order. Adding hands the child over to the list, while removing hands an object back
 * to the caller. Iterators work on the live child list by index, so they see changes made to it.
 */
#include "core/compos.h"

#include <algorithm>
#include <string>

#include "core/attrib.h"
#include "core/objstream.h"
#include "core/vstream.h"

namespace {
// The range shown ends at the last valid index: count 3 gives [0->2]. Count 0 is treated apart
// because 0 - 1 would wrap to 4294967295.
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
    // The copy is built before anything here changes, so a failed allocation leaves this vector as
    // it was. After the swaps `copy` owns the former slots and releases them at the end of the
    // block.
    GOrderedPtrVector copy(other);
    std::swap(capacity_, copy.capacity_);
    std::swap(slots_, copy.slots_);
    std::swap(count_, copy.count_);
  }
  return *this;
}

GOrderedPtrVector::~GOrderedPtrVector() = default;

// Compares addresses, not contents. A null argument therefore finds the first empty slot.
int32_t GOrderedPtrVector::IndexOf(const GObject* object) const {
  for (uint32_t i = 0; i < count_; ++i)
    if (slots_[i].Get() == object) return static_cast<int32_t>(i);
  return -1;
}

bool GOrderedPtrVector::Append(GObject* object) {
  // At the limit nothing is touched and the object is not held, so the caller still has to deal
  // with it, as AddChild does.
  if (count_ >= kMaxCount) return false;
  // Growth is by a fixed step from the current count: a vector made for 10 goes to 74 slots, then
  // to 138.
  if (count_ == capacity_) Resize(count_ + kGrowth);
  slots_[count_++].Reset(object);
  return true;
}

bool GOrderedPtrVector::Insert(uint32_t index, GObject* object) {
  if (count_ >= kMaxCount) return false;
  // An index equal to the count is allowed and appends; one beyond it would leave a gap.
  if (index > count_) throw GIndexError(index, count_);
  if (count_ == capacity_) Resize(count_ + kGrowth);
  // Runs from the top down so that a slot is moved on before it is overwritten. With 3 objects and
  // index 1, slot 2 goes to 3, then 1 to 2, and slot 1 is free.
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
  // The pointer RemoveAt answers is dropped at once, which gives up this vector's hold on the
  // object.
  RemoveAt(static_cast<uint32_t>(at));
  return 1;
}

// Searches again from the start after each removal. `object` is used as an address alone, so the
// loop does not depend on the object outliving its last slot.
uint32_t GOrderedPtrVector::RemoveAllOf(const GObject* object) {
  uint32_t n = 0;
  while (Remove(object) != 0) ++n;
  return n;
}

void GOrderedPtrVector::Resize(uint32_t capacity) {
  auto block = std::make_unique<GCountedPtr[]>(capacity);
  // Shrinking cuts the list from the end: 5 objects resized to 3 keep the first 3.
  const uint32_t keep = std::min(count_, capacity);
  for (uint32_t i = 0; i < keep; ++i) block[i] = std::move(slots_[i]);
  std::swap(slots_, block);
  capacity_ = capacity;
  count_ = keep;
  // The old block (with any slots beyond the new capacity) is released here.
}

GCountedPtr GOrderedPtrVector::RemoveAt(uint32_t index) {
  CheckIndex(index);
  // Taken out before the shift, which would otherwise overwrite this slot and lose the object the
  // caller is to get.
  GCountedPtr hold = std::move(slots_[index]);
  for (uint32_t i = index + 1; i < count_; ++i) slots_[i - 1] = std::move(slots_[i]);
  // The top slot lies outside the list once the count drops, so it is emptied to hold on to
  // nothing.
  slots_[count_ - 1].Reset();
  --count_;
  return hold;
}

void GOrderedPtrVector::Replace(uint32_t index, GObject* object) {
  CheckIndex(index);
  slots_[index].Reset(object);
}

void GOrderedPtrVector::Clear(uint32_t capacity) {
  // The old block is set aside and the vector made empty before any child is released, so code
  // that runs during a release finds a consistent, empty list.
  auto old = std::move(slots_);
  const uint32_t old_count = count_;
  const uint32_t old_capacity = capacity_;
  count_ = 0;
  capacity_ = capacity;
  slots_ = std::make_unique<GCountedPtr[]>(capacity);
  (void)old_capacity;
  // Releases in list order, first child first; destroying the array by itself would go from last
  // to first.
  for (uint32_t i = 0; i < old_count; ++i) old[i].Reset();
}

void GOrderedPtrVector::CheckIndex(uint32_t index) const {
  if (index >= count_) throw GIndexError(index, count_);
}

// ---- GChildList ----------------------------------------------------------------------------------------

uint32_t GChildList::StoreSize() const {
  // The 4 bytes are the count that Store writes ahead of the children. The two methods must change
  // together.
  uint32_t size = 4;
  for (uint32_t i = 0; i < Count(); ++i) size += NestedStoreSize(At(i));
  return size;
}

void GChildList::Store(GValueOutStream& s) const {
  s.PutUInt(Count());
  for (uint32_t i = 0; i < Count(); ++i) WriteObject(s, At(i));
}

void GChildList::Restore(GValueInStream& s, bool (*keep)(const GObject* child)) {
  // Whatever the list held is dropped first, so a count that cannot be read leaves it empty.
  Clear(kGrowth);
  uint32_t n;
  if (!s.GetUInt(n)) return;
  // The count comes from the stream, so the stream state is tested on each round: a count larger
  // than the data ends the loop when reading fails.
  for (uint32_t i = 0; i < n && s.IsGood(); ++i) {
    GCountedPtr child = ReadObject(s);
    // A child the family does not take is released with `child`.
    if (!child || !keep(child.Get())) continue;
    if (!Append(child.Get())) {
      s.SetError("[LIMIT] Too many children");
      return;
    }
  }
}

bool GChildList::SameAs(const GChildList& other) const {
  if (other.Count() != Count()) return false;
  for (uint32_t i = 0; i < Count(); ++i) {
    const GObject* a = At(i);
    const GObject* b = other.At(i);
    // Differs is called only when both slots are filled. If either is empty, the pointers are
    // compared, so an empty slot against a filled one makes the lists differ.
    if (a == nullptr || b == nullptr ? a != b : a->Differs(b)) return false;
  }
  return true;
}

// The caller owns the answer in both cases. The list's own pointer has moved into `hold`, so a
// RefCount of 0 here means `hold` is the sole holder, and Detach passes the object on without
// releasing it. Otherwise the original stays with its other holders and the caller gets a copy,
// whose address differs from the child that was removed. The slot must not be empty.
GObject* GChildList::TakeAt(uint32_t index) {
  GCountedPtr hold = RemoveAt(index);
  if (hold->RefCount() == 0) return hold.Detach();  // nobody else holds it: the caller's now
  return hold->Copy();
}

uint32_t GChildList::TotalCount() const {
  // Starts at 1 for the composite that owns the list: three children that each answer 1 give 4.
  uint32_t n = 1;
  for (uint32_t i = 0; i < Count(); ++i) n += At(i)->GetTotalCount();
  return n;
}

void GChildList::ForEach(void (*fn)(GCountedPtr*, void*), void* user) {
  // The function gets the slot itself, so it can change which object the list holds. The count is
  // read anew on each round.
  for (uint32_t i = 0; i < Count(); ++i) fn(Slot(i), user);
}

GObject* GChildList::FindIf(int (*pred)(GCountedPtr*, void*), void* user) {
  for (uint32_t i = 0; i < Count(); ++i)
    if (pred(Slot(i), user) != 0) return At(i);
  return nullptr;
}

// ---- MPersistentComposite -------------------------------------------------------------------------------

MPersistentComposite::MPersistentComposite() : children_(10) {}
MPersistentComposite::MPersistentComposite(const int32_t& id) : GObject(id), children_(10) {}
MPersistentComposite::MPersistentComposite(const MPersistentComposite& other)
    : GObject(other), children_(other.children_) {}

MPersistentComposite& MPersistentComposite::operator=(const MPersistentComposite& other) {
  // When Differs answers false nothing is assigned, and this composite keeps the child objects it
  // already has.
  if (this != &other && Differs(&other)) {
    GObject::operator=(other);
    children_ = other.children_;
  }
  return *this;
}

MPersistentComposite::~MPersistentComposite() = default;

uint32_t MPersistentComposite::StoreSize() const {
  GSizeScope scope;
  // The 4 between the base and the children is the version number that Store writes there.
  return GObject::StoreSize() + 4 + children_.StoreSize();
}

void MPersistentComposite::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  children_.Store(s);
}

void MPersistentComposite::Restore(GValueInStream& s) {
  GObject::Restore(s);
  // The version stands between the base data and the children. If it is refused, the base part has
  // already been restored but the children are left as they were.
  if (!RestoreVersion(s, 1)) return;
  // Any object is kept; a nil child is not: a composite holds no empty slots.
  children_.Restore(s, [](const GObject*) { return true; });
}

bool MPersistentComposite::Equals(const GObject* other) const {
  if (other == this) return true;
  // The cheap tests come first, before the walk over the children. Order counts: the same children
  // in another sequence are not equal.
  if (other == nullptr || TypeId() != other->TypeId() || GetId() != other->GetId()) return false;
  const auto* o = dynamic_cast<const MPersistentComposite*>(other);
  return o != nullptr && children_.SameAs(o->children_);
}

void MPersistentComposite::AddChild(GObject* child) {
  if (child == nullptr) return;
  // The composite takes over the child even when the list is full: the short-lived pointer then
  // holds and releases it, so the caller must not use it as if it had been added.
  if (!children_.Append(child)) GCountedPtr release(child);
}

void MPersistentComposite::PrependChild(GObject* child) {
  if (child == nullptr) return;
  if (!children_.Insert(0, child)) GCountedPtr release(child);
}

// Removal and replacement go below composite children only, through their own operation.
GObject* MPersistentComposite::RemoveChild(GObject* child) {
  // Without this test a null argument would match an empty slot, and TakeAt reads through the
  // pointer it removes.
  if (child == nullptr) return nullptr;
  return children_.TakeFirst([&](GObject* o) { return o == child; },
                             [&](GObject* o) { return o->AsComposite() ? o->RemoveChild(child) : nullptr; });
}
GObject* MPersistentComposite::RemoveById(const int32_t& id) {
  return children_.TakeFirst([&](GObject* o) { return o->GetId() == id; },
                             [&](GObject* o) { return o->AsComposite() ? o->RemoveById(id) : nullptr; });
}
GObject* MPersistentComposite::RemoveByClassId(const ClassId& id) {
  return children_.TakeFirst([&](GObject* o) { return o->TypeId() == id; },
                             [&](GObject* o) { return o->AsComposite() ? o->RemoveByClassId(id) : nullptr; });
}

// The list receives a deep copy, so the caller keeps its replacement. Only the first match
// changes, and a null replacement changes nothing and answers 0.
int MPersistentComposite::ReplaceById(const int32_t& id, const GObject* replacement) {
  return children_.ReplaceFirst(
      [&](GObject* o) { return o->GetId() == id; },
      [&](GObject* o) { return o->AsComposite() ? o->ReplaceById(id, replacement) : 0; }, replacement);
}
int MPersistentComposite::ReplaceByClassId(const ClassId& id, const GObject* replacement) {
  return children_.ReplaceFirst(
      [&](GObject* o) { return o->TypeId() == id; },
      [&](GObject* o) { return o->AsComposite() ? o->ReplaceByClassId(id, replacement) : 0; }, replacement);
}
// Matches by address, not by Equals. The slot gives up its hold on the old child, so `old_child`
// may no longer be valid after a 1.
int MPersistentComposite::Replace(const GObject* old_child, const GObject* replacement) {
  return children_.ReplaceFirst(
      [&](GObject* o) { return o == old_child; },
      [&](GObject* o) { return o->AsComposite() ? o->Replace(old_child, replacement) : 0; }, replacement);
}
int MPersistentComposite::ReplaceIsA(const ClassId& id, const GObject* replacement) {
  return children_.ReplaceFirst(
      [&](GObject* o) { return o->IsKindOf(id); },
      [&](GObject* o) { return o->AsComposite() ? o->ReplaceIsA(id, replacement) : 0; }, replacement);
}

// Leaves room for 64 children, not the 10 a new composite starts with.
void MPersistentComposite::RemoveAll() { children_.Clear(GOrderedPtrVector::kGrowth); }

namespace {
// Depth first over the children of a composite of another family (an attribute composite), through its
// iterator.
template <typename Match>
GObject* FindInChildren(GObject* node, const Match& match) {
  // An attribute composite's iterator (which no class of that family replaces) walks its child list by
  // index: walked so here, without making an iterator for each composite on the way.
  if (auto* attributes = dynamic_cast<GAttributeComposite*>(node)) {
    const GOrderedPtrVector& children = attributes->Children();
    for (uint32_t i = 0; i < children.Count(); ++i) {
      GObject* c = children.At(i);
      if (c == nullptr) continue;
      if (match(c)) return c;
      if (c->AsComposite() != nullptr)
        if (GObject* r = FindInChildren(c, match)) return r;
    }
    return nullptr;
  }
  // A new iterator stands before the first child, so Next must come before Current.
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

// The same match all the way down: persistent composites below by this walk, others by their iterator.
template <typename Match>
GObject* MPersistentComposite::FindFirstMatch(const Match& match) {
  return children_.FindFirst(match, [&](GObject* c) -> GObject* {
    // Only a composite has children to walk (a persistent composite is always one).
    if (c->AsComposite() == nullptr) return nullptr;
    // Goes straight to the nested composite's own walk rather than through its virtual finds, so a
    // subclass that overrides FindById does not change what a search from above sees.
    if (auto* sub = dynamic_cast<MPersistentComposite*>(c)) return sub->FindFirstMatch(match);
    return FindInChildren(c, match);
  });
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

// Passes the request to the children without testing this composite's own class, unlike the finds,
// which test a nested composite before going below it.
GObject* MPersistentComposite::CollectByClassId(const ClassId& id, GObject* target) {
  return children_.CollectInto([&](GObject* c, GObject* t) { c->CollectByClassId(id, t); }, target);
}
GObject* MPersistentComposite::CollectById(const int32_t& id, GObject* target) {
  return children_.CollectInto([&](GObject* c, GObject* t) { c->CollectById(id, t); }, target);
}
GObject* MPersistentComposite::CollectIsA(const ClassId& id, GObject* target) {
  return children_.CollectInto([&](GObject* c, GObject* t) { c->CollectIsA(id, t); }, target);
}

// The caller owns the new composite that is answered, and must expect null when nothing was
// collected.
MPersistentComposite* MPersistentComposite::SelectById(const int32_t& id) {
  return SelectInto<MPersistentComposite>([&](GObject* c) { CollectById(id, c); });
}
MPersistentComposite* MPersistentComposite::SelectByClassId(const ClassId& id) {
  return SelectInto<MPersistentComposite>([&](GObject* c) { CollectByClassId(id, c); });
}
MPersistentComposite* MPersistentComposite::SelectIsA(const ClassId& id) {
  return SelectInto<MPersistentComposite>([&](GObject* c) { CollectIsA(id, c); });
}

uint32_t MPersistentComposite::GetTotalCount() const { return children_.TotalCount(); }

std::unique_ptr<GIterator> MPersistentComposite::CreateIterator() {
  // The iterator refers to this composite's child list and does not copy it, so the composite must
  // outlive it.
  return std::make_unique<GCompositeIterator>(*this);
}

void MPersistentComposite::ForEach(void (*fn)(GCountedPtr*, void*), void* user) { children_.ForEach(fn, user); }

GObject* MPersistentComposite::FindFirst(int (*pred)(GCountedPtr*, void*), void* user) {
  return children_.FindIf(pred, user);
}

// ---- GChildIterator, GCompositeIterator -----------------------------------------------------------------

GObject* GChildIterator::Current() {
  // The index is -1 before the first Next and after the end, so Current throws there. The cast
  // then shows it as 4294967295 in the message.
  if (index_ < 0 || index_ >= children_.Count())
    throw GIndexError(static_cast<uint32_t>(index_), children_.Count());
  return children_.At(static_cast<uint32_t>(index_));
}

void GChildIterator::Place(GObject* object) {
  if (index_ >= 0 && index_ < children_.Count()) {
    const auto at = static_cast<uint32_t>(index_);
    // The old object is released here, before the new one goes in. Should they be the same object,
    // the pointer held by ReplaceCurrent keeps it alive in between. The insert needs no growth, as
    // a slot has just become free.
    children_.RemoveAt(at);
    children_.Insert(at, object);
  } else if (children_.Count() == 0) {
    // The index does not move: if it is -1, the following Next lands on the object just added.
    children_.Append(object);
  } else {
    throw GIndexError(static_cast<uint32_t>(index_), children_.Count());
  }
}

bool GChildIterator::Next() {
  ++index_;
  if (index_ < children_.Count()) return true;
  // Going back to -1 lets the iterator be used again: over two children Next gives true, true,
  // false, then true at the first child.
  index_ = -1;
  return false;
}

void GCompositeIterator::ReplaceCurrent(GObject* object) {
  GCountedPtr hold(object);  // released (and so deleted) when it cannot be placed
  Place(object);
}

// ---- core registrations ---------------------------------------------------------------------------------

namespace {
// Stands in as the creator for a class id that has no object to make; the entry still gives that
// id its name.
GObject* CreateNothing() { return nullptr; }
constinit const GClassEntry kCoreClasses[] = {
    MPersistentComposite::ClassEntry(),
    {&CreateNothing, classid::kCountedPtr, "GCountedPtr"},
};
}  // namespace

// The span points at a static table, so it stays valid after the call.
std::span<const GClassEntry> CoreClassEntries() { return kCoreClasses; }
