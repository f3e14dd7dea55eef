/*
 * Streams, compares and dispatches the line-end attribute, whose own part is a version word and
 * one style value.
 */
#include "graphics/cap.h"

#include "core/hooks.h"
#include "core/vstream.h"

void GCap::Store(GValueOutStream& s) const {
  GGraphicAttribute::Store(s);
  s.PutULong(1);
  s.PutInt(cap_);
}

void GCap::Restore(GValueInStream& s) {
  GGraphicAttribute::Restore(s);
  // A refused version leaves the style as it was.
  if (!RestoreVersion(s, 1)) return;
  s.GetInt(cap_);
}

bool GCap::Equals(const GObject* other) const {
  if (other == this) return true;
  return SameClass(other) && GGraphicAttribute::Equals(other) && static_cast<const GCap*>(other)->cap_ == cap_;
}

int16_t GCap::Accept(MPeripheralHooks& visitor) { return visitor.VisitCap(this); }
