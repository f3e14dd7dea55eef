/*
 * Frames graphics attributes in a value stream: one 32-bit version word follows the base
 * attribute's data, the 4 bytes StoreSize adds.
 */
#include "core/gfxattr.h"

#include "core/vstream.h"

void GGraphicAttribute::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(1);
}

void GGraphicAttribute::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  uint32_t version;
  s.GetULong(version);  // any version goes on
}

bool GGraphicAttribute::Equals(const GObject* other) const { return other != nullptr && other->GetId() == GetId(); }
