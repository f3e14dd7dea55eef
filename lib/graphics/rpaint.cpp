/*
 * Stores, restores and compares raster paints and their pattern holder, and builds hatch bitmaps
 * from fixed eight-byte patterns. A paint reaches its bitmap and pattern id through a counted
 * holder, so a change made through one copy shows in the others that share it. Each Store writes
 * the base class's data first, then a version, then its own fields, and Restore has to read them
 * in that same order.
 */
#include "graphics/rpaint.h"

#include <vector>

#include "core/objstream.h"
#include "core/vstream.h"
#include "graphics/palette.h"

// ---- GRasterPaintImp ------------------------------------------------------------------------------------

uint32_t GRasterPaintImp::StoreSize() const { return GObject::StoreSize() + 4 + NestedStoreSize(&bitmap_) + 2; }

void GRasterPaintImp::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  WriteObject(s, &bitmap_);
  s.PutShort(pattern_id_);
}

void GRasterPaintImp::Restore(GValueInStream& s) {
  GObject::Restore(s);
  // The pattern id is read last, so it keeps its old value when the version or the bitmap fails.
  if (!RestoreVersion(s, kVersion)) return;
  if (!ReadObjectInto(s, bitmap_)) return;
  s.GetShort(pattern_id_);
}

bool GRasterPaintImp::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId()) return false;
  const auto& o = *static_cast<const GRasterPaintImp*>(other);
  return pattern_id_ == o.pattern_id_ && bitmap_.Equals(&o.bitmap_);
}

// ---- GRasterPaint ---------------------------------------------------------------------------------------

GRasterPaint::GRasterPaint(const GBitmap& bitmap, int32_t hatch, int32_t hatch_like)
    : holder_(new GRasterPaintImp(GBitmap(bitmap))), hatch_(hatch), hatch_like_(hatch | hatch_like) {}

// The 4 is the version and the 8 the two flags; a field added to Store has to be counted here too.
uint32_t GRasterPaint::StoreSize() const { return GPaint::StoreSize() + 4 + NestedStoreSize(holder_.Get()) + 8; }

void GRasterPaint::Store(GValueOutStream& s) const {
  GPaint::Store(s);
  s.PutULong(kVersion);
  WriteObject(s, holder_.Get());
  s.PutLong(hatch_);
  s.PutLong(hatch_like_);
}

void GRasterPaint::Restore(GValueInStream& s) {
  GPaint::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  // The old holder is let go rather than read into, so paints that share it keep their pattern.
  // After a failed version check it stays in place.
  holder_.Reset();
  holder_ = ReadObjectAs<GRasterPaintImp>(s);
  s.GetLong(hatch_);
  s.GetLong(hatch_like_);
}

bool GRasterPaint::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId()) return false;
  const auto& o = *static_cast<const GRasterPaint*>(other);
  if (!holder_ || !o.holder_) return !holder_ && !o.holder_;
  return holder_ == o.holder_ || holder_->Equals(o.holder_.Get());
}

int16_t GRasterPaint::GetPatternId() const {
  const GRasterPaintImp* holder = GetHolder();
  return holder != nullptr ? holder->GetPatternId() : int16_t{0};
}

void GRasterPaint::SetPatternId(int16_t id) {
  if (auto* holder = holder_.As<GRasterPaintImp>()) holder->SetPatternId(id);
}

GBitmap& GRasterPaint::GetBitmap() {
  // This holder belongs to this paint alone: copies taken while it had none stay without one.
  if (!holder_) holder_ = GCountedPtr(new GRasterPaintImp());
  return holder_.As<GRasterPaintImp>()->GetBitmap();
}

// ---- GHatchPattern --------------------------------------------------------------------------------------

std::array<uint8_t, 8> GHatchPattern::GetPattern(int32_t style) {
  // Hatch lines are two pixels wide: 0x3F is 00111111, so its two leftmost pixels take the hatch
  // colour. The falling diagonal moves them right by one each row and wraps in the last, 0x7E.
  switch (style) {
    case kHorizontal: return {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    case kVertical: return {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
    case kFallingDiagonal: return {0x3F, 0x9F, 0xCF, 0xE7, 0xF3, 0xF9, 0xFC, 0x7E};
    case kRisingDiagonal: return {0xFC, 0xF9, 0xF3, 0xE7, 0xCF, 0x9F, 0x3F, 0x7E};
    case kDiagonalCross: return {0x27, 0x8F, 0x8F, 0x27, 0x72, 0xF8, 0xF8, 0x72};
    default: return {0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
  }
}

GHatchPattern::GHatchPattern(int32_t style, const GRGBColor& hatch, const GRGBColor& background) {
  const std::array<uint8_t, 8> rows = GetPattern(style);
  const GColor* colors[] = {&hatch, &background};
  GBitmapDescription d;
  d.owns = 0;  // the rows are copied into the store below
  d.pixels = rows.data();
  d.data_size = static_cast<uint32_t>(rows.size());
  // With byte alignment a row of eight one-bit pixels is one byte, so the eight bytes fill the
  // bitmap.
  d.alignment = 1;
  d.right = 8;
  d.bottom = 8;
  d.bits_per_pixel = 1;
  d.palette = new GPaletteTable(colors);
  GBitmap made(d);
  if (made.IsNull()) return;
  // The pixels still lie in the local array, so they must be copied before the constructor
  // returns.
  made.MakeOwned();
  GBitmap::operator=(made);
}

void GHatchPattern::Store(GValueOutStream& s) const {
  GBitmap::Store(s);
  s.PutULong(kVersion);
}

void GHatchPattern::Restore(GValueInStream& s) {
  GBitmap::Restore(s);
  RestoreVersion(s, kVersion);
}
