#pragma once
// The page transform that page filters place in the graphic state: rotation, origin and scale.
#include <cstdint>

#include "core/attrib.h"
#include "graphics/geom.h"

class GTransformAttribute : public GAttribute {
  DRV_PERSISTENT_CLASS(GTransformAttribute, GAttribute, classid::kTransformAttribute)

 public:
  GTransformAttribute() = default;
  GTransformAttribute(int16_t angle, GShortPoint offset, float x_scale, float y_scale)
      : angle_(angle), offset_(offset), x_scale_(x_scale), y_scale_(y_scale) {}
  GTransformAttribute(const GTransformAttribute&) = default;
  GTransformAttribute& operator=(const GTransformAttribute&) = default;

  uint32_t StoreSize() const override { return GAttribute::StoreSize() + 18; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, attribute id, angle and scales, and (unless the same object) the same offsets.
  bool Equals(const GObject* other) const override;
  ClassId GetClassId() const override { return kClassId; }
  int16_t Accept(MPeripheralHooks& visitor) override;

  void SetScale(float x_scale, float y_scale) {
    x_scale_ = x_scale;
    y_scale_ = y_scale;
  }
  void SetOffset(GShortPoint offset) { offset_ = offset; }
  // Only the low 16 bits are kept.
  void SetAngle(int32_t angle) { angle_ = static_cast<int16_t>(angle); }
  void GetScale(float& x_scale, float& y_scale) const {
    x_scale = x_scale_;
    y_scale = y_scale_;
  }
  GShortPoint GetOffset() const { return offset_; }
  int16_t GetAngle() const { return angle_; }

  // The transform that applies the first and then the second (attribute id 0): offset = second offset +
  // first offset x second scale (truncated toward zero), scales multiplied, angles added.
  static GTransformAttribute Compose(const GTransformAttribute& first, const GTransformAttribute& second);

 private:
  int16_t angle_ = 0;
  GShortPoint offset_;
  float x_scale_ = 1.0f;
  float y_scale_ = 1.0f;
};
