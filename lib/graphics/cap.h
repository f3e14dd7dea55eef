/*
 * Holds one line-end style in a streamable attribute; the style comes from the constructor or from
 * Restore, and there is no setter.
 */
#pragma once
// How line ends are drawn.
#include <cstdint>

#include "core/gfxattr.h"

class GCap : public GGraphicAttribute {
  DRV_PERSISTENT_CLASS(GCap, GGraphicAttribute, classid::kCap)

 public:
  enum : int32_t { kRound = 0, kSquare = 1, kButt = 2 };

  GCap() = default;
  GCap(int32_t cap, const int32_t& id) : GGraphicAttribute(id), cap_(cap) {}
  GCap(const GCap&) = default;

  // The 8 is the version word and the style, 4 bytes each.
  uint32_t StoreSize() const override { return GGraphicAttribute::StoreSize() + 8; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, attribute id and cap style.
  bool Equals(const GObject* other) const override;
  ClassId GetClassId() const override { return kClassId; }
  int16_t Accept(MPeripheralHooks& visitor) override;

  virtual int32_t GetCap() const { return cap_; }

 private:
  // A default-made cap is square, not the zero value kRound.
  int32_t cap_ = kSquare;
};
