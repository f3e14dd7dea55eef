#pragma once
// The common base of the graphics-state attributes that a drawing command carries in its graphic bundle.
#include <cstdint>

#include "core/attrib.h"

class GGraphicAttribute : public GAttribute {
  DRV_ABSTRACT_CLASS(GGraphicAttribute, GAttribute, classid::kGraphicAttribute)

 public:
  GGraphicAttribute() = default;
  explicit GGraphicAttribute(const int32_t& id) : GAttribute(id) {}
  GGraphicAttribute(const GGraphicAttribute&) = default;
  GGraphicAttribute& operator=(const GGraphicAttribute&) = default;

  uint32_t StoreSize() const override { return GAttribute::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // The attribute id alone.
  bool Equals(const GObject* other) const override;

 protected:
  // Whether the other is an object of this very class (the first test of every equality).
  bool SameClass(const GObject* other) const { return other != nullptr && other->TypeId() == TypeId(); }
};
