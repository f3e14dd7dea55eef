/*
 * Answers glyph, metric and table queries for bitmap and TrueType fonts by passing them down a
 * chain: a handle asks its implementation, which asks a bitmap engine or a font file and adds the
 * native font and metrics it keeps. A missing link is met with a plain answer such as 0 or false.
 * The TrueType classes derive from the bitmap ones, so a TrueType font can hold both an engine and
 * a file. For storage, each level handles its base's part first, then its version, then its nested
 * object if it has one; StoreSize, Store and Restore must agree on that order and content.
 */
#include "winnt/ntfonts.h"

#include <new>

#include "core/objstream.h"
#include "core/vstream.h"
#include "fonts/textstr.h"
#include "fonts/ttflpool.h"
#include "runtime/osfactry.h"
#include "winnt/bmfontnt.h"
#include "winnt/ntfntmtr.h"

namespace {

const GClassEntry kGdiFontClasses[] = {
    GTTFont::ClassEntry(),        GTTFontImp::ClassEntry(),    GBitmapFont::ClassEntry(),
    GBitmapFontImp::ClassEntry(), GBitmapFontManagerNT::ClassEntry(), GFontMetricsNT::ClassEntry(),
    GBitmapGlyphCacheNode::ClassEntry(),
};

// Two counted members that are both missing, or equal.
bool SameMember(const GCountedPtr& a, const GCountedPtr& b) {
  // With just one of the two missing this gives false, so Equals below is reached only when both
  // are there.
  if (!a || !b) return !a && !b;
  return a->Equals(b.Get());
}

}  // namespace

std::span<const GClassEntry> GdiFontClassEntries() { return kGdiFontClasses; }

// ---- GBitmapFontImp ---------------------------------------------------------------------------------------

GBitmapFontImp::GBitmapFontImp(FONTOBJ* font, const GFontMetrics& metrics, const GFontRequest& request)
    : GFontImp(font, metrics, request) {
  GOSFactory* os = GetOSFactory();
  GBitmapFontManager* engine = os != nullptr ? os->CreateBitmapFontManager() : nullptr;
  // The engine's interface is not itself the counted type, so the cast looks for the GObject side
  // of the same object. If there is none, engine_ cannot hold it and it is deleted here, or it
  // would leak; deleting a null pointer does nothing.
  if (auto* object = dynamic_cast<GObject*>(engine)) {
    engine_.Reset(object);
  } else {
    delete engine;
  }
}

int32_t GBitmapFontImp::EscapementDegrees() const { return static_cast<int32_t>(GetRequest().escapementAngle.GetDegrees()); }

// Takes over the other font's engine together with the glyphs cached in it, and drops its own. The
// other is left without an engine, so its GetGlyphBitmap gives 0 from then on. Merging with itself
// is refused, as it would lose the engine.
void GBitmapFontImp::MergeFrom(GFontImp& other) {
  auto* o = dynamic_cast<GBitmapFontImp*>(&other);
  if (o == nullptr || o == this) return;
  engine_ = std::move(o->engine_);
  o->engine_.Reset(nullptr);
}

uint32_t GBitmapFontImp::GetGlyphBitmap(uint16_t code, bool cache, GGlyphBitmapMetrics& metrics,
                                        std::unique_ptr<GByteBlock>& block) {
  GBitmapFontManager* engine = GetEngine();
  if (engine == nullptr) {
    // Both outputs are cleared, so a caller that reuses its variables does not take the previous
    // glyph's data for this one's.
    metrics = GGlyphBitmapMetrics();
    block.reset();
    return 0;
  }
  const GFontMetrics& m = GetMetrics();
  return engine->GetGlyphBitmap(GetNativeFont(), code, cache, EscapementDegrees(), m.emHeight, m.xScale, m.yScale,
                                metrics, block, IsBoldSimulated());
}

bool GBitmapFontImp::GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) {
  GBitmapFontManager* engine = GetEngine();
  return engine != nullptr && engine->GetGlyphMetrics(GetNativeFont(), code, EscapementDegrees(), metrics);
}

bool GBitmapFontImp::PrepareGlyphForCode(uint16_t code, int32_t) {
  GBitmapFontManager* engine = GetEngine();
  if (engine == nullptr) return true;
  // The bitmap itself is thrown away; the call is made to fill the engine's cache. The serial
  // moves on only if the cache grew: 12 glyphs before and 13 after advance it, 13 and 13 do not.
  const uint32_t before = engine->GetCachedGlyphCount();
  GGlyphBitmapMetrics metrics;
  std::unique_ptr<GByteBlock> block;
  GetGlyphBitmap(code, true, metrics, block);
  if (engine->GetCachedGlyphCount() > before) NextSerial();
  return true;
}

bool GBitmapFontImp::PrepareAllGlyphs(uint32_t flags, int32_t) {
  if ((flags & PrepareBit()) == 0) return true;
  bool all = true;
  for (uint16_t code = 32; code <= 255; ++code) {
    // The call stands before the && so that later codes are still prepared after a failure, unless
    // StopsAtFailure ends the loop. Codes 32 to 255 make 224 calls; the 16-bit counter can reach
    // 256 and so end the loop.
    all = PrepareGlyphForCode(code, GetSymbolSet()) && all;
    if (!all && StopsAtFailure()) return false;
  }
  return all;
}

bool GBitmapFontImp::PrepareTextGlyphs(const GTextString& text, uint32_t flags) {
  if ((flags & PrepareBit()) == 0) return true;
  bool all = true;
  for (uint32_t i = 0; i < text.GetLength(); ++i) {
    // Uses the symbol set of the text, where PrepareAllGlyphs uses the font's own. An empty text
    // gives true.
    all = PrepareGlyphForCode(text.GetCodeAt(i), text.GetSymbolSet()) && all;
    if (!all && StopsAtFailure()) return false;
  }
  return all;
}

bool GBitmapFontImp::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const GBitmapFontImp*>(other);
  // The cast also accepts derived classes, so the type ids are compared as well: otherwise a
  // bitmap font could equal a TrueType one that has the same base data.
  return o != nullptr && o->TypeId() == TypeId() && GFontImp::Equals(other) && SameMember(engine_, o->engine_);
}

// The 4 bytes are the version that Store writes. With 100 bytes for the base part and 40 for the
// engine, the size is 144.
uint32_t GBitmapFontImp::StoreSize() const { return GFontImp::StoreSize() + 4 + NestedStoreSize(engine_.Get()); }

void GBitmapFontImp::Store(GValueOutStream& s) const {
  GFontImp::Store(s);
  s.PutULong(kVersion);
  WriteObject(s, engine_.Get());
}

void GBitmapFontImp::Restore(GValueInStream& s) {
  GFontImp::Restore(s);
  // Emptied first, so that each early return leaves the font without an engine and not with its
  // old one. An object of another class read from the stream is dropped, with the same result.
  engine_.Reset(nullptr);
  if (!s.IsGood() || !RestoreVersion(s, kVersion)) return;
  GCountedPtr engine = ReadObject(s);
  if (dynamic_cast<GBitmapFontManager*>(engine.Get()) != nullptr) engine_ = std::move(engine);
}

// ---- GTTFontImp -------------------------------------------------------------------------------------------

GTTFontImp::GTTFontImp(FONTOBJ* font, const GFontMetrics& metrics, const GFontRequest& request)
    : GBitmapFontImp(font, metrics, request) {
  if (GTTFontPool* pool = GetTTFontPool()) {
    // The file passes from the unique pointer to the counted one. Without a pool or a file file_
    // stays empty, and the queries below answer 0 or false.
    if (std::unique_ptr<GTTFontFile> file = pool->GetFontFile(font)) file_.Reset(file.release());
  }
}

bool GTTFontImp::IsFontDataValid() { return GetFile() != nullptr && GetFile()->HasRequiredTables(GetNativeFont()); }

void GTTFontImp::MarkForSave(int32_t owner) {
  GFontImp::MarkForSave(owner);
  if (GetFile() != nullptr) GetFile()->Register(owner);
}

bool GTTFontImp::GetUnderlineMetrics(int16_t& position, int16_t& thickness) {
  return GetFile() != nullptr && GetFile()->GetUnderlineMetrics(GetNativeFont(), GetEmHeight(), position, thickness);
}

bool GTTFontImp::GetStrikeoutMetrics(int16_t& position, int16_t& thickness) {
  // Set before the file is asked, so the caller has the ascender as position even when there is no
  // file and the result is false.
  position = GetAscender();
  return GetFile() != nullptr && GetFile()->GetStrikeoutMetrics(GetNativeFont(), GetEmHeight(), position, thickness);
}

// More than a query: it has the file cache its tables for the font's symbol set, and the font is
// usable if that succeeds.
bool GTTFontImp::IsUsable() { return GetFile() != nullptr && GetFile()->CacheTables(GetNativeFont(), GetSymbolSet()); }

// A missing file is a failure here, while the bitmap version reports success without an engine.
// The request points to this font's metrics and lives only for this call.
bool GTTFontImp::PrepareGlyphForCode(uint16_t code, int32_t symbolSet) {
  if (GetFile() == nullptr) return false;
  GGlyphRequest request;
  request.font = GetNativeFont();
  request.glyph = MapCodeToGlyph(code, symbolSet);
  request.code = code;
  request.symbolSet = symbolSet;
  request.wantOutline = GetRequest().requestValueA != 0;
  request.metrics = &GetMetrics();
  return GetFile()->GetGlyphInfo(request);
}

uint32_t GTTFontImp::GetTableBuffer(int table, bool cache, std::unique_ptr<GByteBlock>& block) {
  // Cleared before the file is asked, so that a result of 0 without a file comes with an empty
  // block, not an old one.
  block.reset();
  return GetFile() != nullptr ? GetFile()->GetTableBuffer(GetNativeFont(), table, cache, block) : 0;
}
uint32_t GTTFontImp::ReadTable(int table, uint32_t offset, bool cache, uint8_t* destination, uint32_t length) {
  return GetFile() != nullptr ? GetFile()->ReadTable(GetNativeFont(), table, offset, cache, destination, length) : 0;
}
uint32_t GTTFontImp::GetGlyphData(bool cache, uint16_t glyph, std::unique_ptr<GByteBlock>& block) {
  block.reset();
  return GetFile() != nullptr ? GetFile()->GetGlyphData(GetNativeFont(), cache, glyph, block) : 0;
}
uint32_t GTTFontImp::GetGlyph(bool cache, uint16_t glyph, uint16_t code, std::unique_ptr<GByteBlock>& block,
                              int32_t flags, int32_t symbolSet) {
  block.reset();
  return GetFile() != nullptr
             ? GetFile()->GetGlyph(GetNativeFont(), cache, glyph, code, block, flags, symbolSet, &GetMetrics())
             : 0;
}
uint32_t GTTFontImp::EstimateGlyphSize(uint16_t glyph, uint16_t code, int32_t symbolSet) {
  return GetFile() != nullptr ? GetFile()->EstimateGlyphSize(GetNativeFont(), glyph, code, symbolSet, &GetMetrics()) : 0;
}
uint32_t GTTFontImp::GetGlyphLocation(uint16_t glyph) {
  return GetFile() != nullptr ? GetFile()->GetGlyphLocation(GetNativeFont(), glyph) : 0;
}
uint32_t GTTFontImp::GetFontBBox(int16_t box[4]) { return GetFile() != nullptr ? GetFile()->GetFontBBox(GetNativeFont(), box) : 0; }
// Without a file each code maps to glyph 0, which in TrueType fonts is the glyph for missing
// characters.
uint16_t GTTFontImp::MapCodeToGlyph(uint16_t code, int32_t symbolSet) {
  return GetFile() != nullptr ? GetFile()->MapCodeToGlyph(GetNativeFont(), IsVerticalFont(), code, symbolSet) : 0;
}
bool GTTFontImp::GetNumGlyphs(uint16_t& count) { return GetFile() != nullptr && GetFile()->GetNumGlyphs(GetNativeFont(), count); }
bool GTTFontImp::GetOS2Field70(int16_t& value) {
  return GetFile() != nullptr && GetFile()->GetOS2Field70(GetNativeFont(), value);
}
bool GTTFontImp::GetHMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing) {
  return GetFile() != nullptr && GetFile()->GetHMetrics(GetNativeFont(), glyph, advance, sideBearing);
}
bool GTTFontImp::GetVMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing) {
  return GetFile() != nullptr && GetFile()->GetVMetrics(GetNativeFont(), glyph, advance, sideBearing);
}
uint32_t GTTFontImp::GetTableLength(int table) {
  return GetFile() != nullptr ? GetFile()->GetTableLength(GetNativeFont(), table) : 0;
}

// Needs no type check of its own, because the bitmap version it calls compares the type ids.
bool GTTFontImp::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const GTTFontImp*>(other);
  return o != nullptr && GBitmapFontImp::Equals(other) && SameMember(file_, o->file_);
}

// Adds a second version and nested object to the bitmap part: 144 bytes there and a file of 60
// make 144 + 4 + 60 = 208.
uint32_t GTTFontImp::StoreSize() const { return GBitmapFontImp::StoreSize() + 4 + NestedStoreSize(file_.Get()); }

void GTTFontImp::Store(GValueOutStream& s) const {
  GBitmapFontImp::Store(s);
  s.PutULong(kVersion);
  WriteObject(s, file_.Get());
}

void GTTFontImp::Restore(GValueInStream& s) {
  GBitmapFontImp::Restore(s);
  file_.Reset(nullptr);
  if (!s.IsGood() || !RestoreVersion(s, kVersion)) return;
  file_ = ReadObjectAs<GTTFontFile>(s);
}

// ---- handles ------------------------------------------------------------------------------------------------

GBitmapFont::GBitmapFont(FONTOBJ* font, const GFontMetrics& metrics, const GFontRequest& request,
                         GJobController* device)
    : GFont(new GBitmapFontImp(font, metrics, request), device) {}

int16_t GBitmapFont::GetKind() { return GetImplementation() != nullptr ? GetImplementation()->GetKind() : 0; }

bool GBitmapFont::IsFontDataValid() { return GetImplementation() != nullptr && GetImplementation()->IsFontDataValid(); }

uint32_t GBitmapFont::GetGlyphBitmap(uint16_t code, bool cache, GGlyphBitmapMetrics& metrics,
                                     std::unique_ptr<GByteBlock>& block) {
  if (BitmapImp() == nullptr) {
    metrics = GGlyphBitmapMetrics();
    block.reset();
    return 0;
  }
  return BitmapImp()->GetGlyphBitmap(code, cache, metrics, block);
}

bool GBitmapFont::GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) {
  return BitmapImp() != nullptr && BitmapImp()->GetGlyphMetrics(code, metrics);
}

uint32_t GBitmapFont::StoreSize() const { return GFont::StoreSize() + 4; }

void GBitmapFont::Store(GValueOutStream& s) const {
  GFont::Store(s);
  s.PutULong(kVersion);
}

void GBitmapFont::Restore(GValueInStream& s) {
  GFont::Restore(s);
  if (!s.IsGood()) return;
  // Nothing follows the version at this level, but it must still be read so that the stream stands
  // at the next value.
  RestoreVersion(s, kVersion);
}

// Gives the bitmap handle a TrueType implementation, so the calls inherited from GBitmapFont and
// those below work on the same object.
GTTFont::GTTFont(FONTOBJ* font, const GFontMetrics& metrics, const GFontRequest& request, GJobController* device)
    : GBitmapFont(new GTTFontImp(font, metrics, request), device) {}

uint32_t GTTFont::GetTableBuffer(int table, bool cache, std::unique_ptr<GByteBlock>& block) {
  // The implementation clears the block too, but without an implementation this is the only place
  // that does.
  block.reset();
  return TTImp() != nullptr ? TTImp()->GetTableBuffer(table, cache, block) : 0;
}
uint32_t GTTFont::ReadTable(int table, uint32_t offset, bool cache, uint8_t* destination, uint32_t length) {
  return TTImp() != nullptr ? TTImp()->ReadTable(table, offset, cache, destination, length) : 0;
}
uint32_t GTTFont::GetGlyphData(bool cache, uint16_t glyph, std::unique_ptr<GByteBlock>& block) {
  block.reset();
  return TTImp() != nullptr ? TTImp()->GetGlyphData(cache, glyph, block) : 0;
}
uint32_t GTTFont::GetGlyph(bool cache, uint16_t glyph, uint16_t code, std::unique_ptr<GByteBlock>& block, int32_t flags,
                           int32_t symbolSet) {
  block.reset();
  return TTImp() != nullptr ? TTImp()->GetGlyph(cache, glyph, code, block, flags, symbolSet) : 0;
}
uint32_t GTTFont::EstimateGlyphSize(uint16_t glyph, uint16_t code, int32_t symbolSet) {
  return TTImp() != nullptr ? TTImp()->EstimateGlyphSize(glyph, code, symbolSet) : 0;
}
uint32_t GTTFont::GetGlyphLocation(uint16_t glyph) { return TTImp() != nullptr ? TTImp()->GetGlyphLocation(glyph) : 0; }
uint32_t GTTFont::GetFontBBox(int16_t box[4]) { return TTImp() != nullptr ? TTImp()->GetFontBBox(box) : 0; }
uint16_t GTTFont::MapCodeToGlyph(uint16_t code, int32_t symbolSet) {
  return TTImp() != nullptr ? TTImp()->MapCodeToGlyph(code, symbolSet) : 0;
}
bool GTTFont::GetNumGlyphs(uint16_t& count) { return TTImp() != nullptr && TTImp()->GetNumGlyphs(count); }
bool GTTFont::GetOS2Field70(int16_t& value) { return TTImp() != nullptr && TTImp()->GetOS2Field70(value); }
bool GTTFont::GetHMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing) {
  return TTImp() != nullptr && TTImp()->GetHMetrics(glyph, advance, sideBearing);
}
bool GTTFont::GetVMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing) {
  return TTImp() != nullptr && TTImp()->GetVMetrics(glyph, advance, sideBearing);
}
uint32_t GTTFont::GetTableLength(int table) { return TTImp() != nullptr ? TTImp()->GetTableLength(table) : 0; }
