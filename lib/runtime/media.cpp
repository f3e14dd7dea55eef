/*
 * Holds a paper format with its printable area at one rotation and resolution, and the pool in
 * which such records are kept and searched. Records come from explicit values or from a computed
 * GPrintableArea, and they travel through a versioned stream whose field order Store, Restore and
 * StoreSize share. The pool adds filtered search to an enumeration of choices: its iterator walks
 * the children, skips those the filter rejects, and can swap the one it stands on. Call Next
 * before Current, since a position outside the children throws.
 */
#include "runtime/media.h"

#include "core/compos.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "runtime/prtarea.h"

// ---- GMedia ---------------------------------------------------------------------------------------------

GMedia::GMedia() : GAttribute(attrid::kMediaRecord) {}

// Two ids come in: attributeId goes to the attribute base, id to media_id_. Null strings are
// stored as empty ones, because a std::string must not be built from a null pointer.
GMedia::GMedia(const char* name, GShortSize size, GShortSize printableSize, GShortPoint printableOrigin,
               int32_t rotation, int16_t id, uint16_t xResolution, uint16_t yResolution,
               const int32_t& attributeId, uint16_t code, const char* firstName, const char* typeName)
    : GAttribute(attributeId),
      name_(name != nullptr ? name : ""),
      size_(size),
      printable_size_(printableSize),
      origin_(printableOrigin),
      rotation_(rotation),
      x_resolution_(xResolution),
      y_resolution_(yResolution),
      code_(code),
      first_name_(firstName != nullptr ? firstName : ""),
      type_name_(typeName != nullptr ? typeName : ""),
      media_id_(id) {}

// code_, first_name_ and type_name_ are not set from the area and keep their member defaults.
GMedia::GMedia(const GPrintableArea& area)
    : GAttribute(attrid::kMediaRecord),
      name_(area.name),
      size_{area.width, area.height},
      printable_size_{area.printableWidth, area.printableHeight},
      origin_{area.originX, area.originY},
      rotation_(area.rotation),
      x_resolution_(area.xResolution),
      y_resolution_(area.yResolution),
      media_id_(area.id) {}

// Must match what Store writes. Beyond the base and the three strings that is 28 bytes: version 4,
// six size and origin shorts 12, rotation 4, resolutions and code 6, media id 2.
uint32_t GMedia::StoreSize() const {
  return GAttribute::StoreSize() + 4 + NarrowStringSize(name_.size()) + 6 * 2 + 4 + 3 * 2 +
         NarrowStringSize(first_name_.size()) + NarrowStringSize(type_name_.size()) + 2;
}

// The order of these calls is the stored format. Restore reads in the same order, so a field added
// or moved here must change there and in StoreSize too.
void GMedia::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(kVersion);
  s.PutNarrowString(name_);
  s.PutShort(size_.width);
  s.PutShort(size_.height);
  s.PutShort(printable_size_.width);
  s.PutShort(printable_size_.height);
  s.PutShort(origin_.x);
  s.PutShort(origin_.y);
  s.PutLong(rotation_);
  s.PutUShort(x_resolution_);
  s.PutUShort(y_resolution_);
  s.PutUShort(code_);
  s.PutNarrowString(first_name_);
  s.PutNarrowString(type_name_);
  s.PutShort(media_id_);
}

void GMedia::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  // Read into a scratch media so that a truncated store changes nothing.
  GMedia m;
  // The chain stops at the first read that fails, and the fields below are assigned only once the
  // last one has succeeded.
  if (!s.GetNarrowString(m.name_) || !s.GetShort(m.size_.width) || !s.GetShort(m.size_.height) ||
      !s.GetShort(m.printable_size_.width) || !s.GetShort(m.printable_size_.height) || !s.GetShort(m.origin_.x) ||
      !s.GetShort(m.origin_.y) || !s.GetLong(m.rotation_) || !s.GetUShort(m.x_resolution_) ||
      !s.GetUShort(m.y_resolution_) || !s.GetUShort(m.code_) || !s.GetNarrowString(m.first_name_) ||
      !s.GetNarrowString(m.type_name_) || !s.GetShort(m.media_id_)) {
    return;
  }
  name_ = std::move(m.name_);
  size_ = m.size_;
  printable_size_ = m.printable_size_;
  origin_ = m.origin_;
  rotation_ = m.rotation_;
  x_resolution_ = m.x_resolution_;
  y_resolution_ = m.y_resolution_;
  code_ = m.code_;
  first_name_ = std::move(m.first_name_);
  type_name_ = std::move(m.type_name_);
  media_id_ = m.media_id_;
}

// The type ids are compared before the cast, so an object with another type id is unequal even if
// it derives from GMedia.
bool GMedia::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GMedia*>(other);
  return o != nullptr && name_ == o->name_ && size_ == o->size_ && printable_size_ == o->printable_size_ &&
         origin_ == o->origin_ && rotation_ == o->rotation_ && x_resolution_ == o->x_resolution_ &&
         y_resolution_ == o->y_resolution_ && code_ == o->code_ && first_name_ == o->first_name_ &&
         type_name_ == o->type_name_ && media_id_ == o->media_id_;
}

int16_t GMedia::Accept(MPeripheralHooks& visitor) { return visitor.VisitMedia(this); }

GShortRect GMedia::GetPrintableRect() const {
  const GShortPoint end = GetPrintableEnd();
  return GShortRect{origin_.x, origin_.y, end.x, end.y};
}

// The end is exclusive: origin 50 and width 100 cover 50 to 149 and give 150. The sum is computed
// as int and narrowed, so it has to fit 16 bits.
GShortPoint GMedia::GetPrintableEnd() const {
  return GShortPoint{static_cast<int16_t>(origin_.x + printable_size_.width),
                     static_cast<int16_t>(origin_.y + printable_size_.height)};
}

// What remains right of and below the printable area: width 5100, printable 4900 and origin 100
// leave 100. The result is negative if the area reaches past the paper.
GShortSize GMedia::GetTrailingMargins() const {
  return GShortSize{static_cast<int16_t>(size_.width - printable_size_.width - origin_.x),
                    static_cast<int16_t>(size_.height - printable_size_.height - origin_.y)};
}

// Only tray value 1 refuses anything. The key must equal one of the three names exactly, including
// case, so an empty key is refused there.
bool TrayRefusesMediaType(int16_t tray, const std::string& key) {
  constexpr int16_t kSecondTray = 1;
  return tray == kSecondTray && key != "Plain" && key != "Letterhead" && key != "ThickPlain";
}

int32_t NormalizeAngle(int32_t angle) {
  int64_t a = angle;
  // Adds just enough whole turns to reach zero or more: -90 gives (359 + 90) / 360 = 1 turn and
  // 270, -361 gives 2 turns and 359. The 64-bit copy keeps 359 - a from overflowing near the
  // lowest int32_t.
  if (a < 0) a += 360 * ((359 - a) / 360);
  return static_cast<int32_t>(a % 360);
}

// ---- printable area as media ------------------------------------------------------------------------------

namespace {
// The area is taken by reference on purpose: callers pass the call that fills it as the other
// argument, and the order of evaluation is unspecified. It is read here, after both are done; a
// failed computation gives null.
std::unique_ptr<GMedia> AsMedia(bool ok, const GPrintableArea& area) {
  return ok ? std::make_unique<GMedia>(area) : nullptr;
}
}  // namespace

std::unique_ptr<GMedia> ComputePrintableArea(const GCustomMediaSize& size, GObject* printerSettings,
                                             uint16_t xResolution, uint16_t yResolution, int32_t orientation) {
  GPrintableArea area;
  return AsMedia(ComputePrintableArea(size, printerSettings, xResolution, yResolution, orientation, area), area);
}

std::unique_ptr<GMedia> ComputePrintableAreaForMedia(const GCustomMediaSize& size, GObject* jobSettings,
                                                     GObject* printerSettings) {
  GPrintableArea area;
  return AsMedia(ComputePrintableAreaForMedia(size, jobSettings, printerSettings, area), area);
}

std::unique_ptr<GMedia> ComputePrintableAreaForSize(const GCustomMediaSize& size, GObject* jobSettings,
                                                    GObject* printerSettings, uint16_t xResolution,
                                                    uint16_t yResolution) {
  GPrintableArea area;
  return AsMedia(ComputePrintableAreaForSize(size, jobSettings, printerSettings, xResolution, yResolution, area),
                 area);
}

// ---- GMediaPool -------------------------------------------------------------------------------------------

bool GMediaFilter::Matches(const GMedia& media) const {
  // Rotation and resolutions must be equal as they stand, so 360 does not match 0; the size bounds
  // are inclusive.
  const GShortSize size = media.GetSize();
  return media.GetRotation() == rotation && media.GetXResolution() == xResolution &&
         media.GetYResolution() == yResolution && minimum.width <= size.width && size.width <= maximum.width &&
         minimum.height <= size.height && size.height <= maximum.height;
}

void GMediaPool::Store(GValueOutStream& s) const {
  GEnumAttribute::Store(s);
  s.PutULong(kVersion);
}

void GMediaPool::Restore(GValueInStream& s) {
  GEnumAttribute::Restore(s);
  // The result can be ignored because no pool field follows the version.
  RestoreVersion(s, kVersion);
}

bool GMediaPool::Equals(const GObject* other) const {
  return other != nullptr && other->TypeId() == TypeId() && GEnumAttribute::Equals(other);
}

std::unique_ptr<GIterator> GMediaPool::CreateMediaIterator(int32_t rotation, uint16_t xResolution,
                                                           uint16_t yResolution, GShortSize minimum,
                                                           GShortSize maximum) {
  return std::make_unique<GMediaIterator>(*this, GMediaFilter{rotation, xResolution, yResolution, minimum, maximum});
}

GMedia* GMediaPool::FindMediaById(int16_t id, int32_t rotation, uint16_t xResolution, uint16_t yResolution) {
  // These bounds admit every size that is not negative, leaving rotation and resolution to narrow
  // the search. The first record with the id wins.
  GMediaIterator it(*this, GMediaFilter{rotation, xResolution, yResolution, {0, 0}, {0x7FFF, 0x7FFF}});
  while (it.Next()) {
    GMedia* media = it.CurrentMedia();
    if (media->GetId() == id) return media;
  }
  return nullptr;
}

// ---- GMediaIterator ---------------------------------------------------------------------------------------

GObject* GMediaIterator::Current() {
  const GOrderedPtrVector& v = pool_.Children();
  // Also reached after Next has returned false, as that sets the index to -1.
  if (index_ < 0 || index_ >= v.Count()) throw GIndexError(static_cast<uint32_t>(index_), v.Count());
  return v.At(static_cast<uint32_t>(index_));
}

// Null if the child is no GMedia, which cannot be the case right after Next returned true.
GMedia* GMediaIterator::CurrentMedia() { return dynamic_cast<GMedia*>(Current()); }

void GMediaIterator::ReplaceCurrent(GObject* object) {
  if (object == nullptr) return;
  GOrderedPtrVector& v = pool_.Children();
  if (index_ >= 0 && index_ < v.Count()) {
    const auto at = static_cast<uint32_t>(index_);
    // The pool's current choice must stay one of its choices: the replacement takes its place.
    const bool wasCurrent = pool_.GetCurrent() == v.At(at);
    // The old object stays held until the block ends, so it outlives the moment when Select moves
    // the pool's choice off it. wasCurrent is taken earlier because the index no longer leads to
    // it after the removal.
    GCountedPtr old = v.RemoveAt(at);
    v.Insert(at, object);
    if (wasCurrent) pool_.Select(object);
  } else if (v.Count() == 0) {
    // An empty pool has no position to replace, so the object becomes its first choice. The index
    // does not move; Next has to be called to reach it.
    pool_.AddChoice(object);
  } else {
    throw GIndexError(static_cast<uint32_t>(index_), v.Count());
  }
}

bool GMediaIterator::Next() {
  const GOrderedPtrVector& v = pool_.Children();
  for (++index_; index_ < v.Count(); ++index_) {
    const auto* media = dynamic_cast<const GMedia*>(v.At(static_cast<uint32_t>(index_)));
    if (media != nullptr && filter_.Matches(*media)) return true;
  }
  // Back before the first child, so the iterator can be reused: with matches at 0 and 2, the call
  // after the false one stops at 0 again.
  index_ = -1;
  return false;
}
