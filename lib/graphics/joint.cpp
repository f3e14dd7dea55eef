/*
 * Stores, restores, compares and dispatches joint attributes; the miter joint builds on the plain
 * joint's store, restore and comparison and adds its limit.
 */
#include "graphics/joint.h"

#include "core/hooks.h"
#include "core/vstream.h"

void GJoint::Store(GValueOutStream& s) const {
  GGraphicAttribute::Store(s);
  s.PutULong(1);
  s.PutInt(joint_);
}

void GJoint::Restore(GValueInStream& s) {
  GGraphicAttribute::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  // Style 0 is taken as it stands, unlike in the constructor, because a miter joint restores its
  // own style through here.
  s.GetInt(joint_);
}

bool GJoint::Equals(const GObject* other) const {
  if (other == this) return true;
  // SameClass has to come before the cast, which relies on it.
  return SameClass(other) && GGraphicAttribute::Equals(other) && static_cast<const GJoint*>(other)->joint_ == joint_;
}

int16_t GJoint::Accept(MPeripheralHooks& visitor) { return visitor.VisitJoint(this); }

void GMiterJoint::Store(GValueOutStream& s) const {
  GJoint::Store(s);
  s.PutULong(1);
  s.PutFloat(limit_);
}

void GMiterJoint::Restore(GValueInStream& s) {
  GJoint::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  s.GetFloat(limit_);
}

bool GMiterJoint::Equals(const GObject* other) const {
  // The base call has settled the class, so the cast holds; limits must match exactly.
  return GJoint::Equals(other) && static_cast<const GMiterJoint*>(other)->limit_ == limit_;
}

int16_t GMiterJoint::Accept(MPeripheralHooks& visitor) { return visitor.VisitMiterJoint(this); }
