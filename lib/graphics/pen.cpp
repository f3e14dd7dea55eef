/*
 * Stores, restores, copies and compares plain, absent and dashed pens, and sends each kind to its
 * own visit. The two derived pens build on GPen: their Store and Restore run the GPen part first
 * and then handle a version of their own, so the order of calls is the stored layout. Pens made by
 * copying share the paint through its counted pointer, while a dashed pen gets a dash array of its
 * own.
 */
#include "graphics/pen.h"

#include <algorithm>

#include "core/hooks.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "graphics/brush.h"

namespace {
constexpr uint32_t kPenVersion = 1;
}  // namespace

// ---- GPen -----------------------------------------------------------------------------------------------

GPen::GPen(int16_t width, GPaint* paint, const int32_t& id) : GGraphicAttribute(id), width_(width), paint_(paint) {}

// The 6 bytes are the version (4) and the width (2); the nested paint is sized separately.
uint32_t GPen::StoreSize() const { return GGraphicAttribute::StoreSize() + 6 + NestedStoreSize(paint_.Get()); }

void GPen::Store(GValueOutStream& s) const {
  GGraphicAttribute::Store(s);
  s.PutULong(kPenVersion);
  s.PutShort(width_);
  WriteObject(s, paint_.Get());
}

void GPen::Restore(GValueInStream& s) {
  GGraphicAttribute::Restore(s);
  if (!RestoreVersion(s, kPenVersion)) return;
  int16_t width;
  // Reading into a local keeps the old width, and the old paint, when the read fails.
  if (!s.GetShort(width)) return;
  width_ = width;
  paint_ = ReadObjectAs<GPaint>(s);
}

bool GPen::Equals(const GObject* other) const {
  if (other == this) return true;
  if (!SameClass(other) || !GGraphicAttribute::Equals(other)) return false;
  const auto* o = static_cast<const GPen*>(other);
  return o->width_ == width_ && SamePaint(GetPaint(), o->GetPaint());
}

int16_t GPen::Accept(MPeripheralHooks& visitor) { return visitor.VisitPen(this); }

void GPen::SetPaint(GPaint* paint) {
  if (paint != paint_.Get()) paint_ = GCountedPtr(paint);
}

// ---- GNoPen ---------------------------------------------------------------------------------------------

void GNoPen::Store(GValueOutStream& s) const {
  GPen::Store(s);
  s.PutULong(kPenVersion);
}

void GNoPen::Restore(GValueInStream& s) {
  GPen::Restore(s);
  uint32_t version;
  // Read only to move past it; the value is not checked.
  s.GetULong(version);
}

// GPen::Equals already requires matching paints, so finding none here means the other pen has none
// either.
bool GNoPen::Equals(const GObject* other) const { return GPen::Equals(other) && GetPaint() == nullptr; }

int16_t GNoPen::Accept(MPeripheralHooks& visitor) { return visitor.VisitNoPen(this); }

// ---- GDashedPen -----------------------------------------------------------------------------------------

GDashedPen::GDashedPen(std::unique_ptr<int16_t[]> dashes, uint32_t count, int16_t width, GPaint* paint,
                       int16_t offset, const int32_t& id)
    : GPen(width, paint, id), dashes_(std::move(dashes)), count_(dashes_ ? count : 0), offset_(offset) {}

GDashedPen::GDashedPen(const GDashedPen& other) : GPen(other), count_(other.count_), offset_(other.offset_) {
  if (other.dashes_) {
    dashes_ = std::make_unique<int16_t[]>(count_);
    std::copy_n(other.dashes_.get(), count_, dashes_.get());
  }
}

GDashedPen::~GDashedPen() = default;

// Adds 10 bytes plus 2 for each dash value: version 4, offset 2, count 4. A pattern of 4 values
// takes 18.
void GDashedPen::Store(GValueOutStream& s) const {
  GPen::Store(s);
  s.PutULong(kPenVersion);
  s.PutShort(offset_);
  s.PutUInt(count_);
  if (count_ != 0) s.PutShorts(dashes_.get(), count_);
}

void GDashedPen::Restore(GValueInStream& s) {
  GPen::Restore(s);
  if (!RestoreVersion(s, kPenVersion)) return;
  int16_t offset;
  uint32_t count;
  // The count is checked at 2 bytes a value before it sizes an allocation.
  if (!s.GetShort(offset) || !s.GetUInt(count) || !s.CheckCount(count, 2)) return;
  std::unique_ptr<int16_t[]> dashes;
  if (count != 0) {
    dashes = std::make_unique<int16_t[]>(count);
    if (!s.GetShorts(dashes.get(), count)) return;
  }
  // Offset, count and array change together, only after all reads succeed, so count_ keeps
  // matching the array. On failure the old pattern stays, though the GPen part may already be new.
  offset_ = offset;
  count_ = count;
  dashes_ = std::move(dashes);
}

bool GDashedPen::Equals(const GObject* other) const {
  if (other == this) return true;
  if (!GPen::Equals(other)) return false;
  const auto* o = static_cast<const GDashedPen*>(other);
  // The counts are compared first because std::equal reads count_ values from both arrays; with 0
  // the range is empty and null arrays are never read.
  return o->count_ == count_ && o->offset_ == offset_ && std::equal(dashes_.get(), dashes_.get() + count_, o->dashes_.get());
}

int16_t GDashedPen::Accept(MPeripheralHooks& visitor) { return visitor.VisitDashedPen(this); }
