/*
 * Stores, restores and compares a bitmap placement with its optional mask, and works out which
 * part of it a clip leaves visible. Drawing itself is left to the node that PlayOn calls.
 * ClipRectangles clamps the source to the bitmap, cuts the destination to the clip's bounds, maps
 * that cut back to whole source pixels, and then maps those pixels forward again, so the two
 * rectangles it hands out stay in proportion up to rounding.
 */
#include "graphics/raster.h"

#include <algorithm>

#include "core/hooks.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "graphics/clip.h"

namespace {

// Only equal edges count as empty; a rectangle with its edges reversed does not, so callers must
// test for that themselves.
bool IsEmpty(const GShortRect& r) { return r.left == r.right || r.top == r.bottom; }

GShortRect Intersect(const GShortRect& a, const GShortRect& b) {
  const GShortRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
  // Rectangles that merely touch or lie apart give the all-zero rectangle, never one with reversed
  // edges.
  return r.left < r.right && r.top < r.bottom ? r : GShortRect{};
}

void PutRect(GValueOutStream& s, const GShortRect& r) {
  s.PutShort(r.left);
  s.PutShort(r.top);
  s.PutShort(r.right);
  s.PutShort(r.bottom);
}

void GetRect(GValueInStream& s, GShortRect& r) {
  s.GetShort(r.left);
  s.GetShort(r.top);
  s.GetShort(r.right);
  s.GetShort(r.bottom);
}

}  // namespace

GRasterGraphic::GRasterGraphic(GBitmap bitmap, GGraphicBundle* bundle, GShortRect source,
                               GShortRect destination, GBitmap mask)
    : GRasterGraphic(std::move(bitmap), source, destination, std::move(mask), bundle, 0) {}

GRasterGraphic::GRasterGraphic(GBitmap bitmap, GShortRect source, GShortRect destination, GBitmap mask,
                               GGraphicBundle* bundle, const int32_t& id)
    : GGraphic(bundle, id), bitmap_(bitmap), source_(source), destination_(destination), mask_(mask) {}

uint32_t GRasterGraphic::StoreSize() const {
  // The 20 bytes are the version (4) and two rectangles of four 2-byte edges (16).
  return GGraphic::StoreSize() + 20 + NestedStoreSize(&bitmap_) + NestedStoreSize(&mask_);
}

void GRasterGraphic::Store(GValueOutStream& s) const {
  GGraphic::Store(s);
  s.PutULong(kVersion);
  WriteObject(s, &bitmap_);
  PutRect(s, source_);
  PutRect(s, destination_);
  WriteObject(s, &mask_);
}

void GRasterGraphic::Restore(GValueInStream& s) {
  GGraphic::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  // A bitmap that cannot be read ends the restore here, with the rectangles and the mask as they
  // were.
  if (!ReadObjectInto(s, bitmap_)) return;
  GetRect(s, source_);
  GetRect(s, destination_);
  ReadObjectInto(s, mask_);
}

bool GRasterGraphic::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GCommand::Equals(other)) return false;
  const auto& o = *static_cast<const GRasterGraphic*>(other);
  return bitmap_.Equals(&o.bitmap_) && source_ == o.source_ && destination_ == o.destination_ &&
         mask_.Equals(&o.mask_);
}

void GRasterGraphic::MakeSelfContained() {
  if (!bitmap_.IsNull()) bitmap_.MakeOwned();
  if (!mask_.IsNull()) mask_.MakeOwned();
}

int16_t GRasterGraphic::PlayOn(MPeripheralHooks& node) { return node.DrawRaster(this); }

int GRasterGraphic::ClipRectangles(const GClip* clip, GShortRect& source_out, GShortRect& destination_out) const {
  // Cleared first, so the early returns for nothing to draw hand back empty rectangles together
  // with the answer 1.
  source_out = {};
  destination_out = {};
  GShortRect source = source_;
  if (!bitmap_.IsNull()) {
    const GShortRect b = bitmap_.GetBounds();
    // The source counts from the bitmap's own corner, so the limit is its size, not its bounds:
    // bounds from 10 to 110 allow 0 to 100.
    source = Intersect(source, {0, 0, static_cast<int16_t>(b.right - b.left),
                                static_cast<int16_t>(b.bottom - b.top)});
  }
  const GShortRect& dest = destination_;
  // The tests for reversed edges add what IsEmpty lets through, and keep the destination width and
  // height used as divisors below above zero.
  if (IsEmpty(dest) || IsEmpty(source) || dest.right < dest.left || dest.bottom < dest.top) return 1;
  if (clip == nullptr) {
    source_out = source;
    destination_out = dest;
    return 1;
  }
  GShortRect box;
  const GShortRect visible = clip->GetBounds(box) ? Intersect(box, dest) : dest;
  // A clip that cuts nothing off, or one with a nonzero exterior, leaves both rectangles whole.
  if (visible == dest || clip->GetExterior() != 0) {
    source_out = source;
    destination_out = dest;
    return 1;
  }
  if (IsEmpty(visible)) return 1;
  const uint32_t sw = static_cast<uint32_t>(source.right - source.left);
  const uint32_t sh = static_cast<uint32_t>(source.bottom - source.top);
  const uint32_t dw = static_cast<uint32_t>(dest.right - dest.left);
  const uint32_t dh = static_cast<uint32_t>(dest.bottom - dest.top);
  const uint32_t vl = static_cast<uint32_t>(visible.left - dest.left);
  const uint32_t vt = static_cast<uint32_t>(visible.top - dest.top);
  const uint32_t vr = static_cast<uint32_t>(visible.right - dest.left);
  const uint32_t vb = static_cast<uint32_t>(visible.bottom - dest.top);
  // Left and top round down, right and bottom round up, so the source pixels cover the whole
  // visible part. With a source 10 wide, a destination from 0 to 100 and 25 to 58 visible, left is
  // 250 / 100 = 2 and right is (580 + 99) / 100 = 6.
  GShortRect src{static_cast<int16_t>(uint64_t{vl} * sw / dw), static_cast<int16_t>(uint64_t{vt} * sh / dh),
                 static_cast<int16_t>((uint64_t{vr} * sw + dw - 1) / dw),
                 static_cast<int16_t>((uint64_t{vb} * sh + dh - 1) / dh)};
  src = Intersect(src, {0, 0, static_cast<int16_t>(sw), static_cast<int16_t>(sh)});
  // Maps the whole pixels back to the page: 2 to 6 becomes 20 to 60, wider than the visible 25 to
  // 58, so the answer is 0. With 20 to 60 visible the result would match and give 1. A negative
  // dest.left wraps in the unsigned sum, and narrowing to 16 bits brings the right value back.
  destination_out = {static_cast<int16_t>(dest.left + uint64_t{static_cast<uint32_t>(src.left)} * dw / sw),
                     static_cast<int16_t>(dest.top + uint64_t{static_cast<uint32_t>(src.top)} * dh / sh),
                     static_cast<int16_t>(dest.left + uint64_t{static_cast<uint32_t>(src.right)} * dw / sw),
                     static_cast<int16_t>(dest.top + uint64_t{static_cast<uint32_t>(src.bottom)} * dh / sh)};
  // src was counted from the clamped source's corner, so that corner is added back.
  source_out = {static_cast<int16_t>(src.left + source.left), static_cast<int16_t>(src.top + source.top),
                static_cast<int16_t>(src.right + source.left), static_cast<int16_t>(src.bottom + source.top)};
  return destination_out == visible ? 1 : 0;
}
