#pragma once
// The state bag: an attribute composite that holds at most one attribute per family (the class id an
// attribute answers to GetClassId) and key (its attribute id), and that merges other states into itself.
#include <cstdint>

#include "core/attrib.h"

class GState : public GAttributeComposite {
  DRV_PERSISTENT_CLASS(GState, GAttributeComposite, classid::kState)

 public:
  GState() = default;
  explicit GState(const int32_t& key) : GAttributeComposite(key) {}
  GState(const GState&) = default;

  uint32_t StoreSize() const override { return GAttributeComposite::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // The same as SetAttribute.
  void AddChild(GObject* attribute) override { SetAttribute(attribute); }
  // The merge. What it takes it shares with the other state (held by counted pointers), so the other and
  // its children must be objects that counted pointers may hold; another state of a different family or
  // key goes in whole, as a child.
  void AssignFrom(GAttribute* other) override;

  // Takes ownership of the attribute and puts it in place of the held attribute of the same family and
  // key (dropped when it equals that one), or appends it.
  void SetAttribute(GObject* attribute);
  // Counted-pointer form: the state shares the attribute with the caller.
  void SetAttribute(const GCountedPtr& attribute) { SetAttribute(attribute.Get()); }

  // Index of the first direct child of that family and key, or -1.
  int32_t IndexOf(ClassId family, int32_t key) const;
};
