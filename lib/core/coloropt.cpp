/*
 * Stores, restores, compares and reads the colour choices made for text, graphics and photos, and
 * turns their codes into device values. A reader finds the options attribute in the settings, asks
 * it for an option by kind and aspect, and answers a code or kNoColorOption; such a code can then
 * serve as the key into an association list held in the same settings. The two later generations
 * share one GEnhancedColorOptions body, whose single field order drives construction, storing and
 * restoring. A stored attribute consists of an inherited part, a version number and then its
 * options, and restoring has to read them in that order.
 */
#include "core/coloropt.h"

#include <algorithm>
#include <cstring>

#include "core/assoc.h"
#include "core/hooks.h"
#include "core/valattr.h"
#include "core/vstream.h"

namespace {
// One version number covers the stored forms of all three option generations and of the
// colour-state attributes, so raising it for one of them changes what the others write and accept.
constexpr uint32_t kOptionsVersion = 1;

// Both ends are inclusive: last is the highest valid index, not a count.
bool InRange(int v, int last) { return v >= 0 && v <= last; }

// Options are stored as signed 16-bit values and read back into their 8-bit fields.
void PutOptions(GValueOutStream& s, std::initializer_list<uint8_t> options) {
  // A byte widens without a sign, so 200 is written as 200 and never as a negative number.
  for (uint8_t o : options) s.PutShort(static_cast<int16_t>(o));
}

// Reads n options; all or nothing.
bool GetOptions(GValueInStream& s, std::span<uint8_t* const> fields) {
  // The buffer bounds fields to 16 entries; the callers here pass 6, 8 or 10.
  int16_t values[16];
  for (size_t i = 0; i < fields.size(); ++i)
    if (!s.GetShort(values[i])) return false;
  // The fields are touched only once every read has succeeded, so a stream that ends early leaves
  // the old options whole. Only the low byte of a stored value survives: 300 would come back as
  // 44.
  for (size_t i = 0; i < fields.size(); ++i) *fields[i] = static_cast<uint8_t>(values[i]);
  return true;
}

template <typename T>
const T* OptionsOf(GObject* settings) {
  // The kind decides which generation is accepted. The enhanced classes derive from
  // GChromalisAttribute but deny that kind in IsKindOf, so a first-generation lookup does not take
  // one of them for its own.
  return FindKind<T>(settings, attrid::kColorOptions);
}
}  // namespace

// ---- GChromalisAttribute --------------------------------------------------------------------------------

GChromalisAttribute::GChromalisAttribute(const int32_t& id) : GAttribute(id) {
  // The attribute id selects the default colour maps: the alternate id gets 16, 22 and 32 for
  // text, graphics and photo, any other id 15, 21 and 31. The halftone defaults are the same for
  // both.
  const bool alternate = id == attrid::kColorOptionsAlternate;
  color_map_[0] = alternate ? 16 : 15;
  color_map_[1] = alternate ? 22 : 21;
  color_map_[2] = alternate ? 32 : 31;
  halftone_[0] = 40;
  halftone_[1] = 50;
  halftone_[2] = 62;
}

// The arguments run kind by kind, as in the stored form, while the members are grouped by option:
// the second argument lands in halftone_[0] and the third in color_map_[1].
GChromalisAttribute::GChromalisAttribute(const int32_t& id, uint8_t text_map, uint8_t text_halftone,
                                         uint8_t graphics_map, uint8_t graphics_halftone, uint8_t photo_map,
                                         uint8_t photo_halftone)
    : GAttribute(id),
      color_map_{text_map, graphics_map, photo_map},
      halftone_{text_halftone, graphics_halftone, photo_halftone} {}

GChromalisAttribute& GChromalisAttribute::operator=(const GChromalisAttribute& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    CopyOptions(other);
  }
  return *this;
}

void GChromalisAttribute::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(kOptionsVersion);
  // Six values of two bytes after the four-byte version make up the 16 bytes that StoreSize adds.
  // The order here must stay the same as that of the field list in Restore.
  PutOptions(s, {color_map_[0], halftone_[0], color_map_[1], halftone_[1], color_map_[2], halftone_[2]});
}

void GChromalisAttribute::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  // With a version that is not accepted, the options keep the values they had before the call.
  if (!RestoreVersion(s, kOptionsVersion)) return;
  uint8_t* const fields[] = {&color_map_[0], &halftone_[0], &color_map_[1], &halftone_[1], &color_map_[2], &halftone_[2]};
  GetOptions(s, fields);
}

bool GChromalisAttribute::Equals(const GObject* other) const {
  if (other == this) return true;
  // The class is compared before the cast below, which relies on it. The attribute id counts here,
  // although SameOptions ignores it.
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  return SameOptions(*static_cast<const GChromalisAttribute*>(other));
}

bool GChromalisAttribute::GetOption(int kind, int aspect, uint16_t& code) const {
  if (!InRange(kind, 2) || !InRange(aspect, 2)) return false;
  // Aspect 2 passes the bounds check but matches neither test, so the call answers true with code
  // unchanged. A caller must therefore give code a value beforehand, as ReadOption does.
  if (aspect == 0) code = color_map_[kind];
  if (aspect == 1) code = halftone_[kind];
  return true;
}

bool GChromalisAttribute::SetOption(int kind, int aspect, uint16_t code) {
  if (!InRange(kind, 2) || !InRange(aspect, 2)) return false;
  // Only the low byte is kept: 0x0146 is stored as 0x46, which is 70.
  if (aspect == 0) color_map_[kind] = static_cast<uint8_t>(code);
  if (aspect == 1) halftone_[kind] = static_cast<uint8_t>(code);
  return true;
}

bool GChromalisAttribute::SameOptions(const GChromalisAttribute& other) const {
  if (&other == this) return true;
  // TypeId is virtual, so an enhanced object passed through a base reference is told apart here
  // instead of being compared by the first-generation bytes it carries.
  return other.TypeId() == TypeId() && std::memcmp(color_map_, other.color_map_, 3) == 0 &&
         std::memcmp(halftone_, other.halftone_, 3) == 0;
}

void GChromalisAttribute::CopyOptions(const GChromalisAttribute& other) {
  if (&other == this) return;
  std::memcpy(color_map_, other.color_map_, 3);
  std::memcpy(halftone_, other.halftone_, 3);
}

// ---- GEnhancedColorOptions -----------------------------------------------------------------------------

GEnhancedColorOptions::GEnhancedColorOptions(Rgb rgb, std::initializer_list<uint8_t> stored_order) : rgb_(rgb) {
  // StoredFields reads rgb_ to choose the layout, so rgb_ has to be set before this body runs; the
  // initializer list does that. Surplus values are ignored, and fields without a value keep their
  // zero defaults.
  uint8_t* fields[10];
  const size_t n = StoredFields(*this, fields);
  size_t i = 0;
  for (uint8_t value : stored_order)
    if (i < n) *fields[i++] = value;
}

// The one place that defines the stored order, used by the constructor, Store and Restore alike.
// Kept per kind, the colour gives 3 * 3 + 1 = 10 fields; kept once, 3 * 2 + 1 + 1 = 8. These
// totals must agree with FieldCount, from which StoreSize is computed, and must not exceed the
// array of 10. Being a template, it yields const pointers for Store and writable ones for the
// others.
template <typename Options, typename Field>
size_t GEnhancedColorOptions::StoredFields(Options& o, Field* (&fields)[10]) {
  size_t n = 0;
  for (int kind = kTextKind; kind <= kPhotoKind; ++kind) {
    fields[n++] = &o.grays_[kind];
    fields[n++] = &o.halftone_[kind];
    if (o.rgb_ == Rgb::kPerKind) fields[n++] = &o.rgb_color_[kind];
  }
  fields[n++] = &o.edge_control_;
  if (o.rgb_ == Rgb::kOnce) fields[n++] = &o.rgb_color_[0];
  return n;
}

bool GEnhancedColorOptions::Get(int kind, int aspect, uint16_t& code) const {
  if (!InRange(kind, 3) || !InRange(aspect, 4)) return false;
  switch (aspect) {
    case 0: code = grays_[kind]; break;
    case 1: code = halftone_[kind]; break;
    // Edge control is a single value, so every kind in range gets the same answer.
    case 2: code = edge_control_; break;
    // RgbSlot folds all kinds onto slot 0 when the colour is kept once. Kept per kind, kGlobalKind
    // reads slot 3, which Restore never fills.
    case 3: code = rgb_color_[RgbSlot(kind)]; break;
    default: break;
  }
  return true;
}

bool GEnhancedColorOptions::Set(int kind, int aspect, uint16_t code) {
  if (!InRange(kind, 3) || !InRange(aspect, 4)) return false;
  // Codes are narrowed to a byte, so kNoColorOption would be stored as 255 and read back as 255,
  // no longer equal to the marker.
  const auto v = static_cast<uint8_t>(code);
  switch (aspect) {
    case 0: grays_[kind] = v; break;
    case 1: halftone_[kind] = v; break;
    case 2: edge_control_ = v; break;
    case 3: rgb_color_[RgbSlot(kind)] = v; break;
    default: break;
  }
  return true;
}

bool GEnhancedColorOptions::SameAs(const GEnhancedColorOptions& o) const {
  // The count comes from this object's layout; the layouts are compared first, so it fits the
  // other object too by the time the colours are compared. Slot 3 stays out of every comparison.
  const size_t rgb_count = rgb_ == Rgb::kPerKind ? 3 : 1;
  return rgb_ == o.rgb_ && std::memcmp(grays_, o.grays_, 3) == 0 && std::memcmp(halftone_, o.halftone_, 3) == 0 &&
         std::memcmp(rgb_color_, o.rgb_color_, rgb_count) == 0 && edge_control_ == o.edge_control_;
}

void GEnhancedColorOptions::CopyFrom(const GEnhancedColorOptions& other) {
  // Options of the other layout are not converted: the call leaves this object as it was.
  if (&other == this || other.rgb_ != rgb_) return;
  std::memcpy(grays_, other.grays_, 3);
  std::memcpy(halftone_, other.halftone_, 3);
  std::memcpy(rgb_color_, other.rgb_color_, rgb_ == Rgb::kPerKind ? 3 : 1);
  edge_control_ = other.edge_control_;
}

void GEnhancedColorOptions::Store(GValueOutStream& s) const {
  const uint8_t* fields[10];
  const size_t n = StoredFields(*this, fields);
  for (size_t i = 0; i < n; ++i) s.PutShort(static_cast<int16_t>(*fields[i]));
}

void GEnhancedColorOptions::Restore(GValueInStream& s) {
  uint8_t* fields[10];
  const size_t n = StoredFields(*this, fields);
  // The span covers only the n entries that StoredFields filled; the rest of the array is
  // uninitialized when the colour is kept once.
  GetOptions(s, std::span<uint8_t* const>(fields, n));
}

// ---- GChromalisEnhancedAttribute and GChromalisEnhancedAttributeVer2 ------------------------------------

namespace {
// The shared bodies of the two enhanced generations (T is either class).
template <typename T>
void AssignEnhanced(T& self, const T& other) {
  if (&self == &other) return;
  // The qualified call goes straight to GAttribute and so skips GChromalisAttribute's assignment,
  // which would also copy the first-generation bytes. The defaulted copy constructors differ: they
  // copy every member, including those bytes and slot 3.
  self.GAttribute::operator=(other);
  self.CopyOptions(other);
}

template <typename T>
bool EnhancedEquals(const T& self, const GObject* other) {
  if (other == &self) return true;
  // Matching class ids are what justify the cast to T below; a null or foreign object is turned
  // away first.
  if (other == nullptr || other->TypeId() != self.TypeId() || other->GetId() != self.GetId()) return false;
  return self.SameOptions(*static_cast<const T*>(other));
}
}  // namespace

// In stored order: text greys 70 and halftone 41, graphics 80 and 51, photo 91 and 61, then edge
// control 95 and RGB colour 98.
GChromalisEnhancedAttribute::GChromalisEnhancedAttribute(const int32_t& id)
    : GChromalisEnhancedAttribute(id, 70, 41, 80, 51, 91, 61, 95, 98) {}

// The base constructor still fills the first-generation bytes with its defaults for the id; the
// arguments go only into options_, in the order StoredFields expects.
GChromalisEnhancedAttribute::GChromalisEnhancedAttribute(const int32_t& id, uint8_t text_grays,
                                                         uint8_t text_halftone, uint8_t graphics_grays,
                                                         uint8_t graphics_halftone, uint8_t photo_grays,
                                                         uint8_t photo_halftone, uint8_t edge_control,
                                                         uint8_t rgb_color)
    : GChromalisAttribute(id),
      options_(GEnhancedColorOptions::Rgb::kOnce, {text_grays, text_halftone, graphics_grays, graphics_halftone,
                                                   photo_grays, photo_halftone, edge_control, rgb_color}) {}

GChromalisEnhancedAttribute& GChromalisEnhancedAttribute::operator=(const GChromalisEnhancedAttribute& other) {
  AssignEnhanced(*this, other);
  return *this;
}

void GChromalisEnhancedAttribute::Store(GValueOutStream& s) const {
  // Calls GAttribute rather than the direct base, whose Store would put its own version and six
  // options into the stream. The form adds 4 + 2 * 8 = 20 bytes, as StoreSize says.
  GAttribute::Store(s);
  s.PutULong(kOptionsVersion);
  options_.Store(s);
}

void GChromalisEnhancedAttribute::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  // The options are read only after an accepted version; a refused version or a short stream
  // leaves them unchanged.
  if (RestoreVersion(s, kOptionsVersion)) options_.Restore(s);
}

bool GChromalisEnhancedAttribute::Equals(const GObject* other) const { return EnhancedEquals(*this, other); }

bool GChromalisEnhancedAttribute::SameOptions(const GChromalisEnhancedAttribute& other) const {
  return &other == this || (other.TypeId() == TypeId() && options_.SameAs(other.options_));
}

// Three values per kind: greys, halftone and sRGB colour are 70, 41, 100 for text, 80, 51, 103 for
// graphics and 91, 61, 106 for photo; edge control 95 comes last.
GChromalisEnhancedAttributeVer2::GChromalisEnhancedAttributeVer2(const int32_t& id)
    : GChromalisEnhancedAttributeVer2(id, 70, 41, 100, 80, 51, 103, 91, 61, 106, 95) {}

GChromalisEnhancedAttributeVer2::GChromalisEnhancedAttributeVer2(
    const int32_t& id, uint8_t text_grays, uint8_t text_halftone, uint8_t text_srgb, uint8_t graphics_grays,
    uint8_t graphics_halftone, uint8_t graphics_srgb, uint8_t photo_grays, uint8_t photo_halftone,
    uint8_t photo_srgb, uint8_t edge_control)
    : GChromalisAttribute(id),
      options_(GEnhancedColorOptions::Rgb::kPerKind,
               {text_grays, text_halftone, text_srgb, graphics_grays, graphics_halftone, graphics_srgb, photo_grays,
                photo_halftone, photo_srgb, edge_control}) {}

GChromalisEnhancedAttributeVer2& GChromalisEnhancedAttributeVer2::operator=(
    const GChromalisEnhancedAttributeVer2& other) {
  AssignEnhanced(*this, other);
  return *this;
}

void GChromalisEnhancedAttributeVer2::Store(GValueOutStream& s) const {
  // As in the second generation, the direct base is bypassed; ten options make this form 4 + 2 *
  // 10 = 24 bytes longer than GAttribute's.
  GAttribute::Store(s);
  s.PutULong(kOptionsVersion);
  options_.Store(s);
}

void GChromalisEnhancedAttributeVer2::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  if (RestoreVersion(s, kOptionsVersion)) options_.Restore(s);
}

bool GChromalisEnhancedAttributeVer2::Equals(const GObject* other) const { return EnhancedEquals(*this, other); }

bool GChromalisEnhancedAttributeVer2::SameOptions(const GChromalisEnhancedAttributeVer2& other) const {
  return &other == this || (other.TypeId() == TypeId() && options_.SameAs(other.options_));
}

// ---- colour-state attributes ----------------------------------------------------------------------------

void GColorAttribute::Store(GValueOutStream& s) const {
  GGraphicAttribute::Store(s);
  // The version and the code take four bytes each, the 8 that StoreSize adds. The code is stored
  // at full width, though GetCode answers its low 16 bits.
  s.PutULong(kOptionsVersion);
  s.PutInt(code_);
}

void GColorAttribute::Restore(GValueInStream& s) {
  GGraphicAttribute::Restore(s);
  if (!RestoreVersion(s, kOptionsVersion)) return;
  s.GetInt(code_);
}

bool GColorAttribute::Equals(const GObject* other) const {
  if (other == this) return true;
  // The cast goes only as far as the shared base, where code_ lives, so it holds for every
  // colour-state class. GHalftone and GHalftoneEnhanced are declared with the same class id.
  return other != nullptr && other->TypeId() == TypeId() && static_cast<const GColorAttribute*>(other)->code_ == code_;
}

// Each class needs its own Accept, since the visitor's method is chosen by the class of the object
// visited.
int16_t GColorMap::Accept(MPeripheralHooks& visitor) { return visitor.VisitColorMap(this); }
int16_t GHalftone::Accept(MPeripheralHooks& visitor) { return visitor.VisitHalftone(this); }
int16_t GHalftoneEnhanced::Accept(MPeripheralHooks& visitor) { return visitor.VisitHalftoneEnhanced(this); }
int16_t GNeutralGrays::Accept(MPeripheralHooks& visitor) { return visitor.VisitNeutralGrays(this); }
int16_t GEdgeControl::Accept(MPeripheralHooks& visitor) { return visitor.VisitEdgeControl(this); }
int16_t GSRGBColor::Accept(MPeripheralHooks& visitor) { return visitor.VisitSRGBColor(this); }
int16_t GSRGBExtension::Accept(MPeripheralHooks& visitor) { return visitor.VisitSRGBExtension(this); }

// ---- readers --------------------------------------------------------------------------------------------

namespace {
template <typename T>
uint16_t ReadOption(int kind, int aspect, GObject* settings) {
  const T* options = OptionsOf<T>(settings);
  // Starting from the marker covers the aspects for which GetOption answers true without writing:
  // they too come out as kNoColorOption.
  uint16_t code = kNoColorOption;
  if (options == nullptr || !options->GetOption(kind, aspect, code)) return kNoColorOption;
  return code;
}

// Only 3 selects the second generation; 4 and any other number read the third. If the settings
// hold the other generation, the answer is kNoColorOption, with no second attempt.
uint16_t ByVersion(int kind, int aspect, GObject* settings, int options_version) {
  return options_version == 3 ? GetChromalisEnhancedOption(kind, aspect, settings)
                              : GetChromalisVer2Option(kind, aspect, settings);
}
}  // namespace

uint16_t GetChromalisOption(int kind, int aspect, GObject* settings) {
  return ReadOption<GChromalisAttribute>(kind, aspect, settings);
}
uint16_t GetChromalisEnhancedOption(int kind, int aspect, GObject* settings) {
  return ReadOption<GChromalisEnhancedAttribute>(kind, aspect, settings);
}
uint16_t GetChromalisVer2Option(int kind, int aspect, GObject* settings) {
  return ReadOption<GChromalisEnhancedAttributeVer2>(kind, aspect, settings);
}

// Aspect 0 is the colour map in the first generation but the neutral greys in the later ones, so
// an aspect number means something only together with the generation read.
uint16_t GetTextColorMap(GObject* settings) { return GetChromalisOption(kTextKind, 0, settings); }
uint16_t GetGraphicsColorMap(GObject* settings) { return GetChromalisOption(kGraphicsKind, 0, settings); }
uint16_t GetPhotoColorMap(GObject* settings) { return GetChromalisOption(kPhotoKind, 0, settings); }
uint16_t GetTextHalftone(GObject* settings) { return GetChromalisOption(kTextKind, 1, settings); }
uint16_t GetGraphicsHalftone(GObject* settings) { return GetChromalisOption(kGraphicsKind, 1, settings); }
uint16_t GetPhotoHalftone(GObject* settings) { return GetChromalisOption(kPhotoKind, 1, settings); }
uint16_t GetTextSRGBColor(GObject* settings) { return GetChromalisVer2Option(kTextKind, 3, settings); }
uint16_t GetGraphicsSRGBColor(GObject* settings) { return GetChromalisVer2Option(kGraphicsKind, 3, settings); }
uint16_t GetPhotoSRGBColor(GObject* settings) { return GetChromalisVer2Option(kPhotoKind, 3, settings); }
uint16_t GetTextHalftoneEnhanced(GObject* settings, int v) { return ByVersion(kTextKind, 1, settings, v); }
uint16_t GetGraphicsHalftoneEnhanced(GObject* settings, int v) { return ByVersion(kGraphicsKind, 1, settings, v); }
uint16_t GetPhotoHalftoneEnhanced(GObject* settings, int v) { return ByVersion(kPhotoKind, 1, settings, v); }
uint16_t GetTextNeutralGrays(GObject* settings, int v) { return ByVersion(kTextKind, 0, settings, v); }
uint16_t GetGraphicsNeutralGrays(GObject* settings, int v) { return ByVersion(kGraphicsKind, 0, settings, v); }
uint16_t GetPhotoNeutralGrays(GObject* settings, int v) { return ByVersion(kPhotoKind, 0, settings, v); }
// Kind 3 is in range for the enhanced generations only; the first generation's GetOption would
// refuse it.
uint16_t GetEdgeControl(GObject* settings, int v) { return ByVersion(kGlobalKind, 2, settings, v); }
// The second generation keeps one colour, so kGlobalKind resolves to slot 0, the slot that is
// stored and restored.
uint16_t GetRGBColor(GObject* settings) { return GetChromalisEnhancedOption(kGlobalKind, 3, settings); }

// ---- code-to-value tables -------------------------------------------------------------------------------

namespace {
// The value associated with the code in the table, borrowed from the settings, or none.
GObject* MappedValue(int32_t table_id, GObject* settings, uint16_t code) {
  MAssociationList* table = FindKind<MAssociationList>(settings, table_id);
  if (table == nullptr) return nullptr;
  // Codes above 0x7FFF turn negative in the key: kNoColorOption is looked up as -1.
  const GValueAttribute key(static_cast<int16_t>(code), 0);
  return table->FindValue(&key);
}
}  // namespace

int16_t LookupMappedValue(int32_t table_id, GObject* settings, uint16_t code) {
  GObject* value = MappedValue(table_id, settings, code);
  const auto* v = value != nullptr && value->IsKindOf(GValueAttribute::kClassId) ? dynamic_cast<GValueAttribute*>(value) : nullptr;
  // A 0 may also be a value found in the table, so callers cannot tell a missing association from
  // a mapped 0.
  return v != nullptr ? v->GetValue() : 0;
}

std::string LookupMappedString(int32_t table_id, GObject* settings, uint16_t code) {
  GObject* value = MappedValue(table_id, settings, code);
  // The null test comes first because MappedValue answers null without a table; a value of another
  // kind ends as the empty text.
  const auto* v = value != nullptr && value->IsKindOf(GStringAttribute::kClassId) ? dynamic_cast<GStringAttribute*>(value) : nullptr;
  return v != nullptr ? v->GetString() : std::string();
}

int16_t MapColorMapCode(GObject* settings, uint16_t code) {
  return LookupMappedValue(attrid::kColorMapTable, settings, code);
}
// Uses the same table as MapCode of both halftone classes, so a code maps alike by either route.
int16_t MapHalftoneCode(GObject* settings, uint16_t code) {
  return LookupMappedValue(attrid::kHalftoneTable, settings, code);
}
int16_t MapNeutralGraysCode(GObject* settings, uint16_t code) {
  return LookupMappedValue(attrid::kNeutralGraysTable, settings, code);
}
int16_t MapEdgeControlCode(GObject* settings, uint16_t code) {
  return LookupMappedValue(attrid::kEdgeControlTable, settings, code);
}
int16_t MapSRGBCode(GObject* settings, uint16_t code) { return LookupMappedValue(attrid::kSRGBTable, settings, code); }

namespace {
// constinit makes the compiler build the table, so it is ready even for code that runs during
// static initialization. Keep the order: the two halftone classes share one class id, and their
// position decides which of them a stored halftone becomes.
constinit const GClassEntry kColorOptionClasses[] = {
    GChromalisAttribute::ClassEntry(),
    GChromalisEnhancedAttribute::ClassEntry(),
    GChromalisEnhancedAttributeVer2::ClassEntry(),
    GColorMap::ClassEntry(),
    GHalftoneEnhanced::ClassEntry(),
    GHalftone::ClassEntry(),
    GNeutralGrays::ClassEntry(),
    GEdgeControl::ClassEntry(),
    GSRGBColor::ClassEntry(),
    GSRGBExtension::ClassEntry(),
};
}  // namespace

// The span refers to an array with static storage, so it stays valid after the call and the caller
// has nothing to free.
std::span<const GClassEntry> ColorOptionClassEntries() { return kColorOptionClasses; }
