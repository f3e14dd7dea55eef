#pragma once
// The enumeration setting: an attribute composite whose children are its choices, all of one class,
// and the current choice among them.
#include <cstdint>

#include "core/attrib.h"

class GEnumAttribute : public GAttributeComposite {
  DRV_PERSISTENT_CLASS(GEnumAttribute, GAttributeComposite, classid::kEnumAttribute)

 public:
  GEnumAttribute() = default;
  explicit GEnumAttribute(const int32_t& id) : GAttributeComposite(id) {}
  // Shares the choices; the same current choice and choice class.
  GEnumAttribute(const GEnumAttribute& other) = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  // The same as AddChoice.
  void AddChild(GObject* choice) override { AddChoice(choice); }
  // The same as RemoveChoice.
  GObject* RemoveChild(GObject* choice) override { return RemoveChoice(choice); }
  GObject* RemoveById(const int32_t& id) override;
  GObject* RemoveByClassId(const ClassId& id) override;
  // The same as Clear.
  void RemoveAll() override { Clear(); }
  // Deep copies of the choices, with the choice at the same place current and the same choice class.
  GObject* DeepCopy() const override;
  // An enumeration is never assigned from another attribute.
  void AssignFrom(GAttribute*) override {}
  // Visits the enumeration as a whole (not its choices) and clears its own changed flag.
  int16_t Accept(MPeripheralHooks& visitor) override;

  // Takes ownership of the choice. A choice of another class than the first one's, an equal one, or
  // anything that is not an attribute is deleted. The first choice becomes the current one.
  void AddChoice(GObject* choice);
  // Removes as RemoveChild does; removing the current choice makes the first remaining choice current.
  GObject* RemoveChoice(GObject* choice);
  // Removes every choice; the choice class stays.
  void Clear();

  // Makes the held choice equal to the attribute current; answers it, or none (nothing changes).
  GObject* Select(const GObject* attribute);
  void SelectNext();
  void SelectPrevious();
  GObject* GetCurrent() const { return current_; }
  ClassId GetChoiceClassId() const { return choice_class_; }

 private:
  GObject* current_ = nullptr;  // borrowed: one of the choices
  ClassId choice_class_ = 0;
};
