/*
 * Stores, restores and compares a raster operation, which is a code and a kind on top of the
 * common attribute part, and passes it to its visitor.
 */
#include "graphics/rop.h"

#include "core/hooks.h"
#include "core/vstream.h"

void GRasterOperation::Store(GValueOutStream& s) const {
  GGraphicAttribute::Store(s);
  s.PutULong(1);
  s.PutUShort(code_);
  s.PutInt(kind_);
}

void GRasterOperation::Restore(GValueInStream& s) {
  GGraphicAttribute::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  uint16_t code;
  int32_t kind;
  // Both values must be read before either is taken, so code and kind never come from different
  // sources.
  if (s.GetUShort(code) && s.GetInt(kind)) {
    code_ = code;
    kind_ = kind;
  }
}

bool GRasterOperation::Equals(const GObject* other) const {
  if (other == this) return true;
  if (!SameClass(other)) return false;
  const auto* o = static_cast<const GRasterOperation*>(other);
  return o->code_ == code_ && o->kind_ == kind_;
}

int16_t GRasterOperation::Accept(MPeripheralHooks& visitor) { return visitor.VisitRasterOperation(this); }
