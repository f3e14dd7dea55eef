/*
 * Builds, copies, stores and compares the drawing command for one text run. The constructor turns
 * the caller's absolute positions into an origin plus an advance array per axis, so the run is
 * kept relative to its first position. Font, text and escapements are separate counted objects,
 * and each may be absent after Restore, which is why the methods test them before use. The font
 * must have its glyphs for the text before the graphic is stored or outlives its creator, so Store
 * and MakeSelfContained both begin with EnsureGlyphs.
 */
#include "fonts/textgfx.h"

#include <algorithm>
#include <memory>

#include "core/hooks.h"
#include "core/objstream.h"
#include "core/vstream.h"

namespace {

// The advances along one axis from the positions that the list holds: each code advances to the next
// position, the last code (and every code past the last position) by 0. Missing when every neighbouring
// pair agrees on the axis.
GCodeBuffer<int16_t> Advances(const GShortPoint* points, uint32_t known, uint16_t count, int16_t GShortPoint::*axis) {
  // For x positions 10, 16, 16 and a count of 3 the result is 6, 0, 0. Were all three equal, no
  // array would be made. The loops test i + 1 < known because known - 1 would wrap around for an
  // unsigned 0.
  bool differs = false;
  for (uint32_t i = 0; i + 1 < known && !differs; ++i) differs = points[i + 1].*axis != points[i].*axis;
  if (!differs) return {};
  GCodeBuffer<int16_t> advances = GCodeBuffer<int16_t>::Zeroed(count);
  int16_t* out = advances.MutableData();
  // Without memory the axis is handed on as missing, so its advances read as 0.
  if (out == nullptr) return {};
  for (uint32_t i = 0; i + 1 < known; ++i) out[i] = static_cast<int16_t>(points[i + 1].*axis - points[i].*axis);
  return advances;
}

template <typename T>
GCountedPtr CopyOf(const GCountedPtr& object) {
  // As gives null for an absent object, and the copy then stays absent too.
  T* source = object.As<T>();
  return source != nullptr ? GCountedPtr(source->Copy()) : GCountedPtr();
}

bool SameOrEqual(const GCountedPtr& a, const GCountedPtr& b) {
  if (a.Get() == b.Get()) return true;
  return a && b && a->Equals(b.Get());
}

}  // namespace

GTextStringGraphic::GTextStringGraphic(GFont* font, uint16_t* codes, int32_t codesOwned, int32_t symbolSet,
                                       const GPointList& positions, int32_t defaultPlacement, uint16_t count,
                                       GGraphicBundle* bundle)
    : GGraphic(bundle, 0), font_(font), defaultPlacement_(defaultPlacement) {
  GCodeBuffer<uint16_t> buffer;
  if (codesOwned == 1) {
    // The array is held before the count is looked at, so that a count of 0 still frees it at the
    // end of this block.
    std::unique_ptr<uint16_t[]> owned(codes);
    if (count != 0) buffer = GCodeBuffer<uint16_t>::Owned(std::move(owned), count);
  } else {
    buffer = GCodeBuffer<uint16_t>::Borrowed(codes, count);
  }
  text_.Reset(new GTextString(std::move(buffer), symbolSet));

  // The position list may be shorter or longer than the run. The smaller number bounds the reads
  // from the list as well as the writes into the advance arrays, which have count entries.
  const uint32_t known = positions.points != nullptr ? std::min<uint32_t>(positions.count, count) : 0;
  if (known != 0) origin_ = positions.points[0];
  escapements_.Reset(new GTextEscapements(Advances(positions.points, known, count, &GShortPoint::x),
                                          Advances(positions.points, known, count, &GShortPoint::y), count));
}

GTextStringGraphic::GTextStringGraphic(const GTextStringGraphic& other)
    : GGraphic(other),
      font_(CopyOf<GFont>(other.font_)),
      text_(CopyOf<GTextString>(other.text_)),
      escapements_(CopyOf<GTextEscapements>(other.escapements_)),
      advance_(other.advance_),
      defaultPlacement_(other.defaultPlacement_),
      origin_(other.origin_) {}

uint32_t GTextStringGraphic::StoreSize() const {
  // The 14 bytes are version 4, advance 2, placement 4 and two origin coordinates of 2 each.
  return GGraphic::StoreSize() + 14 + NestedStoreSize(font_.Get()) + NestedStoreSize(text_.Get()) +
         NestedStoreSize(escapements_.Get());
}

void GTextStringGraphic::EnsureGlyphs() const {
  GFont* font = GetFont();
  GTextString* text = GetTextString();
  if (font == nullptr || text == nullptr) return;
  font->EnsureGlyphs(*text, font->GetKind() == GFontImp::kBitmapKind ? 1u : 2u);
}

void GTextStringGraphic::Store(GValueOutStream& s) const {
  // Must come before the font is written, so that the stored font includes the glyphs this text
  // needs.
  EnsureGlyphs();
  GGraphic::Store(s);
  s.PutULong(kVersion);
  WriteObject(s, font_.Get());
  WriteObject(s, text_.Get());
  WriteObject(s, escapements_.Get());
  s.PutUShort(advance_);
  s.PutLong(defaultPlacement_);
  s.PutShort(origin_.x);
  s.PutShort(origin_.y);
}

void GTextStringGraphic::Restore(GValueInStream& s) {
  GGraphic::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  // The objects are read in the order in which Store writes them. The stream is tested after each,
  // since a null pointer alone may also mean an absent object. The members are replaced only after
  // all three have been read.
  GCountedPtr font = ReadObjectAs<GFont>(s);
  if (!s.IsGood()) return;
  GCountedPtr text = ReadObjectAs<GTextString>(s);
  if (!s.IsGood()) return;
  GCountedPtr escapements = ReadObjectAs<GTextEscapements>(s);
  if (!s.IsGood()) return;
  font_ = std::move(font);
  text_ = std::move(text);
  escapements_ = std::move(escapements);
  s.GetUShort(advance_);
  s.GetLong(defaultPlacement_);
  s.GetShort(origin_.x);
  s.GetShort(origin_.y);
}

bool GTextStringGraphic::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GCommand::Equals(other)) return false;
  // The equal type ids checked above make this cast valid. The default placement takes no part in
  // the comparison.
  const auto& o = *static_cast<const GTextStringGraphic*>(other);
  return advance_ == o.advance_ && origin_ == o.origin_ && SameOrEqual(font_, o.font_) &&
         SameOrEqual(text_, o.text_) && SameOrEqual(escapements_, o.escapements_);
}

void GTextStringGraphic::MakeSelfContained() {
  EnsureGlyphs();
  // Only the codes can still be the caller's memory; the constructor computed the advances into
  // buffers of their own.
  if (GTextString* text = GetTextString()) text->MakeOwned();
}

int16_t GTextStringGraphic::PlayOn(MPeripheralHooks& node) { return node.DrawTextString(this); }
