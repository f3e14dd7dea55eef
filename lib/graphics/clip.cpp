/*
 * Implements the clip attributes: a base with a winding and an exterior value, and classes that
 * clip to a page, a path, a list of rectangles or a single rectangle. Store and Restore work from
 * the base outwards, and each layer puts its own version word before its data, so the two have to
 * change together. The path and rectangle classes also report bounds, with 1 or 0 telling whether
 * they have them.
 */
#include "graphics/clip.h"

#include <algorithm>

#include "core/hooks.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "graphics/graphic.h"

namespace {
constexpr uint32_t kClipVersion = 1;

void PutRect(GValueOutStream& s, const GShortRect& r) {
  s.PutShort(r.left);
  s.PutShort(r.top);
  s.PutShort(r.right);
  s.PutShort(r.bottom);
}

bool GetRect(GValueInStream& s, GShortRect& r) {
  // Reads in the order PutRect writes and stops at the first failure, so the rectangle may be
  // partly filled; callers use it only when the answer is true.
  return s.GetShort(r.left) && s.GetShort(r.top) && s.GetShort(r.right) && s.GetShort(r.bottom);
}

// Moves the stream past a version word without checking its value.
void SkipVersion(GValueInStream& s) {
  uint32_t version;
  s.GetULong(version);
}
}  // namespace

// ---- GClip ----------------------------------------------------------------------------------------------

void GClip::Store(GValueOutStream& s) const {
  GGraphicAttribute::Store(s);
  s.PutULong(kClipVersion);
  s.PutInt(winding_);
  s.PutInt(exterior_);
}

void GClip::Restore(GValueInStream& s) {
  GGraphicAttribute::Restore(s);
  if (!RestoreVersion(s, kClipVersion)) return;
  int32_t winding;
  int32_t exterior;
  // Both values are read before either is stored, so a stream that ends between them does not
  // leave a mixed pair.
  if (s.GetInt(winding) && s.GetInt(exterior)) {
    winding_ = winding;
    exterior_ = exterior;
  }
}

bool GClip::Equals(const GObject* other) const {
  // The cast accepts any clip class and turns a null argument into none; the derived classes add
  // the SameClass test themselves.
  const auto* o = dynamic_cast<const GClip*>(other);
  return o != nullptr && o->GetId() == GetId() && o->winding_ == winding_ && o->exterior_ == exterior_;
}

// ---- GClipToPage ----------------------------------------------------------------------------------------

void GClipToPage::Store(GValueOutStream& s) const {
  GClip::Store(s);
  s.PutULong(kClipVersion);
}

void GClipToPage::Restore(GValueInStream& s) {
  GClip::Restore(s);
  SkipVersion(s);
}

bool GClipToPage::Equals(const GObject* other) const { return SameClass(other) && GClip::Equals(other); }

int16_t GClipToPage::Accept(MPeripheralHooks& visitor) { return visitor.VisitClipToPage(this); }

// ---- GClipToPath ----------------------------------------------------------------------------------------

GClipToPath::GClipToPath(GPathGraphic* path, int32_t exterior, int32_t winding, const int32_t& id)
    : GClip(exterior, winding, id), path_(path) {}

GClipToPath::GClipToPath(const GClipToPath& other)
    : GClip(other), path_(other.path_ ? other.path_->Copy() : nullptr) {}

GClipToPath::~GClipToPath() = default;

GPathGraphic* GClipToPath::GetPath() const { return path_.As<GPathGraphic>(); }

uint32_t GClipToPath::StoreSize() const { return GClip::StoreSize() + 4 + NestedStoreSize(path_.Get()); }

void GClipToPath::Store(GValueOutStream& s) const {
  GClip::Store(s);
  s.PutULong(kClipVersion);
  WriteObject(s, path_.Get());
}

void GClipToPath::Restore(GValueInStream& s) {
  GClip::Restore(s);
  if (!RestoreVersion(s, kClipVersion)) return;
  // The old path is let go before the new one is read; a refused version returns earlier and keeps
  // it.
  path_.Reset();
  path_ = ReadObjectAs<GPathGraphic>(s);
}

bool GClipToPath::Equals(const GObject* other) const {
  if (other == this) return true;
  if (!SameClass(other) || !GClip::Equals(other)) return false;
  const GPathGraphic* a = GetPath();
  const GPathGraphic* b = static_cast<const GClipToPath*>(other)->GetPath();
  // Two clips without a path are equal; one with and one without are not.
  if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr;
  return a->Equals(b);
}

int16_t GClipToPath::Accept(MPeripheralHooks& visitor) { return visitor.VisitClipToPath(this); }

int GClipToPath::GetBounds(GShortRect& bounds) const {
  GPathGraphic* path = GetPath();
  // Leaves the caller's bounds untouched, while an empty rectangle list resets them to a default
  // rectangle.
  if (path == nullptr) return 0;
  bounds = path->GetBoundingBox();
  return 1;
}

// ---- GClipToRectangle -----------------------------------------------------------------------------------

GClipToRectangle::GClipToRectangle(const GShortRect& rect, int32_t exterior, int32_t winding, const int32_t& id)
    : GClip(exterior, winding, id), rects_{rect} {}

GClipToRectangle::GClipToRectangle(std::span<const GShortRect> rects, int32_t exterior, int32_t winding,
                                   const int32_t& id)
    : GClip(exterior, winding, id), rects_(rects.begin(), rects.end()) {}

void GClipToRectangle::Store(GValueOutStream& s) const {
  GClip::Store(s);
  s.PutULong(kClipVersion);
  s.PutUInt(GetCount());
  for (const GShortRect& r : rects_) PutRect(s, r);
}

void GClipToRectangle::Restore(GValueInStream& s) {
  GClip::Restore(s);
  if (!RestoreVersion(s, kClipVersion)) return;
  uint32_t count;
  // 8 is the size of one stored rectangle, four shorts of 2 bytes. The check comes before the
  // reserve, so a refused count allocates nothing.
  if (!s.GetUInt(count) || !s.CheckCount(count, 8)) return;
  // The loop appends, so the space reserved includes the rectangles already in the list.
  rects_.reserve(rects_.size() + count);
  for (uint32_t i = 0; i < count; ++i) {
    GShortRect r;
    // A read that fails midway keeps the rectangles read so far.
    if (!GetRect(s, r)) return;
    rects_.push_back(r);
  }
}

bool GClipToRectangle::Equals(const GObject* other) const {
  if (other == this) return true;
  if (!SameClass(other) || !GClip::Equals(other)) return false;
  // Order counts: the same rectangles in another order are not equal.
  return static_cast<const GClipToRectangle*>(other)->rects_ == rects_;
}

int16_t GClipToRectangle::Accept(MPeripheralHooks& visitor) { return visitor.VisitClipToRectangle(this); }

int GClipToRectangle::GetBounds(GShortRect& bounds) const {
  if (rects_.empty()) {
    bounds = GShortRect{};
    return 0;
  }
  // Starts from the first rectangle, so no made-up origin enters the minimum: (10, 10, 20, 20) and
  // (15, 5, 30, 12) give (10, 5, 30, 20).
  GShortRect u = rects_.front();
  for (const GShortRect& r : rects_) {
    u.left = std::min(u.left, r.left);
    u.top = std::min(u.top, r.top);
    u.right = std::max(u.right, r.right);
    u.bottom = std::max(u.bottom, r.bottom);
  }
  bounds = u;
  return 1;
}

GShortRect GClipToRectangle::GetRectangle(uint32_t index) const {
  // An index past the end answers a default rectangle, which a caller can tell from a stored one
  // only by checking the count.
  return index < rects_.size() ? rects_[index] : GShortRect{};
}

// ---- GClipToSingleRectangle -----------------------------------------------------------------------------

void GClipToSingleRectangle::Store(GValueOutStream& s) const {
  GClip::Store(s);
  s.PutULong(kClipVersion);
  PutRect(s, rect_);
}

void GClipToSingleRectangle::Restore(GValueInStream& s) {
  GClip::Restore(s);
  if (!RestoreVersion(s, kClipVersion)) return;
  GShortRect r;
  // The held rectangle is replaced only when all four values were read.
  if (GetRect(s, r)) rect_ = r;
}

bool GClipToSingleRectangle::Equals(const GObject* other) const {
  if (other == this) return true;
  return SameClass(other) && GClip::Equals(other) &&
         static_cast<const GClipToSingleRectangle*>(other)->rect_ == rect_;
}

int16_t GClipToSingleRectangle::Accept(MPeripheralHooks& visitor) {
  return visitor.VisitClipToSingleRectangle(this);
}

// There is a rectangle in every case, so the answer is 1 even when it has no area.
int GClipToSingleRectangle::GetBounds(GShortRect& bounds) const {
  bounds = rect_;
  return 1;
}
