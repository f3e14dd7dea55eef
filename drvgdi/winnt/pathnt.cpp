/*
 * Keeps a path either as a wrapped engine object or as a list of records, one per sub-path, and
 * chooses between the two by testing gdi_ when it is enumerated or measured. Building calls work
 * on the last record and widen the stored bounds; EnumStart rewinds a cursor that Enum then
 * advances. ClipRegionToPath uses the same building calls: it collects the region's rectangles,
 * grows a point buffer outwards from its middle and turns the used stretch into one closed figure.
 * The remaining functions are stateless arithmetic on raster codes and coordinates.
 */
#include "pathnt.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace {

// Indexed by the binary code minus 1. The upper two bits of the index give the high nibble and the
// lower two the low nibble, each pair mapping 00, 01, 10, 11 to 0, 5, A, F. Code 7 has index 6,
// binary 0110, and so gives 0x5A.
constexpr std::array<uint8_t, 16> kRop3OfRop2 = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                                 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};

// The outline buffer of ClipRegionToPath: its size and where the top edge starts.
constexpr int kOutlinePoints = 1024;
constexpr int kTopLeft = 511;
constexpr int kTopRight = 512;
// A step takes two slots and the closing bottom point one more. With these limits low is still at
// least 3 and high at most 1020 before that last point goes in.
constexpr int kLowestLeft = 2;
constexpr int kHighestRight = 1021;

}  // namespace

// ---- GPathNT --------------------------------------------------------------------------------------------

GPathNT::GPathNT(PATHOBJ* path, bool owned) : flags_(path != nullptr ? path->fl : 0), gdi_(path), owned_(owned) {}

GPathNT::~GPathNT() {
  if (gdi_ != nullptr && owned_) EngDeletePath(gdi_);
}

void GPathNT::Grow(POINTFIX p) {
  bounds_.xLeft = std::min(bounds_.xLeft, p.x);
  bounds_.yTop = std::min(bounds_.yTop, p.y);
  bounds_.xRight = std::max(bounds_.xRight, p.x);
  bounds_.yBottom = std::max(bounds_.yBottom, p.y);
}

void GPathNT::MoveTo(POINTFIX point) {
  if (records_.empty()) {
    // The first point seeds the bounds; widening the initial zero rectangle would pull the origin
    // into them.
    bounds_ = RECTFX{point.x, point.y, point.x, point.y};
  } else {
    Grow(point);
    records_.back().flags |= PD_ENDSUBPATH;
  }
  Record record;
  record.flags = PD_BEGINSUBPATH;
  record.points.push_back(point);
  records_.push_back(std::move(record));
}

bool GPathNT::Append(const POINTFIX* points, ULONG count) {
  if (records_.empty() || (points == nullptr && count != 0)) return false;
  std::vector<POINTFIX>& to = records_.back().points;
  for (ULONG i = 0; i < count; ++i) {
    to.push_back(points[i]);
    Grow(points[i]);
  }
  return true;
}

bool GPathNT::PolyLineTo(const POINTFIX* points, ULONG count) { return Append(points, count); }

bool GPathNT::PolyBezierTo(const POINTFIX* points, ULONG count) {
  // Must leave before records_.back(), which is undefined on an empty list.
  if (!Append(points, count)) return false;
  records_.back().flags |= PD_BEZIERS;
  return true;
}

void GPathNT::CloseFigure() {
  if (!records_.empty()) records_.back().flags |= PD_ENDSUBPATH | PD_CLOSEFIGURE;
}

void GPathNT::EnumStart() {
  if (gdi_ != nullptr) {
    PATHOBJ_vEnumStart(gdi_);
  } else {
    cursor_ = 0;
  }
}

BOOL GPathNT::Enum(PATHDATA* out) {
  if (out == nullptr) return FALSE;
  if (gdi_ != nullptr) return PATHOBJ_bEnum(gdi_, out);
  if (cursor_ >= records_.size()) {
    *out = PATHDATA{0, 0, nullptr};
    return FALSE;
  }
  Record& record = records_[cursor_++];
  out->flags = record.flags;
  out->count = static_cast<ULONG>(record.points.size());
  out->pptfx = record.points.data();
  // The last record arrives together with FALSE, so a caller must use the record before testing
  // the answer. Two sub-paths give TRUE, then FALSE with data, then FALSE with a count of 0.
  return cursor_ < records_.size() ? TRUE : FALSE;
}

void GPathNT::GetBounds(RECTFX* out) const {
  if (out == nullptr) return;
  *out = RECTFX{};
  if (gdi_ != nullptr) {
    PATHOBJ_vGetBounds(gdi_, out);
  } else {
    *out = bounds_;
  }
}

void GPathNT::EnumStartClipLines(CLIPOBJ* clip, SURFOBJ* surface, LINEATTRS* attributes) {
  if (gdi_ != nullptr) PATHOBJ_vEnumStartClipLines(gdi_, clip, surface, attributes);
}

BOOL GPathNT::EnumClipLines(ULONG size, CLIPLINE* line) {
  return gdi_ != nullptr ? PATHOBJ_bEnumClipLines(gdi_, size, line) : FALSE;
}

// ---- the outline of a clip region -----------------------------------------------------------------------

std::unique_ptr<GPathNT> ClipRegionToPath(CLIPOBJ* clip) {
  if (clip == nullptr) return nullptr;
  std::vector<RECTL> rects;
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  struct {
    ULONG c;
    RECTL arcl[10];
  } batch{};
  // The first rectangle alone, then up to ten at a time.
  ULONG size = sizeof(ULONG) + sizeof(RECTL);
  BOOL more = TRUE;
  while (more) {
    batch.c = 0;
    more = CLIPOBJ_bEnum(clip, size, reinterpret_cast<ULONG*>(&batch));
    for (ULONG i = 0; i < std::min<ULONG>(batch.c, 10); ++i) rects.push_back(batch.arcl[i]);
    size = sizeof batch;
  }
  if (rects.empty()) return nullptr;

  std::vector<POINTFIX> outline(kOutlinePoints);
  auto at = [](LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; };
  LONG left = rects[0].left, right = rects[0].right, bottom = rects[0].bottom;
  outline[kTopLeft] = at(left, rects[0].top);
  outline[kTopRight] = at(right, rects[0].top);
  int low = kTopLeft;    // the lowest position of the left edge so far
  int high = kTopRight;  // the highest position of the right edge so far
  for (size_t i = 1; i < rects.size(); ++i) {
    const RECTL& r = rects[i];
    // Two rectangles side by side on one row fail here too, as the second does not start at the
    // first one's bottom. Edges that merely touch pass.
    if (r.top != bottom || r.left > right || r.right < left) return nullptr;
    const LONG row = r.top;
    if (r.left != left) {
      if (low - 2 < kLowestLeft) return nullptr;
      outline[--low] = at(left, row);
      outline[--low] = at(r.left, row);
      left = r.left;
    }
    if (r.right != right) {
      if (high + 2 > kHighestRight) return nullptr;
      outline[++high] = at(right, row);
      outline[++high] = at(r.right, row);
      right = r.right;
    }
    bottom = r.bottom;
  }
  outline[--low] = at(left, bottom);
  outline[++high] = at(right, bottom);

  auto path = std::make_unique<GPathNT>();
  // Rectangles (0,0,10,5) and (4,5,20,9) fill slots 508 to 515 with (4,9) (4,5) (0,5) (0,0) (10,0)
  // (10,5) (20,5) (20,9), in pixels: one start point and 515 - 508 = 7 line points.
  path->MoveTo(outline[low]);
  path->PolyLineTo(&outline[low + 1], static_cast<ULONG>(high - low));
  path->CloseFigure();
  return path;
}

FIX ScaledRunPoint(FIX delta, LONG position, FIX length) {
  if (length == 0) return 0;
  // Widened to 64 bits before multiplying, as the product can pass 32 bits. Delta 48, position 2
  // and length 160 give 1536 / 160 = 9, in sixteenths of a pixel.
  const int64_t product = int64_t{16} * position * delta;
  return static_cast<FIX>(product / length);
}

// ---- raster operations ----------------------------------------------------------------------------------

uint8_t MixToRop(uint32_t rop2) { return rop2 >= 1 && rop2 <= 16 ? kRop3OfRop2[rop2 - 1] : uint8_t{0xF0}; }

// A code that depends on the source, such as 0xCC, is not in the table; *rop2 then keeps its old
// value.
bool RopToMix(uint8_t rop3, uint32_t* rop2) {
  for (size_t i = 0; i < kRop3OfRop2.size(); ++i) {
    if (kRop3OfRop2[i] == rop3) {
      if (rop2 != nullptr) *rop2 = static_cast<uint32_t>(i + 1);
      return true;
    }
  }
  return false;
}

// Clamps before narrowing, because a bare cast would wrap: 40000 becomes 32767 here, not -25536.
int16_t ClampToShort(LONG value) {
  return static_cast<int16_t>(std::clamp<LONG>(value, std::numeric_limits<int16_t>::min(),
                                               std::numeric_limits<int16_t>::max()));
}

// The shift rounds downwards where a division by 16 would round towards zero: -8, half a dot below
// zero, gives -1.
int16_t FixToDevice(FIX value) { return ClampToShort(value >> 4); }
