/*
 * Stores, restores, compares and dispatches four small settings that differ in the payload they
 * add to a GAttribute. Each Store writes the base part, a version of 1 and then the payload, and
 * the matching Restore reads the same fields in the same order, so the two must change together,
 * along with StoreSize in the header. A payload member is replaced only after its read has
 * succeeded, so input that ends early leaves the earlier value in place. Two settings are equal
 * when type, id and payload all match.
 */
#include "core/valattr.h"

#include "core/vstream.h"

// ---- GValueAttribute ------------------------------------------------------------------------------------

void GValueAttribute::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  // These 4 bytes and the 2 of the short are the 6 that StoreSize adds to the base size.
  s.PutULong(1);
  s.PutShort(value_);
}

void GValueAttribute::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  int16_t v;
  if (s.GetShort(v)) value_ = v;
}

bool GValueAttribute::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GValueAttribute*>(other);
  return o != nullptr && o->value_ == value_;
}

int16_t GValueAttribute::Accept(MPeripheralHooks& visitor) { return visitor.VisitValueAttribute(this); }

// ---- GValue32Attribute ----------------------------------------------------------------------------------

void GValue32Attribute::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(1);
  s.PutULong(value_);
}

void GValue32Attribute::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  uint32_t v;
  if (s.GetULong(v)) value_ = v;
}

bool GValue32Attribute::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GValue32Attribute*>(other);
  return o != nullptr && o->value_ == value_;
}

// ---- GStringAttribute -----------------------------------------------------------------------------------

GStringAttribute& GStringAttribute::operator=(const GStringAttribute& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    text_ = other.text_;
  }
  return *this;
}

void GStringAttribute::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(1);
  s.PutNarrowString(text_);
}

void GStringAttribute::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  // GetNarrowString clears its argument before reading, so reading straight into text_ would lose
  // the old text on failure.
  std::string text;
  if (s.GetNarrowString(text)) text_ = std::move(text);
}

bool GStringAttribute::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GStringAttribute*>(other);
  return o != nullptr && o->text_ == text_;
}

int16_t GStringAttribute::Accept(MPeripheralHooks& visitor) { return visitor.VisitStringAttribute(this); }

// ---- GRangeAttribute ------------------------------------------------------------------------------------

GRangeAttribute::GRangeAttribute(int16_t minimum, int16_t maximum, int16_t step, int16_t value,
                                 const int32_t& id)
    : GAttribute(id), min_(minimum), max_(maximum), step_(step), value_(value) {
  // The bounds must be settled before the value is clamped. With minimum 10, maximum 5 and value
  // 7, the maximum becomes 10 and then the value becomes 10.
  if (max_ < min_) max_ = min_;
  if (value_ < min_) value_ = min_;
  if (max_ < value_) value_ = max_;
  if (step_ == 0) step_ = 1;
}

void GRangeAttribute::SetValue(int16_t v) {
  if (v < min_) v = min_;
  if (v > max_) v = max_;
  value_ = v;
}

void GRangeAttribute::MoveTo(int32_t target) {
  // The target is computed without wrapping, so a move past the 16-bit limits lands on the bound in its
  // direction.
  if (target < min_) target = min_;
  if (target > max_) target = max_;
  // Both bounds are 16-bit, so the clamped target fits and the cast loses nothing.
  value_ = static_cast<int16_t>(target);
}

// With value 32760, step 10 and maximum 32767 the target is 32770 and the value becomes 32767. A
// negative step makes this move downwards.
void GRangeAttribute::Increment() { MoveTo(int32_t{value_} + step_); }
void GRangeAttribute::Decrement() { MoveTo(int32_t{value_} - step_); }

void GRangeAttribute::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(1);
  s.PutShort(min_);
  s.PutShort(max_);
  s.PutShort(step_);
  s.PutShort(value_);
}

void GRangeAttribute::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  // The stored numbers are taken as they are.
  int16_t v[4];
  // All four numbers are read before one is assigned, so a failed read cannot leave new bounds
  // beside an old value.
  if (s.GetShorts(v, 4)) {
    min_ = v[0];
    max_ = v[1];
    step_ = v[2];
    value_ = v[3];
  }
}

bool GRangeAttribute::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GRangeAttribute*>(other);
  return o != nullptr && o->max_ == max_ && o->min_ == min_ && o->step_ == step_ && o->value_ == value_;
}

int16_t GRangeAttribute::Accept(MPeripheralHooks& visitor) { return visitor.VisitRangeAttribute(this); }
