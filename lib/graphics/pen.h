#pragma once
// Pens: the stroke of outlines. A pen has a width in device units and refers to a paint (shared,
// counted); a no-pen (width 0, no paint) means that outlines are not stroked; a dashed pen adds its dash
// and gap lengths and the offset into that pattern. All belong to the family 201.
#include <cstdint>
#include <memory>

#include "core/gfxattr.h"
#include "graphics/paint.h"

class GPen : public GGraphicAttribute {
  DRV_PERSISTENT_CLASS(GPen, GGraphicAttribute, classid::kPen)

 public:
  GPen() = default;
  GPen(int16_t width, GPaint* paint, const int32_t& id);
  GPen(const GPen&) = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, attribute id and width, and no paint on either side or equal paints.
  bool Equals(const GObject* other) const override;
  ClassId GetClassId() const override { return kClassId; }
  int16_t Accept(MPeripheralHooks& visitor) override;

  virtual void SetWidth(int16_t width) { width_ = width; }
  // Holds the new paint and releases the old one; the same paint again changes nothing.
  virtual void SetPaint(GPaint* paint);
  virtual int16_t GetWidth() const { return width_; }
  virtual GPaint* GetPaint() const { return paint_.As<GPaint>(); }

 private:
  int16_t width_ = 1;
  GCountedPtr paint_;
};

class GNoPen : public GPen {
  DRV_PERSISTENT_CLASS(GNoPen, GPen, classid::kNoPen)

 public:
  GNoPen() : GPen(0, nullptr, 0) {}
  GNoPen(const GNoPen&) = default;

  uint32_t StoreSize() const override { return GPen::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Pen equality, and this pen has no paint.
  bool Equals(const GObject* other) const override;
  int16_t Accept(MPeripheralHooks& visitor) override;
};

class GDashedPen : public GPen {
  DRV_PERSISTENT_CLASS(GDashedPen, GPen, classid::kDashedPen)

 public:
  GDashedPen() : GPen(0, nullptr, 0) {}
  // Takes over the dash and gap lengths; with no array the count is 0.
  GDashedPen(std::unique_ptr<int16_t[]> dashes, uint32_t count, int16_t width, GPaint* paint, int16_t offset,
             const int32_t& id);
  // A copy of its own of the dash array.
  GDashedPen(const GDashedPen& other);
  ~GDashedPen() override;

  uint32_t StoreSize() const override { return GPen::StoreSize() + 10 + 2 * count_; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Pen equality, the same offset and the same dash values.
  bool Equals(const GObject* other) const override;
  int16_t Accept(MPeripheralHooks& visitor) override;

  const int16_t* GetDashes() const { return dashes_.get(); }
  uint32_t GetDashCount() const { return count_; }
  int16_t GetDashOffset() const { return offset_; }

 private:
  std::unique_ptr<int16_t[]> dashes_;
  uint32_t count_ = 0;
  int16_t offset_ = 0;
};
