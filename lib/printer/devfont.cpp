/*
 * Carries one printer-resident font as a plain value: the constructor or Restore fills it, and
 * copying, comparing and storing take in the whole set of fields. Store and Restore walk the
 * fields in the same order behind a version number, and StoreSize has to add up to the bytes that
 * Store writes, so a new field touches these three together with assignment and Equals. The
 * symbol-set list is refilled through ResetSymbolSets, which gives it its starting room again.
 */
#include "printer/devfont.h"

#include <utility>

#include "core/vstream.h"

GDeviceFontDescription::GDeviceFontDescription() { ResetSymbolSets(); }

GDeviceFontDescription::GDeviceFontDescription(std::string typefaceName, std::string selectionTemplate,
                                               int32_t defaultSymbolSet, const std::vector<int32_t>& symbolSets,
                                               int16_t weight, int32_t italic, int32_t family, int32_t listFlag,
                                               int32_t scalableKind, int16_t height, int16_t substituteId,
                                               int32_t fontType)
    : typefaceName_(std::move(typefaceName)),
      selectionTemplate_(std::move(selectionTemplate)),
      defaultSymbolSet_(defaultSymbolSet),
      weight_(weight),
      italic_(italic),
      family_(family),
      listFlag_(listFlag),
      scalableKind_(scalableKind),
      height_(height),
      substituteId_(substituteId),
      fontType_(fontType) {
  ResetSymbolSets();
  symbolSets_.insert(symbolSets_.end(), symbolSets.begin(), symbolSets.end());
}

// The members start at their defaults and the assignment fills them, so the list of fields to copy
// is kept in one place.
GDeviceFontDescription::GDeviceFontDescription(const GDeviceFontDescription& other) : GObject(other) {
  *this = other;
}

GDeviceFontDescription& GDeviceFontDescription::operator=(const GDeviceFontDescription& other) {
  if (this == &other) return *this;
  GObject::operator=(other);
  typefaceName_ = other.typefaceName_;
  selectionTemplate_ = other.selectionTemplate_;
  defaultSymbolSet_ = other.defaultSymbolSet_;
  // Resetting and then inserting gives the copy its usual starting room instead of whatever
  // capacity the old list had grown to.
  ResetSymbolSets();
  symbolSets_.insert(symbolSets_.end(), other.symbolSets_.begin(), other.symbolSets_.end());
  weight_ = other.weight_;
  italic_ = other.italic_;
  family_ = other.family_;
  listFlag_ = other.listFlag_;
  scalableKind_ = other.scalableKind_;
  height_ = other.height_;
  substituteId_ = other.substituteId_;
  fontType_ = other.fontType_;
  return *this;
}

// clear keeps a vector's capacity, so shrink_to_fit asks for a grown buffer to be given back
// before the starting room is reserved.
void GDeviceFontDescription::ResetSymbolSets() {
  symbolSets_.clear();
  symbolSets_.shrink_to_fit();
  symbolSets_.reserve(kSymbolSetRoom);
}

uint32_t GDeviceFontDescription::StoreSize() const {
  // The 46 bytes are the fixed numeric fields with version and code count (38) plus a 4-byte
  // length for each of the two strings. A 7-character name, a 10-character template and 3 codes
  // give 46 + 17 + 12 = 75 bytes on top of the object part.
  return GObject::StoreSize() + 46 + static_cast<uint32_t>(typefaceName_.size() + selectionTemplate_.size()) +
         4 * static_cast<uint32_t>(symbolSets_.size());
}

void GDeviceFontDescription::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  s.PutNarrowString(typefaceName_);
  s.PutNarrowString(selectionTemplate_);
  s.PutLong(defaultSymbolSet_);
  s.PutULong(static_cast<uint32_t>(symbolSets_.size()));
  s.PutLongs(symbolSets_.data(), symbolSets_.size());
  s.PutShort(weight_);
  s.PutLong(italic_);
  s.PutLong(family_);
  s.PutLong(listFlag_);
  s.PutLong(scalableKind_);
  s.PutShort(height_);
  s.PutShort(substituteId_);
  s.PutLong(fontType_);
}

void GDeviceFontDescription::Restore(GValueInStream& s) {
  GObject::Restore(s);
  uint32_t version = 0;
  // An unreadable version or version 0 leaves the fields of this class as they were; a later
  // failure leaves those already read overwritten.
  if (!s.GetULong(version) || version == 0) return;
  // Version 1 records end with the height; the fields added later keep 0.
  substituteId_ = 0;
  fontType_ = 0;
  if (!s.GetNarrowString(typefaceName_) || !s.GetNarrowString(selectionTemplate_) ||
      !s.GetLong(defaultSymbolSet_)) {
    return;
  }
  uint32_t count = 0;
  ResetSymbolSets();
  if (!s.GetULong(count) || !s.CheckCount(count, 4)) return;
  // The codes are read into a local list first, so a short read leaves symbolSets_ empty rather
  // than half filled.
  std::vector<int32_t> codes(count);
  if (!s.GetLongs(codes.data(), codes.size())) return;
  symbolSets_.insert(symbolSets_.end(), codes.begin(), codes.end());
  if (!s.GetShort(weight_) || !s.GetLong(italic_) || !s.GetLong(family_) || !s.GetLong(listFlag_) ||
      !s.GetLong(scalableKind_) || !s.GetShort(height_)) {
    return;
  }
  if (version < 2) return;
  if (!s.GetShort(substituteId_)) return;
  s.GetLong(fontType_);
}

bool GDeviceFontDescription::Equals(const GObject* other) const {
  if (other == this) return true;
  // Comparing the type ids first keeps a derived object from equalling a plain description,
  // whichever side is asked.
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GDeviceFontDescription*>(other);
  return o != nullptr && typefaceName_ == o->typefaceName_ && selectionTemplate_ == o->selectionTemplate_ &&
         defaultSymbolSet_ == o->defaultSymbolSet_ && weight_ == o->weight_ && italic_ == o->italic_ &&
         family_ == o->family_ && listFlag_ == o->listFlag_ && scalableKind_ == o->scalableKind_ &&
         height_ == o->height_ && fontType_ == o->fontType_ && substituteId_ == o->substituteId_ &&
         symbolSets_ == o->symbolSets_;
}
