/*
 * Implements the attribute base, which carries a changed flag, and the composite that holds
 * attributes as children and so forms the settings tree. The composite's removals, replacements
 * and finds hand the child list two functions: a test for a direct child, and a call of the same
 * virtual operation on that child, which carries the search down a level. Ownership of a child
 * passes to the composite in AddChild and back to the caller in the removals. The changed flag
 * steers Accept, which skips a child whose flag is 0, so a change deep in the tree is visited only
 * if the composites above it are flagged too.
 */
#include "core/attrib.h"

#include "core/objstream.h"
#include "core/vstream.h"

// ---- GAttribute -----------------------------------------------------------------------------------------

GAttribute& GAttribute::operator=(const GAttribute& other) {
  // Assigning an object to itself changes nothing. Otherwise the base part and the flag are taken
  // over, so the target counts as changed exactly when the source did.
  if (this != &other) {
    GObject::operator=(other);
    changed_ = other.changed_;
  }
  return *this;
}

// The order is the stream format: base part, version 1, flag. Restore reads the same order, and
// the 8 bytes that StoreSize() adds to the base size stand for the version and the flag. A new
// field needs a change in all three methods.
void GAttribute::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  s.PutInt(changed_);
}

// Reads what Store wrote, in the same order. The base part comes first, so it has already been
// read when the version is checked.
void GAttribute::Restore(GValueInStream& s) {
  GObject::Restore(s);
  // When the version is not accepted, the flag keeps the value it had before the call.
  if (!RestoreVersion(s, 1)) return;
  int32_t changed;
  // The local is used only after a successful read, so a failed read leaves the flag as it was
  // instead of storing an undefined value.
  if (s.GetInt(changed)) changed_ = changed;
}

// An attribute has no children of its own, so a caller gets an iterator it can use without testing
// for null. The composite overrides this.
std::unique_ptr<GIterator> GAttribute::CreateIterator() { return std::make_unique<GEmptyIterator>(); }

// A null source, or one that Differs() reports as no different, leaves this object untouched, its
// changed flag included. A derived class that has values to take over must do so in its own
// override; the composite's override merges children instead.
void GAttribute::AssignFrom(GAttribute* other) {
  if (other == nullptr || !Differs(other)) return;
  GObject::operator=(*other);
  changed_ = other->changed_;
}

// The local counted pointer takes a count and gives it up at the end of the statement. An object
// nobody counts goes from 0 to 1 and back to 0 and is deleted; one with two holders goes from 2 to
// 3 and back to 2 and lives on. After the call the caller may use the object only if it holds a
// count itself.
void DropObject(GObject* object) {
  if (object != nullptr) GCountedPtr release(object);
}

// RemoveById takes out one match a call, so the loop repeats until it answers null: two matches in
// the tree need three calls. Each object taken out is dropped before the next search. The loop
// relies on RemoveById really detaching what it answers.
void RemoveAllById(GObject* tree, int32_t id) {
  // A null tree is accepted and means there is nothing to remove.
  if (tree == nullptr) return;
  while (GObject* removed = tree->RemoveById(id)) DropObject(removed);
}

// ---- GAttributeComposite --------------------------------------------------------------------------------

GAttributeComposite::GAttributeComposite() : children_(10) {}
// The 10 only sizes the list, which starts empty; the copy constructor passes the source's child
// count in the same place.
GAttributeComposite::GAttributeComposite(const int32_t& id) : GAttribute(id), children_(10) {}

// The new list holds the same child objects, not copies, so a change made to a child through one
// composite shows in the other. DeepCopy() gives a tree with children of its own.
GAttributeComposite::GAttributeComposite(const GAttributeComposite& other)
    : GAttribute(other), children_(other.children_.Count()) {
  // Appending by rising index keeps the child order, which matters because the searches answer the
  // first match.
  for (uint32_t i = 0; i < other.children_.Count(); ++i) children_.Append(other.children_.At(i));
}

GAttributeComposite::~GAttributeComposite() = default;

// Must add up to what Store writes: the attribute part, 4 bytes for this class's own version, then
// the child list.
uint32_t GAttributeComposite::StoreSize() const {
  // The scope object lives until the whole sum has been computed, so the size calls of the base
  // and of the children both run inside it.
  GSizeScope scope;
  return GAttribute::StoreSize() + 4 + children_.StoreSize();
}

// The stream holds two version numbers, the attribute's and then this one, so each class can check
// its own part. The child list comes last.
void GAttributeComposite::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(1);
  children_.Store(s);
}

// Mirrors Store. When the version is refused, the children are not read and the list stays as it
// was, while the attribute part has already been read.
void GAttributeComposite::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  // Only attributes are kept.
  children_.Restore(s, [](const GObject* child) { return child->IsKindOf(classid::kAttribute); });
}

// Compares class, attribute id and child lists. The changed flag takes no part, so two trees that
// differ only in what is marked as changed are equal.
bool GAttributeComposite::Equals(const GObject* other) const {
  if (other == this) return true;
  // The cheap tests come first; the child lists are compared only for objects of the same class
  // and id.
  if (other == nullptr || TypeId() != other->TypeId() || GetId() != other->GetId()) return false;
  const auto* o = dynamic_cast<const GAttributeComposite*>(other);
  // A failed cast counts as unequal, so the other's child list is reached only through a valid
  // pointer.
  return o != nullptr && children_.SameAs(o->children_);
}

// Takes over the child whatever happens: it is either kept in the list or dropped. A caller that
// holds no count of its own must not use the pointer afterwards, because it may already be
// deleted. Null is ignored.
void GAttributeComposite::AddChild(GObject* child) {
  if (child == nullptr) return;
  // The class test runs first, so an object that is no attribute never reaches the list. A failed
  // Append ends in the same drop, so a child that could not be stored does not leak.
  if (!child->IsKindOf(classid::kAttribute) || !children_.Append(child)) DropObject(child);
}

// Works on this composite's own list alone; unlike the removals below it does not go down into the
// children.
GObject* GAttributeComposite::RemoveAt(uint32_t index) { return children_.TakeAt(index); }

// Depth first: each child is tested, then its own subtree is searched through its virtual operation.
GObject* GAttributeComposite::RemoveChild(GObject* child) {
  // Null stands for no child, so the tree is not walked.
  if (child == nullptr) return nullptr;
  // Compares pointers, not contents. With children A and B, where A holds x, removing x tests A,
  // then asks A to remove x; A answers it and B is not looked at.
  return children_.TakeFirst([&](GObject* o) { return o == child; },
                             [&](GObject* o) { return o->RemoveChild(child); });
}
// This composite's own id is not tested, only those below it. A child is tested before its
// contents, so if a composite with id 246 holds an attribute with id 246, the composite is taken
// out whole. The answer is no longer in the tree and has to be kept or dropped by the caller, as
// RemoveAllById does.
GObject* GAttributeComposite::RemoveById(const int32_t& id) {
  return children_.TakeFirst([&](GObject* o) { return o->GetId() == id; },
                             [&](GObject* o) { return o->RemoveById(id); });
}
// Matches the exact class only; an object of a derived class is passed over, though its own
// children are still searched.
GObject* GAttributeComposite::RemoveByClassId(const ClassId& id) {
  return children_.TakeFirst([&](GObject* o) { return o->TypeId() == id; },
                             [&](GObject* o) { return o->RemoveByClassId(id); });
}

// Replaces the first match in the same depth-first order as RemoveById, not every match. The same
// replacement pointer is handed down each level, and the child list's answer is returned
// unchanged.
int GAttributeComposite::ReplaceById(const int32_t& id, const GObject* replacement) {
  return children_.ReplaceFirst([&](GObject* o) { return o->GetId() == id; },
                                [&](GObject* o) { return o->ReplaceById(id, replacement); }, replacement);
}
// Exact class, as in RemoveByClassId; ReplaceIsA also accepts derived classes.
int GAttributeComposite::ReplaceByClassId(const ClassId& id, const GObject* replacement) {
  return children_.ReplaceFirst([&](GObject* o) { return o->TypeId() == id; },
                                [&](GObject* o) { return o->ReplaceByClassId(id, replacement); }, replacement);
}
// Finds the old child by pointer, so an equal but separate object does not match.
int GAttributeComposite::Replace(const GObject* old_child, const GObject* replacement) {
  return children_.ReplaceFirst([&](GObject* o) { return o == old_child; },
                                [&](GObject* o) { return o->Replace(old_child, replacement); }, replacement);
}
// Matches the class or any class derived from it. With classid::kAttribute, for instance, the
// first child that AddChild let in already matches, whatever its exact class.
int GAttributeComposite::ReplaceIsA(const ClassId& id, const GObject* replacement) {
  return children_.ReplaceFirst([&](GObject* o) { return o->IsKindOf(id); },
                                [&](GObject* o) { return o->ReplaceIsA(id, replacement); }, replacement);
}

// Empties the child list only; the composite keeps its attribute id and its changed flag.
void GAttributeComposite::RemoveAll() { children_.Clear(GOrderedPtrVector::kGrowth); }

// The object found stays in the tree, so unlike the answer of RemoveById it is not the caller's to
// drop. The composite itself is not tested, and the first match in depth-first order wins.
GObject* GAttributeComposite::FindById(const int32_t& id) {
  return children_.FindFirst([&](GObject* o) { return o->GetId() == id; },
                             [&](GObject* o) { return o->FindById(id); });
}
// Exact class only. To find an object through its base class, use FindIsA.
GObject* GAttributeComposite::FindByClassId(const ClassId& id) {
  return children_.FindFirst([&](GObject* o) { return o->TypeId() == id; },
                             [&](GObject* o) { return o->FindByClassId(id); });
}
// Accepts derived classes too, so a general class id stops at the first child of that family and
// may hide a more specific object further on.
GObject* GAttributeComposite::FindIsA(const ClassId& id) {
  return children_.FindFirst([&](GObject* o) { return o->IsKindOf(id); },
                             [&](GObject* o) { return o->FindIsA(id); });
}
GObject* GAttributeComposite::FindEqual(const GObject* other) {
  // Identity at every level; Equals only where a leaf answers for itself.
  return children_.FindFirst([&](GObject* o) { return o == other; },
                             [&](GObject* o) { return o->FindEqual(other); });
}

// The composite does not test or add itself; it only passes the request and the target on to its
// children. A nested composite does the same, so the target is handed down to the leaves, which
// decide for themselves.
GObject* GAttributeComposite::CollectByClassId(const ClassId& id, GObject* target) {
  return children_.CollectInto([&](GObject* c, GObject* t) { c->CollectByClassId(id, t); }, target);
}
// Goes down as CollectByClassId does, so a composite that carries the wanted id is not added
// itself, only leaves below it that match.
GObject* GAttributeComposite::CollectById(const int32_t& id, GObject* target) {
  return children_.CollectInto([&](GObject* c, GObject* t) { c->CollectById(id, t); }, target);
}
// Same descent, with the leaves matching by class family instead of exact class.
GObject* GAttributeComposite::CollectIsA(const ClassId& id, GObject* target) {
  return children_.CollectInto([&](GObject* c, GObject* t) { c->CollectIsA(id, t); }, target);
}

// SelectInto hands the lambda the new composite, and CollectById fills it from this tree. The
// template argument sets the class of the result, which is the one difference from SelectById.
GAttributeComposite* GAttributeComposite::SelectAttributesById(const int32_t& id) {
  return SelectInto<GAttributeComposite>([&](GObject* c) { CollectById(id, c); });
}
// Like SelectAttributesById, with the exact class as the test.
GAttributeComposite* GAttributeComposite::SelectAttributesByClassId(const ClassId& id) {
  return SelectInto<GAttributeComposite>([&](GObject* c) { CollectByClassId(id, c); });
}
// Like SelectAttributesById, with derived classes matching as well.
GAttributeComposite* GAttributeComposite::SelectAttributesIsA(const ClassId& id) {
  return SelectInto<GAttributeComposite>([&](GObject* c) { CollectIsA(id, c); });
}

// The same collection as SelectAttributesById, but into a plain persistent composite. The leaves
// are shared with this tree, so a change to a selected leaf is a change to the settings.
MPersistentComposite* GAttributeComposite::SelectById(const int32_t& id) {
  return SelectInto<MPersistentComposite>([&](GObject* c) { CollectById(id, c); });
}
MPersistentComposite* GAttributeComposite::SelectByClassId(const ClassId& id) {
  return SelectInto<MPersistentComposite>([&](GObject* c) { CollectByClassId(id, c); });
}
MPersistentComposite* GAttributeComposite::SelectIsA(const ClassId& id) {
  return SelectInto<MPersistentComposite>([&](GObject* c) { CollectIsA(id, c); });
}

// Asks the child list for its total, where GetCount() gives the number of direct children.
uint32_t GAttributeComposite::GetTotalCount() const { return children_.TotalCount(); }

// The iterator works on this composite's own list and can replace children in it, so it must not
// outlive the composite.
std::unique_ptr<GIterator> GAttributeComposite::CreateIterator() {
  return std::make_unique<GAttributeIterator>(*this);
}

// NewInstance() supplies the object to fill, and then only the attribute id and the children are
// carried over. The changed flag and the serial are not copied from this object. A derived class
// with fields of its own has to copy them in an override.
GObject* GAttributeComposite::DeepCopy() const {
  GObject* copy = NewInstance();
  copy->SetId(GetId());
  // Each copied child passes to the new composite through AddChild, in the old order, so no child
  // object is shared between the two trees.
  for (uint32_t i = 0; i < children_.Count(); ++i) copy->AddChild(children_.At(i)->DeepCopy());
  return copy;
}

// Merges instead of replacing: children already here stay, and an attribute with the same id is
// not overwritten but gets a neighbour. A composite of the same class and id gives copies of its
// children; anything else is added as one copied child.
void GAttributeComposite::AssignFrom(GAttribute* other) {
  if (other == nullptr) return;
  const auto* o = dynamic_cast<const GAttributeComposite*>(other);
  // For example, a composite with id 362 given an attribute with id 249 gains one child, the copy
  // of that attribute. Given another composite of its own class with id 362 and three children, it
  // goes on to the loop and gains three.
  if (o == nullptr || other->GetClassId() != GetClassId() || other->GetId() != GetId()) {
    // AddChild takes over the copy, so nothing is left here to free; the source stays untouched.
    AddChild(other->Copy());
    return;
  }
  // Copies of the children the other holds now; assigning from itself adds each once.
  const uint32_t n = o->children_.Count();
  // The count is fixed beforehand because the source may be this very object. With three children,
  // the list then grows to six while the loop stops at three; testing the live count alone would
  // never end. The live count is tested as well so that an index is not used once it is past the
  // end of the list.
  for (uint32_t i = 0; i < n && i < o->children_.Count(); ++i) AddChild(o->children_.At(i)->Copy());
}

// Visits the changed children in list order and does not stop at a failure. The last result that
// is not 0 is answered: 0, 5, 0, 7 gives 7, and 0, 5, 0 gives 5. A composite without changed
// children answers 0.
int16_t GAttributeComposite::Accept(MPeripheralHooks& visitor) {
  int16_t result = 0;
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    GCountedPtr hold(children_.At(i));  // a hook may change the tree under the walk
    auto* a = dynamic_cast<GAttribute*>(hold.Get());
    // An unchanged child is skipped with everything below it. A changed attribute inside a nested
    // composite is therefore not visited while that composite's own flag is 0, so code that
    // changes a deep attribute must flag the composites on the way down to it as well.
    if (a == nullptr || !a->IsChanged()) continue;
    const int16_t r = a->Accept(visitor);
    // A later 0 must not wipe out an earlier failure, so only other values are kept.
    if (r != 0) result = r;
  }
  // Clears this composite's flag even when a child reported a failure. The children's flags are
  // not touched here; a nested composite clears its own when its Accept runs.
  SetChanged(0);
  return result;
}

// Flags this composite and its direct children only. A nested composite becomes due for a visit,
// but the attributes inside it keep their flags, so Accept visits just those of them that were
// flagged already.
void GAttributeComposite::MarkAllChanged() {
  for (uint32_t i = 0; i < children_.Count(); ++i)
    if (auto* a = dynamic_cast<GAttribute*>(children_.At(i))) a->SetChanged(1);
  // Needed besides the children's flags: a parent composite looks at this one's flag before it
  // visits it.
  SetChanged(1);
}

// The counterpart of MarkAllChanged, again one level deep. A nested composite with flag 0 is
// skipped whole by Accept, but flags set inside it remain and count again once that composite is
// flagged.
void GAttributeComposite::ClearAllChanged() {
  for (uint32_t i = 0; i < children_.Count(); ++i)
    if (auto* a = dynamic_cast<GAttribute*>(children_.At(i))) a->SetChanged(0);
  // With this flag at 0 a parent's Accept passes over the composite altogether.
  SetChanged(0);
}

// The callback is a plain function pointer and cannot capture anything, so its state travels
// through user, which is passed on as given.
void GAttributeComposite::ForEachChild(void (*fn)(GCountedPtr*, void*), void* user) {
  children_.ForEach(fn, user);
}

// Takes a plain function pointer as ForEachChild does, with the state for the test in user. The
// answer is whatever object the child list's search gives.
GObject* GAttributeComposite::FindIf(int (*pred)(GCountedPtr*, void*), void* user) {
  return children_.FindIf(pred, user);
}
