#pragma once
// Paints: what a pen or a brush puts on the page. An output device does not inspect a paint; it asks the
// paint to present itself as a pen or as a brush, and the paint calls back the device's visit for its
// own kind and role.
#include <cstdint>
#include <memory>

#include "core/object.h"
#include "graphics/color.h"

class GColorPaint;
class GRasterPaint;

// The paint visits of an output device. The result goes back unchanged to the caller of the paint's
// accept operation.
class MPaintDevice {
 public:
  virtual ~MPaintDevice() = default;
  virtual int16_t VisitColorPaintAsPen(GColorPaint* paint) = 0;
  virtual int16_t VisitColorPaintAsBrush(GColorPaint* paint) = 0;
  virtual int16_t VisitRasterPaintAsPen(GRasterPaint* paint) = 0;
  virtual int16_t VisitRasterPaintAsBrush(GRasterPaint* paint) = 0;
};

class GPaint : public GObject {
  DRV_ABSTRACT_CLASS(GPaint, GObject, classid::kPaint)

 public:
  GPaint() = default;
  GPaint(const GPaint&) = default;
  GPaint& operator=(const GPaint&) = default;

  uint32_t StoreSize() const override { return GObject::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

  virtual int16_t AcceptAsPen(MPaintDevice& device) = 0;
  virtual int16_t AcceptAsBrush(MPaintDevice& device) = 0;
};

// A paint of one solid colour, which it owns.
class GColorPaint : public GPaint {
  DRV_PERSISTENT_CLASS(GColorPaint, GPaint, classid::kColorPaint)

 public:
  GColorPaint() = default;
  // Takes ownership of the colour (may be none).
  explicit GColorPaint(GColor* color);
  // The object part as every copy, and a copy of the source's colour.
  GColorPaint(const GColorPaint& other);
  GColorPaint& operator=(const GColorPaint& other);
  ~GColorPaint() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same object; or same class, equal object ids, and either no colour on both sides or equal colours.
  bool Equals(const GObject* other) const override;

  int16_t AcceptAsPen(MPaintDevice& device) override;
  int16_t AcceptAsBrush(MPaintDevice& device) override;
  // Deletes the present colour and keeps the new one (ownership passes).
  virtual void SetColor(GColor* color);
  // The held colour (borrowed), or none.
  virtual GColor* GetColor() const { return color_.As<GColor>(); }

 private:
  GCountedPtr color_;
};
