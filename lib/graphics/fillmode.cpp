/*
 * Stores, restores and compares a graphic attribute that holds one mode value.
 */
#include "graphics/fillmode.h"

#include "core/hooks.h"
#include "core/vstream.h"

void GFillMode::Store(GValueOutStream& s) const {
  GGraphicAttribute::Store(s);
  s.PutULong(1);
  s.PutInt(mode_);
}

void GFillMode::Restore(GValueInStream& s) {
  GGraphicAttribute::Restore(s);
  // A refused version leaves the mode as it was, which is kNotGiven in a default-built object.
  if (!RestoreVersion(s, 1)) return;
  s.GetInt(mode_);
}

bool GFillMode::Equals(const GObject* other) const {
  return other == this || (SameClass(other) && static_cast<const GFillMode*>(other)->mode_ == mode_);
}

int16_t GFillMode::Accept(MPeripheralHooks& visitor) { return visitor.VisitFillMode(this); }
