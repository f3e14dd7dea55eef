#pragma once
// How the inside of a figure is decided.
#include <cstdint>

#include "core/gfxattr.h"

class GFillMode : public GGraphicAttribute {
  DRV_PERSISTENT_CLASS(GFillMode, GGraphicAttribute, classid::kFillMode)

 public:
  enum : int32_t { kEvenOdd = 0, kWinding = 1, kNotGiven = 2 };

  GFillMode() = default;
  GFillMode(int32_t mode, const int32_t& id) : GGraphicAttribute(id), mode_(mode) {}
  GFillMode(const GFillMode&) = default;

  uint32_t StoreSize() const override { return GGraphicAttribute::StoreSize() + 8; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class and mode; the attribute id is not compared.
  bool Equals(const GObject* other) const override;
  ClassId GetClassId() const override { return kClassId; }
  int16_t Accept(MPeripheralHooks& visitor) override;

  int32_t GetMode() const { return mode_; }

 private:
  int32_t mode_ = kNotGiven;
};
