/*
 * Stores, restores, copies and compares paints, and routes a solid-colour paint to an output
 * device. The stored form is layered: Store writes the base part first, then this class's version
 * and data, and Restore must read them back in that order. The colour sits behind a counted
 * pointer, yet copying a paint copies the colour too, so changing one paint's colour object leaves
 * its copy alone.
 */
#include "graphics/paint.h"

#include "core/objstream.h"
#include "core/vstream.h"

namespace {
constexpr uint32_t kPaintVersion = 1;

// An empty pointer gives null, so copying a paint without a colour yields another without one.
GObject* CopyOf(const GCountedPtr& p) { return p ? p->Copy() : nullptr; }
}  // namespace

// ---- GPaint ---------------------------------------------------------------------------------------------

void GPaint::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kPaintVersion);
}

void GPaint::Restore(GValueInStream& s) {
  GObject::Restore(s);
  uint32_t version;
  s.GetULong(version);  // any version goes on
}

// ---- GColorPaint ----------------------------------------------------------------------------------------

GColorPaint::GColorPaint(GColor* color) : color_(color) {}

GColorPaint::GColorPaint(const GColorPaint& other) : GPaint(other), color_(CopyOf(other.color_)) {}

GColorPaint& GColorPaint::operator=(const GColorPaint& other) {
  if (this != &other) {
    GPaint::operator=(other);
    color_ = GCountedPtr(CopyOf(other.color_));
  }
  return *this;
}

GColorPaint::~GColorPaint() = default;

uint32_t GColorPaint::StoreSize() const { return GPaint::StoreSize() + 4 + NestedStoreSize(color_.Get()); }

void GColorPaint::Store(GValueOutStream& s) const {
  GPaint::Store(s);
  s.PutULong(kPaintVersion);
  WriteObject(s, color_.Get());
}

void GColorPaint::Restore(GValueInStream& s) {
  GPaint::Restore(s);
  // When the version check fails, the colour held before stays, although the base part has already
  // been read.
  if (!RestoreVersion(s, kPaintVersion)) return;
  color_ = ReadObjectAs<GColor>(s);
}

bool GColorPaint::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GColorPaint*>(other);
  if (o == nullptr) return false;
  // Decides the cases with a side missing, so both pointers can be dereferenced below.
  if (!color_ || !o->color_) return !color_ && !o->color_;
  return color_->Equals(o->color_.Get());
}

int16_t GColorPaint::AcceptAsPen(MPaintDevice& device) { return device.VisitColorPaintAsPen(this); }
int16_t GColorPaint::AcceptAsBrush(MPaintDevice& device) { return device.VisitColorPaintAsBrush(this); }

void GColorPaint::SetColor(GColor* color) { color_ = GCountedPtr(color); }
