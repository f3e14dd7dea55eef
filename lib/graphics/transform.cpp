/*
 * Stores, restores, compares and combines page transforms. The stored form is the base attribute's
 * data, a version number and then the five fields, and restoring reads them in that same order.
 * Combining works on 16-bit offsets through a saturating float conversion followed by wrapping
 * addition.
 */
#include "graphics/transform.h"

#include <cmath>

#include "core/hooks.h"
#include "core/vstream.h"

namespace {
// The product truncated toward zero; a product outside the 32-bit range (or not a number) saturates.
int32_t Truncate(float v) {
  // Tested first because a NaN fails both range checks below and its conversion to an integer is
  // undefined. As a float, 2147483647 rounds up to 2^31, so >= stops the first value that no
  // longer fits.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int16_t Offset(int16_t second, int16_t first, float scale) {
  // Unsigned addition wraps without undefined behaviour, and the low 16 bits are kept. With second
  // 100, first -7 and scale 0.5, the product -3.5 becomes -3 and the result is 97.
  return static_cast<int16_t>(static_cast<uint32_t>(second) + static_cast<uint32_t>(Truncate(first * scale)));
}
}  // namespace

void GTransformAttribute::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  // The version takes 4 bytes, the three shorts 6 and the two floats 8, the 18 that StoreSize
  // adds.
  s.PutULong(1);
  s.PutShort(angle_);
  s.PutShort(offset_.x);
  s.PutShort(offset_.y);
  s.PutFloat(x_scale_);
  s.PutFloat(y_scale_);
}

void GTransformAttribute::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  // Read into locals first, so that a stream that ends early leaves the fields unchanged.
  int16_t v[3];
  float scale[2];
  if (s.GetShort(v[0]) && s.GetShort(v[1]) && s.GetShort(v[2]) && s.GetFloat(scale[0]) && s.GetFloat(scale[1])) {
    angle_ = v[0];
    offset_ = GShortPoint{v[1], v[2]};
    x_scale_ = scale[0];
    y_scale_ = scale[1];
  }
}

bool GTransformAttribute::Equals(const GObject* other) const {
  // Also makes a transform with a NaN scale equal to itself, which the field comparison below
  // would deny.
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = static_cast<const GTransformAttribute*>(other);
  return o->angle_ == angle_ && o->x_scale_ == x_scale_ && o->y_scale_ == y_scale_ && o->offset_ == offset_;
}

int16_t GTransformAttribute::Accept(MPeripheralHooks& visitor) { return visitor.VisitTransform(this); }

GTransformAttribute GTransformAttribute::Compose(const GTransformAttribute& first, const GTransformAttribute& second) {
  GTransformAttribute result;
  result.offset_.x = Offset(second.offset_.x, first.offset_.x, second.x_scale_);
  result.offset_.y = Offset(second.offset_.y, first.offset_.y, second.y_scale_);
  result.x_scale_ = first.x_scale_ * second.x_scale_;
  result.y_scale_ = first.y_scale_ * second.y_scale_;
  result.angle_ = static_cast<int16_t>(first.angle_ + second.angle_);
  return result;
}
