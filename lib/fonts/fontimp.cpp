/*
 * Implements the shared font object behind the handles: it turns character codes into glyph
 * numbers, records which codes were sent, compares fonts and moves them to and from a value
 * stream. Glyph questions go to a glyph source, made by the platform factory for a live font or
 * read from the stream for a restored one; the default character's glyph fills in where the source
 * maps nothing. The native font handle is not stored, so a font fresh from Restore has none.
 * StoreSize, Store and Restore describe one layout and must change together.
 */
#include "fonts/fontimp.h"

#include <algorithm>
#include <atomic>

#include "core/objstream.h"
#include "core/vstream.h"
#include "fonts/textstr.h"
#include "runtime/osfactry.h"

// ---- GGlyphSource ----------------------------------------------------------------------------------------

uint32_t GGlyphSource::StoreSize() const { return GObject::StoreSize() + 4; }

void GGlyphSource::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
}

// The version is read only to move past it: no fields follow, so every value is accepted.
void GGlyphSource::Restore(GValueInStream& s) {
  GObject::Restore(s);
  uint32_t ignored = 0;
  s.GetULong(ignored);
}

// ---- GFontImp --------------------------------------------------------------------------------------------

GFontImp::GFontImp() = default;

// Without a platform factory the glyph source stays empty; underline and strikeout questions then
// answer false, as does mapping any non-empty text.
GFontImp::GFontImp(GNativeFont font, const GFontMetrics& metrics, const GFontRequest& request)
    : native_(font), fontId_(NextFontId()), metrics_(metrics), request_(request) {
  if (GOSFactory* os = GetOSFactory()) glyphSource_.Reset(os->CreateFontMetrics());
}

// Copies the object part alone; the font's own members start as in a default-made font, so the
// copy shares neither glyph source nor device data.
GFontImp::GFontImp(const GFontImp& other) : GObject(other) {}

GFontImp::~GFontImp() = default;

void GFontImp::MarkForSave(int32_t) { saveMark_ = true; }

void GFontImp::MergeFrom(GFontImp&) {}

// Counts up and answers the new value, 5 after 4, until the frozen generation is reached; from
// then on that same value comes back.
int32_t GFontImp::NextSerial() {
  if (generation_ != kFrozenGeneration) ++generation_;
  return generation_;
}

void GFontImp::SetDeviceData(GFontDeviceData* data) {
  // Resetting to the pointer already held would delete the object and keep a dangling pointer.
  if (data == deviceData_.get()) return;
  deviceData_.reset(data);
}

// The caller's two variables act as a cache for one run: after a success the source is not asked
// again, while a failure is not remembered.
bool GFontImp::DefaultGlyph(GNativeFont font, bool& mapped, uint16_t& glyph) {
  if (mapped) return true;
  GGlyphSource* source = GetGlyphSource();
  if (source == nullptr || !source->MapCode(font, metrics_.defaultChar, glyph)) return false;
  mapped = true;
  return true;
}

bool GFontImp::MapTextToGlyphs(const GTextString& text, std::vector<uint16_t>& glyphs) {
  const uint32_t count = text.GetLength();
  // Sized before any lookup, so a false answer still leaves one slot per code, with zeros after
  // the place that failed. Empty text succeeds even without a source.
  glyphs.assign(count, 0);
  GGlyphSource* source = GetGlyphSource();
  const GNativeFont font = native_.load();  // one handle for the whole run
  bool defaultMapped = false;
  uint16_t defaultGlyph = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (source != nullptr && source->MapCode(font, text.GetCodeAt(i), glyphs[i])) continue;
    if (!DefaultGlyph(font, defaultMapped, defaultGlyph)) return false;
    glyphs[i] = defaultGlyph;
  }
  return true;
}

// Example: a font covering 32-126 asked for 30-40 fills places 0 and 1 with the default glyph,
// then maps 32-40 into the nine places from index 2.
bool GFontImp::MapRangeToGlyphs(uint16_t first, uint16_t last, std::vector<uint16_t>& glyphs) {
  glyphs.clear();
  if (last < first) return false;
  glyphs.assign(size_t{last} - first + 1, 0);
  const GNativeFont font = native_.load();  // one handle for the whole range
  const uint16_t fontFirst = metrics_.firstChar;
  const uint16_t fontLast = metrics_.lastChar;
  bool defaultMapped = false;
  uint16_t defaultGlyph = 0;
  // Codes outside the font's characters get the default character's glyph, each at its own place.
  if (first < fontFirst || last > fontLast) {
    if (!DefaultGlyph(font, defaultMapped, defaultGlyph)) return false;
    // The counter is wider than the codes: a 16-bit one would wrap after 65535 and never end when
    // last is 65535.
    for (uint32_t code = first; code <= last; ++code) {
      if (code < fontFirst || code > fontLast) glyphs[code - first] = defaultGlyph;
    }
  }
  const uint16_t low = std::max(first, fontFirst);
  const uint16_t high = std::min(last, fontLast);
  // The range lies wholly outside the font, as 200-210 does against 32-126 (low 200, high 126), so
  // every place already holds the default glyph.
  if (low > high) return true;
  GGlyphSource* source = GetGlyphSource();
  const std::span<uint16_t> inside(glyphs.data() + (low - first), size_t{high} - low + 1);
  if (source != nullptr && source->MapCodeRange(font, low, high, inside)) return true;
  // The source could not map the range in one call, so each code is tried alone. A missing default
  // glyph gives 0 here instead of failing the call.
  for (uint32_t code = low; code <= high; ++code) {
    uint16_t& glyph = glyphs[code - first];
    if (source != nullptr && source->MapCode(font, static_cast<uint16_t>(code), glyph)) continue;
    glyph = DefaultGlyph(font, defaultMapped, defaultGlyph) ? defaultGlyph : 0;
  }
  return true;
}

bool GFontImp::GetUnderlineMetrics(int16_t& position, int16_t& thickness) {
  GGlyphSource* source = GetGlyphSource();
  if (source == nullptr) return false;
  // The source gets the cell height, em height plus internal leading: 100 and 20 give 120.
  const auto cell = static_cast<int16_t>(metrics_.emHeight + metrics_.internalLeading);
  return source->GetUnderlineMetrics(native_.load(), cell, position, thickness);
}

bool GFontImp::GetStrikeoutMetrics(int16_t& position, int16_t& thickness) {
  GGlyphSource* source = GetGlyphSource();
  if (source == nullptr) return false;
  const auto cell = static_cast<int16_t>(metrics_.emHeight + metrics_.internalLeading);
  return source->GetStrikeoutMetrics(native_.load(), cell, position, thickness);
}

uint32_t GFontImp::MarkGlyphsSent(const GTextString& text) {
  const uint32_t count = text.GetLength();
  for (uint32_t i = 0; i < count; ++i) sent_.Set(text.GetCodeAt(i));
  // The answer is the text's length, so a repeated code counts each time.
  return count;
}

bool GFontImp::PrepareSentGlyphs() {
  struct Visit {
    GFontImp* font;
    bool any = false;
    bool last = false;
  } visit{this};
  // The callback captures nothing; its state travels through the user pointer. With no code sent,
  // the answer is false.
  sent_.ForEach(
      [](uint32_t code, void* user) {
        auto* v = static_cast<Visit*>(user);
        v->any = true;
        v->last = v->font->PrepareGlyphForCode(static_cast<uint16_t>(code), v->font->metrics_.symbolSet);
        return 0;
      },
      &visit);
  return visit.any && visit.last && IsUsable();
}

// ---- equality and persistence ---------------------------------------------------------------------------

bool GFontImp::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GFontImp*>(other);
  if (o == nullptr) return false;
  const GFontRequest& a = request_;
  const GFontRequest& b = o->request_;
  // Font flags, orientation angle, font id, generation and native handle are left out, so fonts
  // with different ids can be equal.
  if (!(metrics_ == o->metrics_) || a.escapementAngle.GetDegrees() != b.escapementAngle.GetDegrees() ||
      a.charAngle.GetDegrees() != b.charAngle.GetDegrees() || a.requestedWeight != b.requestedWeight ||
      a.requestedItalic != b.requestedItalic || a.requestedUnderline != b.requestedUnderline ||
      a.requestedStrikeout != b.requestedStrikeout || a.requestValueA != b.requestValueA ||
      a.requestValueB != b.requestValueB) {
    return false;
  }
  const GObject* mine = glyphSource_.Get();
  const GObject* theirs = o->glyphSource_.Get();
  // Two absent sources count as equal; one absent source does not match a present one.
  return mine == theirs || (mine != nullptr && theirs != nullptr && mine->Equals(theirs));
}

uint32_t GFontImp::StoreSize() const {
  GSizeScope scope;
  // The 114 bytes are 4 for the version, 64 for the metrics without the name, 38 for the request
  // and 8 for font id and generation. A new fixed-size field must be added here too.
  return GObject::StoreSize() + 114 + NarrowStringSize(metrics_.typefaceName.size()) +
         NestedStoreSize(glyphSource_.Get());
}

void GFontImp::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  const GFontMetrics& m = metrics_;
  s.PutShort(m.verticalResolution);
  s.PutShort(m.horizontalResolution);
  s.PutShort(m.ascender);
  s.PutShort(m.internalLeading);
  s.PutShort(m.externalLeading);
  // Flags take four bytes each in the stream, which the size sum counts on.
  s.PutLong(m.italic ? 1 : 0);
  s.PutLong(m.underline ? 1 : 0);
  s.PutLong(m.strikeout ? 1 : 0);
  s.PutShort(m.weight);
  s.PutLong(m.symbolSet);
  s.PutFloat(m.xScale);
  s.PutFloat(m.yScale);
  s.PutShort(m.emHeight);
  s.PutLong(m.fixedPitch ? 1 : 0);
  s.PutLong(m.family);
  s.PutShort(m.averageWidth);
  s.PutShort(m.maximumWidth);
  s.PutUShort(m.firstChar);
  s.PutUShort(m.lastChar);
  s.PutUShort(m.defaultChar);
  s.PutUShort(m.breakChar);
  s.PutNarrowString(m.typefaceName);
  s.PutLong(m.verticalFont ? 1 : 0);
  s.PutUShort(m.unitsPerEm);
  const GFontRequest& r = request_;
  s.PutFloat(r.escapementAngle.GetDegrees());
  s.PutFloat(r.charAngle.GetDegrees());
  s.PutShort(r.requestedWeight);
  s.PutLong(r.requestedItalic ? 1 : 0);
  s.PutLong(r.requestedUnderline ? 1 : 0);
  s.PutLong(r.requestedStrikeout ? 1 : 0);
  s.PutULong(r.fontFlags);
  s.PutFloat(r.orientationAngle.GetDegrees());
  s.PutLong(r.requestValueA);
  s.PutLong(r.requestValueB);
  WriteObject(s, glyphSource_.Get());
  s.PutULong(fontId_);
  s.PutLong(generation_);
}

namespace {
// Any nonzero value reads as true; a failed read leaves the flag untouched.
bool GetFlag(GValueInStream& s, bool& flag) {
  int32_t v = 0;
  if (!s.GetLong(v)) return false;
  flag = v != 0;
  return true;
}

bool GetAngle(GValueInStream& s, GAngle& angle) {
  float degrees = 0;
  if (!s.GetFloat(degrees)) return false;
  angle.Assign(degrees);
  return true;
}
}  // namespace

void GFontImp::Restore(GValueInStream& s) {
  GObject::Restore(s);
  // Cleared before the version check, so the old handle is gone even when the rest of the restore
  // stops early.
  native_.store(nullptr);
  if (!RestoreVersion(s, kVersion)) return;
  GFontMetrics m;
  GFontRequest r;
  // The reads run left to right in the order Store wrote them and stop at the first failure. They
  // fill locals, so a short stream leaves the font's metrics and request unchanged.
  if (!s.GetShort(m.verticalResolution) || !s.GetShort(m.horizontalResolution) || !s.GetShort(m.ascender) ||
      !s.GetShort(m.internalLeading) || !s.GetShort(m.externalLeading) || !GetFlag(s, m.italic) ||
      !GetFlag(s, m.underline) || !GetFlag(s, m.strikeout) || !s.GetShort(m.weight) || !s.GetLong(m.symbolSet) ||
      !s.GetFloat(m.xScale) || !s.GetFloat(m.yScale) || !s.GetShort(m.emHeight) || !GetFlag(s, m.fixedPitch) ||
      !s.GetLong(m.family) || !s.GetShort(m.averageWidth) || !s.GetShort(m.maximumWidth) ||
      !s.GetUShort(m.firstChar) || !s.GetUShort(m.lastChar) || !s.GetUShort(m.defaultChar) ||
      !s.GetUShort(m.breakChar) || !s.GetNarrowString(m.typefaceName) || !GetFlag(s, m.verticalFont) ||
      !s.GetUShort(m.unitsPerEm) || !GetAngle(s, r.escapementAngle) || !GetAngle(s, r.charAngle) ||
      !s.GetShort(r.requestedWeight) || !GetFlag(s, r.requestedItalic) || !GetFlag(s, r.requestedUnderline) ||
      !GetFlag(s, r.requestedStrikeout) || !s.GetULong(r.fontFlags) || !GetAngle(s, r.orientationAngle) ||
      !s.GetLong(r.requestValueA) || !s.GetLong(r.requestValueB)) {
    return;
  }
  GCountedPtr source = ReadObjectAs<GGlyphSource>(s);
  uint32_t id = 0;
  int32_t generation = 0;
  // The stream state is checked first because the nested source read reports no failure of its own
  // here.
  if (!s.IsGood() || !s.GetULong(id) || !s.GetLong(generation)) return;
  // Members change only from this point, when everything has been read, so the font never holds
  // half of a stored one.
  metrics_ = std::move(m);
  request_ = r;
  glyphSource_ = std::move(source);
  fontId_ = id;
  generation_ = generation;
}
