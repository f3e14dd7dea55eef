/*
 * Implements the fill attribute: a counted link to a paint that is streamed, compared by content
 * and passed to a visitor. Each class layer writes its parent's part first and then its own
 * version word, and Restore reads in the same order. The no-brush layer adds just one more version
 * word.
 */
#include "graphics/brush.h"

#include "core/hooks.h"
#include "core/objstream.h"
#include "core/vstream.h"

namespace {
constexpr uint32_t kBrushVersion = 1;
}  // namespace

bool SamePaint(const GPaint* a, const GPaint* b) {
  if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr;
  return a->Equals(b);
}

// ---- GBrush ---------------------------------------------------------------------------------------------

GBrush::GBrush(GPaint* paint, const int32_t& id) : GGraphicAttribute(id), paint_(paint) {}

// The 4 is the version word; the sum has to change together with Store.
uint32_t GBrush::StoreSize() const { return GGraphicAttribute::StoreSize() + 4 + NestedStoreSize(paint_.Get()); }

void GBrush::Store(GValueOutStream& s) const {
  GGraphicAttribute::Store(s);
  s.PutULong(kBrushVersion);
  WriteObject(s, paint_.Get());
}

void GBrush::Restore(GValueInStream& s) {
  GGraphicAttribute::Restore(s);
  // A refused version leaves the paint held so far in place.
  if (!RestoreVersion(s, kBrushVersion)) return;
  paint_ = ReadObjectAs<GPaint>(s);
}

bool GBrush::Equals(const GObject* other) const {
  if (other == this) return true;
  if (!SameClass(other) || !GGraphicAttribute::Equals(other)) return false;
  return SamePaint(GetPaint(), static_cast<const GBrush*>(other)->GetPaint());
}

int16_t GBrush::Accept(MPeripheralHooks& visitor) { return visitor.VisitBrush(this); }

void GBrush::SetPaint(GPaint* paint) {
  if (paint != paint_.Get()) paint_ = GCountedPtr(paint);
}

// ---- GNoBrush -------------------------------------------------------------------------------------------

void GNoBrush::Store(GValueOutStream& s) const {
  GBrush::Store(s);
  s.PutULong(kBrushVersion);
}

void GNoBrush::Restore(GValueInStream& s) {
  GBrush::Restore(s);
  uint32_t version;
  // Read only to step past the word; no version is refused here.
  s.GetULong(version);
}

bool GNoBrush::Equals(const GObject* other) const {
  // Goes past GBrush::Equals to the attribute base, so two no-brushes that hold different paints
  // still compare equal.
  return other == this || (SameClass(other) && GGraphicAttribute::Equals(other));
}

int16_t GNoBrush::Accept(MPeripheralHooks& visitor) { return visitor.VisitNoBrush(this); }
