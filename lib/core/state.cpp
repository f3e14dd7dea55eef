#include "core/state.h"

#include "core/vstream.h"

void GState::Store(GValueOutStream& s) const {
  GAttributeComposite::Store(s);
  s.PutULong(1);
}

void GState::Restore(GValueInStream& s) {
  GAttributeComposite::Restore(s);
  uint32_t version;
  s.GetULong(version);  // any version: what the composite part restored is kept
}

int32_t GState::IndexOf(ClassId family, int32_t key) const {
  const GOrderedPtrVector& v = Children();
  for (uint32_t i = 0; i < v.Count(); ++i) {
    const GObject* c = v.At(i);
    if (c->GetClassId() == family && c->GetId() == key) return static_cast<int32_t>(i);
  }
  return -1;
}

void GState::SetAttribute(GObject* attribute) {
  if (attribute == nullptr) return;
  GCountedPtr hold(attribute);  // the state's hold from here on; released at the end unless kept
  if (!attribute->IsKindOf(classid::kAttribute)) return;
  const int32_t at = IndexOf(attribute->GetClassId(), attribute->GetId());
  if (at < 0) {
    GAttributeComposite::AddChild(attribute);
    return;
  }
  GOrderedPtrVector& v = Children();
  const auto index = static_cast<uint32_t>(at);
  if (v.At(index) == attribute || v.At(index)->Equals(attribute)) return;  // an equal one is held: dropped
  v.Replace(index, attribute);
}

void GState::AssignFrom(GAttribute* other) {
  if (other == nullptr) return;
  if (other->GetClassId() != GetClassId() || other->GetId() != GetId()) {
    // Another family or key: the other goes in as a child of this state.
    other->SetChanged(1);
    AddChild(other);
    return;
  }
  const auto* o = dynamic_cast<const GAttributeComposite*>(other);
  if (o == nullptr || o == this) return;
  const GOrderedPtrVector& theirs = o->Children();
  GOrderedPtrVector& mine = Children();
  for (uint32_t i = 0; i < theirs.Count(); ++i) {
    auto* child = dynamic_cast<GAttribute*>(theirs.At(i));
    if (child == nullptr) continue;
    const int32_t at = IndexOf(child->GetClassId(), child->GetId());
    if (at < 0) {
      GAttributeComposite::AddChild(child);  // shared with the other state
      child->SetChanged(1);
      continue;
    }
    auto* held = dynamic_cast<GAttribute*>(mine.At(static_cast<uint32_t>(at)));
    if (held->TypeId() == classid::kState) {
      held->AssignFrom(child);  // a plain nested state merges child by child
    } else if (held->Differs(child)) {
      mine.Replace(static_cast<uint32_t>(at), child);  // shared; the old one is released
      child->SetChanged(1);
    }
  }
}
