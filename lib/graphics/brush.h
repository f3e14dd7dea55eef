#pragma once
// Brushes: the fill of figures. A brush refers to a paint (shared, counted); a no-brush means that
// figures are not filled. Both belong to the family 251, so either replaces the other in a bundle.
#include <cstdint>

#include "core/gfxattr.h"
#include "graphics/paint.h"

class GBrush : public GGraphicAttribute {
  DRV_PERSISTENT_CLASS(GBrush, GGraphicAttribute, classid::kBrush)

 public:
  GBrush() = default;
  // Holds the paint (counted), which may be none.
  GBrush(GPaint* paint, const int32_t& id);
  // Same attribute id, serial and changed flag; the paint is shared.
  GBrush(const GBrush&) = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class and attribute id, and no paint on either side or equal paints.
  bool Equals(const GObject* other) const override;
  ClassId GetClassId() const override { return kClassId; }
  int16_t Accept(MPeripheralHooks& visitor) override;

  // Holds the new paint and releases the old one; the same paint again changes nothing.
  virtual void SetPaint(GPaint* paint);
  // The paint (no reference taken), or none.
  virtual GPaint* GetPaint() const { return paint_.As<GPaint>(); }

 private:
  GCountedPtr paint_;
};

class GNoBrush : public GBrush {
  DRV_PERSISTENT_CLASS(GNoBrush, GBrush, classid::kNoBrush)

 public:
  GNoBrush() = default;
  GNoBrush(const GNoBrush&) = default;

  uint32_t StoreSize() const override { return GBrush::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class and attribute id.
  bool Equals(const GObject* other) const override;
  int16_t Accept(MPeripheralHooks& visitor) override;
};

// Equality of two held paints: both none, or both present and equal.
bool SamePaint(const GPaint* a, const GPaint* b);
