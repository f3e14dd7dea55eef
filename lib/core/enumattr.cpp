/*
 * Maintains a list of alternative attributes of one class, with one of them current. The choices
 * are the children of the composite base, and current_ is meant to be null or one of those direct
 * children, so the methods that add, remove, restore or select choices look after it. The first
 * choice added fixes the class that later ones must have.
 */
#include "core/enumattr.h"

#include "core/objstream.h"
#include "core/vstream.h"

uint32_t GEnumAttribute::StoreSize() const {
  GSizeScope scope;
  const uint32_t base = GAttributeComposite::StoreSize();
  // The 6 is 4 bytes of version and 2 of choice class, matching Store.
  return base + 6 + NestedStoreSize(current_);
}

void GEnumAttribute::Store(GValueOutStream& s) const {
  GAttributeComposite::Store(s);
  s.PutULong(1);
  // Written after the children, because Restore keeps the stored choice only if it turns out to be
  // one of the children already read.
  WriteObject(s, current_);
  s.PutUShort(choice_class_);
}

void GEnumAttribute::Restore(GValueInStream& s) {
  GAttributeComposite::Restore(s);
  // Whatever the stored version, the current choice must be one of the choices held now.
  if (current_ != nullptr && Children().IndexOf(current_) < 0)
    current_ = Children().Count() != 0 ? ChildAt(0) : nullptr;
  if (!RestoreVersion(s, 1)) return;
  GCountedPtr stored = ReadObject(s);
  ClassId cls;
  if (!s.GetUShort(cls)) return;
  choice_class_ = cls;
  // A stored current choice that is not one of the restored choices is not kept: the first choice is
  // current then.
  if (stored && Children().IndexOf(stored.Get()) >= 0)
    current_ = stored.Get();
  else
    current_ = Children().Count() != 0 ? ChildAt(0) : nullptr;
}

bool GEnumAttribute::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GAttributeComposite::Equals(other)) return false;
  const auto* o = dynamic_cast<const GEnumAttribute*>(other);
  if (o == nullptr) return false;
  if (current_ == nullptr) return o->current_ == nullptr && choice_class_ == o->choice_class_;
  // The current choices are compared by value, since two separate lists hold different objects.
  return o->current_ != nullptr && current_->Equals(o->current_) && choice_class_ == o->choice_class_;
}

GObject* GEnumAttribute::DeepCopy() const {
  GObject* copy = GAttributeComposite::DeepCopy();
  auto* e = dynamic_cast<GEnumAttribute*>(copy);
  if (e == nullptr) return copy;
  if (e->choice_class_ == 0) e->choice_class_ = choice_class_;
  // The current choice is carried over by position, because the copy has children of its own: if
  // index 2 is current here, child 2 of the copy becomes current there.
  const int32_t at = current_ != nullptr ? Children().IndexOf(current_) : -1;
  if (at >= 0 && static_cast<uint32_t>(at) < e->GetCount()) e->current_ = e->ChildAt(static_cast<uint32_t>(at));
  return copy;
}

GObject* GEnumAttribute::RemoveById(const int32_t& id) {
  GObject* found = FindById(id);
  // Removal goes through RemoveChoice so that current_ is repaired when its object leaves the
  // list.
  return found != nullptr ? RemoveChoice(found) : nullptr;
}

GObject* GEnumAttribute::RemoveByClassId(const ClassId& id) {
  GObject* found = FindByClassId(id);
  return found != nullptr ? RemoveChoice(found) : nullptr;
}

int16_t GEnumAttribute::Accept(MPeripheralHooks& visitor) {
  const int16_t result = visitor.VisitEnumAttribute(this);
  // The changed mark is cleared after the visit, whatever the visitor answered.
  SetChanged(0);
  return result;
}

// The caller hands the object over: a choice that is refused goes to DropObject, so it must not be
// relied on after the call.
void GEnumAttribute::AddChoice(GObject* choice) {
  if (choice == nullptr) return;
  if (!choice->IsKindOf(classid::kAttribute) || (choice_class_ != 0 && choice->TypeId() != choice_class_)) {
    DropObject(choice);
    return;
  }
  if (choice_class_ == 0) choice_class_ = choice->TypeId();
  if (FindEqual(choice) != nullptr) {  // a duplicate
    DropObject(choice);
    return;
  }
  // The count shows whether the base really took the child; current_ must not point to one it did
  // not.
  const uint32_t before = GetCount();
  GAttributeComposite::AddChild(choice);
  if (current_ == nullptr && GetCount() > before) current_ = choice;
}

GObject* GEnumAttribute::RemoveChoice(GObject* choice) {
  // Noted before the removal, while the choice is still in the list. If the current one goes, the
  // first remaining choice takes its place, or null when none remain.
  const bool was_current = choice != nullptr && choice == current_;
  GObject* removed = GAttributeComposite::RemoveChild(choice);
  if (removed != nullptr && (was_current || (current_ != nullptr && Children().IndexOf(current_) < 0)))
    current_ = GetCount() != 0 ? ChildAt(0) : nullptr;
  return removed;
}

// The choice class is not reset here, so the emptied list still expects the same class.
void GEnumAttribute::Clear() {
  GAttributeComposite::RemoveAll();
  current_ = nullptr;
}

// The argument is a pattern to match by equality; what becomes current, and is returned, is the
// object held in the list.
GObject* GEnumAttribute::Select(const GObject* attribute) {
  GObject* found = FindEqual(attribute);
  // Only a choice itself can be current, never something inside a composite choice.
  if (found == nullptr || Children().IndexOf(found) < 0) return nullptr;
  current_ = found;
  return found;
}

void GEnumAttribute::SelectNext() {
  const int32_t at = current_ != nullptr ? Children().IndexOf(current_) : -1;
  // Stops at the end without wrapping: with three choices, index 2 stays current. With no current
  // choice nothing happens.
  if (at >= 0 && static_cast<uint32_t>(at) + 1 < GetCount()) current_ = ChildAt(static_cast<uint32_t>(at) + 1);
}

void GEnumAttribute::SelectPrevious() {
  const int32_t at = current_ != nullptr ? Children().IndexOf(current_) : -1;
  // Index 0 stays where it is, and -1, for no current choice, is excluded by the same test.
  if (at > 0) current_ = ChildAt(static_cast<uint32_t>(at) - 1);
}
